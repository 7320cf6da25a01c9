#pragma once
// The loads of one list screen, written once for every screen: a load runs
// through LatestWins as the newest (a new one replaces the pending one, whose
// answer is then dropped however late it comes), the screen's LoadState goes
// to Loading (or stays on what it shows, for a load started Behind), and the
// newest load's answer ends it: the view-model shows the value and says how
// many rows that gives (Loaded or Empty), or a failure is shown with its
// message from the catalogue (the screen's own failure text where it has
// one) and the view-model forgets what the failed load leaves.
//
//   LoadState state_;                       // declared before the load
//   ListLoad<Rows> loads_{state_, lcArea, "ticket list load",
//                         [this](Rows rows) { ...; return LoadShown::rows(n); },
//                         [this] { ... }};  // optional: after a failure
//   QCoro::Task<Rows> reading = fetchRows();
//   QCoro::Task<LoadOutcome> loading = loads_.run(std::move(reading));
//   const LoadOutcome outcome = co_await loading;
//
// Every failure is logged under the screen's category as "<what> failed:
// <failure>". The view-model's two functions are called only while it lives
// and only for the newest load. When the screen went before its load
// answered, the outcome still says whether the load failed (closed), so a
// failure the user must see can be told where the user is; the view-model
// is not touched then.
//
// UI thread only; see core/Async.h for how a coroutine is written here.

#include "core/Async.h"
#include "ui/LoadState.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarvex {

// What a load's answer gives the screen.
class LoadShown {
public:
    // `count` rows: Loaded, or Empty for none.
    static LoadShown rows(qsizetype count) { return LoadShown(Rows, count); }
    // What a screen that is never empty shows (a report): Loaded.
    static LoadShown content() { return LoadShown(Content, 0); }
    // An answer the screen cannot show (a reply without the value it
    // needs): Failed, with the screen's failure text.
    static LoadShown nothing() { return LoadShown(Nothing, 0); }

    // Ends `state` as this answer says.
    void applyTo(LoadState& state) const;
    bool shows() const { return kind_ != Nothing; }

private:
    enum Kind { Rows, Content, Nothing };
    LoadShown(Kind kind, qsizetype count) : kind_(kind), count_(count) {}
    Kind kind_;
    qsizetype count_;
};

// How one load ended for its caller.
struct LoadOutcome {
    enum Answer {
        Shown,     // its answer is what the screen shows
        Failed,    // it failed, or gave nothing to show
        Replaced,  // a newer load took its place: nothing was shown
    };
    Answer answer = Replaced;
    // The screen went before the load answered: nothing was shown, and
    // `answer` says whether the load itself failed. The caller's owner is gone.
    bool closed = false;

    bool failed() const { return answer == Failed; }
};

template <typename T>
class ListLoad final {
public:
    // Shows the newest load's value and says what it gives.
    using Show = std::function<LoadShown(T)>;
    // Forgets what the screen kept of an earlier load, after a failure.
    using Forget = std::function<void()>;

    enum class Start {
        Fresh,   // the spinner shows (a reload replaces what is shown)
        Behind,  // what is shown stays while the load runs, and stays when it fails
    };

    ListLoad(LoadState& state, LogCategory category, const char* what, Show show, Forget forget = {})
        : state_(state), category_(category), what_(what), show_(std::move(show)), forget_(std::move(forget))
    {
    }
    ~ListLoad() { *alive_ = false; }
    Q_DISABLE_COPY_MOVE(ListLoad)

    QCoro::Task<LoadOutcome> run(QCoro::Task<T> load, Start start = Start::Fresh)
    {
        // Tasks start at once: what is needed of `this` after the wait is read before it.
        std::shared_ptr<bool> alive = alive_;
        const bool behind = start == Start::Behind
            && (state_.phase() == LoadState::Loaded || state_.phase() == LoadState::Empty);
        if (start == Start::Behind)
            state_.startBehind();
        else
            state_.start();

        // The failure is kept aside too: a load whose screen went answers
        // nothing through LatestWins, and its caller may still have to tell it.
        auto failed = std::make_shared<bool>(false);
        QCoro::Task<Answer> answering = caught(std::move(load), failed, category_, what_);
        QCoro::Task<std::optional<Answer>> latest = latest_.run(std::move(answering));
        std::optional<Answer> answer = co_await latest;
        if (!*alive)
            co_return LoadOutcome{*failed ? LoadOutcome::Failed : LoadOutcome::Shown, true};
        if (!answer)
            co_return LoadOutcome{LoadOutcome::Replaced, false};
        if (answer->failure) {
            if (behind) {
                state_.endBehind();
            } else {
                if (forget_)
                    forget_();
                state_.fail(answer->failure);
            }
            co_return LoadOutcome{LoadOutcome::Failed, false};
        }
        const LoadShown shown = show_(std::move(*answer->value));
        shown.applyTo(state_);
        co_return LoadOutcome{shown.shows() ? LoadOutcome::Shown : LoadOutcome::Failed, false};
    }

    // The newest load has not answered yet.
    bool pending() const { return latest_.pending(); }

private:
    // A load's value or its failure, never thrown past the helper.
    struct Answer {
        std::optional<T> value;
        std::exception_ptr failure;
    };

    static QCoro::Task<Answer> caught(QCoro::Task<T> load, std::shared_ptr<bool> failed, LogCategory category,
                                      const char* what)
    {
        Answer answer;
        try {
            T value = co_await load;
            answer.value = std::move(value);
        } catch (...) {
            answer.failure = std::current_exception();
        }
        if (answer.failure) {
            *failed = true;
            detail::logDetachedFailure(category, what, answer.failure);
        }
        co_return answer;
    }

    LoadState& state_;
    LogCategory category_;
    const char* what_;
    Show show_;
    Forget forget_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    LatestWins<Answer> latest_;
};

} // namespace tarvex
