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
//     and puts back what the tunnel has, shown and stored. A change made
//     while the tunnel comes up is stored at once and sent once it is up; its
//     task ends with the engine's answer then, or when the start fails (the
//     value then waits for the next start), so a refusal reaches whoever made
//     the change.
//   - System: installed or removed through the engine, whatever the tunnel
//     does. A refusal puts back what the system has.
// The engine's calls for one setting go through a lane of their own (see
// core/Lane.h): one at a time, in the order asked for, and a change still
// waiting behind a running call is replaced by the next one, so that the
// switch, the preference and the engine end with the last change asked for.
// Each call waits for its answer at most `callLimit`; past it the lane goes
// on and the caller hears the time-out. The answer that comes late is taken
// like any other, and when the engine then has another value than the one
// shown, the one shown is sent again.
// A task answers nullopt when its change stands, or when a later change of
// the same setting replaced it.
//
// The stored keys and their types are those older clients wrote: a user's
// preferences read back the same.

#include "core/Lane.h"
#include "platform/PreferenceStore.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <array>
#include <chrono>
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
        // The engine's call, as a time-out names it (none for NextConnect).
        const char* call = nullptr;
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

    explicit TunnelSettings(PreferenceStore& prefs, std::chrono::milliseconds callLimit = std::chrono::seconds(20),
                            QObject* parent = nullptr);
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
    void tunnelDown()
    {
        given_.reset();
        ++downs_;
    }
    // Sends the setting's current value to the running tunnel in its lane,
    // whatever the tunnel was given (the kill switch after a start); nullopt
    // when it agreed.
    QCoro::Task<std::optional<QString>> resend(Setting setting);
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
    Value storedValue(Setting setting) const;
    QCoro::Task<std::optional<QString>> changeRunning(Setting setting, Value value, Tunnel tunnel);
    QCoro::Task<std::optional<QString>> changeOnSystem(Setting setting, Value value);

    // How a call in a setting's lane is made.
    enum class Turn {
        Latest,   // a change: replaces a change still waiting in the lane
        InOrder,  // a catch-up: waits behind everything queued
        Always,   // as InOrder, and sent even when the engine has the value
    };
    // Sends the setting's value of the moment its turn comes, unless the
    // engine has it already (or the tunnel went down: it then stands for
    // the next start). The engine's answer; nullopt when it agreed, when
    // nothing was sent, and when a later change replaced this one.
    QCoro::Task<std::optional<QString>> sendInTurn(Setting setting, Turn turn);
    QCoro::Task<void> send(Setting setting, bool always, quint64 downs, std::shared_ptr<std::optional<QString>> answer);
    // The engine's answer to `value`, in time or late: what the engine has
    // follows it; a refusal of the value shown puts back what it has.
    std::optional<QString> answered(Setting setting, const Value& value, const Value& before,
                                    const std::optional<QString>& refusal);
    QCoro::Task<void> answeredLate(Setting setting, Value value, Value before, QFuture<std::optional<QString>> call);
    // What the engine has for the setting, when known.
    std::optional<Value> engineHas(Setting setting) const;

    // A change made while the tunnel was coming up, whose maker waits for
    // the engine's answer to it.
    using Waiting = std::shared_ptr<QPromise<std::optional<QString>>>;
    QCoro::Task<std::optional<QString>> awaitTunnelTaking(Setting setting);
    static void settle(Waiting& slot, std::optional<QString> answer);

    PreferenceStore& prefs_;
    std::chrono::milliseconds callLimit_;
    Values values_;
    std::optional<Values> given_;
    // Counts the ends of running tunnels: a change waiting in its lane for a
    // tunnel that went down meanwhile is not sent.
    quint64 downs_ = 0;
    std::array<Waiting, kCount> waiting_;
    std::array<Lane, kCount> lanes_;

    // The System row: what the system has, as last known (loaded, asked of
    // the engine, or set by a change it made).
    bool installed_ = false;
};

} // namespace tarvex
