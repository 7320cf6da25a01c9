#include "tunnel/TunnelSettings.h"

#include "engine/TarvexBridge.h"
#include "tunnel/Log.h"

#include <QCoroFuture>
#include <QPointer>

#include <exception>

namespace tarvex {

namespace {

using Setting = TunnelSettings::Setting;
using Value = TunnelSettings::Value;
using Answer = QCoro::Task<std::optional<QString>>;

Answer sendKillSwitch(const Value& on)
{
    return TarvexBridge::setKillSwitch(std::get<bool>(on));
}

Answer sendDnsUpstream(const Value& text)
{
    return TarvexBridge::setDnsUpstream(std::get<QString>(text));
}

Answer sendAutostart(const Value& on)
{
    return std::get<bool>(on) ? TarvexBridge::installAutostart() : TarvexBridge::uninstallAutostart();
}

// The engine's answer to a setting: nullopt when it agreed, else its text
// (or the failure's text when it could not be asked at all).
Answer askEngine(Answer call)
{
    try {
        co_return co_await call;
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
}

Answer standing()
{
    co_return std::nullopt;
}

QString keyOf(Setting setting)
{
    return QString::fromLatin1(TunnelSettings::row(setting).key);
}

} // namespace

const std::array<TunnelSettings::Row, TunnelSettings::kCount>& TunnelSettings::rows()
{
    using R = Reach;
    static const std::array<Row, kCount> table{{
        {.setting = Setting::KillSwitch, .key = "kill_switch", .absent = false, .unread = false,
         .reach = R::RunningTunnel, .send = &sendKillSwitch, .name = "kill switch"},
        {.setting = Setting::DnsUpstream, .key = "dns_upstream", .absent = QStringLiteral("1.1.1.1:53"),
         .unread = QStringLiteral("1.1.1.1:53"), .reach = R::RunningTunnel, .send = &sendDnsUpstream,
         .name = "DNS upstream"},
        {.setting = Setting::DisableIPv6, .key = "disable_ipv6", .absent = true, .unread = true,
         .reach = R::NextConnect, .send = nullptr, .name = "IPv6"},
        {.setting = Setting::SystemKillSwitch, .key = "system_kill_switch", .absent = false, .unread = false,
         .reach = R::NextConnect, .send = nullptr, .name = "system kill switch"},
        {.setting = Setting::AutoConnect, .key = "auto_connect", .absent = false, .unread = false,
         .reach = R::NextConnect, .send = nullptr, .name = "automatic connect", .readAfterList = true},
        {.setting = Setting::TlsFingerprintOverride, .key = "tls_fingerprint_override", .absent = QString(),
         .unread = QString(), .reach = R::NextConnect, .send = nullptr, .name = "fingerprint override",
         .removedWhenEmpty = true},
        {.setting = Setting::Autostart, .key = "autostart", .absent = false, .unread = false, .reach = R::System,
         .send = &sendAutostart, .name = "autostart"},
        // Off until the preferences are read; a user who never chose gets
        // the system-wide tunnel.
        {.setting = Setting::DesktopVpn, .key = "desktop_vpn", .absent = true, .unread = false,
         .reach = R::NextConnect, .send = nullptr, .name = "desktop VPN"},
    }};
    return table;
}

const TunnelSettings::Row& TunnelSettings::row(Setting setting)
{
    const Row& r = rows()[at(setting)];
    Q_ASSERT(r.setting == setting);
    return r;
}

TunnelSettings::TunnelSettings(PreferenceStore& prefs, QObject* parent) : QObject(parent), prefs_(prefs)
{
    int onSystem = 0;
    for (const Row& r : rows()) {
        Q_ASSERT(&row(r.setting) == &r);
        Q_ASSERT((r.send != nullptr) == (r.reach != Reach::NextConnect));
        values_[at(r.setting)] = r.unread;
        onSystem += r.reach == Reach::System ? 1 : 0;
    }
    // installed_ and the turns below are kept for one such setting.
    Q_ASSERT(onSystem == 1);
}

TunnelSettings::~TunnelSettings()
{
    settleWaiting();
}

void TunnelSettings::readStored(bool afterList)
{
    for (const Row& r : rows()) {
        if (r.readAfterList != afterList)
            continue;
        const QString key = QString::fromLatin1(r.key);
        Value& v = values_[at(r.setting)];
        if (const bool* on = std::get_if<bool>(&r.absent))
            v = prefs_.getBool(key).value_or(*on);
        else
            v = prefs_.getString(key).value_or(std::get<QString>(r.absent));
        if (r.reach == Reach::System)
            installed_ = std::get<bool>(v);
    }
}

bool TunnelSettings::isStored(Setting setting) const
{
    return prefs_.contains(keyOf(setting));
}

void TunnelSettings::adopt(Setting setting, Value value)
{
    values_[at(setting)] = value;
    store(setting, value);
}

void TunnelSettings::store(Setting setting, const Value& value)
{
    const QString key = keyOf(setting);
    if (const bool* on = std::get_if<bool>(&value)) {
        prefs_.setBool(key, *on);
        return;
    }
    const QString& text = std::get<QString>(value);
    if (text.isEmpty() && row(setting).removedWhenEmpty)
        prefs_.remove(key);
    else
        prefs_.setString(key, text);
}

void TunnelSettings::refreshFromSystem()
{
    for (const Row& r : rows()) {
        if (r.reach != Reach::System)
            continue;
        try {
            installed_ = TarvexBridge::isAutostartInstalled();
            // A change asked for meanwhile is shown until its answer comes.
            if (!systemTurns_ || systemTurns_->isFinished())
                values_[at(r.setting)] = installed_;
            Q_EMIT changed();
        } catch (const std::exception& e) {
            qCInfo(lcTunnel).noquote() << "[tunnel_provider] " + QString::fromLatin1(r.name)
                                              + " query failed: " + QString::fromUtf8(e.what());
        }
    }
}

QCoro::Task<std::optional<QString>> TunnelSettings::change(Setting setting, Value value, Tunnel tunnel)
{
    switch (row(setting).reach) {
    case Reach::RunningTunnel:
        return changeRunning(setting, std::move(value), tunnel);
    case Reach::System:
        return changeOnSystem(setting, std::move(value));
    case Reach::NextConnect:
        break;
    }
    set(setting, std::move(value));
    return standing();
}

void TunnelSettings::set(Setting setting, Value value)
{
    Q_ASSERT(row(setting).reach == Reach::NextConnect);
    values_[at(setting)] = std::move(value);
    Q_EMIT changed();
    store(setting, this->value(setting));
}

QCoro::Task<std::optional<QString>> TunnelSettings::changeRunning(Setting setting, Value value, Tunnel tunnel)
{
    const std::size_t i = at(setting);
    Value old = values_[i];
    values_[i] = value;
    // A change still waiting for the tunnel is replaced by this one.
    settle(waiting_[i], std::nullopt);
    Q_EMIT changed();
    if (tunnel != Tunnel::Up) {
        // Sent with the next start, or once the tunnel being started is up.
        store(setting, value);
        if (tunnel != Tunnel::Starting)
            co_return std::nullopt;
        QCoro::Task<std::optional<QString>> taking = awaitTunnelTaking(setting);
        co_return co_await taking;
    }
    QCoro::Task<std::optional<QString>> sending = confirm(setting, std::move(value), std::move(old));
    co_return co_await sending;
}

QCoro::Task<std::optional<QString>> TunnelSettings::confirm(Setting setting, Value value, Value old)
{
    QPointer<TunnelSettings> self(this);
    const Row& r = row(setting);
    QCoro::Task<std::optional<QString>> asking = askEngine(r.send(value));
    const std::optional<QString> refusal = co_await asking;
    if (!self)
        co_return refusal;
    const std::size_t i = at(setting);
    if (!refusal) {
        if (given_)
            (*given_)[i] = value;
        // Two quick changes may be answered out of turn: the stored value is
        // the one shown, never an older change agreed to late.
        if (values_[i] == value)
            store(setting, value);
        co_return std::nullopt;
    }
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] " + QString::fromLatin1(r.name) + " change refused: " + *refusal;
    // A later change owns the value now.
    if (values_[i] == value) {
        values_[i] = old;
        store(setting, old);
    }
    Q_EMIT changed();
    Q_EMIT refused(*refusal);
    co_return refusal;
}

QCoro::Task<std::optional<QString>> TunnelSettings::changeOnSystem(Setting setting, Value value)
{
    QPointer<TunnelSettings> self(this);
    const std::size_t i = at(setting);
    const quint64 request = ++systemRequests_;
    values_[i] = value;
    Q_EMIT changed();

    // The install and the uninstall each run on a worker of their own, and
    // nothing would order two of them: each change waits for the one asked
    // for before it.
    const std::optional<QFuture<void>> before = systemTurns_;
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    systemTurns_ = turn->future();
    struct EndOfTurn {
        std::shared_ptr<QPromise<void>> turn;
        ~EndOfTurn() { turn->finish(); }
    } endOfTurn{turn};
    if (before) {
        QFuture<void> previous = *before;
        co_await previous;
    }
    // Replaced before its turn: the later change decides, and runs next.
    if (!self || request != systemRequests_)
        co_return std::nullopt;

    // A call that could not be made at all counts as a refusal.
    QCoro::Task<std::optional<QString>> asking = askEngine(row(setting).send(value));
    const std::optional<QString> error = co_await asking;
    if (!self)
        co_return error;
    if (!error) {
        // The preference follows the system, also for a change a later one
        // replaced while it ran (the later one comes next and writes its own).
        installed_ = std::get<bool>(value);
        store(setting, value);
        co_return std::nullopt;
    }
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] " + QString::fromLatin1(row(setting).name)
                                      + " change refused: " + *error;
    // A later change owns the switch; the system keeps what it had.
    if (request != systemRequests_)
        co_return std::nullopt;
    values_[i] = installed_;
    Q_EMIT changed();
    Q_EMIT refused(*error);
    co_return error;
}

