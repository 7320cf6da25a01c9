#pragma once
// The system clipboard: the one way the interface writes it.
//
// A plain text (an account number, a link, the logs) goes on as it is. A
// secret (a passphrase, an anonymous account's credentials) goes on marked
// as sensitive in the platform's own way (Clipboard_win.cpp,
// Clipboard_linux.cpp), so that clipboard history, cloud sync and clipboard
// managers leave it out, and it is taken off again after `secretLifetime`,
// at clearSecret() (every sign-out) and when this object goes (the process
// ends): each time only while the clipboard still holds that very text, so
// whatever the user has copied since stays. Of the secret only a hash is
// kept, to tell.
//
// UI thread only.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class QMimeData;

namespace tarvex {

class Clipboard final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSecretLifetime{60'000};

    explicit Clipboard(std::chrono::milliseconds secretLifetime = kSecretLifetime, QObject* parent = nullptr);
    // Takes a secret that is still there off the clipboard.
    ~Clipboard() override;
    Q_DISABLE_COPY_MOVE(Clipboard)

    // The process's clipboard: the one the root set, else one made at first
    // use (for a view-model built without the root).
    static void setInstance(Clipboard* clipboard);
    static Clipboard* instance();

    void copy(const QString& text);
    void copySecret(const QString& text);
    // Takes the secret copied last off the clipboard if it is still there.
    void clearSecret();

    // The clipboard holds the secret copied last.
    bool holdsSecret() const;
    // A secret's time on the clipboard is running.
    bool secretPending() const { return expiry_.isActive(); }

    // The platform's marks of a sensitive text, added to the text's data.
    static void markSecret(QMimeData& data);

private:
    QTimer expiry_;
    QByteArray secretHash_;
};

} // namespace tarvex
