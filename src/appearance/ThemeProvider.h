#pragma once
// The user's choice of light, dark or system appearance. While the choice is
// system the app follows the system's apps theme, read at start and every
// 4 seconds, and the window's title bar is kept dark or light to match.

#include "appearance/Theme.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace tarvex {

class AppsThemeReader;
class PreferenceStore;
class WindowChannel;

class ThemeProvider final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode NOTIFY changed)
    Q_PROPERTY(Brightness windowsBrightness READ windowsBrightness NOTIFY changed)
    Q_PROPERTY(Mode effectiveMode READ effectiveMode NOTIFY changed)
    Q_PROPERTY(tarvex::Theme lightTheme READ lightTheme CONSTANT)
    Q_PROPERTY(tarvex::Theme darkTheme READ darkTheme CONSTANT)
    // The theme in effect: the effective mode's, and while that is still
    // System, the one that matches the host's own palette.
    Q_PROPERTY(tarvex::Theme theme READ theme NOTIFY changed)

public:
    enum class Mode { System, Light, Dark };
    Q_ENUM(Mode)
    // The system's apps theme as last read; None until read or when unknown.
    enum class Brightness { None, Dark, Light };
    Q_ENUM(Brightness)

    static constexpr const char* kModeKey = "theme_mode";

    // Reads the stored mode and starts watching the apps theme at once.
    ThemeProvider(PreferenceStore& prefs, AppsThemeReader& reader, WindowChannel& window,
                  std::chrono::milliseconds watchInterval = std::chrono::seconds(4), QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ThemeProvider)

    Mode mode() const { return mode_; }
    Brightness windowsBrightness() const { return brightness_; }
    // The mode, except that System with a known apps theme is that theme.
    Mode effectiveMode() const;

    Theme lightTheme() const { return light_; }
    Theme darkTheme() const { return dark_; }
    Theme theme() const;

    // Sets and applies the mode, then stores it ("light", "dark", or no key
    // for System); false when the store could not be written.
    Q_INVOKABLE bool setMode(tarvex::ThemeProvider::Mode mode);

Q_SIGNALS:
    void changed();

private:
    void load();
    QCoro::Task<void> initWindowsWatcher();
    QCoro::Task<void> readWindowsAppsUseLightTheme();
    void syncWindowTitleBar();

    PreferenceStore& prefs_;
    AppsThemeReader& reader_;
    WindowChannel& window_;
    Mode mode_ = Mode::System;
    Brightness brightness_ = Brightness::None;
    QTimer timer_;
    const Theme light_;
    const Theme dark_;
};

} // namespace tarvex
