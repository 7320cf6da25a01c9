/*
 * Puts plain texts and secrets on the system clipboard and takes a secret off again. Copying a
 * secret records its hash and starts a one-shot timer; the timer's end, a call to clearSecret()
 * and the destructor all run the same clearing, which first compares the hash with the clipboard's
 * text. A plain copy drops both the hash and the timer.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>

namespace tarvex {

namespace {

Clipboard*& slot()
{
    static Clipboard* clipboard = nullptr;
    return clipboard;
}

// Null before the application object exists and after it has gone.
QClipboard* systemClipboard() { return qGuiApp ? QGuiApplication::clipboard() : nullptr; }

QByteArray hashOf(const QString& text) { return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256); }

} // namespace

Clipboard::Clipboard(std::chrono::milliseconds secretLifetime, QObject* parent) : QObject(parent)
{
    expiry_.setSingleShot(true);
    expiry_.setInterval(secretLifetime);
    connect(&expiry_, &QTimer::timeout, this, &Clipboard::clearSecret);
}

Clipboard::~Clipboard()
{
    clearSecret();
    // A later setInstance() may have named another object, which must stay registered.
    if (slot() == this)
        slot() = nullptr;
}

void Clipboard::setInstance(Clipboard* clipboard) { slot() = clipboard; }

Clipboard* Clipboard::instance()
{
    if (!slot()) {
        // Lives as long as the process, like the window's notices.
        static Clipboard* fallback = new Clipboard;
        return fallback;
    }
    return slot();
}

void Clipboard::copy(const QString& text)
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return;
    expiry_.stop();
    secretHash_.clear();
    clipboard->setText(text);
}

void Clipboard::copySecret(const QString& text)
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return;
    auto* data = new QMimeData;
    data->setText(text);
    markSecret(*data);
    // The clipboard takes ownership of data, so the marks must be added before this.
    clipboard->setMimeData(data);
    secretHash_ = hashOf(text);
    // Starting a running timer again gives the newest secret its full lifetime.
    expiry_.start();
}

bool Clipboard::holdsSecret() const
{
    const QClipboard* clipboard = systemClipboard();
    return clipboard && !secretHash_.isEmpty() && hashOf(clipboard->text()) == secretHash_;
}

void Clipboard::clearSecret()
{
    expiry_.stop();
    // False too when the application object has gone, so the call below never meets a null
    // clipboard.
    if (holdsSecret())
        systemClipboard()->clear();
    secretHash_.clear();
}

} // namespace tarvex
