// The referral screens' view-models against the stand-in backend: the link
// and its QR code, copying, the counters as sent, the invited users' rows,
// a reply without a code, a failing backend with Retry, no session, a
// reload that replaces a pending one, and a change of language.

#include "fixtures/SignInFixture.h"
#include "l10n/Bidi.h"
#include "l10n/L10n.h"
#include "platform/Clipboard.h"
#include "ui/Notices.h"
#include "ui/screens/referral/ReferralStatsViewModel.h"
#include "ui/screens/referral/ReferralViewModel.h"
#include "ui/widgets/QrCodeItem.h"

#include <QClipboard>
#include <QCoroTask>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <ZXing/ReadBarcode.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// The code as the screen draws it (168 pixels inside a 12-pixel margin), read back.
QString decodeDrawn(const QString& text)
{
    // No window or scene is needed: the item renders straight into an image.
    QrCodeItem item;
    item.setSize(QSizeF(192, 192));
    item.setMargin(12);
    item.setRadius(16);
    item.setText(text);
    // One byte of brightness per pixel, the layout that ImageFormat::Lum tells the reader to
    // expect.
    const QImage image = item.toImage().convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels, so the image must outlive the read. The line length is passed
    // along because QImage may pad its lines, and the reader would otherwise assume width times
    // one byte.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                int(image.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // An unreadable code gives an empty string, which then fails the comparison with the link.
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// Counters that disagree with the list, and one invited user of each kind.
standin::Json seededReferrals(const char* code)
{
    // The counters say 5 invited, 3 pending and 9 granted, while the list holds four rows, one of
    // them pending and two granted. Numbers worked out from the rows would therefore differ from
    // the ones sent.
    return standin::Json{
        {"referral_code", code},
        {"invited_count", 5},
        {"pending_rewards", 3},
        {"granted_rewards", 9},
        {"invited",
         standin::Json::array({
             {{"email", "fr***@friends.test"}, {"created_at", "2026-01-05T23:30:00Z"}, {"reward_status", "granted"},
              {"reward_amount", 7}},
             {{"email", ""}, {"created_at", "2026-03-20T01:00:00+03:30"}, {"reward_status", "pending"},
              {"reward_amount", 7}},
             {{"email", "no***@date.test"}, {"reward_status", "granted"}, {"reward_amount", 0}},
             {{"email", "ex***@friends.test"}, {"created_at", "2026-02-01T10:00:00Z"}, {"reward_status", "expired"},
              {"reward_amount", 7}},
         })},
    };
}

} // namespace

// Runs the real view-models against a backend that each test seeds through demo() before loading.
// The localizations object is made once and shared, while the sign-in fixture is new for each
// test. The view-models get plain pointers to the account, the localizations and the clipboard, so
// each test keeps them as locals, which are gone before cleanup() destroys the fixture.
class ReferralViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    // Declared after the localizations, so it is destroyed before them should it still exist when
    // the test object goes.
    std::unique_ptr<SignInFixture> fx;
    Clipboard clipboard;
    // Reads the application's clipboard directly, not through the wrapper given to the view-model,
    // so a copy counts only once it has arrived there.
    static QString copied() { return QGuiApplication::clipboard()->text(); }

    // A reference into the running fixture: what a test writes to its referrals is what the next
    // request is answered with. It must not be kept past cleanup().
    standin::Account& demo() { return fx->backendAccount(BackendFixture::kDemoEmail); }
    std::unique_ptr<ReferralViewModel> referralVm()
    {
        return std::make_unique<ReferralViewModel>(fx->account.get(), l10n.get(),
                                                   &clipboard);
    }
    std::unique_ptr<ReferralStatsViewModel> statsVm()
    {
        return std::make_unique<ReferralStatsViewModel>(fx->account.get(), l10n.get());
    }
    // The sign-up link hangs off the web origin, which is the API address without its "/api"
    // ending, four characters long. An address with another ending is returned as it is.
    QString webOrigin() const
    {
        QString origin = fx->server.backend.apiBaseUrl();
        if (origin.endsWith(QLatin1String("/api")))
            origin.chop(4);
        return origin;
    }
    // The notice's text is the signal's first argument. The empty check comes first because last()
    // may not be called on an empty spy.
    static QString lastNotice(QSignalSpy& spy) { return spy.isEmpty() ? QString() : spy.last().at(0).toString(); }
    // Takes the base class, so the same helper reads both view-models.
    static LoadState::Phase phase(const ReferralLoad& vm) { return vm.loadState()->phase(); }

