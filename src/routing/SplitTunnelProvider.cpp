/*
 * Keeps the split-tunnel rules in memory and in the preference store, and blends in domains handed
 * over by the caller. A sync compares the new list with the one mirrored before and applies only
 * the difference, so unrelated exclusions stay. Domains that come from an account are also
 * recorded under their own key; once loadRules has read that record, dropAccountDomains can take
 * them out again even after a restart.
 */
#include "routing/SplitTunnelProvider.h"

#include "platform/PreferenceStore.h"
#include "routing/Log.h"

#include <optional>

namespace tarvex {

namespace {

struct WrongType {
    QString key;
};

// Absent gives nullopt; a value of another type throws WrongType.
std::optional<QString> readText(const PreferenceStore& prefs, const QString& key)
{
    // Asked first because an empty result from the getter could not tell an absent key from a
    // value of another type.
    if (!prefs.contains(key))
        return std::nullopt;
    auto v = prefs.getString(key);
    if (!v)
        throw WrongType{key};
    return v;
}

std::optional<QStringList> readList(const PreferenceStore& prefs, const QString& key)
{
    if (!prefs.contains(key))
        return std::nullopt;
    auto v = prefs.getStringList(key);
    if (!v)
        throw WrongType{key};
    return v;
}

} // namespace

SplitTunnelProvider::SplitTunnelProvider(PreferenceStore& prefs, QObject* parent) : QObject(parent), prefs_(prefs) {}

bool SplitTunnelProvider::loadRules()
{
    // Filled apart and moved into place only when every read succeeded, so a wrong type leaves the
    // current rules whole and notifies nobody.
    SplitTunnelRules next;
    try {
        if (auto mode = readText(prefs_, kModeKey))
            next.mode = *mode;
        if (auto apps = readList(prefs_, kAppsKey)) {
            next.apps = *apps;
            next.apps.removeDuplicates();
        }
        if (auto ips = readList(prefs_, kExcludedIpsKey))
            next.excludedIPs = *ips;
        if (auto domains = readList(prefs_, kExcludedDomainsKey))
            next.excludedDomains = *domains;
    } catch (const WrongType& e) {
        qCWarning(lcRouting).noquote() << "split-tunnel rules not loaded: preference" << e.key << "has the wrong type";
        return false;
    }
    rules_ = std::move(next);
    // Not part of the rules: a value of another type counts as none.
    accountDomains_ = prefs_.getStringList(QString::fromLatin1(kAccountDomainsKey)).value_or(QStringList());
    Q_EMIT changed();
    return true;
}

void SplitTunnelProvider::storeAccountDomains(const QStringList& domains)
{
    if (domains == accountDomains_)
        return;
    accountDomains_ = domains;
    const QString key = QString::fromLatin1(kAccountDomainsKey);
    const bool ok = domains.isEmpty() ? prefs_.remove(key) : prefs_.setStringList(key, domains);
    if (!ok)
        qCWarning(lcRouting) << "split-tunnel account domains could not be saved";
}

void SplitTunnelProvider::dropAccountDomains()
{
    if (accountDomains_.isEmpty())
        return;
    bool touched = false;
    QStringList& excluded = rules_.excludedDomains;
    for (const QString& d : std::as_const(accountDomains_)) {
        // Forgotten as mirrored too, or a later sync without this domain would remove an entry
        // added anew since.
        mirrored_.remove(d);
        const qsizetype at = excluded.indexOf(d);
        if (at >= 0) {
            excluded.removeAt(at);
            touched = true;
        }
    }
    // The rules first: a failed write must not leave the domains without their record.
    if (touched) {
        Q_EMIT changed();
        saveRules();
    }
    storeAccountDomains({});
}

void SplitTunnelProvider::saveRules()
{
    bool ok = prefs_.setString(kModeKey, rules_.mode);
    // The write stands before "&& ok" so that it runs even when an earlier one failed.
    ok = prefs_.setStringList(kAppsKey, rules_.apps) && ok;
    ok = prefs_.setStringList(kExcludedIpsKey, rules_.excludedIPs) && ok;
    ok = prefs_.setStringList(kExcludedDomainsKey, rules_.excludedDomains) && ok;
    if (!ok)
        qCWarning(lcRouting) << "split-tunnel rules could not be saved";
}

void SplitTunnelProvider::syncExcludedDomains(const QStringList& domains, bool fromAccount)
{
    QStringList next;
    for (const QString& d : domains) {
        const QString t = d.trimmed();
        if (!t.isEmpty() && !next.contains(t))
            next.push_back(t);
    }

    // With a and b mirrored before, x, a, b excluded and b, c coming in, a goes, b keeps its place
    // and c is appended, leaving x, b, c.
    bool touched = false;
    QStringList& excluded = rules_.excludedDomains;
    // Only the first occurrence of a dropped domain goes, whoever put it there.
    for (const QString& m : std::as_const(mirrored_)) {
        if (next.contains(m))
            continue;
        const qsizetype at = excluded.indexOf(m);
        if (at >= 0) {
            excluded.removeAt(at);
            touched = true;
        }
    }
    for (const QString& d : std::as_const(next)) {
        if (!excluded.contains(d)) {
            excluded.push_back(d);
            touched = true;
        }
    }
    // Holds the whole new list, including domains that were already excluded: those too go when a
    // later sync leaves them out.
    mirrored_ = QSet<QString>(next.cbegin(), next.cend());

    if (touched) {
        Q_EMIT changed();
        saveRules();
    }
    // Runs even when the exclusions did not change, because the same domains may now belong to an
    // account or no longer do so.
    storeAccountDomains(fromAccount ? next : QStringList());
}

} // namespace tarvex

#include "moc_SplitTunnelProvider.cpp"
