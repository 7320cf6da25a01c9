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
    std::mutex state;                // guards everything below
    std::condition_variable turns;   // signalled when `serving` moves on
    std::condition_variable drained; // signalled when `running` drops to 0
    quint64 tickets = 0;             // numbers the operations as they are asked for
    quint64 serving = 0;             // the ticket whose turn it is
    int running = 0;
    std::vector<std::shared_ptr<QPromise<void>>> waiters;

    // Runs `op` on a worker with the store to itself, after every operation
    // asked for before it: the last list asked for is the one that stays.
    template<typename R, typename F>
    QFuture<R> run(std::shared_ptr<Shared> self, F op)
    {
        quint64 ticket = 0;
        {
            std::lock_guard lock(state);
            ++running;
            ticket = tickets++;
        }
        return runOnWorker([self, ticket, op = std::move(op)]() mutable -> R {
            struct Done {
                std::shared_ptr<Shared> s;
                ~Done() { s->finishOne(); }
            } done{self};
            {
                std::unique_lock lock(self->state);
                self->turns.wait(lock, [&] { return self->serving == ticket; });
            }
            return op();
        });
    }

    void finishOne()
    {
        std::vector<std::shared_ptr<QPromise<void>>> ready;
        {
            std::lock_guard lock(state);
            ++serving;
            turns.notify_all();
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
    // The same text as the list written as one JSON value, made one
    // configuration at a time: the JSON values of thousands of servers at
    // once would take several times the text's size.
    std::string text = "[";
    for (std::size_t i = 0; i < configs.size(); ++i) {
        if (i > 0)
            text += ',';
        text += json::write(configs[i].toMap());
    }
    text += ']';
    return QString::fromStdString(text);
}

ServerListStore::Loaded ServerListStore::parse(const QString& text)
{
    // Each element is turned into a configuration as soon as it is read and
    // then dropped, so that the JSON of thousands of servers never exists at
    // once beside the configurations made from it.
    Loaded out;
    std::vector<TunnelConfig> configs;
    bool isList = false;
    int position = 0;
    const auto element = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 0 && event == Json::parse_event_t::array_start)
            isList = true;
        const bool ended = event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end
            || event == Json::parse_event_t::value;
        if (depth != 1 || !ended || !isList)
            return true;
        try {
            configs.push_back(TunnelConfig::fromMap(parsed));
        } catch (const JsonError& e) {
            out.skipped.emplace_back(position, json::q(e.key()));
        }
        ++position;
        return false;
    };
    const QByteArray utf8 = text.toUtf8();
    Json rest;
    try {
        rest = Json::parse(utf8.constBegin(), utf8.constEnd(), element);
    } catch (const nlohmann::json::parse_error&) {
        out.skipped.clear();
        out.unreadable = QStringLiteral("not JSON");
        return out;
    }
    if (!isList || !rest.is_array()) {
        out.skipped.clear();
        out.unreadable = QStringLiteral("not a list");
        return out;
    }
    out.configs = std::move(configs);
    return out;
}

QFuture<ServerListStore::Loaded> ServerListStore::load(std::optional<QString> olderCopy)
{
    std::shared_ptr<Shared> s = shared_;
    return s->run<Loaded>(s, [s, olderCopy = std::move(olderCopy)]() {
        Loaded out;
        {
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
                    qCInfo(lcTunnel).noquote()
                        << "[tunnel_provider] could not move the saved servers to the secret store";
                    text = olderCopy;
                }
            }
            if (text)
                out = parse(*text);
            out.olderCopyMoved = moved;
        }
        return out;
    });
}

QFuture<bool> ServerListStore::save(std::shared_ptr<const std::vector<TunnelConfig>> configs)
{
    std::shared_ptr<Shared> s = shared_;
    return s->run<bool>(s, [s, configs = std::move(configs)]() mutable {
        bool ok = false;
        {
            const QString text = serialise(*configs);
            // Let go before the slow part, so the owner can change its list in place.
            configs.reset();
            ok = s->store.write(QString::fromLatin1(kKey), text);
        }
        if (!ok)
            qCInfo(lcTunnel).noquote() << "[tunnel_provider] could not store the server list";
        return ok;
    });
}

QFuture<bool> ServerListStore::clear()
{
    std::shared_ptr<Shared> s = shared_;
    return s->run<bool>(s, [s]() { return s->store.remove(QString::fromLatin1(kKey)); });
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
