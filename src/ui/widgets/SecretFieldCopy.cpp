/*
 * Catches copy and cut keys at the application level, before the Qt Quick window passes them to
 * its focused item. The filter hands that item and the key event to copySecretFromField, and a
 * true result ends the delivery, so the field's own plain-text copy never runs. Other keys and
 * other fields give false and travel on unchanged.
 */
#include "ui/widgets/SecretFieldCopy.h"

#include "platform/Clipboard.h"
#include "ui/widgets/TextFieldAccessible.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace tarvex {

namespace {

bool holdsSecret(const QObject* field)
{
    // The check by class name also covers subclasses such as the TextField of Qt Quick Controls.
    if (!field || !field->inherits("QQuickTextInput"))
        return false;
    const auto hints = Qt::InputMethodHints(field->property("inputMethodHints").toInt());
    return hints.testFlag(Qt::ImhSensitiveData);
}

// Sees each key press as its window gets it, before the focused field does.
class SecretFieldFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* window = qobject_cast<QQuickWindow*>(watched);
        return window && copySecretFromField(window->activeFocusItem(), static_cast<const QKeyEvent&>(*event));
    }
};

} // namespace

bool copySecretFromField(QObject* field, const QKeyEvent& event)
{
    const bool copy = event.matches(QKeySequence::Copy);
    const bool cut = event.matches(QKeySequence::Cut);
    if ((!copy && !cut) || !holdsSecret(field))
        return false;
    if (hidesItsText(field))
        return true;
    const QString selected = field->property("selectedText").toString();
    // An empty selection still consumes the key and leaves the clipboard as it was.
    if (selected.isEmpty())
        return true;
    if (Clipboard* clipboard = Clipboard::instance())
        clipboard->copySecret(selected);
    // In a read-only field a cut only copies.
    if (cut && !field->property("readOnly").toBool()) {
        const int start = field->property("selectionStart").toInt();
        const int end = field->property("selectionEnd").toInt();
        QMetaObject::invokeMethod(field, "remove", Q_ARG(int, start), Q_ARG(int, end));
    }
    return true;
}

void installSecretFieldCopy()
{
    static SecretFieldFilter* filter = [] {
        auto* f = new SecretFieldFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(f);
        return f;
    }();
    Q_UNUSED(filter);
}

} // namespace tarvex
