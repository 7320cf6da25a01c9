#pragma once
// The merge of the account's servers into the server list, in one pass over
// the list:
//   - a server the account sent before and no longer sends goes;
//   - a server the account sends replaces, in place, the first server of the
//     list with its key (a later copy of the key stays as it is); one the
//     list lacks is appended, in the account's order. When the account sends
//     a key twice, the last copy wins, at the place of the first;
//   - the servers the user added stay where they are;
//   - the first place of the active server's key becomes the active one; the
//     first server when the key went;
//   - a latency follows its key: each place of a key takes the latency of
//     the key's first place that had one.
// The merge costs one lookup per server of the list and of the account; the
// configurations are moved, never copied.

#include "engine/TunnelConfig.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <vector>

namespace tarvex {

struct AccountServerMerge {
    // The account's keys, as a set and in the account's order (each once).
    QSet<QString> managedKeys;
    QStringList keys;
    // In the merged list; -1 when it is empty.
    int activeIndex = -1;
    QMap<int, int> latencies;
    // The account's list, now holding what the replaced servers were and
    // the copies the merge did not use: thousands of configurations to be
    // let go of, best not on the UI thread.
    std::vector<TunnelConfig> leftOver;
};

// Merges `incoming` into `list` in place. `managedKeys` are the keys the
// account sent before; `activeIndex` and `latencies` are positions in `list`
// as it is on entry.
AccountServerMerge mergeAccountServers(std::vector<TunnelConfig>& list, std::vector<TunnelConfig> incoming,
                                       const QSet<QString>& managedKeys, int activeIndex,
                                       const QMap<int, int>& latencies);

} // namespace tarvex
