#pragma once
// Short notices at the bottom of the window. C++ and QML post them here; the
// window's one notice host shows them in turn, so they outlive the page that
// posted them.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvex {

class Notices final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The toolkit's default duration of a notice.
    static constexpr int kDefaultDurationMs = 4000;

    static Notices* instance();
    static Notices* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void show(const QString& text, int durationMs = kDefaultDurationMs);
    // The same from C++, without looking up the instance.
    static void post(const QString& text, int durationMs = kDefaultDurationMs) { instance()->show(text, durationMs); }

Q_SIGNALS:
    void posted(const QString& text, int durationMs);

private:
    Notices() = default;
};

} // namespace tarvex
