/*
 * Holds the chosen language code in memory and keeps the preference store in step with it, an
 * empty optional standing for the system language. load() fills the value from the store;
 * setLocale() replaces it and writes it back.
 */
#include "appearance/LocaleProvider.h"

#include "platform/PreferenceStore.h"

namespace tarvex {

LocaleProvider::LocaleProvider(PreferenceStore& prefs, QObject* parent) : QObject(parent), prefs_(prefs) {}

// The constructor does not call this, so until it runs the system language counts as the choice.
void LocaleProvider::load()
{
    locale_ = prefs_.getString(QString::fromLatin1(kLocaleKey));
    Q_EMIT changed();
}

bool LocaleProvider::setLocale(const std::optional<QString>& code)
{
    locale_ = code;
    Q_EMIT changed();
    // A failed write does not undo the choice: it stays in effect for this run, and only the
    // returned false tells of it.
    if (code)
        return prefs_.setString(QString::fromLatin1(kLocaleKey), *code);
    return prefs_.remove(QString::fromLatin1(kLocaleKey));
}

bool LocaleProvider::setLocaleCode(const QString& code)
{
    return setLocale(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

QString LocaleProvider::displayName(const std::optional<QString>& code)
{
    if (!code)
        return QStringLiteral("System");
    if (*code == QLatin1String("en"))
        return QStringLiteral("English");
    if (*code == QLatin1String("ru"))
        return QStringLiteral("Русский");
    if (*code == QLatin1String("zh"))
        return QStringLiteral("中文");
    if (*code == QLatin1String("fa"))
        return QStringLiteral("فارسی");
    if (*code == QLatin1String("kk"))
        return QStringLiteral("Қазақша");
    return *code;
}

QString LocaleProvider::displayNameOf(const QString& code) const
{
    return displayName(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

} // namespace tarvex

#include "moc_LocaleProvider.cpp"
