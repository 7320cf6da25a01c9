// Messages named in C++: rendered in the interface language of the moment,
// English before the root has set one up.

#include "l10n/L10n.h"
#include "ui/Messages.h"

#include <QTest>

using namespace tarvex;

// Checks that a Message holds a name rather than a finished text: it is looked up again at each
// call of text(), and equality goes by which message it is.
class MessagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheInterfaceLanguage()
    {
        const Message network = TARVEX_MESSAGE(errNetworkError);
        const std::unique_ptr<AppLocalizations> english = makeAppLocalizationsEn();
        // No L10n instance is set at this point, so the text falls back to English.
        QCOMPARE(network.text(), english->errNetworkError());

        L10n l10n({QStringLiteral("en")});
        L10n::setInstance(&l10n);
        l10n.setChosenLanguage(QStringLiteral("ru"));
        QCOMPARE(l10n.language(), QStringLiteral("ru"));
        QCOMPARE(network.text(), l10n.messages().errNetworkError());
        QVERIFY(network.text() != english->errNetworkError());
        // The addresses are compared, so currentMessages must hand out the instance's own table
        // and not an equal copy.
        QCOMPARE(&currentMessages(), &l10n.messages());

        l10n.setChosenLanguage(QStringLiteral("en"));
        QCOMPARE(network.text(), english->errNetworkError());
        // l10n is a local object, so the global pointer is cleared before it goes out of scope.
        L10n::setInstance(nullptr);
    }

    void namesAndNone()
    {
        const Message network = TARVEX_MESSAGE(errNetworkError);
        QCOMPARE(network.name(), QStringLiteral("errNetworkError"));
        QCOMPARE(network, TARVEX_MESSAGE(errNetworkError));
        QVERIFY(!(network == TARVEX_MESSAGE(errServerError)));

        const Message none;
        QVERIFY(none.isNull());
        QVERIFY(none.text().isEmpty());
        // A message without a name equals an empty string, so it can stand for "nothing to say" in
        // comparisons.
        QCOMPARE(none, QString());
        QVERIFY(!(none == network));
    }
};

QTEST_GUILESS_MAIN(MessagesTest)
#include "MessagesTest.moc"
