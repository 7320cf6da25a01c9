#pragma once
// The split-tunnel rule set, kept in four preferences and laid over the
// tunnel configuration at every connect. The routing policy is its only
// writer: it mirrors the user's bypass domains into the excluded domains.

#include "routing/SplitTunnelRules.h"

#include <QObject>
#include <QSet>
#include <QStringList>

namespace tarvex {

class PreferenceStore;

class SplitTunnelProvider final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QStringList excludedDomains READ excludedDomains NOTIFY changed)

public:
    static constexpr const char* kModeKey = "split_mode";
    static constexpr const char* kAppsKey = "split_apps";
    static constexpr const char* kExcludedIpsKey = "split_excluded_ips";
    static constexpr const char* kExcludedDomainsKey = "split_excluded_domains";
    // The excluded domains that the signed-in account's rules put there, kept
    // across runs so that they leave at sign-out whether or not the routing
    // policy exists in that run.
    static constexpr const char* kAccountDomainsKey = "split_account_domains";

    explicit SplitTunnelProvider(PreferenceStore& prefs, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SplitTunnelProvider)

    // The current rules; all defaults until loadRules has run.
    const SplitTunnelRules& rules() const { return rules_; }
    // The domains the last syncExcludedDomains received (never stored).
    const QSet<QString>& mirroredDomains() const { return mirrored_; }

    QString mode() const { return rules_.mode; }
    QStringList excludedDomains() const { return rules_.excludedDomains; }

    // Reads the four preferences (defaults for absent keys) and notifies.
    // A stored value of the wrong type leaves the rules as they were; false then.
    bool loadRules();
    // Writes the four preferences from the current rules, in a fixed order.
    // A failed write is logged only; the rules in memory stay.
    void saveRules();
    // Brings the excluded domains in step with the policy's bypass domains.
    // Every change is made before anything is written, so a connect that
    // starts right after already carries the new domains. `fromAccount`: the
    // domains are the signed-in account's rules (they leave at sign-out).
    void syncExcludedDomains(const QStringList& domains, bool fromAccount = false);
    // The domains the account's rules put among the excluded domains.
    const QStringList& accountDomains() const { return accountDomains_; }
    // At sign-out: the account's domains leave the excluded domains (the
    // first occurrence of each, as when the policy drops one).
    void dropAccountDomains();

Q_SIGNALS:
    void changed();

private:
    PreferenceStore& prefs_;
    void storeAccountDomains(const QStringList& domains);

    SplitTunnelRules rules_;
    QSet<QString> mirrored_;
    QStringList accountDomains_;
};

} // namespace tarvex
