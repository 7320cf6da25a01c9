#pragma once
// The sign-in screen's logic: the tab, validation on submit, the error
// banner's text and the calls into the account.

#include "ui/screens/login/LoginRules.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class AccountProvider;

class LoginViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int tab READ tab NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString signInEmailError READ signInEmailError NOTIFY changed)
    Q_PROPERTY(QString signInPasswordError READ signInPasswordError NOTIFY changed)
    Q_PROPERTY(QString signUpEmailError READ signUpEmailError NOTIFY changed)
    Q_PROPERTY(QString signUpPasswordError READ signUpPasswordError NOTIFY changed)

public:
    explicit LoginViewModel(QObject* parent = nullptr);
    // For tests: a given account.
    explicit LoginViewModel(AccountProvider* account, QObject* parent = nullptr);

    int tab() const { return tab_; }
    bool busy() const;
    QString errorText() const;
    // In the interface language, also after it changed.
    QString signInEmailError() const;
    QString signInPasswordError() const;
    QString signUpEmailError() const;
    QString signUpPasswordError() const;

    Q_INVOKABLE void setTab(int index);
    // Both return false when the form did not validate or a flow is running.
    Q_INVOKABLE bool submitSignIn(const QString& email, const QString& password);
    Q_INVOKABLE bool submitSignUp(const QString& email, const QString& password);
    // Once after the first frame: a stored server URL other than the built-in one is reset.
    Q_INVOKABLE void afterFirstFrame();

Q_SIGNALS:
    void changed();

private:
    QString languageCode() const;

    QPointer<AccountProvider> account_;
    int tab_ = 0;
    bool checkedServerUrl_ = false;
    login::FieldError signInEmailError_ = login::FieldError::None;
    login::FieldError signInPasswordError_ = login::FieldError::None;
    login::FieldError signUpEmailError_ = login::FieldError::None;
    login::FieldError signUpPasswordError_ = login::FieldError::None;
};

} // namespace tarvex
