#pragma once
// Measuring the screen shown, the way a user's eye would catch a fault: every
// visible text and control is found in one walk of the item tree, and the
// check fails when two that are not nested overlap by more than a pixel, when
// one (or a popup holding it) is cut by the window's edge, when a text is
// elided in a row with room to spare, or, right to left, when a row's leading
// item is not at its trailing side.
//
// The walk reads geometry only: no event-loop waits per item. A screen state
// is measured in English and Persian, and at the window's other size when
// that does not rebuild what the test is looking at (see verifyLayout).

#include "e2e/AccessibilityWalk.h"
#include "fixtures/AppFixture.h"

#include "appearance/LocaleProvider.h"
#include "ui/SingletonSlot.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>
#include <QtQuickTest/quicktest.h>

#include <functional>
#include <optional>
#include <vector>

namespace tarvex::test {

namespace layout {

// Overlaps that are meant: a pair whose two sides match these, either way
// round. A side matches by the QML type name or by the end of the objectName.
struct AllowedPair {
    const char* first;
    const char* second;
};
inline constexpr AllowedPair kAllowedPairs[] = {
    // A strip that is tappable as a whole carries its own buttons on top.
    {"-tap", "*"},
    // The count badge sits on the corner of its tab's icon.
    {"Badge", "*"},
    // The lock screen's confirmation card covers its keypad.
    {"LockConfirmCard", "*"},
};

inline bool matches(const QQuickItem* item, const char* pattern)
{
    const QString p = QString::fromLatin1(pattern);
    if (p == QLatin1String("*"))
        return true;
    if (p.startsWith(QLatin1Char('-')))
        return item->objectName().endsWith(p);
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        if (typeName(i) == p)
            return true;
    }
    return false;
}

inline bool allowed(const QQuickItem* a, const QQuickItem* b)
{
    for (const AllowedPair& pair : kAllowedPairs) {
        if ((matches(a, pair.first) && matches(b, pair.second)) || (matches(b, pair.first) && matches(a, pair.second)))
            return true;
    }
    return false;
}

inline const QObject* attachedOf(const QQuickItem* item, const char* className)
{
    for (const QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), className) == 0)
            return child;
    }
    return nullptr;
}

// Whether `item` lays out right to left: an explicit LayoutMirroring on it or
// inherited from an ancestor that hands it down. Only asked while the window
// mirrors, so what is not switched off is mirrored.
inline bool mirrored(const QQuickItem* item)
{
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        const QObject* m = attachedOf(i, "QQuickLayoutMirroringAttached");
        if (!m)
            continue;
        if (i == item || m->property("childrenInherit").toBool())
            return m->property("enabled").toBool();
    }
    return true;
}

// What is drawn of a text: its lines inside the item, placed by its
// alignment; a text taller than its item spills out of it.
inline QRectF textRect(const QQuickItem* item)
{
    const qreal w = item->width();
    const qreal h = item->height();
    const qreal left = item->property("leftPadding").toReal();
    const qreal right = item->property("rightPadding").toReal();
    const qreal top = item->property("topPadding").toReal();
    const qreal bottom = item->property("bottomPadding").toReal();
    const qreal cw = std::min(item->property("contentWidth").toReal(), std::max<qreal>(0, w - left - right));
    const qreal ch = item->property("contentHeight").toReal();
    const int ha = item->property("effectiveHorizontalAlignment").toInt();
    const int va = item->property("verticalAlignment").toInt();
    qreal x = left;
    if (ha & Qt::AlignRight)
        x = w - right - cw;
    else if (ha & Qt::AlignHCenter)
        x = left + (w - left - right - cw) / 2;
    qreal y = top;
    if (va & Qt::AlignBottom)
        y = h - bottom - ch;
    else if (va & Qt::AlignVCenter)
        y = top + (h - top - bottom - ch) / 2;
    return QRectF(x, y, cw, ch);
}

struct Shown {
    QQuickItem* item;
    QRectF rect;    // in the scene, cut by clipping ancestors
    QRectF whole;   // in the scene, before the window's edge
    QQuickItem* layer;
};

inline bool isText(const QQuickItem* item)
{
    return isA(item, {"QQuickText", "QQuickTextInput", "QQuickTextEdit"});
}

// A control that draws something a user reads or presses. Hit areas (mouse
// areas, tap handlers) draw nothing and may lie over what they serve.
inline bool isDrawnControl(const QQuickItem* item)
{
    if (item->inherits("QQuickScrollBar"))
        return item->property("size").toReal() < 1.0 && item->property("policy").toInt() != 2; // AlwaysOff
    return isA(item, {"QQuickAbstractButton", "QQuickComboBox", "QQuickSlider", "QQuickRangeSlider", "QQuickSpinBox",
                      "QQuickTextField", "QQuickTextArea"});
}

