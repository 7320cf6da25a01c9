#pragma once
// The rules of the settings tab: the fingerprint choices, the version text,
// the names of the theme modes and how the update tile looks.

#include "appearance/ThemeProvider.h"
#include "support/UpdateProvider.h"

#include <QString>
#include <QStringList>

namespace tarvex {
class AppLocalizations;
}

namespace tarvex::settings {

// The TLS fingerprint choices in the order offered; "" means no override.
const QStringList& fingerprintChoices();
// A fingerprint row's label: the choice itself, the automatic one by name.
QString fingerprintLabel(const QString& choice, const AppLocalizations& messages);

// The build version: the User-Agent text after its last "/".
QString versionFromUserAgent(const QString& userAgent);

QString themeName(ThemeProvider::Mode mode, const AppLocalizations& messages);

enum class UpdateMark { None, Progress, Download };
struct UpdateLook {
    QString subtitle;
    UpdateMark mark = UpdateMark::None;
};
// `offered` is the version on offer, empty when there is none; `checked`
// the one on offer when the manual check ended. The tile follows the offer
// as the banner does: an offer that an automatic check found after a manual
// one said "latest version" or failed shows as an offer.
UpdateLook updateLook(UpdateProvider::CheckState state, const QString& offered, const QString& checked,
                      const AppLocalizations& messages);

} // namespace tarvex::settings
