#include "routing/PolicyProvider.h"

#include "core/Async.h"
#include "engine/TarvexBridge.h"
#include "platform/PreferenceStore.h"
#include "routing/Log.h"
#include "routing/PolicyAccount.h"
#include "routing/SplitTunnelProvider.h"

#include <QSet>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace tarvex {

namespace {

QSet<QString> domainsOf(const QList<PersonalRule>& rules)
{
    QSet<QString> out;
    for (const PersonalRule& r : rules)
        out.insert(r.domain);
    return out;
}

// The overlay list of the account's policy preference. No preference, or one
// without an overlay, gives an empty list; anything that does not read throws.
QList<PersonalRule> overlayOfPref(const std::optional<Json>& pref)
{
    if (!pref)
        return {};
    json::requireObject(*pref, "policy");
    auto it = pref->find("overlay");
    if (it == pref->end() || it->is_null())
        return {};
    return PersonalRule::fromOverlay(*it);
}

} // namespace

PolicyProvider::PolicyProvider(PreferenceStore& prefs, std::chrono::milliseconds pollPeriod, QObject* parent)
    : QObject(parent), prefs_(prefs), pollPeriod_(pollPeriod)
{
}

PolicyProvider::~PolicyProvider() = default;

QStringList PolicyProvider::bypassDomains() const
{
    QStringList out;
    for (const PersonalRule& r : rules_) {
        if (r.action == PersonalRule::kBypass)
            out.push_back(r.domain);
    }
    return out;
}

bool PolicyProvider::serverBacked() const { return account_ && account_->hasService() && account_->hasSession(); }

void PolicyProvider::setRules(QList<PersonalRule> rules)
{
    rules_ = std::move(rules);
    Q_EMIT changed();
    mirrorBypassToSplit();
}

bool PolicyProvider::appendNewDomains(const QList<PersonalRule>& extra)
{
    QSet<QString> have = domainsOf(rules_);
    bool appended = false;
    for (const PersonalRule& r : extra) {
        if (have.contains(r.domain))
            continue;
        rules_.push_back(r);
        have.insert(r.domain);
        appended = true;
    }
    return appended;
}

void PolicyProvider::mirrorBypassToSplit()
{
    if (splitTunnel_)
        splitTunnel_->syncExcludedDomains(bypassDomains(), serverBacked());
}

// ---- engine status -------------------------------------------------------

