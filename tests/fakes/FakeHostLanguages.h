#pragma once
// Host languages the test sets; set() tells of the change as the host does.

#include "platform/HostLanguages.h"

namespace tarvex::test {

class FakeHostLanguages final : public HostLanguages {
public:
    explicit FakeHostLanguages(QStringList languages = {QStringLiteral("en-US")}) : list_(std::move(languages)) {}

    QStringList languages() const override { return list_; }
    void set(QStringList languages)
    {
        list_ = std::move(languages);
        Q_EMIT changed();
    }

private:
    QStringList list_;
};

} // namespace tarvex::test
