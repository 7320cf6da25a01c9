// Quick edits of the personal rules while signed in, against the stand-in
// backend and the stand-in engine: the first save's write is slowed, so the
// edits after it would overtake it; the account and the engine end with the
// list the screen shows.

#include "fixtures/SignInFixture.h"

#include "routing/PolicyProvider.h"

using namespace tarvex;
using namespace tarvex::standin;
using namespace tarvex::test;

namespace {

// Lists the rule values in their stored order. It serves both the backend's copy and the engine's,
// so the two are checked in the same way.
QStringList domainsOf(const Json& overlay)
{
    QStringList out;
    for (const Json& item : overlay)
        out << json::q(item["value"].get<std::string>());
    return out;
}

} // namespace

class PolicySavesTest : public QObject {
    Q_OBJECT

private slots:
    void quickEditsEndWithTheListShown_data()
    {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("edits"); // "+d" adds, "-d" removes, "d>e" edits d into e
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("two adds") << QStringList{"bank.example"} << QStringList{"+one.example", "+two.example"}
                                  << QStringList{"bank.example", "one.example", "two.example"};
        // The removals run against the order of the list, so the result cannot depend on positions
        // noted before the first one.
        QTest::newRow("two removals") << QStringList{"bank.example", "one.example", "two.example"}
                                      << QStringList{"-one.example", "-bank.example"} << QStringList{"two.example"};
        // The edited rule keeps its place between its neighbours; removing and re-adding it would
        // put "uno.example" behind the others.
        QTest::newRow("an edit, then an add") << QStringList{"bank.example", "one.example"}
                                              << QStringList{"one.example>uno.example", "+two.example"}
                                              << QStringList{"bank.example", "uno.example", "two.example"};
    }
    void quickEditsEndWithTheListShown()
    {
        QFETCH(QStringList, start);
        QFETCH(QStringList, edits);
        QFETCH(QStringList, shown);
        SignInFixture f;
        AccountProvider& a = f.start();
        Json overlay = Json::array();
        for (const QString& d : start)
            overlay.push_back({{"type", "domain_suffix"}, {"value", d.toStdString()}, {"action", "bypass"}});
        // The overlay is placed in the account before the login, so the provider gets it from the
        // backend like rules from an earlier session.
        f.backendAccount(BackendFixture::kDemoEmail).policy["overlay"] = overlay;
        PolicyProvider policy(f.prefs);
        policy.followAccount(&a);
        QVERIFY(f.login());
        // The rules arrive some time after the login. The edits have to wait for them, or they
        // would start from an empty list.
        QTRY_COMPARE(policy.bypassDomains(), start);
        QCOMPARE(policy.rulesState(), PolicyProvider::RulesState::Ready);

        // The first write is slow: an unordered second save would land first.
        f.backend().setFault(QStringLiteral("/v1/me/policy"), Fault::delay(300).onMethod("PUT").once());
        // The edits are started one after another without waiting, and their outcomes are kept so
        // that each can be checked later.
        std::vector<std::shared_ptr<Outcome<void>>> saves;
        for (const QString& e : edits) {
            if (e.startsWith('+')) {
                // The lambda captures nothing and takes its values as parameters. Parameters live
                // in the coroutine's frame, while captures would be gone once this statement ends
                // and the lambda object is destroyed. A returned error code is thrown, so that the
                // outcome records a failure.
                saves.push_back(launch([](PolicyProvider& p, QString d) -> QCoro::Task<void> {
                    QCoro::Task<std::optional<QString>> adding = p.addPersonalRule(d);
                    const std::optional<QString> code = co_await adding;
                    if (code)
                        throw std::runtime_error(code->toStdString());
                }(policy, e.mid(1))));
            } else if (e.startsWith('-')) {
                saves.push_back(launch(policy.removePersonalRule(e.mid(1))));
            } else {
                const QStringList pair = e.split('>');
                saves.push_back(launch([](PolicyProvider& p, QString from, QString to) -> QCoro::Task<void> {
                    QCoro::Task<std::optional<QString>> editing = p.replacePersonalRule(from, to);
                    const std::optional<QString> code = co_await editing;
                    if (code)
                        throw std::runtime_error(code->toStdString());
                }(policy, pair[0], pair[1])));
            }
        }
        // Checked before any save is awaited: the list shown changes with the edit itself, not
        // with the backend's answer.
        QCOMPARE(policy.bypassDomains(), shown);
        for (const auto& save : saves) {
            // A finished save may still have failed, so the outcome is checked separately. The
            // timeout leaves ample room for the delayed write.
            QTRY_VERIFY_WITH_TIMEOUT(save->finished, 10000);
            QVERIFY2(save->ok(), qPrintable(save->describe()));
        }
        QCOMPARE(policy.bypassDomains(), shown);
        // Had the slow first write landed last, the account would hold the list without the later
        // edits. The engine is compared separately, since it receives the rules on its own path.
        QCOMPARE(domainsOf(f.backendAccount(BackendFixture::kDemoEmail).policy["overlay"]), shown);
        QCOMPARE(domainsOf(EngineStandin::state()["policy"]["overlay"]), shown);
    }
};

QTEST_GUILESS_MAIN(PolicySavesTest)
#include "PolicySavesTest.moc"
