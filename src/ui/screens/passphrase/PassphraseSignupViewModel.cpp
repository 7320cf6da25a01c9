#include "ui/screens/passphrase/PassphraseSignupViewModel.h"

#include "account/AccountProvider.h"
#include "core/Worker.h"
#include "l10n/L10n.h"
#include "ui/Notices.h"
#include "ui/QmlTypes.h"
#include "ui/screens/login/LoginForm.h"
#include "ui/screens/passphrase/PassphraseRules.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QDir>
#include <QGuiApplication>

namespace tarvex {

namespace {

void notice(const QString& text)
{
    if (auto* n = Notices::instance())
        n->show(text);
}

void writeClipboard(const QString& text)
{
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

const AppLocalizations* messages()
{
    auto* l10n = L10n::instance();
    return l10n ? &l10n->messages() : nullptr;
}

} // namespace

// The coroutines of the screen; each checks after its wait that the screen is still shown.
struct PassphraseSignupFlows {
    static QCoro::Task<void> generate(QPointer<PassphraseSignupViewModel> self,
                                      QCoro::Task<std::optional<PassphraseSignupResult>> flow)
    {
        const std::optional<PassphraseSignupResult> result = co_await std::move(flow);
        if (!self)
            co_return;
        self->generating_ = false;
        if (result)
            self->disclose(result->accountNumber, result->passphrase);
        else
            Q_EMIT self->changed();
    }

    static QCoro::Task<void> save(QPointer<PassphraseSignupViewModel> self, QString path, QByteArray body)
    {
        QFuture<std::optional<QString>> writing =
            runOnWorker([path, body] { return passphrase::writeFileAtomically(path, body); });
        const std::optional<QString> error = co_await writing;
        if (!self)
            co_return;
        if (const auto* m = messages())
            notice(error ? m->passphraseFileSaveFailed(*error) : m->passphraseFileSaved(QDir::toNativeSeparators(path)));
        Q_EMIT self->fileSaveFinished(!error);
    }
};

PassphraseSignupViewModel::PassphraseSignupViewModel(QObject* parent)
    : PassphraseSignupViewModel(SingletonSlot<AccountProvider>::get(),
                                SingletonSlot<Paths>::get() ? *SingletonSlot<Paths>::get() : Paths::system(),
                                &writeClipboard, parent)
{
}

PassphraseSignupViewModel::PassphraseSignupViewModel(AccountProvider* account, Paths paths, ClipboardWriter clipboard,
                                                     QObject* parent)
    : QObject(parent), account_(account), paths_(std::move(paths)), clipboard_(std::move(clipboard))
{
    if (account_)
        connect(account_, &AccountProvider::changed, this, &PassphraseSignupViewModel::changed);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &PassphraseSignupViewModel::changed);
}

bool PassphraseSignupViewModel::busy() const { return account_ && account_->busy(); }

QString PassphraseSignupViewModel::errorText() const
{
    if (disclosed_ || !account_ || !account_->loginError())
        return {};
    const QString code = *account_->loginError();
    const QString key = passphrase::signupErrorKey(code);
    auto* l10n = L10n::instance();
    if (!l10n)
        return code;
    if (key.isEmpty())
        return l10n->messages().psuErrorGeneric(code);
    return l10n->adaptor()->property(key.toLatin1().constData()).toString();
}

bool PassphraseSignupViewModel::generate()
{
    if (!account_ || busy() || generating_ || disclosed_)
        return false;
    auto* l10n = L10n::instance();
    const QString language = l10n ? login::signInLanguageCode(l10n->language()) : QString();
    generating_ = true;
    Q_EMIT changed();
    auto flow = account_->passphraseSignup(language);
    PassphraseSignupFlows::generate(QPointer<PassphraseSignupViewModel>(this), std::move(flow));
    return true;
}

void PassphraseSignupViewModel::disclose(const QString& accountNumber, const QString& passphrase)
{
    disclosed_ = true;
    accountNumber_ = accountNumber;
    passphrase_ = passphrase;
    Q_EMIT changed();
}

void PassphraseSignupViewModel::copy(const QString& text, const QString& noticeText)
{
    if (!disclosed_)
        return;
    if (clipboard_)
        clipboard_(text);
    notice(noticeText);
}

void PassphraseSignupViewModel::copyAccountNumber()
{
    if (const auto* m = messages())
        copy(accountNumber_, m->copied());
}

void PassphraseSignupViewModel::copyPassphrase()
{
    if (const auto* m = messages())
        copy(passphrase_, m->copied());
}

void PassphraseSignupViewModel::copyBoth()
{
    if (const auto* m = messages())
        copy(fileBody(), m->passphraseBothCopied());
}

QString PassphraseSignupViewModel::fileBody() const
{
    const auto* m = messages();
    return m ? m->passphraseFileBody(accountNumber_, passphrase_) : QString();
}

std::optional<QString> PassphraseSignupViewModel::filePath() const
{
    const auto folder = passphrase::credentialsFolder(paths_.downloads, paths_.documents);
    if (!folder)
        return std::nullopt;
    return *folder + QLatin1Char('/') + passphrase::credentialsFileName(accountNumber_);
}

void PassphraseSignupViewModel::saveFile()
{
    if (!disclosed_)
        return;
    const auto path = filePath();
    if (!path) {
        if (const auto* m = messages())
            notice(m->passphraseFileSaveFailed(m->passphraseNoFolder()));
        Q_EMIT fileSaveFinished(false);
        return;
    }
    PassphraseSignupFlows::save(QPointer<PassphraseSignupViewModel>(this), *path, fileBody().toUtf8());
}

void PassphraseSignupViewModel::setSaved(bool saved)
{
    if (saved == saved_)
        return;
    saved_ = saved;
    Q_EMIT changed();
}

} // namespace tarvex
