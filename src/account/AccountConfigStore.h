#pragma once
// The account's last configuration as stored: its JSON text in a secret
// store of its own. It carries the tunnel credentials, and with thousands of
// servers it runs to megabytes, so reading and parsing it, and sealing and
// writing it, happen on worker threads, never on the UI thread; and nothing
// else shares its file, so the small secrets (the session, the PIN) are read
// at start-up without it.
//
// The store given here must be used by nothing else: its calls run on
// worker threads, one at a time, in the order they were asked for.

#include "core/Json.h"
#include "platform/StoredValue.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace tarvex {

class AccountConfigStore final {
public:
    static constexpr const char* kKey = "account_config";

    explicit AccountConfigStore(SecretStore& store);
    // Waits for the calls still running.
    ~AccountConfigStore();
    Q_DISABLE_COPY_MOVE(AccountConfigStore)

    struct Loaded {
        // None when nothing is stored, or what is stored is not a JSON object.
        std::optional<Json> config;
        // The older copy given to load() may now be removed.
        bool olderCopyMoved = false;
    };

    // Reads the configuration. An older copy (kept where the client kept it
    // before) is moved into the store first when the store holds none.
    QFuture<Loaded> load(std::optional<QString> olderCopy);
    // Stores the configuration's text; true once written.
    QFuture<bool> save(QString text);
    // Removes it; true once gone.
    QFuture<bool> clear();

private:
    StoredValue value_;
};

} // namespace tarvex