QCoro::Task<void> PolicyProvider::refresh()
{
    Q_EMIT changed();
    QString text;
    try {
        text = TarvexBridge::getPolicyStatus();
    } catch (const std::exception& e) {
        qCInfo(lcRouting).noquote() << "policy status not read:" << e.what();
        co_return;
    }
    status_ = PolicyStatus::fromText(text);
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> PolicyProvider::setCategoryEnabled(QString code, bool enabled)
{
    std::optional<QString> error;
    try {
        error = TarvexBridge::setPolicyCategoryEnabled(code, enabled);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (error)
        co_return error;
    co_await refresh();
    co_return std::nullopt;
}

// ---- split-tunnel rules --------------------------------------------------

void PolicyProvider::attachSplitTunnel(SplitTunnelProvider* splitTunnel)
{
    if (splitTunnel == splitTunnel_)
        return;
    splitTunnel_ = splitTunnel;
    absorbLegacySplitDomains();
    mirrorBypassToSplit();
}

void PolicyProvider::absorbLegacySplitDomains()
{
    if (!splitTunnel_)
        return;
    // The domains mirrored from an account (in this run or an earlier one)
    // are that account's, not this device's: taken in here they would be
    // saved as the local rules and outlive the account's sign-out, shown to
    // the signed-out user and merged into the next account.
    const QStringList& fromAccount = splitTunnel_->accountDomains();
    QList<PersonalRule> legacy;
    for (const QString& d : splitTunnel_->rules().excludedDomains) {
        if (!d.trimmed().isEmpty() && !fromAccount.contains(d.trimmed()))
            legacy.push_back(PersonalRule{d, PersonalRule::kBypass});
    }
    if (!appendNewDomains(legacy))
        return;
    Q_EMIT changed();
    // Not awaited; a failure leaves the rules in memory.
    detach(savePersonal(), lcRouting, "personal rules save");
}

// ---- storage -------------------------------------------------------------

QList<PersonalRule> PolicyProvider::readLocalRules() const
{
    QList<PersonalRule> out;
    for (const QString& text : prefs_.getStringList(kLocalRulesKey).value_or(QStringList())) {
        try {
            out.push_back(PersonalRule::fromLocalJson(json::parseObject(text)));
        } catch (const JsonError&) {
            // An unreadable entry is skipped.
        }
    }
    return out;
}

QCoro::Task<void> PolicyProvider::savePersonal()
{
    std::function<QCoro::Task<void>()> queue = [this] { return saveInTurn(); };
    QCoro::Task<void> saving = nextSave_.run(std::move(queue));
    co_await saving;
}

QCoro::Task<void> PolicyProvider::saveInTurn()
{
    std::function<QCoro::Task<void>()> write = [this] { return writeRules(); };
    QCoro::Task<bool> turn = saves_.run(std::move(write));
    if (!co_await turn)
        throw std::runtime_error("the personal rules were not saved: the policy is gone");
}

QCoro::Task<void> PolicyProvider::writeRules()
{
    // A change from now on is not in this save: it queues one of its own.
    nextSave_.forget();
    if (serverBacked()) {
        // The overlay replaces the account's whole list: one built on rules
        // that were never read from it would wipe the domains of every device.
        if (!editable())
            throw std::runtime_error("the account's personal rules are not loaded");
        QCoro::Task<void> storing = account_->savePolicyOverlay(PersonalRule::toOverlay(rules_));
        co_await storing;
        co_return;
    }
    QStringList texts;
    for (const PersonalRule& r : std::as_const(rules_))
        texts.push_back(json::writeQ(r.toLocalJson()));
    if (!prefs_.setStringList(kLocalRulesKey, texts)) {
        qCWarning(lcRouting) << "personal rules could not be saved";
        throw std::runtime_error("the personal rules could not be saved");
    }
}

void PolicyProvider::setRulesState(RulesState state)
{
    if (state == rulesState_)
        return;
    rulesState_ = state;
    Q_EMIT changed();
}

QCoro::Task<void> PolicyProvider::loadPersonal()
{
    QPointer<PolicyProvider> self(this);
    const quint64 epoch = sessionEpoch_;
    if (!serverBacked()) {
        setRulesState(RulesState::Ready);
        setRules(readLocalRules());
        co_return;
    }
    setRulesState(RulesState::Loading);
    std::optional<QList<PersonalRule>> fromAccount;
    try {
        const std::optional<Json> pref = co_await account_->fetchPolicyPref();
        fromAccount = overlayOfPref(pref);
    } catch (const std::exception& e) {
        qCInfo(lcRouting).noquote() << "policy rules not loaded from the account:" << e.what();
    } catch (...) {
        qCInfo(lcRouting) << "policy rules not loaded from the account";
    }
    // A sign-in or sign-out meanwhile has set the rules of the new state.
    if (!self || epoch != sessionEpoch_)
        co_return;
    if (!fromAccount) {
        // The local rules are not the account's: showing them would offer
        // them for the next save. Shown as failed, with a retry.
        rules_.clear();
        setRulesState(RulesState::Failed);
        co_return;
    }
    rulesState_ = RulesState::Ready;
    setRules(std::move(*fromAccount));
}

// ---- the account ---------------------------------------------------------

void PolicyProvider::followAccount(PolicyAccount* account)
{
    attachAccount(account);
    if (account)
        account->subscribeChanged(this, [this, account] { attachAccount(account); });
}

void PolicyProvider::attachAccount(PolicyAccount* account)
{
    const bool wasSignedIn = accountSignedIn_;
    account_ = account;
    const bool signedIn = account && account->hasSession();
    accountSignedIn_ = signedIn;

    if (signedIn && !wasSignedIn) {
        ++sessionEpoch_;
        detach(reconcileOnSignIn(), lcRouting, "personal rules reconciliation");
    } else if (signedIn) {
        syncFromConfigBlob();
    } else if (wasSignedIn) {
        ++sessionEpoch_;
        dropAccountRules();
    }
}

QCoro::Task<void> PolicyProvider::reconcileOnSignIn()
{
    QPointer<PolicyProvider> self(this);
    const quint64 epoch = sessionEpoch_;
    const QList<PersonalRule> local = readLocalRules();
    co_await loadPersonal();
    // Only rules read from the account are merged and saved over it.
    if (!self || epoch != sessionEpoch_ || !serverBacked() || local.isEmpty() || !editable())
        co_return;

    if (!appendNewDomains(local))
        co_return;
    Q_EMIT changed();
    mirrorBypassToSplit();
    // The local copy goes only once the account holds the merged rules.
    try {
        co_await savePersonal();
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    prefs_.remove(kLocalRulesKey);
}

void PolicyProvider::syncFromConfigBlob()
{
    if (!serverBacked())
        return;
    const std::optional<Json> config = account_->cachedConfig();
    if (!config || !config->is_object())
        return;
    auto it = config->find("policy_overlay");
    if (it == config->end() || !it->is_array())
        return;
    QList<PersonalRule> next;
    try {
        next = PersonalRule::fromOverlay(*it);
    } catch (const JsonError&) {
        return;
    }
    // The configuration carries the account's own list: the rules are its.
    if (next == rules_) {
        setRulesState(RulesState::Ready);
        return;
    }
    rulesState_ = RulesState::Ready;
    setRules(std::move(next));
}

void PolicyProvider::dropAccountRules()
{
    // What the account held stays with the account; what this device keeps
    // for the signed-out user comes back, and the account's domains leave
    // the split-tunnel rules.
    rulesState_ = RulesState::Ready;
    setRules(readLocalRules());
}

// ---- personal rules ------------------------------------------------------

QCoro::Task<std::optional<QString>> PolicyProvider::addPersonalRule(QString domain)
{
    const QString d = domain.trimmed().toLower();
    if (d.isEmpty())
        co_return QStringLiteral("domain_required");
    if (serverBacked() && !editable())
        co_return QString::fromLatin1(kRulesNotLoaded);
    for (const PersonalRule& r : std::as_const(rules_)) {
        if (r.domain == d)
            co_return QStringLiteral("duplicate");
    }
    rules_.push_back(PersonalRule{d, PersonalRule::kBypass});
    Q_EMIT changed();
    mirrorBypassToSplit();
    co_await savePersonal();
    co_return std::nullopt;
}

QCoro::Task<void> PolicyProvider::removePersonalRule(QString domain)
{
    if (serverBacked() && !editable())
        co_return;
    rules_.removeIf([&domain](const PersonalRule& r) { return r.domain == domain; });
    Q_EMIT changed();
    mirrorBypassToSplit();
    co_await savePersonal();
}

QCoro::Task<std::optional<QString>> PolicyProvider::replacePersonalRule(QString previous, QString domain)
{
    const QString d = domain.trimmed().toLower();
    if (d.isEmpty())
        co_return QStringLiteral("domain_required");
    if (serverBacked() && !editable())
        co_return QString::fromLatin1(kRulesNotLoaded);
    QPointer<PolicyProvider> self(this);
    const QList<PersonalRule> before = rules_;
    rules_.removeIf([&previous](const PersonalRule& r) { return r.domain == previous; });
    std::optional<QString> code;
    if (std::any_of(rules_.cbegin(), rules_.cend(), [&d](const PersonalRule& r) { return r.domain == d; }))
        code = QStringLiteral("duplicate");
    else
        rules_.push_back(PersonalRule{d, PersonalRule::kBypass});
    if (rules_ == before)
        co_return code;
    Q_EMIT changed();
    mirrorBypassToSplit();
    const QList<PersonalRule> after = rules_;
    try {
        QCoro::Task<void> saving = savePersonal();
        co_await saving;
    } catch (...) {
        // Not half an edit: the edited domain comes back, the new one goes
        // (unless a later change stands on it; it failed with this save).
        if (self && self->rules_ == after && self->editable())
            self->setRules(before);
        throw;
    }
    co_return code;
}

// ---- polling -------------------------------------------------------------

void PolicyProvider::startPolling()
{
    delete pollTimer_;
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(pollPeriod_);
    connect(pollTimer_, &QTimer::timeout, this, [this] { detach(refresh(), lcRouting, "policy status refresh"); });
    pollTimer_->start();
}

void PolicyProvider::dispose()
{
    delete pollTimer_;
    pollTimer_ = nullptr;
}

} // namespace tarvex

#include "moc_PolicyProvider.cpp"
