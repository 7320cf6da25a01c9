#pragma once
// The two-step PIN set-up (setting a first PIN and changing it): the entry,
// its confirmation, and the save with its notice.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class LockProvider;

class PinSetupViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Changing an existing PIN rather than setting the first one (the notice differs).
    Q_PROPERTY(bool changing READ changing WRITE setChanging NOTIFY changed)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    // How long the notice after saving shows.
    static constexpr int kNoticeMs = 2000;

    explicit PinSetupViewModel(QObject* parent = nullptr);
    // For tests: a given lock.
    explicit PinSetupViewModel(LockProvider* lock, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PinSetupViewModel)

    bool changing() const { return changing_; }
    void setChanging(bool value);
    int step() const { return step_; }
    QString title() const;
    QString hint() const;
    QString buttonText() const;
    QString errorText() const;

    // Step 0: a valid entry moves to the confirmation.
    Q_INVOKABLE void next(const QString& first);
    // Step 1: the same PIN again stores it and ends the set-up; another
    // one says so and empties only the confirmation. A PIN the store
    // refuses gives a notice and the set-up stays. The outcome is told
    // once the PIN is on disk; meanwhile `saving` holds.
    Q_INVOKABLE void confirm(const QString& confirmation);
    bool saving() const { return done_; }

Q_SIGNALS:
    void changed();
    void confirmationCleared();
    // The set-up is over: the PIN is stored.
    void finished();

private:
    enum class Error { None, Format, Mismatch };
    static QCoro::Task<void> store(QPointer<PinSetupViewModel> self, QPointer<LockProvider> lock, QString pin,
                                   bool changing);

    QPointer<LockProvider> lock_;
    bool changing_ = false;
    int step_ = 0;
    QString first_;
    Error error_ = Error::None;
    bool done_ = false;
};

} // namespace tarvex