inline bool isAncestor(const QQuickItem* ancestor, const QQuickItem* item)
{
    for (const QQuickItem* i = item->parentItem(); i; i = i->parentItem()) {
        if (i == ancestor)
            return true;
    }
    return false;
}

inline QString describe(const QQuickItem* item)
{
    QString text;
    if (isText(item))
        text = QStringLiteral(" \"") + item->property("text").toString().left(40) + QStringLiteral("\"");
    return QStringLiteral("%1 '%2'%3 (%4, in %5)")
        .arg(typeName(item), item->objectName(), text, pathOf(item), declaredIn(item));
}

inline QString rectText(const QRectF& r)
{
    return QStringLiteral("[%1,%2 %3x%4]")
        .arg(qRound(r.x())).arg(qRound(r.y())).arg(qRound(r.width())).arg(qRound(r.height()));
}

// Whether what `item` holds is seen only within its own box: it clips, or
// it scrolls (a Flickable's content beyond its box is out of view even when
// the pane draws no clip).
inline bool clipsChildren(const QQuickItem* item)
{
    return item->clip() || item->inherits("QQuickFlickable");
}

// The part of the window where `item` can be seen: the window cut by every
// ancestor that clips or scrolls.
inline QRectF visibleBox(const QQuickItem* item)
{
    QRectF box(QPointF(0, 0), item->window()->size());
    for (const QQuickItem* i = item->parentItem(); i; i = i->parentItem()) {
        if (clipsChildren(i))
            box &= i->mapRectToScene(i->boundingRect());
    }
    return box;
}

// One line per named item that is missing, hidden or not wholly in view
// without scrolling.
inline QStringList notWhollyInView(const AppFixture& app, const QStringList& names)
{
    QStringList faults;
    for (const QString& name : names) {
        const QQuickItem* item = app.find(name);
        if (!item || !item->isVisible()) {
            faults << name + QStringLiteral(" is not shown");
            continue;
        }
        const QRectF at = item->mapRectToScene(item->boundingRect());
        const QRectF box = visibleBox(item);
        if (!box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(at))
            faults << QStringLiteral("%1 at %2 is not wholly in view %3").arg(name, rectText(at), rectText(box));
    }
    return faults;
}

} // namespace layout

