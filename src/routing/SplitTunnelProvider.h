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
    // starts right after already carries the new domains.
    void syncExcludedDomains(const QStringList& domains);

Q_SIGNALS:
    void changed();

private:
    PreferenceStore& prefs_;
    SplitTunnelRules rules_;
    QSet<QString> mirrored_;
};

} // namespace tarvex
