#pragma once
// Walking the window as a screen reader meets it: which shown controls a user
// can operate, and whether each has an accessible name. Every e2e test that
// opens a screen walks it with these.
//
// Offscreen, Qt runs without a platform accessibility bridge, so a control
// counts as named only when its QML gives it a name; a stock control that
// would take its text as a name only once a bridge is active is reported too.
// That keeps every screen on the shared widgets, which set names and actions.

#include "fixtures/AppFixture.h"
#include "tunnel/TunnelProvider.h"

#include <QAccessible>
#include <QQmlContext>
#include <QQuickItem>
#include <QStringList>

#include <initializer_list>

namespace tarvex::test {

// QML type names carry suffixes of the engine ("AbstractButton_QMLTYPE_27_QML_53").
inline QString typeName(const QObject* object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype cut = name.indexOf(QLatin1String("_QML"));
    return cut > 0 ? name.left(cut) : name;
}

// The QML file that declared `object`, for a failure message.
inline QString declaredIn(const QObject* object)
{
    const QQmlContext* context = qmlContext(object);
    return context ? context->baseUrl().fileName() : QString();
}

// The objectNames of `item` and its named ancestors, outermost first.
inline QString pathOf(const QQuickItem* item)
{
    QStringList names;
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            names.prepend(i->objectName());
    }
    return names.join(QLatin1String(" > "));
}

inline bool isA(const QObject* object, std::initializer_list<const char*> classes)
{
    for (const char* c : classes) {
        if (object->inherits(c))
            return true;
    }
    return false;
}

// The attached Accessible object of `item`, when its QML set any of it.
inline const QObject* accessibleAttached(const QQuickItem* item)
{
    for (const QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

inline bool hasEnabledTapHandler(const QQuickItem* item)
{
    for (const QObject* child : item->children()) {
        if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool())
            return true;
    }
    return false;
}

// A control a user operates, by its type or by the role it announces. Pages
// announce a page tab in Qt but are containers; scroll bars are left out too:
// the platforms name them by their orientation.
inline bool isInteractive(const QQuickItem* item, const QAccessibleInterface* iface)
{
    if (isA(item, {"QQuickAbstractButton", "QQuickComboBox", "QQuickSlider", "QQuickRangeSlider", "QQuickSpinBox",
                   "QQuickDial", "QQuickTumbler", "QQuickMouseArea"}))
        return true;
    if (isA(item, {"QQuickTextInput", "QQuickTextEdit"}))
        return !item->property("readOnly").toBool();
    if (hasEnabledTapHandler(item))
        return true;
    if (!iface || item->inherits("QQuickPage"))
        return false;
    switch (iface->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

inline QString accessibleName(const QQuickItem* item)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(const_cast<QQuickItem*>(item));
    return iface ? iface->text(QAccessible::Name) : QString();
}

// One line per shown, enabled control that a screen reader could not name:
// no name, or hidden from assistive technology altogether. A mouse area may
// take the name of the item it fills.
inline QStringList unnamedControls(const AppFixture& app)
{
    QStringList out;
    for (QQuickItem* item : app.shownItems()) {
        if (!item->isEnabled())
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
        if (!isInteractive(item, iface))
            continue;
        const QString where = QStringLiteral("%1 '%2' (%3, in %4)")
                                  .arg(typeName(item), item->objectName(), pathOf(item), declaredIn(item));
        const QObject* attached = accessibleAttached(item);
        if (attached && attached->property("ignored").toBool()) {
            out << where + QStringLiteral(": hidden from assistive technology");
            continue;
        }
        QString name = accessibleName(item);
        if (name.isEmpty() && item->inherits("QQuickMouseArea") && item->parentItem())
            name = accessibleName(item->parentItem());
        if (name.trimmed().isEmpty())
            out << where + QStringLiteral(": no accessible name");
    }
    return out;
}


// Runs an accessibility action on the named item, as a screen reader does;
// false when the item is not shown or does not offer the action.
inline bool actOn(const AppFixture& app, const QString& name, const QString& action)
{
    QQuickItem* target = app.find(name);
    QAccessibleInterface* iface = target ? QAccessible::queryAccessibleInterface(target) : nullptr;
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action)) {
        qWarning("%s does not offer %s", qPrintable(name), qPrintable(action));
        return false;
    }
    actions->doAction(action);
    return true;
}

inline bool pressOn(const AppFixture& app, const QString& name)
{
    return actOn(app, name, QAccessibleActionInterface::pressAction());
}

// Signs in with the demo account: typed credentials, the submit button
// pressed through accessibility; true once the main window shows a server.
inline bool signInAsDemo(AppFixture& app)
{
    if (!app.waitForItem(QStringLiteral("login-email-input")))
        return false;
    app.type(app.find(QStringLiteral("login-email-input")), QString::fromLatin1(BackendFixture::kDemoEmail));
    app.type(app.find(QStringLiteral("login-password-input")), QString::fromLatin1(BackendFixture::kDemoPassword));
    if (!pressOn(app, QStringLiteral("login-submit")))
        return false;
    return AppFixture::waitUntil([&] {
        return app.page() == AuthGate::Page::Main && app.find(QStringLiteral("connect-power"))
            && app.root->tunnel()->activeConfig();
    });
}

} // namespace tarvex::test

// Fails the calling test, listing them, when controls without a name are
// shown, or when the screen has layout faults (LayoutCheck.h) in English or
// Persian, wide or narrow: every screen a test walks is measured too.
#define TARVEX_VERIFY_ALL_NAMED(app, where)                                                                   \
    do {                                                                                                          \
        const QStringList unnamed_ = ::tarvex::test::unnamedControls(app);                                  \
        QVERIFY2(unnamed_.isEmpty(), qPrintable(QString::fromLatin1(where) + QStringLiteral(":\n  ")               \
                                                + unnamed_.join(QStringLiteral("\n  "))));                        \
        TARVEX_VERIFY_LAYOUT(app, where);                                                                     \
    } while (false)

// The same for a state the window loses at the other size (a tab's list
// opened, a dialog over a tab), which `reopen` brings back (LayoutCheck.h).
#define TARVEX_VERIFY_ALL_NAMED_BOTH_SIZES(app, where, reopen)                                                \
    do {                                                                                                          \
        const QStringList unnamed_ = ::tarvex::test::unnamedControls(app);                                  \
        QVERIFY2(unnamed_.isEmpty(), qPrintable(QString::fromLatin1(where) + QStringLiteral(":\n  ")               \
                                                + unnamed_.join(QStringLiteral("\n  "))));                        \
        TARVEX_VERIFY_LAYOUT_BOTH_SIZES(app, where, reopen);                                                  \
    } while (false)

#include "e2e/LayoutCheck.h"
