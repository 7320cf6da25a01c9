/*
 * Queues notices and hands them one at a time to a host, through a single instance that the static
 * post() overloads reach. A notice goes from enqueue() into waiting_, is announced by posted, and
 * becomes current_ when takeNext() is called. Text made from messages is computed on each read, so
 * a language change needs only a textChanged signal.
 */
#include "ui/Notices.h"

#include "l10n/L10n.h"
#include "ui/Messages.h"

#include <QQmlEngine>

namespace tarvex {

Notices* Notices::instance()
{
    static Notices* notices = new Notices;
    return notices;
}

Notices* Notices::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

QString Notices::textOf(const Notice& notice) const
{
    // Before the root made the languages (a view-model on its own): English.
    return notice.make ? notice.make(currentMessages()) : notice.fixed;
}

void Notices::enqueue(Notice notice)
{
    const QString now = textOf(notice);
    // A text that is empty now is dropped for good, even if another language would fill it.
    if (now.isEmpty())
        return;
    if (notice.durationMs <= 0)
        notice.durationMs = kDefaultDurationMs;
    L10n* l10n = L10n::instance();
    // The connection is made at the first notice posted once an L10n exists, and moves if the
    // instance is a different one later.
    if (l10n && followed_ != l10n) {
        if (followed_)
            disconnect(followed_, nullptr, this, nullptr);
        followed_ = l10n;
        connect(l10n, &L10n::changed, this, [this] {
            if (current_ && current_->make)
                Q_EMIT textChanged();
        });
    }
    // Read before the move below; the notice is queued before the signal, so a slot that calls
    // takeNext() at once finds it.
    const int durationMs = notice.durationMs;
    waiting_.push_back(std::move(notice));
    Q_EMIT posted(now, durationMs);
}

void Notices::post(Text text, int durationMs)
{
    if (auto* notices = instance())
        notices->show(std::move(text), durationMs);
}

void Notices::post(const QString& text, int durationMs)
{
    if (auto* notices = instance())
        notices->show(text, durationMs);
}

void Notices::post(Text text, const QObject* about, int durationMs)
{
    auto* notices = instance();
    if (!notices || !text || !about)
        return;
    Notice notice{std::move(text), {}, durationMs, true, about};
    // Several notices about one object share a single connection, and one withdrawGone() call
    // removes them all.
    connect(about, &QObject::destroyed, notices, &Notices::withdrawGone, Qt::UniqueConnection);
    notices->enqueue(std::move(notice));
}

void Notices::withdrawGone()
{
    // Called from the object's destruction: its QPointer reads null already.
    std::erase_if(waiting_, [this](const Notice& n) { return gone(n); });
    if (current_ && gone(*current_)) {
        current_.reset();
        Q_EMIT textChanged();
        Q_EMIT withdrawn();
    }
}

void Notices::show(Text text, int durationMs)
{
    if (text)
        enqueue({std::move(text), {}, durationMs});
}

void Notices::show(const QString& text, int durationMs) { enqueue({{}, text, durationMs}); }

bool Notices::takeNext()
{
    // With nothing waiting, current_ keeps the last notice taken, so text() still returns it.
    if (waiting_.empty())
        return false;
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    Q_EMIT textChanged();
    return true;
}

void Notices::clear()
{
    waiting_.clear();
    // Remembered before the reset, since withdrawn is emitted only if there was a current notice.
    const bool showing = current_.has_value();
    current_.reset();
    Q_EMIT textChanged();
    if (showing)
        Q_EMIT withdrawn();
}

QString Notices::text() const { return current_ ? textOf(*current_) : QString(); }

} // namespace tarvex

#include "moc_Notices.cpp"
