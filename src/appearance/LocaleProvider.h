#pragma once
// The interface language the user chose, or none to follow the system.

#include <QObject>
#include <QString>

#include <optional>

namespace tarvex {

class PreferenceStore;

class LocaleProvider final : public QObject {
    Q_OBJECT
    // The chosen code; empty while the system language is followed.
    Q_PROPERTY(QString locale READ localeCode NOTIFY changed)
    Q_PROPERTY(bool followsSystem READ followsSystem NOTIFY changed)
    Q_PROPERTY(QString currentDisplayName READ currentDisplayName NOTIFY changed)

public:
    static constexpr const char* kLocaleKey = "locale";

    explicit LocaleProvider(PreferenceStore& prefs, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LocaleProvider)

    const std::optional<QString>& locale() const { return locale_; }
    QString localeCode() const { return locale_.value_or(QString()); }
    bool followsSystem() const { return !locale_.has_value(); }

    // Reads the stored choice (any stored code is taken as it is) and notifies.
    void load();
    // Sets the choice, notifies, then stores it (no key for none); false
    // when the store could not be written.
    bool setLocale(const std::optional<QString>& code);
    // From QML: an empty code chooses the system language.
    Q_INVOKABLE bool setLocaleCode(const QString& code);

    // The language's own name, "System" for none, the code for others.
    static QString displayName(const std::optional<QString>& code);
    Q_INVOKABLE QString displayNameOf(const QString& code) const;
    QString currentDisplayName() const { return displayName(locale_); }

Q_SIGNALS:
    void changed();

private:
    PreferenceStore& prefs_;
    std::optional<QString> locale_;
};

} // namespace tarvex
