/*
 * Serves assistive technology along two routes, and both carry the mask when a field hides its
 * text. Queries go to the TextFieldAccessible that the factory makes for a field; it reads the
 * live item's properties at each call and stores no text of its own. Events go to
 * forwardAccessibilityUpdate, which swaps text-bearing ones for masked copies and sends the result
 * through passOn. Both routes ask hidesItsText at the time of the call, so a change of echo mode
 * takes effect at once.
 */
#include "ui/widgets/TextFieldAccessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace tarvex {

namespace {

// The echo modes of QQuickTextInput::EchoMode.
enum EchoMode { Normal = 0, NoEcho = 1, Password = 2, PasswordEchoOnEdit = 3 };

bool isTextField(const QObject* object)
{
    return object && object->inherits("QQuickTextInput");
}

// The `Accessible` attached object of a QML item, present once its QML set
// any of it or the accessibility bridge became active.
const QObject* attachedOf(const QObject* item)
{
    // Looks at direct children only, and compares class names because the attached type is private
    // to Qt Quick.
    for (const QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

// The mask is as long as the text it stands for, so offsets into one fit the other: length 5
// without a passwordCharacter gives "*****". Of a longer passwordCharacter only the first
// character counts. NoEcho gives an empty string, which keeps even the length back.
QString maskOf(const QObject* field, qsizetype length)
{
    if (field->property("echoMode").toInt() == NoEcho)
        return QString();
    const QString character = field->property("passwordCharacter").toString();
    return QString(length, character.isEmpty() ? QChar(u'*') : character.front());
}

class TextFieldAccessible final : public QAccessibleObject,
                                  public QAccessibleTextInterface,
                                  public QAccessibleActionInterface {
public:
    explicit TextFieldAccessible(QQuickItem* item) : QAccessibleObject(item) {}

    // The cast holds because the factory makes this interface only for objects that inherit
    // QQuickTextInput, which is a QQuickItem.
    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
    const QObject* attached() const { return attachedOf(item()); }
    // A field without the attached object answers false for each flag.
    bool flag(const char* name) const
    {
        const QObject* a = attached();
        return a && a->property(name).toBool();
    }

    QWindow* window() const override { return item()->window(); }

    // The nearest accessible ancestor; the window for the root of the scene.
    QAccessibleInterface* parent() const override
    {
        QQuickWindow* window = item()->window();
        QQuickItem* contentItem = window ? window->contentItem() : nullptr;
        // Ancestors without an interface are skipped. At the content item or a parentless root the
        // walk ends and the window stands in as parent; an item without a window has none there.
        for (QQuickItem* p = item()->parentItem(); p; p = p->parentItem()) {
            if (p == contentItem || !p->parentItem())
                return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p))
                return iface;
        }
        return nullptr;
    }
    // A field is a leaf: its placeholder and background are drawing, and its
    // name and description already say what they would.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override
    {
        const QObject* a = attached();
        const int role = a ? a->property("role").toInt() : 0;
        // A missing attached object and an unset role both come out as NoRole here, and both fall
        // back to EditableText.
        return role == QAccessible::NoRole ? QAccessible::EditableText : static_cast<QAccessible::Role>(role);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        QQuickItem* i = item();
        s.readOnly = i->property("readOnly").toBool() || flag("readOnly");
        s.editable = !s.readOnly;
        s.multiLine = flag("multiLine");
        s.searchEdit = flag("searchEdit");
        s.passwordEdit = hidesItsText(i);
        s.selectableText = true;
        s.focusable = true;
        s.focused = i->hasActiveFocus();
        // This is in screen coordinates, hence the window's rectangle is mapped to global before
        // the two are compared below. A field of size 0 x 0, or one without a window, gives a null
        // rectangle and counts as invisible.
        const QRect r = rect();
        const QWindow* w = i->window();
        if (!w || !w->isVisible() || !i->isVisible() || qFuzzyIsNull(i->opacity()) || r.isNull())
            s.invisible = true;
        if (w && !QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).intersects(r))
            s.offscreen = true;
        if (!i->isEnabled()) {
            // Takes back the focusable state set above, since a disabled field can't receive
            // focus.
            s.focusable = false;
            s.disabled = true;
        }
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        const QObject* a = attached();
        switch (t) {
        case QAccessible::Name:
            return a ? a->property("name").toString() : QString();
        case QAccessible::Description:
            return a ? a->property("description").toString() : QString();
        case QAccessible::Value:
            // The value goes through accessibleTextOf, never straight from the text property, so a
            // hidden field gives its mask here.
            return accessibleTextOf(item());
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        // Only the value can be written. A hidden field accepts it too: a client may fill in a
        // password that it can't read back.
        if (t == QAccessible::Value && !item()->property("readOnly").toBool())
            item()->setProperty("text", text);
    }

    QRect rect() const override
    {
        QQuickItem* i = item();
        if (!i->window())
            return QRect();
        const QPointF topLeft = i->mapToGlobal(QPointF(0, 0));
        return QRect(topLeft.toPoint(), QSize(int(i->width()), int(i->height())));
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The result travels as void*, so the cast to the exact base has to happen here: with
        // several base classes each one sits at its own address within the object.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // Text: what the field shows (the mask of a hidden one).
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = accessibleTextOf(item());
        // Offsets from clients may lie outside the text, and a negative end means up to the end.
        // For "abcdef", (2, -1) gives "cdef" and (4, 99) gives "ef". For (4, 2) the end is raised
        // to the start, which gives an empty string.
        const qsizetype start = std::clamp<qsizetype>(startOffset, 0, shown.size());
        const qsizetype end = endOffset < 0 ? shown.size() : std::clamp<qsizetype>(endOffset, start, shown.size());
        return shown.mid(start, end - start);
    }
    int characterCount() const override { return int(accessibleTextOf(item()).size()); }
    int cursorPosition() const override { return item()->property("cursorPosition").toInt(); }
    void setCursorPosition(int position) override { item()->setProperty("cursorPosition", position); }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // A field has at most one selection, so an index other than 0 reports the empty range 0,
        // 0.
        if (selectionIndex != 0)
            return;
        const int start = item()->property("selectionStart").toInt();
        const int end = item()->property("selectionEnd").toInt();
        if (start != end) {
            *startOffset = start;
            *endOffset = end;
        }
    }
    int selectionCount() const override
    {
        return item()->property("selectionStart").toInt() != item()->property("selectionEnd").toInt() ? 1 : 0;
    }
    // With room for one selection only, adding one replaces what was selected before.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { QMetaObject::invokeMethod(item(), "deselect"); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        QMetaObject::invokeMethod(item(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
    }

    QRect characterRect(int offset) const override
    {
        QRectF r;
        // positionToRectangle answers in the item's own coordinates, so the corner is mapped to
        // the screen below. If the call can't be made, the result is a null rectangle.
        if (!QMetaObject::invokeMethod(item(), "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, offset)))
            return QRect();
        return QRectF(item()->mapToGlobal(r.topLeft()), r.size()).toRect();
    }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return QString();
    }

    // Actions: focus, as Qt Quick's own fields offer.
    QStringList actionNames() const override
    {
        return item()->isEnabled() ? QStringList{setFocusAction()} : QStringList();
    }
    void doAction(const QString& name) override
    {
        // Checked again here because the field may have been disabled since the client asked for
        // the action names.
        if (name == setFocusAction() && item()->isEnabled())
            item()->forceActiveFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Ahead of Qt Quick's own factory: factories installed later are asked first.
QAccessibleInterface* textFieldFactory(const QString&, QObject* object)
{
    // Every field, also one that has not taken part in accessibility yet:
    // an interface once made is kept for the item's life, so none of Qt
    // Quick's may ever stand in for it.
    if (!isTextField(object))
        return nullptr;
    // The accessibility framework takes ownership of the interface; nothing here deletes it.
    return new TextFieldAccessible(static_cast<QQuickItem*>(object));
}

// Where events went before the filter was installed; none means the platform.
QAccessible::UpdateHandler nextHandler = nullptr;

void passOn(QAccessibleEvent* event)
{
    if (nextHandler) {
        // An earlier handler gets the event in place of the platform, not in addition to it.
        nextHandler(event);
        return;
    }
    // To the platform's bridge: it takes events while no handler is installed.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    // With this handler still installed, updateAccessibility would call it again and recurse
    // without end. It is therefore taken off for this one call and put back right after.
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

} // namespace

bool hidesItsText(const QObject* object)
{
    // Null and objects other than text fields answer false, so their events pass through
    // unchanged. PasswordEchoOnEdit counts as hidden even while the field shows what is being
    // typed.
    return isTextField(object) && object->property("echoMode").toInt() != Normal;
}

QString accessibleTextOf(const QObject* field)
{
    if (!isTextField(field))
        return QString();
    if (!hidesItsText(field))
        return field->property("text").toString();
    // Only the length is read, so the secret itself is not fetched to build its mask.
    return maskOf(field, field->property("length").toInt());
}

void forwardAccessibilityUpdate(QAccessibleEvent* event)
{
    QObject* field = event->object();
    if (!hidesItsText(field)) {
        passOn(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        // Type, place and length stay as they were and only the characters change: "abc" inserted
        // at 2 goes on as "***" at 2. The constructor works out a cursor position of its own, so
        // the real one is copied over afterwards.
        QAccessibleTextInsertEvent masked(field, e->changePosition(), maskOf(field, e->textInserted().size()));
        masked.setCursorPosition(e->cursorPosition());
        passOn(&masked);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(field, e->changePosition(), maskOf(field, e->textRemoved().size()));
        masked.setCursorPosition(e->cursorPosition());
        passOn(&masked);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        // Each side gets a mask of its own length: 3 characters replaced by 5 go on as 3 and 5
        // mask characters.
        QAccessibleTextUpdateEvent masked(field, e->changePosition(), maskOf(field, e->textRemoved().size()),
                                          maskOf(field, e->textInserted().size()));
        masked.setCursorPosition(e->cursorPosition());
        passOn(&masked);
        return;
    }
    case QAccessible::ValueChanged: {
        // The value inside the original event is not used; the new one is built from the field's
        // present state.
        QAccessibleValueChangeEvent masked(field, accessibleTextOf(field));
        passOn(&masked);
        return;
    }
    default:
        // Other events, such as cursor and selection moves, carry positions or states rather than
        // the field's text.
        passOn(event);
        return;
    }
}

void installTextFieldAccessibility()
{
    // The static initializer runs once, however often this function is called. A second run would
    // store forwardAccessibilityUpdate as its own nextHandler, and passOn would then call it
    // forever.
    static const bool installed = [] {
        QAccessible::installFactory(&textFieldFactory);
        nextHandler = QAccessible::installUpdateHandler(&forwardAccessibilityUpdate);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tarvex