// One line per fault of the window as it stands now.
inline QStringList layoutFaults(const AppFixture& app)
{
    using namespace layout;
    QStringList out;
    QQuickWindow* window = app.window();
    if (!window)
        return out;
    QQuickItem* root = window->contentItem();
    const QRectF windowRect(0, 0, window->width(), window->height());
    const bool rtl = SingletonSlot<LocaleProvider>::get()->localeCode() == QLatin1String("fa");

    // Layers: what the window shows above what. Overlaps count only inside one
    // layer; a covered layer (the gate's page under a stacked screen, a page
    // leaving the stack) is not looked at.
    QQuickItem* stack = app.find(QStringLiteral("screenStack"));
    QQuickItem* stackTop = stack ? qvariant_cast<QQuickItem*>(stack->property("currentItem")) : nullptr;
    QQuickItem* gate = app.find(QStringLiteral("gatePage"));

    std::vector<Shown> shown;
    std::function<void(QQuickItem*, QRectF, QQuickItem*, qreal)> walk = [&](QQuickItem* item, QRectF clip,
                                                                           QQuickItem* layer, qreal opacity) {
        if (!item->isVisible())
            return;
        opacity *= item->opacity();
        if (opacity < 0.01)
            return;
        QQuickItem* parent = item->parentItem();
        if (parent == root || parent == stack || (parent && parent->inherits("QQuickOverlay"))
            || (parent && parent->parentItem() == root && !parent->inherits("QQuickOverlay")))
            layer = item;
        if (gate && item == gate && stackTop)
            return;
        if (stack && parent == stack && item != stackTop)
            return;
        if (item->parent() && item->parent()->inherits("QQuickToolTip"))
            return; // a hover's tooltip
        const QRectF bounds = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const bool text = isText(item) && !item->property("text").toString().isEmpty();
        if ((text || isDrawnControl(item)) && item->width() > 0 && item->height() > 0) {
            const QRectF whole = text ? item->mapRectToScene(textRect(item)) : bounds;
            const QRectF cut = whole.intersected(clip);
            if (!cut.isEmpty())
                shown.push_back({item, cut, whole, layer});
        }
        if (layout::clipsChildren(item))
            clip = clip.intersected(bounds);
        if (clip.isEmpty())
            return;
        for (QQuickItem* child : item->childItems())
            walk(child, clip, layer, opacity);
    };
    // The window clips nothing here: what passes its edge is measured.
    walk(root, QRectF(-1e6, -1e6, 2e6, 2e6), root, 1.0);

    // A popup (a sheet, a dialog) that came to rest lies inside the window:
    // one taller than the window would have its last rows past the edge,
    // however its content is clipped.
    for (QQuickItem* popupItem : app.popupItems()) {
        const QObject* popup = popupItem->parent();
        if (!popup->property("opened").toBool())
            continue;
        const QRectF at = popupItem->mapRectToScene(QRectF(0, 0, popupItem->width(), popupItem->height()));
        const QRectF beyond = at.united(windowRect);
        if (beyond.width() > windowRect.width() + 1 || beyond.height() > windowRect.height() + 1)
            out << QStringLiteral("popup cut by the window's edge: %1 '%2' at %3")
                       .arg(typeName(popupItem), popup->objectName(), rectText(at));
    }
    for (const Shown& s : shown) {
        const QRectF beyond = s.rect.united(windowRect);
        if (beyond.width() > windowRect.width() + 1 || beyond.height() > windowRect.height() + 1)
            out << QStringLiteral("cut by the window's edge: %1 at %2").arg(describe(s.item), rectText(s.rect));
    }
    // Elision only where the text really runs out of room: a text cut short
    // in a row that leaves space unused beside it (a name elided after a
    // few letters in an otherwise empty row) was given too little width.
    for (const Shown& s : shown) {
        QQuickItem* row = s.item->parentItem();
        if (!isText(s.item) || !s.item->property("truncated").toBool() || !row || !isA(row, {"QQuickRowLayout"}))
            continue;
        qreal used = 0;
        int placed = 0;
        for (QQuickItem* child : row->childItems()) {
            if (child->isVisible() && child->width() > 0) {
                used += child->width();
                ++placed;
            }
        }
        used += std::max(0, placed - 1) * row->property("spacing").toReal();
        const qreal free = row->width() - used;
        if (free > 8)
            out << QStringLiteral("elided with %1 px free beside it: %2").arg(qRound(free)).arg(describe(s.item));
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Shown& a = shown[i];
            const Shown& b = shown[j];
            if (a.layer != b.layer)
                continue;
            const QRectF both = a.rect.intersected(b.rect);
            if (both.width() <= 1 || both.height() <= 1)
                continue;
            if (isAncestor(a.item, b.item) || isAncestor(b.item, a.item) || allowed(a.item, b.item))
                continue;
            out << QStringLiteral("overlap: %1 at %2 and %3 at %4")
                       .arg(describe(a.item), rectText(a.rect), describe(b.item), rectText(b.rect));
        }
    }

    if (rtl) {
        // Rows: the first child (the leading one) stands right of the last.
        std::function<void(QQuickItem*)> rows = [&](QQuickItem* item) {
            if (!item->isVisible() || item->opacity() < 0.01)
                return;
            if (gate && item == gate && stackTop)
                return;
            if (stack && item->parentItem() == stack && item != stackTop)
                return;
            if (isA(item, {"QQuickRowLayout", "QQuickRow"}) && mirrored(item)) {
                QList<QQuickItem*> placed;
                for (QQuickItem* child : item->childItems()) {
                    if (child->isVisible() && child->width() > 0 && child->height() > 0)
                        placed << child;
                }
                if (placed.size() >= 2) {
                    const qreal first = placed.first()->x() + placed.first()->width() / 2;
                    const qreal last = placed.last()->x() + placed.last()->width() / 2;
                    if (first < last)
                        out << QStringLiteral("not mirrored: the row %1 starts with %2 on its left")
                                   .arg(describe(item), describe(placed.first()));
                }
            }
            for (QQuickItem* child : item->childItems())
                rows(child);
        };
        rows(root);
    }
    return out;
}

// Where the state of the window would not survive a change of its size: the
// main window builds its tabs anew for the other layout, and with them the
// popups a tab opened.
inline bool survivesResize(const AppFixture& app)
{
    if (app.page() != AuthGate::Page::Main)
        return true;
    QQuickItem* stack = app.find(QStringLiteral("screenStack"));
    if (!stack || stack->property("depth").toInt() == 0)
        return false;
    QQuickItem* gate = app.find(QStringLiteral("gatePage"));
    for (QQuickItem* item : app.window()->contentItem()->childItems()) {
        if (!item->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem* popup : item->childItems()) {
            if (!popup->isVisible() || !popup->parent())
                continue;
            // A popup made inside the gate's page goes with it.
            for (QObject* o = popup->parent(); o; o = o->parent()) {
                if (o == gate)
                    return false;
            }
        }
    }
    return true;
}

