#pragma once
// The stored server list (`saved_configs`, JSON text of the configurations'
// objects), kept in a secret store of its own because it carries the
// servers' pre-shared keys. With thousands of servers the list runs to
// megabytes, so reading, parsing, serialising and sealing happen on worker
// threads, never on the UI thread.
//
// The store given here must be used by nothing else: its calls run on
// worker threads, one at a time, in the order they were asked for.

#include "platform/StoredValue.h"
#include "engine/TunnelConfig.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tarvex {

class ServerListStore final {
public:
    static constexpr const char* kKey = "saved_configs";

    // The active configuration's copy, beside the list (see setActiveStore).
    static constexpr const char* kActiveKey = "saved_active_config";

    explicit ServerListStore(SecretStore& store);
    // Waits for the operations still running.
    ~ServerListStore();
    Q_DISABLE_COPY_MOVE(ServerListStore)

    struct Loaded {
        // None when nothing is stored.
        std::optional<std::vector<TunnelConfig>> configs;
        // The stored text is not JSON or not a list.
        std::optional<QString> unreadable;
        // Elements that were skipped: their position and the key at fault.
        std::vector<std::pair<int, QString>> skipped;
        // The older copy given to load() may now be removed.
        bool olderCopyMoved = false;
    };

    struct Loading {
        // The configuration at the position asked for (else the first one),
        // found before the rest is parsed; none when nothing usable is there.
        // Resolves before `all`.
        QFuture<std::optional<TunnelConfig>> ahead;
        QFuture<Loaded> all;
    };
    // The copy of the active configuration when it names `position`; none
    // without a copy, for another position, or a damaged one.
    QFuture<std::optional<TunnelConfig>> readActive(int position);
    // Reads the list. An older copy (from the preference store) is moved
    // into the store first when the store holds none. The element at
    // `aheadPosition` (none when negative) comes first, so that a screen can show the active
    // server while thousands of others are still being parsed.
    Loading load(std::optional<QString> olderCopy, int aheadPosition);
    // A small store of its own (used by nothing else) that keeps a copy of
    // the active configuration with its position, written with each list:
    // a start then reads a few hundred bytes for the screen, not megabytes.
    // Without one, or when its copy names another position, the active
    // entry is found in the list's text. Set before the first call.
    void setActiveStore(SecretStore* store) { activeStore_ = store; }
    // Stores the list (and the copy of the entry at `activePosition`); true
    // once the list is written. The worker reads `configs` while the caller
    // goes on, so nobody may change it; the worker lets go of it as soon as
    // it is serialised.
    QFuture<bool> save(std::shared_ptr<const std::vector<TunnelConfig>> configs, int activePosition = -1);
    // Stores the copy alone, for another active entry of the same list.
    QFuture<bool> saveActive(TunnelConfig config, int position);
    // Removes the list and the copy; true once the list is gone.
    QFuture<bool> clear();
    // Resolves when every operation asked for so far has ended.
    QFuture<void> idle() const;

    // The stored text of a list, and back (used by the workers).
    static QString serialise(const std::vector<TunnelConfig>& configs);
    static Loaded parse(const QString& text);
    // The configuration at `position` of a stored list's text (its first
    // when the list is shorter, none for a negative position), read alone: the other elements are only
    // stepped over.
    static std::optional<TunnelConfig> peek(const QString& text, int position);

    // The copy's text (position and configuration) and back.
    static QString activeEntry(const TunnelConfig& config, int position);
    static std::optional<TunnelConfig> readActiveEntry(const QString& text, int position);

private:
    StoredValue value_;
    SecretStore* activeStore_ = nullptr;
};

} // namespace tarvex
