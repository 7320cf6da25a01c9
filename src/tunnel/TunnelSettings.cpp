#include "tunnel/TunnelSettings.h"

#include "core/Async.h"
#include "core/TimeLimit.h"
#include "engine/TarvexBridge.h"
#include "tunnel/Log.h"
#include "tunnel/TunnelError.h"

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
         .reach = R::RunningTunnel, .send = &sendKillSwitch, .name = "kill switch",
         .call = "setKillSwitch"},
        {.setting = Setting::DnsUpstream, .key = "dns_upstream", .absent = QStringLiteral("1.1.1.1:53"),
         .unread = QStringLiteral("1.1.1.1:53"), .reach = R::RunningTunnel, .send = &sendDnsUpstream,
         .name = "DNS upstream", .call = "setDnsUpstream"},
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
         .send = &sendAutostart, .name = "autostart", .call = "installAutostart"},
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

TunnelSettings::TunnelSettings(PreferenceStore& prefs, std::chrono::milliseconds callLimit, QObject* parent)
    : QObject(parent), prefs_(prefs), callLimit_(callLimit)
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

TunnelSettings::Value TunnelSettings::storedValue(Setting setting) const
{
    const Row& r = row(setting);
    const QString key = QString::fromLatin1(r.key);
    if (const bool* on = std::get_if<bool>(&r.absent))
        return prefs_.getBool(key).value_or(*on);
    return prefs_.getString(key).value_or(std::get<QString>(r.absent));
}

void TunnelSettings::readStored(bool afterList)
{
    for (const Row& r : rows()) {
        if (r.readAfterList != afterList)
            continue;
        Value& v = values_[at(r.setting)];
        v = storedValue(r.setting);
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
            if (!lanes_[at(r.setting)].busy())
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
    QCoro::Task<std::optional<QString>> sending = sendInTurn(setting, Turn::Latest);
    co_return co_await sending;
}

QCoro::Task<std::optional<QString>> TunnelSettings::changeOnSystem(Setting setting, Value value)
{
    values_[at(setting)] = std::move(value);
    Q_EMIT changed();
    QCoro::Task<std::optional<QString>> sending = sendInTurn(setting, Turn::Latest);
    co_return co_await sending;
}

QCoro::Task<std::optional<QString>> TunnelSettings::resend(Setting setting)
{
    QCoro::Task<std::optional<QString>> sending = sendInTurn(setting, Turn::Always);
    co_return co_await sending;
}

QCoro::Task<std::optional<QString>> TunnelSettings::sendInTurn(Setting setting, Turn turn)
{
    auto answer = std::make_shared<std::optional<QString>>();
    const bool always = turn == Turn::Always;
    const quint64 downs = downs_;
    std::function<QCoro::Task<void>()> work = [this, setting, always, downs, answer] {
        return send(setting, always, downs, answer);
    };
    Lane& lane = lanes_[at(setting)];
    QCoro::Task<bool> queued = turn == Turn::Latest ? lane.runLatest(std::move(work)) : lane.run(std::move(work));
    // Replaced before its turn: the later change decides, and has an answer of its own.
    const bool ran = co_await queued;
    if (!ran)
        co_return std::nullopt;
    co_return *answer;
}

std::optional<TunnelSettings::Value> TunnelSettings::engineHas(Setting setting) const
{
    if (row(setting).reach == Reach::System)
        return Value(installed_);
    if (given_)
        return (*given_)[at(setting)];
    return std::nullopt;
}

QCoro::Task<void> TunnelSettings::send(Setting setting, bool always, quint64 downs,
                                       std::shared_ptr<std::optional<QString>> answer)
{
    QPointer<TunnelSettings> self(this);
    const Row& r = row(setting);
    const std::size_t i = at(setting);
    const Value value = values_[i];
    // The tunnel this change was made for is gone: the value stands for the next start.
    if (r.reach == Reach::RunningTunnel && downs != downs_) {
        store(setting, value);
        co_return;
    }
    // A running tunnel that has the value already is not asked again; the
    // system is, as what it has may have changed under the client.
    const std::optional<Value> has = engineHas(setting);
    if (r.reach == Reach::RunningTunnel && has && *has == value && !always) {
        store(setting, value);
        co_return;
    }
    // What a refusal puts back: what the engine has, else what was last stored.
    const Value before = has ? *has : storedValue(setting);
    // A call that could not be made at all counts as a refusal.
    QFuture<std::optional<QString>> call = toFuture(askEngine(r.send(value)));
    QCoro::Task<std::optional<std::optional<QString>>> limited = awaitWithin(call, callLimit_);
    const std::optional<std::optional<QString>> within = co_await limited;
    if (!self)
        co_return;
    if (!within) {
        // The lane goes on; the answer is taken whenever it comes.
        const char* name = r.reach == Reach::System && !std::get<bool>(value) ? "uninstallAutostart" : r.call;
        *answer = TunnelError::timeoutText(name, callLimit_);
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] " + QString::fromLatin1(r.name) + " change: " + **answer;
        detach(answeredLate(setting, value, before, call), lcTunnel, "[tunnel_provider] late setting answer");
        co_return;
    }
    if (always) {
        // The start's own kill switch: the value was the setting already, and
        // a refusal leaves the tunnel with the one it was started with.
        if (!*within && given_)
            (*given_)[i] = value;
        else if (*within)
            qCInfo(lcTunnel).noquote() << "[tunnel_provider] " + QString::fromLatin1(r.name) + " after the start: " + **within;
        co_return;
    }
    *answer = answered(setting, value, before, *within);
}

std::optional<QString> TunnelSettings::answered(Setting setting, const Value& value, const Value& before,
                                                const std::optional<QString>& refusal)
{
    const Row& r = row(setting);
    const std::size_t i = at(setting);
    if (!refusal) {
        if (r.reach == Reach::System)
            installed_ = std::get<bool>(value);
        else if (given_)
            (*given_)[i] = value;
        // The stored value is the one shown, never an older change agreed to
        // late; the system's own follows the system.
        if (values_[i] == value || r.reach == Reach::System)
            store(setting, value);
        return std::nullopt;
    }
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] " + QString::fromLatin1(r.name) + " change refused: " + *refusal;
    // A later change owns the value now.
    if (values_[i] != value)
        return std::nullopt;
    values_[i] = engineHas(setting).value_or(before);
    // The system's own preference is written only when the system agrees.
    if (r.reach == Reach::RunningTunnel)
        store(setting, values_[i]);
    Q_EMIT changed();
    Q_EMIT refused(*refusal);
    return refusal;
}

QCoro::Task<void> TunnelSettings::answeredLate(Setting setting, Value value, Value before,
                                               QFuture<std::optional<QString>> call)
{
    QPointer<TunnelSettings> self(this);
    co_await call;
    if (!self)
        co_return;
    const std::optional<QString> refusal = call.result();
    answered(setting, value, before, refusal);
    // The late answer may have changed what the engine has behind the calls
    // made since: the value shown goes again, in turn.
    const std::optional<Value> has = engineHas(setting);
    if (has && *has != values_[at(setting)]) {
        QCoro::Task<std::optional<QString>> again = sendInTurn(setting, Turn::InOrder);
        co_await again;
    }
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
            QCoro::Task<std::optional<QString>> sending = sendInTurn(r.setting, Turn::InOrder);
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
