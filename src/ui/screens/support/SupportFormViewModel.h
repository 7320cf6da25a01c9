#pragma once
// The support request form: the kind of problem, the description, whether
// the engine's log goes with it and whether the ticket is anonymous. One
// press files one ticket; a failure keeps everything the user entered.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace tarvex {

class AccountProvider;
class SupportService;
class TunnelProvider;

class SupportFormViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int typeIndex READ typeIndex WRITE setTypeIndex NOTIFY changed)
    Q_PROPERTY(bool attachLogs READ attachLogs WRITE setAttachLogs NOTIFY changed)
    Q_PROPERTY(bool anonymous READ anonymous WRITE setAnonymous NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QString descriptionError READ descriptionError NOTIFY changed)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)

public:
    explicit SupportFormViewModel(QObject* parent = nullptr);
    SupportFormViewModel(AccountProvider* account, TunnelProvider* tunnel, std::shared_ptr<SupportService> service,
                         QObject* parent = nullptr);

    int typeIndex() const { return typeIndex_; }
    void setTypeIndex(int index);
    bool attachLogs() const { return attachLogs_; }
    void setAttachLogs(bool on);
    bool anonymous() const { return anonymous_; }
    void setAnonymous(bool on);
    bool submitting() const { return submitting_; }
    // In the language in use: a language change re-reads it.
    QString descriptionError() const;
    int maxLength() const;

    // Checks the description and files the ticket; false when the check
    // refused it or a submission is running.
    Q_INVOKABLE bool submit(const QString& description);

Q_SIGNALS:
    void changed();
    // The ticket was filed, under `number` (0 when the backend gave none):
    // the success dialog says it in the language shown, also after a change.
    void submitted(int number);

private:
    QCoro::Task<void> file(QString description);

    QPointer<AccountProvider> account_;
    QPointer<TunnelProvider> tunnel_;
    std::shared_ptr<SupportService> service_;
    int typeIndex_ = 0;
    bool attachLogs_ = true;
    bool anonymous_ = false;
    bool submitting_ = false;
    bool descriptionRefused_ = false;
};

} // namespace tarvex
