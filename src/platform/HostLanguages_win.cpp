// The user's preferred UI languages. Windows sends every top-level window
// WM_SETTINGCHANGE with the section "intl" when the user changes the
// language or regional settings; the list is then read again, and a list
// that differs is told.

#include "platform/HostLanguages.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include <windows.h>

#include <vector>

namespace tarvex {

namespace {

QStringList preferredUiLanguages()
{
    ULONG count = 0;
    ULONG size = 0;
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0)
        return QLocale::system().uiLanguages();
    std::vector<wchar_t> names(size);
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size))
        return QLocale::system().uiLanguages();
    // A list of names, each ended by a NUL, the whole ended by a second one.
    QStringList out;
    for (const wchar_t* name = names.data(); *name; name += wcslen(name) + 1)
        out << QString::fromWCharArray(name);
    return out.isEmpty() ? QLocale::system().uiLanguages() : out;
}

class Win32HostLanguages final : public HostLanguages, public QAbstractNativeEventFilter {
public:
    Win32HostLanguages() : last_(preferredUiLanguages())
    {
        if (auto* app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }
    ~Win32HostLanguages() override
    {
        if (auto* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    QStringList languages() const override { return last_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_SETTINGCHANGE || !msg->lParam
            || lstrcmpiW(reinterpret_cast<LPCWSTR>(msg->lParam), L"intl") != 0)
            return false;
        // Each window hears it: read once the message has been handled.
        QMetaObject::invokeMethod(
            this, [self = QPointer<Win32HostLanguages>(this)] {
                if (self)
                    self->reread();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    void reread()
    {
        const QStringList now = preferredUiLanguages();
        if (now == last_)
            return;
        last_ = now;
        Q_EMIT changed();
    }

    QStringList last_;
};

} // namespace

std::unique_ptr<HostLanguages> makePlatformHostLanguages() { return std::make_unique<Win32HostLanguages>(); }

} // namespace tarvex
