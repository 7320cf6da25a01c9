#pragma once
// Small steps the e2e tests take on a screen: open it the way the window
// routes it, press a control once it is shown, read a text, and photograph
// the screen in English, Persian (right to left) and the dark theme.

#include "e2e/AccessibilityWalk.h"
#include "fixtures/AppFixture.h"

#include "appearance/LocaleProvider.h"
#include "appearance/ThemeProvider.h"
#include "ui/SingletonSlot.h"

#include <QMetaObject>
#include <QQuickItem>
#include <QString>

namespace tarvex::test {

// Opens `which` and waits for `screen` to show.
inline bool openScreen(AppFixture& app, Navigator::Screen which, const QString& screen)
{
    app.root->navigator()->open(which);
    return app.waitForItem(screen);
}

// Presses `name` once it is shown.
inline bool pressWhenShown(AppFixture& app, const QString& name)
{
    return app.waitForItem(name) && pressOn(app, name);
}

// Shown, and the screen stack's slide-in is over (clicks land where the item ends up).
inline bool waitSettled(AppFixture& app, const QString& name)
{
    return app.waitForItem(name) && AppFixture::waitUntil([&] {
        QQuickItem* stack = app.find(QStringLiteral("screenStack"));
        return !stack || !stack->property("busy").toBool();
    });
}

// The text of `name`, empty when it is not shown.
inline QString textOf(const AppFixture& app, const QString& name)
{
    QQuickItem* item = app.find(name);
    return item ? item->property("text").toString() : QString();
}

// The notice the window shows now, empty when none.
inline QString noticeText(const AppFixture& app)
{
    QQuickItem* host = app.find(QStringLiteral("noticeHost"));
    return host ? host->property("currentText").toString() : QString();
}

// A look in English and, when screenshots are asked for, in the four other
// languages, in the dark theme in English and Persian, and in all five at the
// window's other size where the state survives a resize (LayoutCheck.h); the
// language, the theme and the size are set back afterwards.
inline void photograph(AppFixture& app, const QString& name)
{
    app.screenshot(name + QStringLiteral("-en"));
    if (qEnvironmentVariableIsEmpty("TARVEX_SCREENSHOT_DIR"))
        return;
    LocaleProvider* locale = SingletonSlot<LocaleProvider>::get();
    const std::optional<QString> before = locale->locale();
    const auto otherLanguages = [&](const QString& prefix) {
        for (const char* code : {"ru", "zh", "kk"}) {
            locale->setLocaleCode(QString::fromLatin1(code));
            app.screenshot(prefix + QLatin1Char('-') + QLatin1String(code));
        }
    };
    otherLanguages(name);
    locale->setLocaleCode(QStringLiteral("fa"));
    app.screenshot(name + QStringLiteral("-fa"));
    SingletonSlot<ThemeProvider>::get()->setMode(ThemeProvider::Mode::Dark);
    app.screenshot(name + QStringLiteral("-fa-dark"));
    locale->setLocaleCode(QStringLiteral("en"));
    app.screenshot(name + QStringLiteral("-dark"));
    SingletonSlot<ThemeProvider>::get()->setMode(ThemeProvider::Mode::Light);
    if (survivesResize(app)) {
        const QSize own = app.window()->size();
        const bool wide = own.width() > 600;
        layout::resizeTo(app, wide ? QSize(480, 800) : QSize(1024, 720));
        const QString other = wide ? QStringLiteral("-narrow") : QStringLiteral("-wide");
        app.screenshot(name + other + QStringLiteral("-en"));
        otherLanguages(name + other);
        locale->setLocaleCode(QStringLiteral("fa"));
        app.screenshot(name + other + QStringLiteral("-fa"));
        layout::resizeTo(app, own);
    }
    locale->setLocale(before);
}

} // namespace tarvex::test
