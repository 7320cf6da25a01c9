/*
 * Collects the wizard's answers in memory, one page at a time, and writes them out in a single
 * coroutine at the end. choose() changes answers_ and go() is the one place that moves step_; both
 * then signal so that the bound properties are read again. finish() hands a copy of the answers to
 * write(), which follows the order of wizard::writePlan() and stops at the first failure. The
 * outcome is kept in finishedFailed_, refusedStep_, errorText_ and error_, from which errorText()
 * and summaryRows() build what the summary page shows.
 */
#include "ui/screens/wizard/SetupWizardViewModel.h"

#include "l10n/L10n.h"
#include "platform/PreferenceStore.h"
#include "tunnel/TunnelProvider.h"
#include "ui/Messages.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "core/Async.h"

#include <QLoggingCategory>

namespace tarvex {

namespace {
Q_LOGGING_CATEGORY(lcWizard, "tarvex.ui.wizard")
} // namespace

SetupWizardViewModel::SetupWizardViewModel(QObject* parent)
    : SetupWizardViewModel(SingletonSlot<TunnelProvider>::get(), *SingletonSlot<PreferenceStore>::get(), parent)
{
}

SetupWizardViewModel::SetupWizardViewModel(TunnelProvider* tunnel, PreferenceStore& prefs, QObject* parent)
    : QObject(parent), tunnel_(tunnel), prefs_(prefs)
{
    // Texts are built when a property is read, so a language change only has to signal changed.
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &SetupWizardViewModel::changed);
}

QString SetupWizardViewModel::stepLabel() const
{
    auto* l10n = L10n::instance();
    // Steps count from 0 but are shown from 1: step 0 gives wizardStep(1, 5) and step 4 gives
    // wizardStep(5, 5).
    return l10n && !onSummary() ? l10n->messages().wizardStep(step_ + 1, wizard::kQuestions) : QString();
}

QVariantList SetupWizardViewModel::answers() const
{
    // An unanswered question becomes an invalid QVariant, which keeps it distinct from the answer
    // false.
    auto opt = [](const auto& v) { return v ? QVariant(*v) : QVariant(); };
    return {opt(answers_.region), opt(answers_.wifi), opt(answers_.autostart), opt(answers_.dns),
            opt(answers_.autoConnect)};
}

QVariantList SetupWizardViewModel::summaryRows() const
{
    QVariantList out;
    for (const wizard::SummaryRow& row : wizard::summary(answers_)) {
        // The refused row is found by its title, not its position, because skipped questions have
        // no row: with only DNS and auto-connect answered, step 3 is row 0. A refusedStep_ of -1
        // marks no row.
        out.push_back(QVariantMap{{QStringLiteral("icon"), row.icon},
                                  {QStringLiteral("title"), row.titleKey.text()},
                                  {QStringLiteral("answer"), row.answerKey.isNull() ? row.answerText : row.answerKey.text()},
                                  {QStringLiteral("refused"), finishedFailed_ && refusedStep_ >= 0
                                                                  && row.titleKey == wizard::titleKey(refusedStep_)}});
    }
    return out;
}

QVariantList SetupWizardViewModel::choices(int step) const
{
    QVariantList out;
    for (const wizard::Choice& c : wizard::choicesOf(step)) {
        // Message names are passed, not texts, so the list stays valid across a language change,
        // which does not signal stepChanged.
        out.push_back(QVariantMap{{QStringLiteral("label"), c.labelKey.name()},
                                  {QStringLiteral("hint"), c.hintKey.name()},
                                  {QStringLiteral("value"), c.value}});
    }
    return out;
}

void SetupWizardViewModel::choose(const QVariant& value)
{
    switch (step_) {
    case 0:
        answers_.region = value.toBool();
        break;
    case 1:
        answers_.wifi = value.toBool();
        break;
    case 2:
        answers_.autostart = value.toBool();
        break;
    case 3:
        answers_.dns = value.toString();
        break;
    case 4:
        answers_.autoConnect = value.toBool();
        break;
    // The summary page has no question, so nothing changes and nothing is signalled.
    default:
        return;
    }
    Q_EMIT changed();
}

void SetupWizardViewModel::go(int page)
{
    // Staying on the same page must not signal stepChanged, since that would rebuild the choice
    // tiles.
    if (page < 0 || page >= wizard::kPages || page == step_)
        return;
    step_ = page;
    Q_EMIT changed();
    Q_EMIT stepChanged();
}

