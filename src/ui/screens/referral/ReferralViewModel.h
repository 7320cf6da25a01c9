#pragma once
// The referral screen: the account's sign-up link (drawn as a QR code, shown
// and copied) and its referral code. A reply without a code is a failed load.

#include "ui/screens/referral/ReferralLoad.h"

#include <QPointer>

namespace tarvex {

class Clipboard;

// The base is named in full, so that the QML tooling finds it.
class ReferralViewModel : public tarvex::ReferralLoad {
    Q_OBJECT
    QML_ELEMENT
    // The sign-up link in the interface language; empty without a code.
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)

public:
    // Loads at once.
    explicit ReferralViewModel(QObject* parent = nullptr);
    // For tests: does not load by itself.
    ReferralViewModel(AccountProvider* account, L10n* l10n, Clipboard* clipboard, QObject* parent = nullptr);

    QString link() const;
    QString code() const;

    // Each puts its text on the clipboard, then shows "Copied".
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void copyCode();

protected:
    bool failedView() const override;

private:
    void copy(const QString& text);

    QPointer<Clipboard> clipboard_;
};

} // namespace tarvex
