#include "ui/Navigator.h"

#include "ui/AuthGate.h"
#include "ui/NewCredentials.h"
#include "ui/SingletonSlot.h"

#include <QLoggingCategory>

#include <array>

Q_LOGGING_CATEGORY(lcNavigator, "tarvex.ui.navigator")

namespace tarvex {

namespace {

using S = Navigator::Screen;

// Every screen that opens over the gate's page: its file, its arguments,
// its result. Who opens it: the account tab (subscription, referrals,
// usage, devices, sessions, support, login methods), the settings tab
// (security, speed test, logs, licences), the connect screen (the setup
// wizard, referrals, the scanner), the sign-in screen (QR, passphrase
// sign-in and sign-up), and the screens named in each row.
const std::array<Navigator::Route, 22> kRoutes{{
    {S::None, nullptr, {}, nullptr, false},
    {S::Subscription, "screens/subscription/SubscriptionScreen.qml", {}, nullptr, false},
    {S::SpeedTest, "screens/speedtest/SpeedTestScreen.qml", {}, nullptr, false},
    {S::UsageStats, "screens/stats/StatsScreen.qml", {}, nullptr, false},
    {S::Referral, "screens/referral/ReferralScreen.qml", {}, nullptr, false},
    // From the referral screen too.
    {S::ReferralStats, "screens/referral/ReferralStatsScreen.qml", {}, nullptr, false},
    // Closes itself when done (no value).
    {S::SetupWizard, "screens/wizard/SetupWizard.qml", {}, "closed", false},
    {S::SupportForm, "screens/support/SupportScreen.qml", {}, nullptr, false},
    // From the support form too; its closing lowers the account tab's badge.
    {S::SupportTickets, "screens/support/SupportTicketsScreen.qml", {}, nullptr, false},
    // From the ticket list.
    {S::TicketThread, "screens/support/TicketThreadScreen.qml", {QStringLiteral("ticketId")}, nullptr, false},
    {S::Devices, "screens/devices/DevicesScreen.qml", {}, nullptr, false},
    {S::Sessions, "screens/devices/SessionsScreen.qml", {}, nullptr, false},
    {S::Logs, "screens/logs/LogScreen.qml", {}, nullptr, false},
    {S::Licences, "screens/settings/LicencesScreen.qml", {}, nullptr, false},
    {S::AuthMethods, "screens/authmethods/AuthMethodsScreen.qml", {}, nullptr, false},
    {S::SecuritySettings, "screens/lock/SecuritySettingsScreen.qml", {}, nullptr, false},
    // From the security settings: `changing` an existing PIN or setting one.
    {S::PinSetup, "screens/lock/PinSetupScreen.qml", {QStringLiteral("changing")}, "finished", false},
    {S::QrLogin, "screens/qrlogin/QrLoginDisplayScreen.qml", {}, nullptr, false},
    {S::PassphraseLogin, "screens/passphrase/PassphraseLoginScreen.qml", {}, nullptr, false},
    // Continue closes it; it also opens wherever the user is when a new
    // account's credentials are owed.
    {S::PassphraseSignup, "screens/passphrase/PassphraseSignupScreen.qml", {}, "confirmed", true},
    // `mode` is a QrScanMode; the result is the accepted code's text.
    {S::QrScanner, "screens/qrscan/QrScannerScreen.qml", {QStringLiteral("mode")}, "scanned", false},
    // From a scanned sign-in code (the connect screen's scan, the sessions
    // screen); the result is whether the backend approved it.
    {S::QrApprove, "screens/qrscan/QrApproveConfirmScreen.qml", {QStringLiteral("nonce")}, "finished", false},
}};

constexpr bool tableInOrder()
{
    for (std::size_t i = 0; i < kRoutes.size(); ++i)
        if (std::size_t(kRoutes[i].screen) != i)
            return false;
    return true;
}

const QString kModuleRoot = QStringLiteral("qrc:/qt/qml/Tarvex/");

QJSValue toScript(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return QJSValue(value.toBool());
    case QMetaType::Int: return QJSValue(value.toInt());
    case QMetaType::QString: return QJSValue(value.toString());
    default: return value.isValid() ? QJSValue(value.toString()) : QJSValue();
    }
}

} // namespace

const Navigator::Route& Navigator::route(Screen screen)
{
    const auto i = std::size_t(screen);
    return i < kRoutes.size() ? kRoutes[i] : kRoutes[0];
}

