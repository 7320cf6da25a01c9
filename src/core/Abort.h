#pragma once
// A request to stop work, shared by the work and whoever may stop it: the
// work registers what stopping means for it (close a connection, fail a
// wait) and whoever holds the handle asks for it once. A handle made
// within another is stopped with it, so one handle can stop every request
// of a session while each request keeps a limit of its own.
//
// UI thread only.

#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tarvex {

class Abort final : public std::enable_shared_from_this<Abort> {
public:
    using Hook = quint64;

    static std::shared_ptr<Abort> make() { return std::shared_ptr<Abort>(new Abort()); }
    // Stopped when `parent` is (at once when it already was), or on its own.
    static std::shared_ptr<Abort> within(const std::shared_ptr<Abort>& parent)
    {
        std::shared_ptr<Abort> child = make();
        if (!parent)
            return child;
        std::weak_ptr<Abort> weakChild = child;
        child->parent_ = parent;
        child->parentHook_ = parent->onRequest([weakChild] {
            if (auto c = weakChild.lock())
                c->request();
        });
        return child;
    }
    ~Abort()
    {
        if (auto p = parent_.lock())
            p->removeHook(parentHook_);
    }
    Q_DISABLE_COPY_MOVE(Abort)

    bool requested() const { return requested_; }

    // Runs every registered hook once, in the order they came; later calls do nothing.
    void request()
    {
        if (requested_)
            return;
        requested_ = true;
        // A hook may register or remove others, or drop the last owner of this handle.
        const std::shared_ptr<Abort> keep = shared_from_this();
        while (!hooks_.empty()) {
            std::function<void()> run = std::move(hooks_.front().second);
            hooks_.erase(hooks_.begin());
            if (run)
                run();
        }
    }

    // `onStop` runs when the stop is asked for; at once (and 0 is returned)
    // when it already was.
    Hook onRequest(std::function<void()> onStop)
    {
        if (requested_) {
            if (onStop)
                onStop();
            return 0;
        }
        const Hook id = ++lastHook_;
        hooks_.emplace_back(id, std::move(onStop));
        return id;
    }
    void removeHook(Hook id)
    {
        for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
            if (it->first == id) {
                hooks_.erase(it);
                return;
            }
        }
    }
    // Registered hooks not yet run (what is still open under this handle).
    int pending() const { return int(hooks_.size()); }

private:
    Abort() = default;

    bool requested_ = false;
    Hook lastHook_ = 0;
    std::vector<std::pair<Hook, std::function<void()>>> hooks_;
    std::weak_ptr<Abort> parent_;
    Hook parentHook_ = 0;
};

// Removes its hook when it goes, so that a stop asked for later does not
// reach work that has ended.
class AbortHook final {
public:
    AbortHook() = default;
    AbortHook(const std::shared_ptr<Abort>& abort, std::function<void()> onStop)
        : abort_(abort), id_(abort ? abort->onRequest(std::move(onStop)) : 0)
    {
    }
    ~AbortHook() { reset(); }
    Q_DISABLE_COPY_MOVE(AbortHook)
    void reset()
    {
        if (auto a = abort_.lock(); a && id_)
            a->removeHook(id_);
        abort_.reset();
        id_ = 0;
    }

private:
    std::weak_ptr<Abort> abort_;
    Abort::Hook id_ = 0;
};

} // namespace tarvex
