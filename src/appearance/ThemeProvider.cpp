/*
 * Derives the theme and the title bar from two inputs: the user's mode and the system brightness
 * last read. load() and setMode() change the first, a coroutine run at start and on timer ticks
 * changes the second, and effectiveMode() merges them, an explicit mode winning. A new value is in
 * place before changed() is emitted, so listeners can read it back at once.
 */
#include "appearance/ThemeProvider.h"

#include "appearance/Log.h"

#include "platform/AppsThemeReader.h"
#include "platform/PreferenceStore.h"
#include "platform/WindowChannel.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

namespace tarvex {

namespace {
ThemeProvider::Brightness toBrightness(AppsTheme t)
{
    switch (t) {
    case AppsTheme::Dark:
        return ThemeProvider::Brightness::Dark;
    case AppsTheme::Light:
        return ThemeProvider::Brightness::Light;
    case AppsTheme::None:
        break;
    }
    return ThemeProvider::Brightness::None;
}
} // namespace

ThemeProvider::ThemeProvider(PreferenceStore& prefs, AppsThemeReader& reader, WindowChannel& window,
                             std::chrono::milliseconds watchInterval, QObject* parent)
    : QObject(parent), prefs_(prefs), reader_(reader), window_(window), light_(tarvexLightTheme()),
      dark_(tarvexDarkTheme())
{
    timer_.setInterval(watchInterval);
    // A tick does not wait for the read before it; a slow one may overlap the next.
    connect(&timer_, &QTimer::timeout, this, [this] { readWindowsAppsUseLightTheme(); });
    // Nothing can be connected to changed() during construction, so this first signal reaches no
    // listener; the title bar call still goes to window_.
    load();
    initWindowsWatcher();
}

ThemeProvider::Mode ThemeProvider::effectiveMode() const
{
    if (mode_ != Mode::System)
        return mode_;
    switch (brightness_) {
    case Brightness::Dark:
        return Mode::Dark;
    case Brightness::Light:
        return Mode::Light;
    case Brightness::None:
        break;
    }
    // Reached only when the mode is System and no brightness is known; theme() then decides by the
    // palette.
    return Mode::System;
}

Theme ThemeProvider::theme() const
{
    switch (effectiveMode()) {
    case Mode::Dark:
        return dark_;
    case Mode::Light:
        return light_;
    case Mode::System:
        break;
    }
    // Lightness runs from 0 to 255: a window colour of #202020 (32) picks the dark theme, #F0F0F0
    // (240) the light one.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? dark_ : light_;
}

bool ThemeProvider::setMode(Mode mode)
{
    mode_ = mode;
    Q_EMIT changed();
    syncWindowTitleBar();
    switch (mode) {
    case Mode::Dark:
        return prefs_.setString(QString::fromLatin1(kModeKey), QStringLiteral("dark"));
    case Mode::Light:
        return prefs_.setString(QString::fromLatin1(kModeKey), QStringLiteral("light"));
    case Mode::System:
        break;
    }
    return prefs_.remove(QString::fromLatin1(kModeKey));
}

void ThemeProvider::load()
{
    const QString stored = prefs_.getString(QString::fromLatin1(kModeKey)).value_or(QString());
    mode_ = stored == QLatin1String("light") ? Mode::Light : stored == QLatin1String("dark") ? Mode::Dark : Mode::System;
    Q_EMIT changed();
    syncWindowTitleBar();
}

QCoro::Task<void> ThemeProvider::initWindowsWatcher()
{
    // The provider may be destroyed while the read is pending. The guard lives in the coroutine's
    // frame, so it can be tested afterwards without touching the object.
    QPointer<ThemeProvider> self(this);
    co_await readWindowsAppsUseLightTheme();
    if (self)
        timer_.start();
}

QCoro::Task<void> ThemeProvider::readWindowsAppsUseLightTheme()
{
    QPointer<ThemeProvider> self(this);
    const AppsThemeRead read = co_await reader_.read();
    if (!self)
        co_return;
    switch (read.kind) {
    // With no value or a failed read, the last known brightness stays, so one bad read does not
    // flip the theme.
    case AppsThemeRead::Kind::NoValue:
        co_return;
    case AppsThemeRead::Kind::Failed:
        qCWarning(lcAppearance).noquote() << "ThemeProvider: reg query AppsUseLightTheme failed: " + read.error;
        co_return;
    case AppsThemeRead::Kind::Value:
        break;
    }
    const Brightness next = toBrightness(read.theme);
    if (next != brightness_) {
        brightness_ = next;
        Q_EMIT changed();
    }
    // Runs even when the brightness is unchanged, so a successful read also applies the title bar
    // again.
    syncWindowTitleBar();
}

void ThemeProvider::syncWindowTitleBar()
{
    switch (effectiveMode()) {
    case Mode::Dark:
        window_.setDarkTitleBar(true);
        return;
    case Mode::Light:
        window_.setDarkTitleBar(false);
        return;
    case Mode::System:
        return;
    }
}

} // namespace tarvex

#include "moc_ThemeProvider.cpp"