Navigator::Navigator(AuthGate* gate, NewCredentials* credentials, QObject* parent)
    : QObject(parent), gate_(gate), credentials_(credentials)
{
    Q_ASSERT(tableInOrder());
    if (gate_) {
        gateBeneath_ = int(gate_->beneath());
        connect(gate_, &AuthGate::changed, this, &Navigator::onGateChanged);
    }
    if (credentials_) {
        accountOwed_ = credentials_->accountShown();
        connect(credentials_, &NewCredentials::changed, this, [this] {
            if (!std::exchange(accountOwed_, credentials_->accountShown()) && accountOwed_)
                showOwedAccount();
        });
    }
}

Navigator::~Navigator()
{
    if (instance() == this)
        setInstance(nullptr);
}

void Navigator::setInstance(Navigator* navigator) { SingletonSlot<Navigator>::set(navigator); }
Navigator* Navigator::instance() { return SingletonSlot<Navigator>::get(); }
Navigator* Navigator::create(QQmlEngine* qml, QJSEngine* js) { return SingletonSlot<Navigator>::create(qml, js); }

QList<Navigator::Screen> Navigator::stack() const
{
    QList<Screen> screens;
    for (const Entry& e : stack_)
        screens.append(e.screen);
    return screens;
}

bool Navigator::open(Screen screen, const QVariantMap& args, ResultHandler onResult)
{
    const Route& r = route(screen);
    if (!r.file) {
        qCWarning(lcNavigator) << "no such screen" << int(screen);
        return false;
    }
    QStringList given = args.keys();
    QStringList wanted = r.arguments;
    given.sort();
    wanted.sort();
    if (given != wanted) {
        qCWarning(lcNavigator) << "screen" << screen << "takes" << wanted << "not" << given;
        return false;
    }
    stack_.append(Entry{screen, std::move(onResult)});
    Q_EMIT pushed(QUrl(kModuleRoot + QLatin1String(r.file)), args,
                  r.resultSignal ? QString::fromLatin1(r.resultSignal) : QString());
    Q_EMIT changed();
    return true;
}

bool Navigator::open(Screen screen, const QVariantMap& args, const QJSValue& onResult)
{
    ResultHandler handler;
    if (onResult.isCallable()) {
        handler = [onResult](const QVariant& result) {
            const QJSValue outcome = QJSValue(onResult).call({toScript(result)});
            if (outcome.isError())
                qCWarning(lcNavigator) << "a screen's result handler failed:" << outcome.toString();
        };
    }
    return open(screen, args, std::move(handler));
}

Navigator::Entry Navigator::pop()
{
    Entry top = stack_.takeLast();
    Q_EMIT popped();
    Q_EMIT changed();
    Q_EMIT closed(top.screen);
    return top;
}

void Navigator::back()
{
    if (stack_.isEmpty())
        return;
    // Leaving the new account's disclosure by any road (its back button,
    // Escape) is having seen it; it does not come back. A gate change that
    // closes every screen (closeAll) is not the user leaving it.
    if (current() == PassphraseSignup && credentials_)
        credentials_->closeAccount();
    pop();
}

void Navigator::finish(const QVariant& result)
{
    if (stack_.isEmpty())
        return;
    // The screen is gone before its opener hears of the result, so the
    // handler may open the next one.
    const Entry top = pop();
    if (top.onResult)
        top.onResult(result);
}

void Navigator::closeAll()
{
    if (stack_.isEmpty())
        return;
    const QList<Entry> gone = std::exchange(stack_, {});
    Q_EMIT cleared();
    Q_EMIT changed();
    for (auto it = gone.crbegin(); it != gone.crend(); ++it)
        Q_EMIT closed(it->screen);
}

bool Navigator::credentialsOwed() const { return credentials_ && credentials_->disclosureOwed(); }

void Navigator::onGateChanged()
{
    const int beneath = int(gate_->beneath());
    if (std::exchange(gateBeneath_, beneath) == beneath)
        return;
    // A screen that shows what a sign-in just made (the new anonymous
    // account's credentials) stays over the main window.
    const bool toMain = beneath == int(AuthGate::Page::Main) || beneath == int(AuthGate::Page::Spinner);
    const bool keep = depth() == 1 && route(current()).keptOverSignIn && toMain && credentialsOwed();
    if (!keep)
        closeAll();
    showOwedAccount();
}

// A new anonymous account's credentials show wherever the user is, also
// when the sign-up screen was left while the account was being made.
void Navigator::showOwedAccount()
{
    if (credentials_ && credentials_->accountShown() && current() != PassphraseSignup)
        open(PassphraseSignup);
}

} // namespace tarvex

#include "moc_Navigator.cpp"
