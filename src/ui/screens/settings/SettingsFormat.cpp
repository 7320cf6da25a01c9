/*
 * Maps the settings tab's stored values and the state of the update check to the texts and marks
 * shown, keeping no state beyond one constant list. The view-model calls these with the current
 * messages each time, so a new language shows on the next read.
 */
#include "ui/screens/settings/SettingsFormat.h"

#include "l10n/AppLocalizations.h"

namespace tarvex::settings {

const QStringList& fingerprintChoices()
{
    // chooseFingerprint in the view-model accepts only values found in this list, so an entry
    // removed here can no longer be chosen.
    static const QStringList choices{
        QString(),
        QStringLiteral("chrome_auto"),  QStringLiteral("chrome_120"),  QStringLiteral("chrome_115"),
        QStringLiteral("chrome_102"),   QStringLiteral("firefox_auto"), QStringLiteral("firefox_120"),
        QStringLiteral("firefox_105"),  QStringLiteral("safari_auto"),  QStringLiteral("safari_16"),
        QStringLiteral("ios_auto"),     QStringLiteral("ios_14"),       QStringLiteral("edge_auto"),
        QStringLiteral("edge_106"),
    };
    return choices;
}

QString fingerprintLabel(const QString& choice, const AppLocalizations& messages)
{
    return choice.isEmpty() ? messages.fingerprintOverrideAuto() : choice;
}

QString versionFromUserAgent(const QString& userAgent)
{
    // "App/1.2.3" gives "1.2.3"; without a slash the whole text is returned.
    const qsizetype slash = userAgent.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? userAgent : userAgent.mid(slash + 1);
}

QString themeName(ThemeProvider::Mode mode, const AppLocalizations& messages)
{
    switch (mode) {
    case ThemeProvider::Mode::System:
        return messages.themeAuto();
    case ThemeProvider::Mode::Light:
        return messages.themeLight();
    case ThemeProvider::Mode::Dark:
        return messages.themeDark();
    }
    // Reached only by a value outside the enumerators, which is then named like System.
    return messages.themeAuto();
}

UpdateLook updateLook(UpdateProvider::CheckState state, const QString& offered, const QString& checked,
                      const AppLocalizations& messages)
{
    const QString offerText = offered.isEmpty() ? QString() : messages.updateAvailableTitle(QStringLiteral("v") + offered);
    // True only for an offer that differs from the one known when the manual check ended: "1.4"
    // against "" is new, "1.4" against "1.4" is not. A withdrawn offer is empty and never counts,
    // so the check's own result stays shown.
    const bool offeredSince = !offered.isEmpty() && offered != checked;
    switch (state) {
    case UpdateProvider::CheckState::Idle:
        return offered.isEmpty() ? UpdateLook{} : UpdateLook{offerText, UpdateMark::Download};
    case UpdateProvider::CheckState::Checking:
        return UpdateLook{QString(), UpdateMark::Progress};
    case UpdateProvider::CheckState::UpToDate:
        return offeredSince ? UpdateLook{offerText, UpdateMark::Download}
                            : UpdateLook{messages.updateUpToDate(), UpdateMark::None};
    case UpdateProvider::CheckState::Available:
        // A later automatic check may have withdrawn the offer; then there is nothing to name.
        return offered.isEmpty() ? UpdateLook{} : UpdateLook{offerText, UpdateMark::Download};
    case UpdateProvider::CheckState::Error:
        return offeredSince ? UpdateLook{offerText, UpdateMark::Download}
                            : UpdateLook{messages.updateCheckFailed(), UpdateMark::None};
    }
    return {};
}

} // namespace tarvex::settings