private Q_SLOTS:
    void initTestCase()
    {
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
    }
    void init()
    {
        // A known marker: a test that expects no copy can check that this text is still there.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // The localizations outlive each test and some tests change the language, so it is put
        // back before the fixture and the view-models are made.
        l10n->setChosenLanguage(QStringLiteral("en"));
        fx = std::make_unique<SignInFixture>();
        // A failed check in init() makes Qt Test skip the test function, so no test runs against a
        // backend that is not up or without a session.
        QVERIFY(fx->server.ready());
        fx->start();
        QVERIFY(fx->login());
    }
    // Dropping the fixture after each test keeps seeded replies, faults, a stopped backend and
    // request counts from reaching the next one.
    void cleanup() { fx.reset(); }

    void linkQrCodeAndCopies()
    {
        // The space and the ampersand show that the code travels unescaped through the link, the
        // QR code and the clipboard.
        demo().referrals = seededReferrals("DEMO 7Q2K&x");
        auto vm = referralVm();
        // A new view-model already reports Loading before load() is called, so a screen has a
        // defined state from the start.
        QCOMPARE(phase(*vm), LoadState::Loading);
        // Runs an event loop until the coroutine ends; the network reply could not be handled if
        // the test simply blocked.
        QCoro::waitFor(vm->load());
        QCOMPARE(phase(*vm), LoadState::Loaded);
        QCOMPARE(fx->backend().hits(QStringLiteral("/v1/me/referrals")), 1);

        const QString link = webOrigin() + QStringLiteral("/app/en/sign-up?ref=DEMO 7Q2K&x");
        QCOMPARE(vm->code(), QStringLiteral("DEMO 7Q2K&x"));
        QCOMPARE(vm->link(), link);
        QCOMPARE(decodeDrawn(vm->link()), link);

        // Created after the load, so it records just the notices of the two copies.
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        vm->copyLink();
        QCOMPARE(copied(), link);
        QCOMPARE(lastNotice(notices), QStringLiteral("Copied"));
        // The signal's second argument is how long the notice stays, here the default.
        QCOMPARE(notices.last().at(1).toInt(), Notices::kDefaultDurationMs);
        vm->copyCode();
        QCOMPARE(copied(), QStringLiteral("DEMO 7Q2K&x"));
        QCOMPARE(notices.size(), 2);
    }

    void languageChangeRemakesLinkAndRows()
    {
        demo().referrals = seededReferrals("R1");
        auto vm = referralVm();
        auto stats = statsVm();
        QCoro::waitFor(vm->load());
        QCoro::waitFor(stats->load());
        // Attached once both loads are done, so a signal caught here comes from the change of
        // language and not from a reply.
        QSignalSpy changed(vm.get(), &ReferralLoad::changed);

        l10n->setChosenLanguage(QStringLiteral("kk"));
        QVERIFY(!changed.isEmpty());
        const QString link = webOrigin() + QStringLiteral("/app/kk/sign-up?ref=R1");
        QCOMPARE(vm->link(), link);
        // The picture must follow the link: an image still holding the "en" address would decode
        // to another text.
        QCOMPARE(decodeDrawn(vm->link()), link);
        QCOMPARE(stats->inviteeRows().rows().at(0).date, QStringLiteral("05.01.2026"));

        l10n->setChosenLanguage(QStringLiteral("zh"));
        QCOMPARE(vm->link(), webOrigin() + QStringLiteral("/app/zh/sign-up?ref=R1"));
        QCOMPARE(stats->inviteeRows().rows().at(0).date, QStringLiteral("2026/1/5"));
        // No new request: the link is made from the loaded code.
        QCOMPARE(fx->backend().hits(QStringLiteral("/v1/me/referrals")), 2);
    }

    void statsShowTheCountersAsSentAndEveryKindOfRow()
    {
        demo().referrals = seededReferrals("R1");
        auto stats = statsVm();
        QCoro::waitFor(stats->load());
        QCOMPARE(phase(*stats), LoadState::Loaded);
        // Shown as sent: 5, 3 and 9, where counting the rows would give 4, 1 and 2.
        QCOMPARE(stats->invitedCount(), QStringLiteral("5"));
        QCOMPARE(stats->pendingRewards(), QStringLiteral("3"));
        QCOMPARE(stats->grantedRewards(), QStringLiteral("9"));

        using Row = InviteeListModel::Row;
        // The flag after the name is true just for the row with an empty email, whose name is the
        // localized substitute. That row keeps the sender's 20 March, though the moment falls on
        // the 19th in UTC. The third row was sent without a time and has an empty date, and its
        // zero reward still gets a chip.
        const QList<Row> expected{
            {QStringLiteral("fr***@friends.test"), false, QStringLiteral("1/5/2026"), RewardChip::Granted,
             QStringLiteral("+7 days")},
            {QStringLiteral("Anonymous user"), true, QStringLiteral("3/20/2026"), RewardChip::Pending,
             QStringLiteral("Pending")},
            {QStringLiteral("no***@date.test"), false, QString(), RewardChip::Granted, QStringLiteral("+0 days")},
            {QStringLiteral("ex***@friends.test"), false, QStringLiteral("2/1/2026"), RewardChip::Hidden, QString()},
        };
        QCOMPARE(stats->inviteeRows().rows(), expected);

        // The model as QML reads it.
        QAbstractItemModel* model = stats->invitees();
        // Roles are looked up by name, as QML does. A renamed role matters here: key() gives 0 for
        // an unknown name, which is Qt::DisplayRole, so the reads below would ask for the wrong
        // data.
        const QHash<int, QByteArray> roles = model->roleNames();
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->data(model->index(1, 0), roles.key("name")).toString(), QStringLiteral("Anonymous user"));
        QCOMPARE(model->data(model->index(2, 0), roles.key("date")).toString(), QString());
        QCOMPARE(model->data(model->index(3, 0), roles.key("chip")).toInt(), int(RewardChip::Hidden));
    }

    void reloadUpdatesRowsInPlace()
    {
        demo().referrals = seededReferrals("R1");
        auto stats = statsVm();
        QCoro::waitFor(stats->load());
        QAbstractItemModel* model = stats->invitees();
        // The spies start after the first load, so its inserts and changes are not counted with
        // those of the second.
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy dataChanged(model, &QAbstractItemModel::dataChanged);

        standin::Json next = seededReferrals("R1");
        // The second reply differs in two places: row 1 turns from pending to granted and row 3 is
        // gone. That should cost one change and one removal. A model reset would make a view
        // rebuild its delegates and could lose its scroll position.
        next["invited"][1]["reward_status"] = "granted";
        next["invited"].erase(3);
        demo().referrals = next;
        QCoro::waitFor(stats->load());
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(dataChanged.size(), 1);
        // The signal's first argument is the top-left index of the changed range, here the row
        // whose status changed.
        QCOMPARE(dataChanged.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(stats->inviteeRows().rows().at(1).chipText, QStringLiteral("+7 days"));
    }

    void emptyCodeFailsOnlyTheReferralScreen()
    {
        // The same reply serves both screens: its empty code leaves nothing to build a link from,
        // while its counters are still usable.
        standin::Json seeded = seededReferrals("");
        seeded["invited"] = standin::Json::array();
        demo().referrals = seeded;
        auto vm = referralVm();
        auto stats = statsVm();
        QCoro::waitFor(vm->load());
        QCoro::waitFor(stats->load());

        QCOMPARE(phase(*vm), LoadState::Failed);
        QCOMPARE(vm->loadState()->text(), QStringLiteral("Failed to load referral data"));
        QCOMPARE(vm->link(), QString());
        // With no link the copy must do nothing, so the marker set in init() stays on the
        // clipboard.
        vm->copyLink();
        QCOMPARE(copied(), QStringLiteral("before"));

        // The counters show, but not "No invitees yet." under them: they say
        // five friends were invited.
        QCOMPARE(phase(*stats), LoadState::Empty);
        QCOMPARE(stats->invitedCount(), QStringLiteral("5"));
        QVERIFY(!stats->listShown());
        // In the list's place: the friends are counted but not listed.
        QCOMPARE(stats->unlistedText(),
                 QStringLiteral("Your invited friends are counted above; their list is not available yet."));
        l10n->setChosenLanguage(QStringLiteral("fa"));
        QCOMPARE(bidi::withoutMarks(stats->unlistedText()),
                 QStringLiteral("دوستان دعوت\u200cشده در شمارنده\u200cهای بالا حساب شده\u200cاند؛ فهرست آن\u200cها هنوز در دسترس نیست."));
        // The English texts compared below depend on this switch back.
        l10n->setChosenLanguage(QStringLiteral("en"));
        // With nothing counted either, the empty list says so.
        seeded["invited_count"] = 0;
        // All three counters go to zero while the list stays empty. The phase text then becomes
        // the right message, so listShown() turns true and the substitute text disappears.
        seeded["pending_rewards"] = 0;
        seeded["granted_rewards"] = 0;
        demo().referrals = seeded;
        QCoro::waitFor(stats->load());
        QCOMPARE(stats->loadState()->text(), QStringLiteral("No invitees yet. Share your link to start earning."));
        QVERIFY(stats->listShown());
        QCOMPARE(stats->unlistedText(), QString());
        // Rows always show.
        demo().referrals = seededReferrals("R1");
        QCoro::waitFor(stats->load());
        QVERIFY(stats->listShown());
    }

    void backendFaultsShowTheErrorAndRetryRecovers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Three ways to fail: a server error, a 200 whose body does not parse, and a refusal. The
        // second shows that a good status alone is not enough for Loaded.
        QTest::newRow("server error with a body") << 500 << QByteArray(R"({"error":"pq: relation referrals missing"})");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>");
        QTest::newRow("forbidden") << 403 << QByteArray(R"({"error":"forbidden"})");
    }
    void backendFaultsShowTheErrorAndRetryRecovers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        demo().referrals = seededReferrals("R1");
        // Without once() the fault stays until clearFault(), so this single setting answers the
        // loads of both view-models.
        fx->backend().setFault(QStringLiteral("/v1/me/referrals"), standin::Fault::reply(status, body, "text/plain"));
        auto vm = referralVm();
        auto stats = statsVm();
        QCoro::waitFor(vm->load());
        QCoro::waitFor(stats->load());
        // Nothing of the reply reaches the screens, and a failure is no empty list.
        QCOMPARE(phase(*vm), LoadState::Failed);
        QCOMPARE(phase(*stats), LoadState::Failed);
        QCOMPARE(vm->loadState()->text(), QStringLiteral("Failed to load referral data"));
        QCOMPARE(stats->loadState()->text(), QStringLiteral("Failed to load referral data"));
        QCOMPARE(vm->code(), QString());
        QCOMPARE(vm->link(), QString());
        QCOMPARE(stats->invitedCount(), QString());

        // Retry, once the backend answers again.
        fx->backend().clearFault(QStringLiteral("/v1/me/referrals"));
        // reload() returns without waiting: the phase is Loading at once, and QTRY_COMPARE then
        // polls with events running until the reply is in.
        vm->reload();
        QCOMPARE(phase(*vm), LoadState::Loading);
        QTRY_COMPARE(phase(*vm), LoadState::Loaded);
        QCOMPARE(vm->code(), QStringLiteral("R1"));
        // Each view-model loads for itself, so the recovery of the first does not refresh the
        // second.
        stats->reload();
        QTRY_COMPARE(phase(*stats), LoadState::Loaded);
        QCOMPARE(stats->inviteeRows().rows().size(), 4);
    }

    void backendDownAndSignedOutFail()
    {
        auto vm = referralVm();
        // Stopped after init() has logged in, so the session exists and it is the request that
        // fails.
        fx->backend().stop();
        QCoro::waitFor(vm->load());
        QCOMPARE(phase(*vm), LoadState::Failed);

        // Without a session nothing is asked and the error view shows.
        fx->account->logout();
        auto stats = statsVm();
        QCoro::waitFor(stats->load());
        QCOMPARE(phase(*stats), LoadState::Failed);
    }

    void aReloadReplacesThePendingLoad()
    {
        demo().referrals = seededReferrals("R1");
        // The first load's reply is slow and a failure; the second one's is good.
        fx->backend().setFault(QStringLiteral("/v1/me/referrals"), standin::Fault::reply(500).after(300).once());
        auto vm = referralVm();
        vm->reload();
        // The first request must have reached the backend before the second load starts, or the
        // second could be the one that takes the one-time fault.
        QTRY_COMPARE(fx->backend().hits(QStringLiteral("/v1/me/referrals")), 1);
        QCoro::waitFor(vm->load());
        QCOMPARE(phase(*vm), LoadState::Loaded);
        // The late failure changes nothing.
        QTest::qWait(450);
        // The wait of 450 ms is longer than the reply's delay of 300 ms, so the outdated failure
        // has had time to arrive and be ignored.
        QCOMPARE(phase(*vm), LoadState::Loaded);
        QCOMPARE(vm->code(), QStringLiteral("R1"));
    }
};

// The clipboard and the drawn QR code need a GUI application, which this main creates.
QTEST_MAIN(ReferralViewModelTest)
#include "ReferralViewModelTest.moc"
