#pragma once
// The routing policy: the engine's policy status (polled), and the user's
// personal bypass rules, stored with the account while signed in and in a
// local preference otherwise. The bypass domains are mirrored into the
// split-tunnel rules so that every connect carries them.
//
// The saves of the personal rules go through one lane (core/Lane.h) and each
// writes the whole list as it stands when its turn comes: a save asked for
// while another runs waits, and those asked for while one waits join it. So
// two quick edits end with the store holding both, whatever order the
// store's answers would have come in.

#include "core/Async.h"
#include "core/Lane.h"
#include "routing/PersonalRule.h"
#include "routing/PolicyStatus.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <optional>

class QTimer;

namespace tarvex {

class PolicyAccount;
class PreferenceStore;
class SplitTunnelProvider;

class PolicyProvider final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QStringList bypassDomains READ bypassDomains NOTIFY changed)

public:
    static constexpr const char* kLocalRulesKey = "policy_personal_rules_v1";

    // Whether the personal rules shown are those of the store they are
    // saved to. While signed in they must have come from the account: a
    // list that was not read from it is never saved over it.
    enum class RulesState { Ready, Loading, Failed };
    // What an add, a removal or an edit answers when the account's rules
    // are not loaded (nothing changed).
    static constexpr const char* kRulesNotLoaded = "rules_not_loaded";

    explicit PolicyProvider(PreferenceStore& prefs, std::chrono::milliseconds pollPeriod = std::chrono::seconds(10),
                            QObject* parent = nullptr);
    ~PolicyProvider() override;
    Q_DISABLE_COPY_MOVE(PolicyProvider)

    const PolicyStatus& status() const { return status_; }
    bool active() const { return status_.active; }
    const QList<PersonalRule>& personalRules() const { return rules_; }
    // The domains of the rules whose action is "bypass", in the rules' order.
    QStringList bypassDomains() const;

    // (Re)starts the periodic status refresh; no refresh runs at once.
    void startPolling();
    // Reads the engine's status. A reply that does not read gives the status
    // with reason "parse_error"; a failing engine call leaves it as it was.
    QCoro::Task<void> refresh();
    // Switches one category in the engine, then refreshes. Gives nullopt on
    // success, else the engine's text (or the failure's text when the engine
    // cannot be called); the status then stays as it was.
    QCoro::Task<std::optional<QString>> setCategoryEnabled(QString code, bool enabled);

    // Attaches the split-tunnel rules: their excluded domains become bypass
    // rules, then the bypass domains are mirrored back. The same object again
    // does nothing.
    void attachSplitTunnel(SplitTunnelProvider* splitTunnel);
    RulesState rulesState() const { return rulesState_; }
    // Loads the personal rules from the account when server-backed, else
    // from the local preference. A failed load from the account leaves the
    // state Failed (the rules then are none, and nothing saves) until a load
    // succeeds; it never falls back to the local rules.
    QCoro::Task<void> loadPersonal();
    // Called with the account at creation and whenever it notifies: reconciles
    // at sign-in, follows the cached configuration while signed in, and at
    // sign-out drops the account's rules for the local ones.
    void attachAccount(PolicyAccount* account);
    // attachAccount now and again each time the account notifies.
    void followAccount(PolicyAccount* account);

    // Adds a bypass rule for `domain` (trimmed, lower-cased). Gives
    // "domain_required", "duplicate" or kRulesNotLoaded when nothing was
    // added, nullopt when it was. Throws when the save fails; the rule then
    // stays in memory.
    QCoro::Task<std::optional<QString>> addPersonalRule(QString domain);
    // Removes every rule whose domain is exactly `domain`. Throws when the
    // save fails; the change then stays in memory. Nothing happens (no
    // throw) while the account's rules are not loaded.
    QCoro::Task<void> removePersonalRule(QString domain);
    // An edit as one change: the rules of `previous` go and `domain` (as
    // addPersonalRule reads it) is appended unless a rule has it, with one
    // save. Gives what addPersonalRule gives ("duplicate" when only the
    // removal happened). When the save fails the rules are as before the
    // edit again, and the failure is thrown.
    QCoro::Task<std::optional<QString>> replacePersonalRule(QString previous, QString domain);

    // Stops polling.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    bool serverBacked() const;
    QList<PersonalRule> readLocalRules() const;
    // Joins the save waiting for its turn, or queues one; ends with the end
    // of the save that wrote the rules as they were at this call or later.
    QCoro::Task<void> savePersonal();
    QCoro::Task<void> saveInTurn();
    // Writes the whole list as it is now, to where the state points now.
    QCoro::Task<void> writeRules();
    // The rules may be changed and saved: not while the account's are unread.
    bool editable() const { return rulesState_ == RulesState::Ready; }
    void setRulesState(RulesState state);
    QCoro::Task<void> reconcileOnSignIn();
    void syncFromConfigBlob();
    void dropAccountRules();
    void absorbLegacySplitDomains();
    void mirrorBypassToSplit();
    void setRules(QList<PersonalRule> rules);
    // Appends, in order, the rules whose domain no rule has yet (without
    // notifying); true when any was appended.
    bool appendNewDomains(const QList<PersonalRule>& extra);

    PreferenceStore& prefs_;
    std::chrono::milliseconds pollPeriod_;
    PolicyStatus status_;
    QList<PersonalRule> rules_;
    QTimer* pollTimer_ = nullptr;
    PolicyAccount* account_ = nullptr;
    bool accountSignedIn_ = false;
    // Moves on at every sign-in and sign-out, so a load from the account
    // that was started before one of them cannot set the rules after it.
    quint64 sessionEpoch_ = 0;
    QPointer<SplitTunnelProvider> splitTunnel_;
    RulesState rulesState_ = RulesState::Ready;
    // The saves in order, and the one waiting for its turn.
    Lane saves_;
    SingleFlight<void> nextSave_;
};

} // namespace tarvex
