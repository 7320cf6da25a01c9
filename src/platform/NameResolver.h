#pragma once
// Name resolution through the system's resolver, behind an interface so that
// tests never look a name up on the network.

#include <QCoroTask>
#include <QString>

namespace tarvex {

class NameResolver {
public:
    virtual ~NameResolver() = default;
    // True when `host` resolved to at least one address; false for every
    // failure (no network, unknown name, time-out of the system's resolver).
    virtual QCoro::Task<bool> resolves(QString host) = 0;
};

// QHostInfo, with no time limit of its own.
class SystemNameResolver final : public NameResolver {
public:
    QCoro::Task<bool> resolves(QString host) override;
};

} // namespace tarvex
