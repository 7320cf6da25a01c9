#include "ui/screens/routes/PoliciesViewModel.h"

#include "core/Async.h"
#include "routing/PolicyProvider.h"
#include "tunnel/TunnelProvider.h"
#include "ui/Notices.h"
#include "ui/QmlTypes.h"
#include "ui/screens/routes/RoutesFormat.h"
#include "ui/Messages.h"
#include "ui/screens/routes/RoutesSupport.h"

namespace tarvex {

namespace {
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

void PolicyCategoryModel::setCategories(const QList<PolicyCategory>& categories)
{
    bool sameCodes = categories.size() == rows().size();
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
    sync();
}

void PoliciesViewModel::sync()
{
    if (!policy_)
        return;
    categories_.setCategories(policy_->status().categories);
    domains_.setDomains(policy_->bypassDomains());
    Q_EMIT changed();
}

bool PoliciesViewModel::showNoRules() const
{
    if (!policy_)
        return true;
    return !policy_->active() && policy_->status().categories.isEmpty() && domains_.domains().isEmpty();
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

bool PoliciesViewModel::saveDomain(const QString& replace, const QString& text)
{
    if (!domainAcceptable(text))
        return false;
    detach(save(replace, text.trimmed()), lcRoutes, "bypass domain");
    return true;
}

QCoro::Task<void> PoliciesViewModel::save(QString replace, QString domain)
{
    QPointer<PoliciesViewModel> self(this);
    if (domain.isEmpty() || !policy_)
        co_return;
    QPointer<PolicyProvider> policy = policy_;
    if (!replace.isEmpty() && domain != replace) {
        co_await policy->removePersonalRule(replace);
        if (!policy)
            co_return;
    }
    co_await policy->addPersonalRule(domain);
    if (!self)
        co_return;
    co_await applyBypass();
}

void PoliciesViewModel::removeDomain(const QString& domain)
{
    detach(remove(domain), lcRoutes, "bypass domain removal");
}

QCoro::Task<void> PoliciesViewModel::remove(QString domain)
{
    QPointer<PoliciesViewModel> self(this);
    if (!policy_)
        co_return;
    // The rules change before the removal first waits, so the reconnect
    // below already carries the new domains.
    detach(policy_->removePersonalRule(domain), lcRoutes, "bypass domain removal");
    if (self)
        co_await applyBypass();
}

QCoro::Task<void> PoliciesViewModel::applyBypass()
{
    if (!tunnel_)
        co_return;
    const TunnelState state = tunnel_->state();
    if (state != TunnelState::Connected && state != TunnelState::Connecting)
        co_return;
    Notices::instance()->show(&AppLocalizations::reconnectingApply, noticeMs_);
    QPointer<TunnelProvider> tunnel = tunnel_;
    co_await tunnel->disconnect();
    if (tunnel)
        co_await tunnel->connect();
}

} // namespace tarvex

#include "moc_PoliciesViewModel.cpp"
