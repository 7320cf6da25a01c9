#pragma once
// The settings tab: every application-wide setting as a ready-to-show value
// and the choices of its sheets as lists. The screens the tab leads to are
// opened by its QML through the Navigator.

#include "ui/ListRows.h"
#include "ui/screens/settings/SettingsFormat.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarvex {

class LocaleProvider;
class LockProvider;
class ThemeProvider;
class TunnelProvider;
class UpdateProvider;

struct SettingsChoice {
    QString value;
    QString label;
    QString flag; // a language code whose painted flag leads the row
    bool operator==(const SettingsChoice&) const = default;
};

// The rows of a single-choice sheet.
class SettingsChoiceModel final : public RowListModel<SettingsChoice> {
    Q_OBJECT
public:
    enum Role { ValueRole = Qt::UserRole + 1, LabelRole, FlagRole };
    using Choice = SettingsChoice;
    explicit SettingsChoiceModel(QObject* parent = nullptr);
    // In place when the values stay the same (a language change).
    void setChoices(QList<Choice> choices);
};

class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool desktopVpn READ desktopVpn NOTIFY changed)
    Q_PROPERTY(bool autoConnect READ autoConnect NOTIFY changed)
    Q_PROPERTY(bool autostart READ autostart NOTIFY changed)
    Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY changed)
    Q_PROPERTY(bool systemKillSwitch READ systemKillSwitch NOTIFY changed)
    Q_PROPERTY(bool appLockOn READ appLockOn NOTIFY changed)
    Q_PROPERTY(QString themeName READ themeName NOTIFY changed)
    Q_PROPERTY(QString themeValue READ themeValue NOTIFY changed)
    Q_PROPERTY(QString languageName READ languageName NOTIFY changed)
    Q_PROPERTY(QString languageValue READ languageValue NOTIFY changed)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)
    Q_PROPERTY(QString fingerprintText READ fingerprintText NOTIFY changed)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString updateSubtitle READ updateSubtitle NOTIFY changed)
    Q_PROPERTY(int updateMark READ updateMark NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* fingerprints READ fingerprints CONSTANT)
    Q_PROPERTY(QAbstractItemModel* themes READ themes CONSTANT)
    Q_PROPERTY(QAbstractItemModel* languages READ languages CONSTANT)
    Q_PROPERTY(QAbstractItemModel* licences READ licences CONSTANT)

public:
    enum Mark { NoMark = int(settings::UpdateMark::None), Progress = int(settings::UpdateMark::Progress),
                Download = int(settings::UpdateMark::Download) };
    Q_ENUM(Mark)

    struct Providers {
        TunnelProvider* tunnel = nullptr;
        LockProvider* lock = nullptr;
        ThemeProvider* theme = nullptr;
        LocaleProvider* locale = nullptr;
        UpdateProvider* update = nullptr;
    };
    // Opens an http(s) address in the system browser.
    using Opener = std::function<void(const QUrl&)>;

    explicit SettingsViewModel(QObject* parent = nullptr);
    SettingsViewModel(Providers providers, Opener opener, QObject* parent = nullptr);

    bool desktopVpn() const;
    bool autoConnect() const;
    bool autostart() const;
    bool killSwitch() const;
    bool systemKillSwitch() const;
    bool appLockOn() const;
    QString themeName() const;
    QString themeValue() const;
    QString languageName() const;
    // "" while the client follows the system language.
    QString languageValue() const;
    QString fingerprint() const;
    QString fingerprintText() const;
    QString version() const;
    QString updateSubtitle() const;
    int updateMark() const;
    QAbstractItemModel* fingerprints() { return &fingerprints_; }
    QAbstractItemModel* themes() { return &themes_; }
    QAbstractItemModel* languages() { return &languages_; }
    QAbstractItemModel* licences() { return &licences_; }

    Q_INVOKABLE void setDesktopVpn(bool on);
    Q_INVOKABLE void setAutoConnect(bool on);
    Q_INVOKABLE void setAutostart(bool on);
    Q_INVOKABLE void setKillSwitch(bool on);
    Q_INVOKABLE void setSystemKillSwitch(bool on);
    Q_INVOKABLE void chooseFingerprint(const QString& choice);
    // "system", "light" or "dark".
    Q_INVOKABLE void chooseTheme(const QString& value);
    // "" follows the system language.
    Q_INVOKABLE void chooseLanguage(const QString& code);
    // Checks for an update, or opens the offered one's download page.
    Q_INVOKABLE void updateTapped();

    // The change behind each switch that the engine may refuse; a refusal
    // puts the switch back and shows the engine's text.
    QCoro::Task<void> applyAutostart(bool on);
    QCoro::Task<void> applyKillSwitch(bool on);

Q_SIGNALS:
    void changed();

private:
    void retranslate();

    QPointer<TunnelProvider> tunnel_;
    QPointer<LockProvider> lock_;
    QPointer<ThemeProvider> theme_;
    QPointer<LocaleProvider> locale_;
    QPointer<UpdateProvider> update_;
    Opener opener_;
    SettingsChoiceModel fingerprints_;
    SettingsChoiceModel themes_;
    SettingsChoiceModel languages_;
    SettingsChoiceModel licences_;
};

} // namespace tarvex
