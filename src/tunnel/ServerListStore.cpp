#include "tunnel/ServerListStore.h"

#include "core/Worker.h"
#include "platform/SecretStore.h"
#include "tunnel/Log.h"

#include <QPromise>

#include <condition_variable>
#include <mutex>

namespace tarvex {

struct ServerListStore::Shared {
    explicit Shared(SecretStore& s) : store(s) {}
    SecretStore& store;
    std::mutex io;                   // one store call at a time
    std::mutex state;                // guards `running` and `waiters`
    std::condition_variable drained; // signalled when `running` drops to 0
    quint64 asked = 0;               // numbers the saves and clears
    quint64 applied = 0;             // the newest one written
    int running = 0;
    std::vector<std::shared_ptr<QPromise<void>>> waiters;

    // Runs `op` on a worker with the store to itself.
    template<typename R, typename F>
    QFuture<R> run(std::shared_ptr<Shared> self, F op)
    {
        {
            std::lock_guard lock(state);
            ++running;
        }
        return runOnWorker([self, op = std::move(op)]() mutable -> R {
            struct Done {
                std::shared_ptr<Shared> s;
                ~Done() { s->finishOne(); }
            } done{self};
            std::lock_guard lock(self->io);
            return op();
        });
    }

    void finishOne()
    {
        std::vector<std::shared_ptr<QPromise<void>>> ready;
        {
            std::lock_guard lock(state);
            if (--running == 0) {
                ready.swap(waiters);
                drained.notify_all();
            }
        }
        for (auto& p : ready)
            p->finish();
    }
};

ServerListStore::ServerListStore(SecretStore& store) : shared_(std::make_shared<Shared>(store)) {}

ServerListStore::~ServerListStore()
{
    // The store may be destroyed right after this: let running calls end.
    std::unique_lock lock(shared_->state);
    shared_->drained.wait(lock, [this] { return shared_->running == 0; });
}

QString ServerListStore::serialise(const std::vector<TunnelConfig>& configs)
{
    Json list = Json::array();
    for (const TunnelConfig& c : configs)
        list.push_back(c.toMap());
    return json::writeQ(list);
}

ServerListStore::Loaded ServerListStore::parse(const QString& text)
{
    Loaded out;
    Json list;
    try {
        list = json::parse(text);
    } catch (const JsonError&) {
        out.unreadable = QStringLiteral("not JSON");
        return out;
    }
    if (!list.is_array()) {
        out.unreadable = QStringLiteral("not a list");
        return out;
    }
    std::vector<TunnelConfig> configs;
    configs.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            configs.push_back(TunnelConfig::fromMap(list[i]));
        } catch (const JsonError& e) {
            out.skipped.emplace_back(static_cast<int>(i), json::q(e.key()));
        }
    }
    out.configs = std::move(configs);
    return out;
}

QFuture<ServerListStore::Loaded> ServerListStore::load(std::optional<QString> olderCopy)
{
    std::shared_ptr<Shared> s = shared_;
    return s->run<Loaded>(s, [s, olderCopy = std::move(olderCopy)]() {
        const QString key = QString::fromLatin1(kKey);
        std::optional<QString> text = s->store.read(key);
        bool moved = false;
        if (olderCopy) {
            if (text) {
                moved = true;
            } else if (s->store.write(key, *olderCopy)) {
                moved = true;
                text = olderCopy;
            } else {
                qCInfo(lcTunnel).noquote() << "[tunnel_provider] could not move the saved servers to the secret store";
                text = olderCopy;
            }
        }
        Loaded out = text ? parse(*text) : Loaded{};
        out.olderCopyMoved = moved;
        return out;
    });
}

QFuture<bool> ServerListStore::save(std::shared_ptr<const std::vector<TunnelConfig>> configs)
{
    std::shared_ptr<Shared> s = shared_;
    const quint64 number = ++s->asked;
    return s->run<bool>(s, [s, number, configs = std::move(configs)]() mutable {
        if (number < s->applied) {
            configs.reset();
            return true; // a newer list is already stored
        }
        const QString text = serialise(*configs);
        // Let go before the slow part, so the owner can change its list in place.
        configs.reset();
        const bool ok = s->store.write(QString::fromLatin1(kKey), text);
        if (ok)
            s->applied = number;
        else
            qCInfo(lcTunnel).noquote() << "[tunnel_provider] could not store the server list";
        return ok;
    });
}

QFuture<bool> ServerListStore::clear()
{
    std::shared_ptr<Shared> s = shared_;
    const quint64 number = ++s->asked;
    return s->run<bool>(s, [s, number]() {
        if (number < s->applied)
            return true;
        const bool ok = s->store.remove(QString::fromLatin1(kKey));
        if (ok)
            s->applied = number;
        return ok;
    });
}

QFuture<void> ServerListStore::idle() const
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    {
        std::lock_guard lock(shared_->state);
        if (shared_->running > 0) {
            shared_->waiters.push_back(promise);
            return future;
        }
    }
    promise->finish();
    return future;
}

} // namespace tarvex
