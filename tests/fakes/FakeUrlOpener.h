#pragma once
#include "platform/UrlOpener.h"

#include <QList>

namespace tarvex::test {

// Records every address it is asked to open and answers `answer`.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return answer;
    }
    QList<QUrl> opened;
    bool answer = true;
};

} // namespace tarvex::test