void TunnelSettings::tunnelTook(Setting setting, Value value)
{
    if (given_)
        (*given_)[at(setting)] = std::move(value);
}

void TunnelSettings::settle(Waiting& slot, std::optional<QString> answer)
{
    const Waiting waiting = std::move(slot);
    slot.reset();
    if (!waiting)
        return;
    waiting->addResult(std::move(answer));
    waiting->finish();
}

void TunnelSettings::settleWaiting()
{
    for (Waiting& slot : waiting_)
        settle(slot, std::nullopt);
}

QCoro::Task<std::optional<QString>> TunnelSettings::awaitTunnelTaking(Setting setting)
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> answer = promise->future();
    waiting_[at(setting)] = std::move(promise);
    // Settled by the catch-up once the tunnel is up, by a start that ends
    // otherwise, by a later change, or by the end of this object.
    co_await answer;
    co_return answer.result();
}

QCoro::Task<void> TunnelSettings::catchUp(std::function<bool()> stillUp)
{
    QPointer<TunnelSettings> self(this);
    for (const Row& r : rows()) {
        if (r.reach != Reach::RunningTunnel)
            continue;
        if (!given_ || !stillUp())
            co_return;
        const std::size_t i = at(r.setting);
        // The engine's answer goes to the change's maker, unless a later
        // change replaced that change meanwhile (it then has an answer of
        // its own).
        const Waiting change = waiting_[i];
        std::optional<QString> answer;
        if (values_[i] != (*given_)[i]) {
            QCoro::Task<std::optional<QString>> sending = confirm(r.setting, values_[i], (*given_)[i]);
            answer = co_await sending;
            if (!self)
                co_return;
        }
        if (waiting_[i] == change)
            settle(waiting_[i], answer);
    }
}

} // namespace tarvex

#include "moc_TunnelSettings.cpp"
