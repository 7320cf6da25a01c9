#pragma once
#include "platform/AppsThemeReader.h"

namespace tarvex::test {

// An apps-theme reader that answers `answer` and counts its reads.
class FakeAppsThemeReader final : public AppsThemeReader {
public:
    QCoro::Task<AppsThemeRead> read() override
    {
        ++reads;
        co_return answer;
    }

    AppsThemeRead answer = AppsThemeRead::noValue();
    int reads = 0;
};

} // namespace tarvex::test
