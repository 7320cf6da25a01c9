/*
 * Presents the routing policy: the categories with their verdicts and switches, and the user's
 * bypass domains. The provider's changed signal leads to sync, which copies its state into two row
 * models and then tells QML. Edits go the other way, through save, remove and setCategory to the
 * provider. A changed domain then needs applyBypass, since a tunnel that is up or coming up is
 * restarted to take it in. These tasks work on guarded copies, so closing the view does not cut
 * them off.
 */
#include "ui/screens/routes/PoliciesViewModel.h"

#include "core/Async.h"
#include "routing/PolicyProvider.h"
#include "tunnel/TunnelProvider.h"
#include "ui/Notices.h"
#include "ui/Tone.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/routes/RoutesFormat.h"
#include "ui/Messages.h"
#include "ui/screens/routes/RoutesLog.h"

namespace tarvex {

namespace {
// Maps the routing verdict to the enum QML knows. The switch has no default, so a compiler with
// switch warnings on points here when a verdict is added; until then such a value shows as Direct.
int verdictOf(const PolicyCategory& c)
{
    switch (routes::verdictOf(c.actionOverride, c.defaultAction)) {
    case routes::Verdict::Vpn:
        return int(PoliciesViewModel::Vpn);
    case routes::Verdict::Block:
        return int(PoliciesViewModel::Block);
    case routes::Verdict::Direct:
        return int(PoliciesViewModel::Direct);
    }
    return int(PoliciesViewModel::Direct);
}
} // namespace

// Takes the number delivered by the verdict role. Direct and any unknown number share the muted
// tone.
int PoliciesViewModel::verdictTone(int verdict) const
{
    switch (verdict) {
    case Vpn:
        return Tone::Good;
    case Block:
        return Tone::Bad;
    default:
        return Tone::Muted;
    }
}

// The switch shows the user's own setting when there is one, else the server's: enabled by the
// server but overridden with false reads as off.
PolicyCategoryModel::PolicyCategoryModel(QObject* parent)
    : RowListModel({fieldRole(CodeRole, "code", &PolicyCategory::code),
                    fieldRole(NameRole, "name", &PolicyCategory::name),
                    fieldRole(DescriptionRole, "description", &PolicyCategory::description),
                    {IconRole, "icon", [](const PolicyCategory& c) { return QVariant(routes::categoryIcon(c.code)); }},
                    {VerdictRole, "verdict", [](const PolicyCategory& c) { return QVariant(verdictOf(c)); }},
                    {EnabledRole, "switchedOn",
                     [](const PolicyCategory& c) { return QVariant(c.userOverride.value_or(c.serverEnabled)); }}},
                   parent)
{
}

// Rows are updated in place only when the same codes stand in the same order. Going from a, b, c
// to a, c, b resets the model although the count is equal.
void PolicyCategoryModel::setCategories(const QList<PolicyCategory>& categories)
{
    bool sameCodes = categories.size() == rows().size();
    // Different sizes make sameCodes false at the start, so the loop never reads past the end of
    // the old rows.
    for (qsizetype i = 0; sameCodes && i < categories.size(); ++i)
        sameCodes = categories[i].code == rows()[i].code;
    if (sameCodes)
        setRows(categories);
    else
        resetRows(categories);
}

BypassDomainModel::BypassDomainModel(QObject* parent)
    : RowListModel({{DomainRole, "domain", [](const QString& domain) { return QVariant(domain); }}}, parent)
{
}

// Only the count is compared, so replacing one of three domains updates that row in place, while
// adding or removing one resets the list.
void BypassDomainModel::setDomains(const QStringList& domains)
{
    if (domains.size() == rows().size())
        setRows(domains);
    else
        resetRows(domains);
}

PoliciesViewModel::PoliciesViewModel(QObject* parent)
    : PoliciesViewModel(SingletonSlot<PolicyProvider>::get(), SingletonSlot<TunnelProvider>::get(), 2000, parent)
{
}

PoliciesViewModel::PoliciesViewModel(PolicyProvider* policy, TunnelProvider* tunnel, int noticeMs, QObject* parent)
    : QObject(parent), policy_(policy), tunnel_(tunnel), noticeMs_(noticeMs)
{
    if (policy_)
        connect(policy_, &PolicyProvider::changed, this, &PoliciesViewModel::sync);
    // The signal covers later changes; this call brings in what the provider holds already.
    sync();
}

void PoliciesViewModel::sync()
{
    if (!policy_)
        return;
    categories_.setCategories(policy_->status().categories);
    domains_.setDomains(policy_->bypassDomains());
    // Comes after both models are filled, because showNoRules reads the domain rows when QML asks
    // again.
    Q_EMIT changed();
}

// True only once the rules are read and nothing is there: no active policy, no categories, no
// domains. While they load or after a failure it is false, so an unread list is not presented as
// an empty one.
bool PoliciesViewModel::showNoRules() const
{
    if (!policy_)
        return true;
    return policy_->rulesState() == PolicyProvider::RulesState::Ready && !policy_->active() && policy_->status().categories.isEmpty() && domains_.domains().isEmpty();
}

void PoliciesViewModel::refreshStatus()
{
    if (policy_)
        detach(policy_->refresh(), lcRoutes, "policy refresh");
}

void PoliciesViewModel::setCategory(const QString& code, bool enabled)
{
    if (!policy_)
        return;
    // The switch follows the engine's status after the refresh that follows.
    detach([](QPointer<PolicyProvider> p, QString c, bool on) -> QCoro::Task<void> {
        if (p)
            co_await p->setCategoryEnabled(c, on);
    }(policy_, code, enabled), lcRoutes, "policy category");
}

bool PoliciesViewModel::domainAcceptable(const QString& text) const
{
    return text.trimmed().isEmpty() || routes::acceptableDomain(text);
}

// True means that the text was accepted, not that it is saved; a failed save is told later by a
// notice. Blank text is accepted too, but save then ends at once, so clearing the field while
// editing a domain leaves the old one in place.
bool PoliciesViewModel::saveDomain(const QString& replace, const QString& text)
{
    if (!domainAcceptable(text))
        return false;
    detach(save(replace, text.trimmed()), lcRoutes, "bypass domain");
    return true;
}

namespace {

// What the user is told when a change of the bypass domains was not saved;
// posted where the user is, also when the policies view is gone.
void tellSaveFailed(const std::exception& e)
{
    // The exception's own text goes to the log; the user gets a translated message.
    qCWarning(lcRoutes).noquote() << "bypass domain not saved:" << e.what();
    Notices::post(&AppLocalizations::rtDomainSaveFailed);
}

} // namespace

QCoro::Task<void> PoliciesViewModel::save(QString replace, QString domain)
{
    if (domain.isEmpty() || !policy_)
        co_return;
    // From here on nothing depends on the view: a domain saved just before
    // the view goes still reaches the running tunnel.
    QPointer<PolicyProvider> policy = policy_;
    // Copied before the first wait, as the members are gone once the view is destroyed.
    QPointer<TunnelProvider> tunnel = tunnel_;
    const int noticeMs = noticeMs_;
    std::optional<QString> refused;
    try {
        // Editing "a.example" into "b.example" replaces the rule. An empty or unchanged old value
        // takes the adding path instead.
        if (!replace.isEmpty() && domain != replace) {
            QCoro::Task<std::optional<QString>> editing = policy->replacePersonalRule(replace, domain);
            refused = co_await editing;
        } else {
            QCoro::Task<std::optional<QString>> adding = policy->addPersonalRule(domain);
            refused = co_await adding;
        }
    } catch (const std::exception& e) {
        // The change did not reach the store: no reconnect for it.
        tellSaveFailed(e);
        co_return;
    }
    // Rules that are not read yet change nothing, so there is nothing to apply.
    if (refused == QLatin1String(PolicyProvider::kRulesNotLoaded))
        co_return;
    // Awaited only after the provider has answered, so the restart does not begin before the
    // change is made.
    QCoro::Task<void> applying = applyBypass(tunnel, noticeMs);
    co_await applying;
}

void PoliciesViewModel::removeDomain(const QString& domain)
{
    detach(remove(domain), lcRoutes, "bypass domain removal");
}

QCoro::Task<void> PoliciesViewModel::remove(QString domain)
{
    if (!policy_)
        co_return;
    QPointer<TunnelProvider> tunnel = tunnel_;
    const int noticeMs = noticeMs_;
    // The rules change before the removal first waits, so the reconnect
    // below already carries the new domains; its save is told when it fails.
    QCoro::Task<void> removing = [](QPointer<PolicyProvider> policy, QString d) -> QCoro::Task<void> {
        if (!policy)
            co_return;
        try {
            co_await policy->removePersonalRule(d);
        } catch (const std::exception& e) {
            tellSaveFailed(e);
        }
    }(policy_, domain);
    // Detached rather than awaited: the task has already run up to its first wait, and awaiting it
    // would hold the reconnect back until the save is done. Unlike in save, a failure here does
    // not prevent the reconnect.
    detach(std::move(removing), lcRoutes, "bypass domain removal");
    QCoro::Task<void> applying = applyBypass(tunnel, noticeMs);
    co_await applying;
}

void PoliciesViewModel::retryRules()
{
    if (policy_)
        detach(policy_->loadPersonal(), lcRoutes, "personal rules load");
}

// Neither this nor rulesEditable is true while the rules are still loading, so that state can be
// told apart from both.
bool PoliciesViewModel::rulesFailed() const
{
    return policy_ && policy_->rulesState() == PolicyProvider::RulesState::Failed;
}

bool PoliciesViewModel::rulesEditable() const
{
    return policy_ && policy_->rulesState() == PolicyProvider::RulesState::Ready;
}

QCoro::Task<void> PoliciesViewModel::applyBypass() { return applyBypass(tunnel_, noticeMs_); }

// Works only on its arguments, which lets save and remove call it with their copies after a wait.
QCoro::Task<void> PoliciesViewModel::applyBypass(QPointer<TunnelProvider> tunnel, int noticeMs)
{
    if (!tunnel)
        co_return;
    const TunnelState state = tunnel->state();
    // A tunnel in any other state is left alone, and no notice is posted.
    if (state != TunnelState::Connected && state != TunnelState::Connecting)
        co_return;
    // Posted before the restart so that the user knows why the connection drops.
    Notices::post(&AppLocalizations::reconnectingApply, noticeMs);
    // Up again only while the user still wants it up: a stop meanwhile wins.
    QCoro::Task<bool> restarting = tunnel->restart(tunnel->wish());
    co_await restarting;
}

} // namespace tarvex

#include "moc_PoliciesViewModel.cpp"
