#pragma once
// The active language for the whole window.
//
// QML reads messages through `tr`, one immutable L10nMessages per language:
//   text: L10n.tr.cnPowerLabel
//   text: L10n.tr.deviceCountLabel(count)
// A language change swaps `tr` as a whole, so every such binding re-renders.
// `rightToLeft` is true while Persian is active (for LayoutMirroring).
// C++ reads the same texts from messages().

#include "l10n/AppLocalizations.h"
#include "l10n/L10nMessages.h"

#include <QObject>
#include <QStringList>

#include <map>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace tarvex {

class L10n final : public QObject {
    Q_OBJECT
    Q_PROPERTY(tarvex::L10nMessages* tr READ adaptor NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY changed)

public:
    // Starts with no language chosen, so the host's languages decide.
    explicit L10n(QStringList hostLanguages, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(L10n)

    // The user's choice (LocaleProvider's `locale`); none follows the host.
    void setChosenLanguage(const std::optional<QString>& language);
    // The host's preferred languages, most preferred first.
    void setHostLanguages(const QStringList& languages);

    L10nMessages* adaptor() const { return current_; }
    const AppLocalizations& messages() const { return current_->catalogue(); }
    // "en", "ru", "zh", "fa" or "kk".
    QString language() const { return current_->localeName(); }
    bool rightToLeft() const;

    // The instance the QML singleton resolves to; set by the root before QML loads.
    static void setInstance(L10n* l10n);
    static L10n* instance();
    static L10n* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void changed();

private:
    void apply();

    std::optional<QString> chosen_;
    QStringList host_;
    std::map<QString, L10nMessages*> loaded_; // one per language, made on first use
    L10nMessages* current_ = nullptr;
};

} // namespace tarvex
