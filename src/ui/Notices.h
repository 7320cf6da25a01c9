#pragma once
// Short notices at the bottom of the window. C++ and QML post them here; the
// window's one notice host takes them in turn, so they outlive the page that
// posted them. A notice made from the messages is made anew in the language
// shown, while it waits and while it shows.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace tarvex {

class AppLocalizations;
class L10n;

class Notices final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The notice the host took last, in the language shown.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int durationMs READ durationMs NOTIFY textChanged)
public:
    // The toolkit's default duration of a notice.
    static constexpr int kDefaultDurationMs = 4000;
    // The text of a notice from the messages of a language; a message without
    // arguments, &AppLocalizations::supportFailure, is one too.
    using Text = std::function<QString(const AppLocalizations&)>;

    static Notices* instance();
    static Notices* create(QQmlEngine*, QJSEngine*);

    // The one way to post a notice, from C++. The one instance is made at
    // first use, so a notice posted before the window's engine exists (or in
    // a test without one) waits for a host; `posted` reports it either way.
    static void post(Text text, int durationMs = kDefaultDurationMs);
    // A text that is no message (the tunnel's or the backend's own words)
    // stays as it is.
    static void post(const QString& text, int durationMs = kDefaultDurationMs);
    // A notice about what a screen did, `about` being its view-model: it
    // goes with the screen (and so with the session the screen belonged
    // to), whether it still waits or shows by then.
    static void post(Text text, const QObject* about, int durationMs = kDefaultDurationMs);

    // The host takes the next waiting notice; false when none waits.
    Q_INVOKABLE bool takeNext();
    // The window went: what waits goes with it.
    void clear();

    QString text() const;
    int durationMs() const { return current_ ? current_->durationMs : kDefaultDurationMs; }

Q_SIGNALS:
    // A notice waits; `text` reads as it does now.
    void posted(const QString& text, int durationMs);
    void textChanged();
    // The notice shown went with what it was about: the host takes it away.
    void withdrawn();

private:
    Notices() = default;
    void show(Text text, int durationMs);
    void show(const QString& text, int durationMs);
    struct Notice {
        Text make;      // empty for a fixed text
        QString fixed;
        int durationMs;
        bool scoped = false;
        QPointer<const QObject> about; // null once it went, when scoped
    };
    bool gone(const Notice& notice) const { return notice.scoped && !notice.about; }
    void withdrawGone();
    QString textOf(const Notice& notice) const;
    void enqueue(Notice notice);

    std::deque<Notice> waiting_;
    std::optional<Notice> current_;
    QPointer<L10n> followed_;
};

} // namespace tarvex
