// Qt Quick tests of the QML side of the catalogue: the test registers the
// L10n singleton itself, as the root does for the real window.

#include "l10n/L10n.h"

#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <optional>

namespace {

// Lets the QML test change the language the way LocaleProvider would.
class LanguageDriver final : public QObject {
    Q_OBJECT
public:
    explicit LanguageDriver(tarvex::L10n* l10n) : l10n_(l10n) {}
    Q_INVOKABLE void choose(const QString& language) { l10n_->setChosenLanguage(language); }
    Q_INVOKABLE void followHost() { l10n_->setChosenLanguage(std::nullopt); }

private:
    tarvex::L10n* l10n_;
};

} // namespace

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine*)
    {
        qmlRegisterSingletonInstance("TarvexL10nTest", 1, 0, "L10n", &l10n_);
        qmlRegisterSingletonInstance("TarvexL10nTest", 1, 0, "LanguageDriver", &driver_);
    }

private:
    tarvex::L10n l10n_{{QStringLiteral("de-DE")}};
    LanguageDriver driver_{&l10n_};
};

QUICK_TEST_MAIN_WITH_SETUP(l10n_qml_test, Setup)
#include "QmlTestMain.moc"
