/*
 * Keeps a load's phase, message and behind flag, and moves them together through set(), which
 * emits changed() only for a real difference. The starting, finishing and failing calls each pick
 * those three values. Changing the empty text while Empty takes effect at once, without a new
 * load.
 */
#include "ui/LoadState.h"

#include "l10n/L10n.h"
#include "ui/LoadFailure.h"

namespace tarvex {

LoadState::LoadState(QObject* parent) : QObject(parent)
{
    if (L10n* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, [this] {
            // A language change alters the rendered text but not the stored state, so set() would
            // stay silent.
            if (phase_ == Empty || phase_ == Failed)
                Q_EMIT changed();
        });
}

QString LoadState::text() const
{
    // While Empty, a null message means the literal text applies; each setEmptyText() clears the
    // other's kind.
    if (phase_ == Empty && message_.isNull())
        return fixedEmptyText_;
    return message_.text();
}

Message LoadState::message() const { return message_; }

void LoadState::setEmptyText(Message text)
{
    emptyText_ = text;
    fixedEmptyText_.clear();
    if (phase_ == Empty) {
        message_ = emptyText_;
        Q_EMIT changed();
    }
}

void LoadState::setEmptyText(const QString& text)
{
    emptyText_ = {};
    fixedEmptyText_ = text;
    if (phase_ == Empty) {
        message_ = {};
        Q_EMIT changed();
    }
}

void LoadState::setFailureText(Message text) { failureText_ = text; }

void LoadState::start() { set(Loading, {}, false); }

void LoadState::startBehind()
{
    // After a failure there is no content to keep, so the spinner shows.
    if (phase_ == Loaded || phase_ == Empty)
        set(phase_, message_, true);
    else
        start();
}

void LoadState::endBehind()
{
    if (behind_)
        set(phase_, message_, false);
}

void LoadState::finish() { set(Loaded, {}, false); }

void LoadState::finish(qsizetype rows)
{
    if (rows > 0)
        finish();
    else
        set(Empty, emptyText_, false);
}

void LoadState::fail(const std::exception_ptr& failure)
{
    fail(failureText_.isNull() ? loadFailureMessage(failure) : failureText_);
}

void LoadState::fail(Message message)
{
    // The fixed failure text also wins over a message passed in directly.
    if (!failureText_.isNull())
        message = failureText_;
    set(Failed, message.isNull() ? TARVEX_MESSAGE(errUnexpectedError) : message, false);
}

void LoadState::set(Phase phase, Message message, bool behind)
{
    if (phase == phase_ && message == message_ && behind == behind_)
        return;
    phase_ = phase;
    message_ = message;
    behind_ = behind;
    Q_EMIT changed();
}

} // namespace tarvex

#include "moc_LoadState.cpp"
