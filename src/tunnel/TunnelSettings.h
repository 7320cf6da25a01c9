#pragma once
// The application-wide tunnel settings, as one table: each row names its
// preference key, its value when nothing is stored, and how a change reaches
// the engine. Every setting is read, changed and stored by the same code,
// whatever its row says.
//
// How a change reaches the engine (`Reach`):
//   - NextConnect: stored at once, laid over the configuration at the next
//     start (the tunnel controller reads the values then).
//   - RunningTunnel: also sent to a connected tunnel, which must agree first:
//     the value is stored once it does, and a refusal gives the engine's text
//     and leaves the old value, shown and stored. A change made while the
//     tunnel comes up is stored at once and sent once it is up; its task ends
//     with the engine's answer then, or when the start fails (the value then
//     waits for the next start), so a refusal reaches whoever made the change.
//   - System: installed or removed through the engine, whatever the tunnel
//     does. Shown at once, one change at a time in the order asked for, so
//     that the switch, the preference and the system end with the last change
//     asked for (a change replaced before its turn is not made). A refusal of
//     the last change puts back what the system has.
// A task answers nullopt when its change stands, or when a later change of
// the same setting replaced it.
//
// The stored keys and their types are those older clients wrote: a user's
// preferences read back the same.

#include "platform/PreferenceStore.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tarvex {

class TunnelSettings final : public QObject {
    Q_OBJECT

public:
    // In the order the rows are listed (and a tunnel that came up catches up).
    enum class Setting {
        KillSwitch,
        DnsUpstream,
        DisableIPv6,
        SystemKillSwitch,
        AutoConnect,
        TlsFingerprintOverride,
        Autostart,
        DesktopVpn,
    };
    static constexpr std::size_t kCount = 8;

    // A switch or a text, as the row's defaults say.
    using Value = std::variant<bool, QString>;
    enum class Reach { NextConnect, RunningTunnel, System };
    // Asks the engine to take `value`: nullopt when it agreed, else its text.
    using Send = QCoro::Task<std::optional<QString>> (*)(const Value& value);

    struct Row {
        Setting setting;
        const char* key;
        // When nothing is stored under the key.
        Value absent;
        // Before the preferences are read (equal to `absent` but for one).
        Value unread;
        Reach reach;
        Send send; // none for NextConnect
        // Shown in the log line of a refusal ("kill switch change refused: ...").
        const char* name;
        // An empty text is stored by removing the key.
        bool removedWhenEmpty = false;
        // Read only once the stored server list is read: an unreadable list
        // leaves it at its default.
        bool readAfterList = false;
    };
    static const std::array<Row, kCount>& rows();
    static const Row& row(Setting setting);

    // Where the change meets the tunnel.
    enum class Tunnel { Down, Starting, Up };
    // What a running tunnel was given, by setting.
    using Values = std::array<Value, kCount>;

    explicit TunnelSettings(PreferenceStore& prefs, QObject* parent = nullptr);
    // Whoever waits for the tunnel to take a change hears that it stands.
    ~TunnelSettings() override;
    Q_DISABLE_COPY_MOVE(TunnelSettings)

    const Value& value(Setting setting) const { return values_[at(setting)]; }
    bool flag(Setting setting) const { return std::get<bool>(value(setting)); }
    const QString& text(Setting setting) const { return std::get<QString>(value(setting)); }
    const Values& values() const { return values_; }

    // ---- loading ----
    // Reads the rows read before the server list, or those read after it.
    // Notifies nothing.
    void readStored(bool afterList);
    bool isStored(Setting setting) const;
    // Takes and stores a value found elsewhere (an older client's), without
    // telling the engine or notifying.
    void adopt(Setting setting, Value value);
    // Asks the engine what the system has for the System row; notifies.
    void refreshFromSystem();

    // ---- changes ----
    // Any setting, reaching the engine as its row says.
    QCoro::Task<std::optional<QString>> change(Setting setting, Value value, Tunnel tunnel);
    // A NextConnect setting: shown, notified and stored at once.
    void set(Setting setting, Value value);

    // ---- the running tunnel ----
    // The tunnel came up with `given`; the values it took change with each
    // change it agrees to.
    void tunnelUp(const Values& given) { given_ = given; }
    // The tunnel agreed to `value` outside change() (the start's kill switch).
    void tunnelTook(Setting setting, Value value);
    void tunnelDown() { given_.reset(); }
    // Sends the RunningTunnel settings changed while the tunnel was not up,
    // while `stillUp` holds, and answers the changes that wait for them.
    QCoro::Task<void> catchUp(std::function<bool()> stillUp);
    // The tunnel will not come up for the changes waiting for it: they stand
    // for the next start.
    void settleWaiting();

Q_SIGNALS:
    void changed();
    // The engine refused a change: its text.
    void refused(const QString& text);

private:
    static std::size_t at(Setting setting) { return static_cast<std::size_t>(setting); }
    void store(Setting setting, const Value& value);
    QCoro::Task<std::optional<QString>> changeRunning(Setting setting, Value value, Tunnel tunnel);
    QCoro::Task<std::optional<QString>> changeOnSystem(Setting setting, Value value);
    // Asks the running tunnel; stores on agreement, puts `old` back on a
    // refusal unless a later change owns the value.
    QCoro::Task<std::optional<QString>> confirm(Setting setting, Value value, Value old);

    // A change made while the tunnel was coming up, whose maker waits for
    // the engine's answer to it.
    using Waiting = std::shared_ptr<QPromise<std::optional<QString>>>;
    QCoro::Task<std::optional<QString>> awaitTunnelTaking(Setting setting);
    static void settle(Waiting& slot, std::optional<QString> answer);

    PreferenceStore& prefs_;
    Values values_;
    std::optional<Values> given_;
    std::array<Waiting, kCount> waiting_;

    // The System row: what the system has, as last known (loaded, asked of
    // the engine, or set by a change it made); the changes asked for so far
    // and the end of the last one's turn.
    bool installed_ = false;
    quint64 systemRequests_ = 0;
    std::optional<QFuture<void>> systemTurns_;
};

} // namespace tarvex
