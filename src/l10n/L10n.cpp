/*
 * Turns the user's choice and the host's language list into one active set of messages for QML and
 * C++. Both setters store their input and call apply(), which resolves the language, takes its
 * adaptor from loaded_ or builds it, and emits changed() once current_ is replaced. The QML
 * singleton is the object given to setInstance(), which has to happen before the engine calls
 * create().
 */
#include "l10n/L10n.h"

#include "l10n/AppLocalizationsDelegate.h"

#include <QQmlEngine>

namespace tarvex {

namespace {
L10n* g_instance = nullptr;
}

L10n::L10n(QStringList hostLanguages, QObject* parent) : QObject(parent), host_(std::move(hostLanguages)) { apply(); }

void L10n::setChosenLanguage(const std::optional<QString>& language)
{
    chosen_ = language;
    apply();
}

void L10n::setHostLanguages(const QStringList& languages)
{
    host_ = languages;
    apply();
}

bool L10n::rightToLeft() const { return AppLocalizationsDelegate::isRightToLeft(language()); }

void L10n::apply()
{
    const QString language = AppLocalizationsDelegate::resolve(chosen_, host_);
    // Only the constructor's call finds current_ null; a later input that resolves to the same
    // language emits nothing.
    if (current_ && current_->localeName() == language)
        return;
    auto it = loaded_.find(language);
    if (it == loaded_.end()) {
        // A right-to-left language is drawn with right-to-left paragraphs,
        // whatever letter a text opens with (l10n/Bidi.h).
        std::unique_ptr<const AppLocalizations> catalogue = lookupAppLocalizations(language);
        if (AppLocalizationsDelegate::isRightToLeft(language))
            catalogue = makeRightToLeftParagraphs(std::move(catalogue));
        auto* adaptor = new L10nMessages(std::move(catalogue), this);
        // The adaptor is this object's child and stays in loaded_, so the QML engine must not
        // delete it.
        QQmlEngine::setObjectOwnership(adaptor, QQmlEngine::CppOwnership);
        it = loaded_.emplace(language, adaptor).first;
    }
    current_ = it->second;
    Q_EMIT changed();
}

void L10n::setInstance(L10n* l10n) { g_instance = l10n; }

L10n* L10n::instance() { return g_instance; }

L10n* L10n::create(QQmlEngine*, QJSEngine*)
{
    Q_ASSERT(g_instance);
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

} // namespace tarvex

#include "moc_L10n.cpp"