namespace layout {

inline void setLanguage(const char* code)
{
    SingletonSlot<LocaleProvider>::get()->setLocaleCode(QString::fromLatin1(code));
}

// The window at `size`, with the main window's tabs rebuilt for the layout
// of that size (the rail or the bottom bar), at rest.
inline bool resizeTo(AppFixture& app, const QSize& size)
{
    const bool wide = size.width() > 600;
    const bool sized = app.resize(size) && AppFixture::waitUntil([&] {
               if (app.page() != AuthGate::Page::Main || !app.find(QStringLiteral("mainScreen")))
                   return true;
               return wide ? app.find(QStringLiteral("navRail")) && !app.find(QStringLiteral("bottomNavBar"))
                           : app.find(QStringLiteral("bottomNavBar")) && !app.find(QStringLiteral("navRail"));
           }, 5000);
    // What the other layout left goes now, not at some later turn of the
    // event loop: a dialog of a screen that went with it lies in the
    // window's overlay, still shown, until its deferred deletion, and a test
    // that brings its state back would take it for the one it reopens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return sized && app.settle();
}

} // namespace layout

// The faults of the state shown, in English and Persian, at its own size and,
// where the state survives it, at the other of 1024 x 720 and 480 x 800; each
// line says in which. The language and the size are set back afterwards.
inline QStringList layoutFaultsEverywhere(AppFixture& app)
{
    QStringList out;
    const std::optional<QString> before = SingletonSlot<LocaleProvider>::get()->locale();
    const QSize own = app.window()->size();
    app.settle();
    const auto both = [&](const QString& size) {
        for (const char* code : {"en", "fa"}) {
            layout::setLanguage(code);
            if (!app.settle())
                out << QStringLiteral("%1 %2: the window did not settle").arg(QLatin1String(code), size);
            for (const QString& fault : layoutFaults(app))
                out << QStringLiteral("%1 %2: %3").arg(QLatin1String(code), size, fault);
        }
    };
    const auto sizeName = [](const QSize& s) { return QString::number(s.width()) + QLatin1Char('x') + QString::number(s.height()); };
    both(sizeName(own));
    if (survivesResize(app)) {
        const QSize other = own.width() > 600 ? QSize(480, 800) : QSize(1024, 720);
        if (layout::resizeTo(app, other))
            both(sizeName(other));
        else
            out << QStringLiteral("the window did not take the size ") + sizeName(other);
        layout::resizeTo(app, own);
    }
    SingletonSlot<LocaleProvider>::get()->setLocale(before);
    app.settle();
    return out;
}

// For a state the window loses at the other size (a tab's list opened, a
// dialog over a tab): measured here in both languages, then at the other size
// once `reopen` has brought it back, then here again with it reopened, so the
// test goes on where it was.
inline QStringList layoutFaultsAtBothSizes(AppFixture& app, const std::function<bool()>& reopen)
{
    QStringList out = layoutFaultsEverywhere(app);
    const QSize own = app.window()->size();
    const QSize other = own.width() > 600 ? QSize(480, 800) : QSize(1024, 720);
    for (const QSize& size : {other, own}) {
        const QString name = QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
        if (!layout::resizeTo(app, size)) {
            out << QStringLiteral("the window did not take the size ") + name;
            return out;
        }
        if (!reopen() || !app.settle()) {
            out << QStringLiteral("the state did not come back at ") + name;
            return out;
        }
        if (size == other)
            out << layoutFaultsEverywhere(app);
    }
    return out;
}

} // namespace tarvex::test

// Fails the calling test, listing them, when the state shown has layout
// faults in either language or size.
#define TARVEX_VERIFY_LAYOUT(app, where)                                                                      \
    do {                                                                                                          \
        const QStringList faults_ = ::tarvex::test::layoutFaultsEverywhere(app);                            \
        QVERIFY2(faults_.isEmpty(), qPrintable(QString::fromLatin1(where) + QStringLiteral(":\n  ")                \
                                               + faults_.join(QStringLiteral("\n  "))));                          \
    } while (false)

// The same for a state that `reopen` (a callable giving true once the state
// shows again) must bring back after the window changed its size.
#define TARVEX_VERIFY_LAYOUT_BOTH_SIZES(app, where, reopen)                                                   \
    do {                                                                                                          \
        const QStringList faults_ = ::tarvex::test::layoutFaultsAtBothSizes(app, reopen);                   \
        QVERIFY2(faults_.isEmpty(), qPrintable(QString::fromLatin1(where) + QStringLiteral(":\n  ")                \
                                               + faults_.join(QStringLiteral("\n  "))));                          \
    } while (false)