void SetupWizardViewModel::back()
{
    if (canGoBack())
        go(step_ - 1);
}

void SetupWizardViewModel::skip()
{
    // Only the page moves: an answer given earlier to this question stays in answers_ and is
    // written at the end.
    if (!onSummary())
        go(step_ + 1);
}

void SetupWizardViewModel::next()
{
    if (canGoNext())
        go(step_ + 1);
}

void SetupWizardViewModel::finish()
{
    // write() sets finishing_ before its first co_await, so a second call during the writing ends
    // here.
    if (finishing_ || !onSummary())
        return;
    detach(write(answers_), lcWizard, "setup answers");
}

QString SetupWizardViewModel::errorText() const
{
    // At most one of the two is filled: write() sets error_ only when the failure came with an
    // empty text.
    if (!error_.isNull())
        return error_.text();
    // The engine's words as it wrote them, said to be its refusal in the
    // interface language.
    return errorText_.isEmpty() ? QString() : currentMessages().wizardRefusedReason(errorText_);
}

QCoro::Task<void> SetupWizardViewModel::write(wizard::Answers answers)
{
    // This object may be destroyed while the coroutine is suspended. What the loop needs is
    // therefore held in locals, and members are reached again only through self, once it has been
    // tested.
    QPointer<SetupWizardViewModel> self(this);
    QPointer<TunnelProvider> tunnel = tunnel_;
    PreferenceStore& prefs = prefs_;
    finishing_ = true;
    errorText_.clear();
    error_ = {};
    finishedFailed_ = false;
    refusedStep_ = -1;
    Q_EMIT changed();
    int failedStep = -1;

    // Set when a setting does not stand: the engine's text, or (empty) a
    // failure that has no text of its own.
    std::optional<QString> failure;
    for (const wizard::Write& w : wizard::writePlan(answers)) {
        // Tested before each setting because the tunnel can go away during an earlier co_await.
        // WizardSeen needs only the preference store.
        if (w.setting != wizard::Setting::WizardSeen && !tunnel) {
            failure = QString();
            break;
        }
        const bool on = w.value.toBool();
        switch (w.setting) {
        case wizard::Setting::SystemKillSwitch:
            tunnel->setSystemKillSwitch(on);
            break;
        case wizard::Setting::DisableIPv6:
            tunnel->setDisableIPv6(on);
            break;
        case wizard::Setting::KillSwitch:
            // A connected tunnel's engine may refuse; the old value stays.
            failure = co_await tunnel->setKillSwitch(on);
            break;
        case wizard::Setting::Autostart:
            // The setter puts the old value back when the engine refuses and
            // answers with the engine's text.
            failure = co_await tunnel->setAutostart(on);
            break;
        case wizard::Setting::DnsUpstream:
            failure = co_await tunnel->setDnsUpstream(w.value.toString());
            break;
        case wizard::Setting::AutoConnect:
            tunnel->setAutoConnect(on);
            break;
        case wizard::Setting::WizardSeen:
            // Last in the plan, so the flag is stored only after the other settings went through.
            if (!prefs.setBool(QString::fromLatin1(kSeenKey), true))
                failure = QString();
            break;
        }
        // Settings already written stay written. If region is true and the kill switch is then
        // refused, both region settings stand, failedStep is 1 and the later answers are not
        // tried. Another Finish runs the whole plan again.
        if (failure) {
            failedStep = wizard::stepOf(w.setting);
            break;
        }
    }

    if (!self) {
        // Closed while the answers were written: the refusal is told where
        // the user is now.
        if (failure) {
            if (failure->isEmpty())
                Notices::post(&AppLocalizations::errUnexpectedError);
            else
                Notices::post([reason = *failure](const AppLocalizations& m) { return m.wizardRefusedReason(reason); });
        }
        co_return;
    }
    // The result fields are all set before changed goes out, so readers see one consistent
    // outcome.
    self->finishing_ = false;
    if (failure) {
        self->finishedFailed_ = true;
        self->refusedStep_ = failedStep;
        self->errorText_ = *failure;
        if (failure->isEmpty())
            self->error_ = TARVEX_MESSAGE(errUnexpectedError);
    }
    Q_EMIT self->changed();
    Q_EMIT self->finished(!failure);
    if (!failure)
        Q_EMIT self->closed();
}

} // namespace tarvex

#include "moc_SetupWizardViewModel.cpp"
