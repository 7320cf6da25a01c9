#include "tunnel/AccountServerMerge.h"

#include <QHash>

#include <optional>
#include <utility>

namespace tarvex {

namespace {

// The account's servers by key: each key once, in the account's order,
// with the position of its last copy in the account's list.
struct AccountKeys {
    explicit AccountKeys(const std::vector<TunnelConfig>& incoming)
    {
        const auto n = static_cast<qsizetype>(incoming.size());
        slotOf.reserve(n);
        ordered.reserve(n);
        lastCopy.reserve(incoming.size());
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            const QString& key = incoming[i].server;
            int& oneBased = slotOf[key];
            if (oneBased == 0) {
                ordered.push_back(key);
                lastCopy.push_back(i);
                oneBased = static_cast<int>(lastCopy.size());
            } else {
                lastCopy[static_cast<std::size_t>(oneBased - 1)] = i;
            }
        }
    }

    // The slot of a key, -1 when the account does not send it.
    int slot(const QString& key) const { return slotOf.value(key, 0) - 1; }
    std::size_t size() const { return lastCopy.size(); }

    QHash<QString, int> slotOf; // the slot plus one
    QStringList ordered;
    std::vector<std::size_t> lastCopy;
};

} // namespace

AccountServerMerge mergeAccountServers(std::vector<TunnelConfig>& list, std::vector<TunnelConfig> incoming,
                                       const QSet<QString>& managedKeys, int activeIndex,
                                       const QMap<int, int>& latencies)
{
    const AccountKeys account(incoming);
    AccountServerMerge out;
    std::vector<bool> placed(account.size(), false);
    // The active server's key, and the latency of each key: the one of its
    // first place that has one. The account's keys by slot; the others (the
    // user's servers) by key.
    const bool hadActive = activeIndex >= 0 && activeIndex < static_cast<int>(list.size());
    const QString activeKey = hadActive ? list[static_cast<std::size_t>(activeIndex)].server : QString();
    const int activeSlot = hadActive ? account.slot(activeKey) : -1;
    std::vector<std::optional<int>> slotLatency(latencies.isEmpty() ? 0 : account.size());
    QHash<QString, int> otherLatency;
    for (auto it = latencies.constBegin(); it != latencies.constEnd(); ++it) {
        if (it.key() < 0 || it.key() >= static_cast<int>(list.size()))
            continue;
        const QString& key = list[static_cast<std::size_t>(it.key())].server;
        if (const int slot = account.slot(key); slot >= 0) {
            std::optional<int>& first = slotLatency[static_cast<std::size_t>(slot)];
            if (!first)
                first = it.value();
        } else if (!otherLatency.contains(key)) {
            otherLatency.insert(key, it.value());
        }
    }

    int newActive = -1;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < list.size(); ++at) {
        const QString& key = list[at].server;
        const int slot = account.slot(key);
        if (slot < 0 && managedKeys.contains(key))
            continue; // the account no longer sends it
        std::optional<int> latency;
        if (slot >= 0) {
            if (!slotLatency.empty())
                latency = slotLatency[static_cast<std::size_t>(slot)];
        } else if (!otherLatency.isEmpty()) {
            if (auto it = otherLatency.constFind(key); it != otherLatency.constEnd())
                latency = it.value();
        }
        if (newActive < 0 && hadActive && (activeSlot >= 0 ? slot == activeSlot : slot < 0 && key == activeKey))
            newActive = static_cast<int>(kept);

        if (kept != at)
            list[kept] = std::move(list[at]);
        if (slot >= 0 && !placed[static_cast<std::size_t>(slot)]) {
            placed[static_cast<std::size_t>(slot)] = true;
            // The replaced configuration goes to the account's list, which is let go of.
            std::swap(list[kept], incoming[account.lastCopy[static_cast<std::size_t>(slot)]]);
        }
        if (latency)
            out.latencies.insert(out.latencies.cend(), static_cast<int>(kept), *latency);
        ++kept;
    }
    // Past `kept` are the servers that went.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());

    for (std::size_t slot = 0; slot < account.size(); ++slot) {
        if (!placed[slot])
            list.push_back(std::move(incoming[account.lastCopy[slot]]));
    }

    if (list.empty())
        out.activeIndex = -1;
    else
        out.activeIndex = newActive >= 0 ? newActive : 0;
    out.keys = account.ordered;
    out.managedKeys = QSet<QString>(out.keys.cbegin(), out.keys.cend());
    out.leftOver = std::move(incoming);
    return out;
}

} // namespace tarvex
