#pragma once
#include "platform/NameResolver.h"

#include <QStringList>

#include <stdexcept>

namespace tarvex::test {

// A resolver that answers what the test says, and never looks anything up.
class FakeNameResolver final : public NameResolver {
public:
    enum class Answer { Resolves, Fails, Throws };

    QCoro::Task<bool> resolves(QString host) override
    {
        hosts.push_back(host);
        if (answer == Answer::Throws)
            throw std::runtime_error("resolver failed");
        co_return answer == Answer::Resolves;
    }

    Answer answer = Answer::Resolves;
    QStringList hosts;
};

} // namespace tarvex::test
