// The connect screen's banners against the stand-in backend: the trial and
// subscription strips by the account, the promo dialog, the announcement
// strip with its call to action, close button and language, and the update
// strip with its download page and snooze.

#include "fixtures/SubscriptionFixture.h"

#include "fakes/FakeAppLifecycle.h"
#include "fakes/FakeClock.h"
#include "support/AnnouncementProvider.h"
#include "support/UpdateProvider.h"
#include "ui/Notices.h"
#include "ui/screens/banners/AnnouncementBannerViewModel.h"
#include "ui/screens/banners/BannersViewModel.h"
#include "ui/screens/banners/PromoDialogViewModel.h"
#include "ui/screens/banners/UpdateBannerViewModel.h"
#include "ui/screens/settings/SettingsViewModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using tarvex::test::run;
using CheckState = UpdateProvider::CheckState;

namespace {

// Prepares an account state in the backend, signs the demo account in and checks what each
// banner's view model makes of it. Every test builds its own SubscriptionFixture, declared first
// because the providers and view models after it point into it. Data runs from the backend through
// the account or a provider to the view model, while opened pages and dismissals are read back
// from the fixture's opener and the backend's request log. Time comes from a fake clock where
// days, snoozes or click intervals matter, so the tests do not wait for it.
constexpr qint64 kDay = test::SubscriptionFixture::kDayMs;
// One path for three uses: injecting faults, counting requests and reading the last query.
constexpr auto kAnnouncements = "/v1/me/announcements";

// Builds an entry that can be both opened and closed; tests then change or erase single fields.
// The title follows from the ID, so "a1" becomes "Title a1". Two entries with the same ID and
// different locales stand for one announcement in two languages.
standin::Json announcement(const char* id, const char* style, const char* locale = "en")
{
    return standin::Json{{"id", id}, {"locale", locale}, {"style", style}, {"title", std::string("Title ") + id},
                         {"body", "Body"}, {"cta_url", "{origin}/app/servers"}, {"cta_label", "See"},
                         {"dismissible", true}};
}

} // namespace

class BannersViewModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theTrialStripCountsDays()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        // The account is prepared before the session is adopted, so the first profile read already
        // finds the trial.
        rig.makeTrial(3);
        QVERIFY(rig.adoptDemoSession());
        BannersViewModel vm(rig.account.get(), &rig.links, rig.clock);
        QTRY_VERIFY(vm.trialShown());
        QCOMPARE(vm.trialTitle(), QStringLiteral("Trial: 3 day(s) left"));
        QCOMPARE(vm.trialTone(), Tone::Warn);
        QVERIFY(!vm.trialLapsed());
        QVERIFY(!vm.subscriptionShown());

        vm.openSubscriptionPage();
        QTRY_COMPARE(rig.opener.opened.size(), 1);
        // The page is opened through a web handoff, so the target is checked in the body of that
        // request and not in the opened address.
        QCOMPARE(rig.last("/v1/auth/web-handoff").json().value("return_to", std::string()),
                 std::string("/app/subscription"));

        // Signed out, the cached profile shows no strip.
        rig.account->logout();
        // Checked without a wait: the strip has to go with the session, not with a later profile
        // read.
        QVERIFY(!vm.trialShown());
    }

    void aLapsedAccountIsBlocked()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        rig.makeLapsed();
        QVERIFY(rig.adoptDemoSession());
        BannersViewModel vm(rig.account.get(), &rig.links, rig.clock);
        // A lapsed account uses the same strip as a running trial; trialLapsed() and the tone tell
        // the two apart.
        QTRY_VERIFY(vm.trialShown());
        QVERIFY(vm.trialLapsed());
        QCOMPARE(vm.trialTone(), Tone::Bad);
        QCOMPARE(vm.trialTitle(), QStringLiteral("Access inactive"));
        QCOMPARE(vm.trialBody(), QStringLiteral("Subscribe or enter a promo code to use the VPN."));
    }

    void theSubscriptionStripByDaysLeft_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<qint64>("endIn");
        QTest::addColumn<bool>("shown");
        // The tone travels as an int, which needs no meta-type registration for the enum.
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("title");
        // Seven days is the last value that still shows the strip, so this row and the next fix
        // the limit from both sides.
        QTest::newRow("exactly 7 days") << QByteArray("active") << 7 * kDay << true << int(Tone::Warn)
                                        << QStringLiteral("Subscription ends in 7 day(s)");
        QTest::newRow("8 days") << QByteArray("active") << 8 * kDay << false << 0 << QString();
        // The end date counts even when the status still says active: one day past it, the
        // subscription is shown as expired.
        QTest::newRow("active, end passed") << QByteArray("active") << -kDay << true << int(Tone::Bad)
                                            << QStringLiteral("Subscription expired");
        // The status counts as well: "expired" wins over an end that is 20 days ahead.
        QTest::newRow("expired, end ahead") << QByteArray("expired") << 20 * kDay << true << int(Tone::Bad)
                                            << QStringLiteral("Subscription expired");
    }
    void theSubscriptionStripByDaysLeft()
    {
        QFETCH(QByteArray, status);
        QFETCH(qint64, endIn);
        QFETCH(bool, shown);
        QFETCH(int, tone);
        QFETCH(QString, title);
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        rig.setSubscription(status.constData(), endIn);
        QVERIFY(rig.adoptDemoSession());
        // Waits for the subscription before the view model is made. Otherwise the row that expects
        // no strip would pass merely because nothing had been loaded.
        QTRY_VERIFY(rig.account->subscription().has_value());
        BannersViewModel vm(rig.account.get(), &rig.links, rig.clock);
        QCOMPARE(vm.subscriptionShown(), shown);
        // The remaining columns of a hidden row are only fillers.
        if (!shown)
            return;
        QCOMPARE(int(vm.subscriptionTone()), tone);
        QCOMPARE(vm.subscriptionTitle(), title);
        vm.openBillingPage();
        QTRY_COMPARE(rig.opener.opened.size(), 1);
        QCOMPARE(rig.last("/v1/auth/web-handoff").json().value("return_to", std::string()), std::string("/app/billing"));
    }

    void thePromoDialog()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        rig.makeLapsed();
        QVERIFY(rig.adoptDemoSession());
        PromoDialogViewModel vm(rig.account.get());
        QSignalSpy closing(&vm, &PromoDialogViewModel::closeRequested);
        // Attached before the first attempt, so the count of one further down also proves that the
        // refused code posted no notice.
        QSignalSpy notices(Notices::instance(), &Notices::posted);

        // A refused code is a normal outcome: redeem() ends without an exception and leaves the
        // reason in errorText(), with the dialog open and ready for another try.
        QVERIFY(run(vm.redeem(QStringLiteral("USED-2025"))).ok());
        QCOMPARE(vm.errorText(), QStringLiteral("You've already redeemed this code."));
        QCOMPARE(closing.size(), 0);
        QVERIFY(!vm.busy());

        // Taken before the successful attempt, so that only a read made after it can satisfy the
        // check below.
        const int configReads = rig.backend().hits("/v1/me/config");
        // Typed in lower case, drawn and sent in capitals.
        QVERIFY(run(vm.redeem(QStringLiteral(" welcome30"))).ok());
        QCOMPARE(rig.last("/v1/me/promo/redeem").json().value("code", std::string()), std::string("WELCOME30"));
        // The message left by the first attempt is cleared by the successful one.
        QCOMPARE(vm.errorText(), QString());
        QCOMPARE(closing.size(), 1);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Promo applied — 30 day(s) added."));
        // The profile and the configuration are read again for the new plan.
        QTRY_VERIFY(rig.backend().hits("/v1/me/config") > configReads);
        // A new view model on the same account, which shows that the account itself has changed
        // and not just the dialog.
        BannersViewModel banners(rig.account.get(), &rig.links, rig.clock);
        QTRY_VERIFY(!banners.trialShown());
    }

    void theAnnouncementStrip()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        // Three entries but two announcements: a2 is there in English and in Persian, and a1 in
        // English only.
        rig.backend().state().announcements =
            standin::Json::array({announcement("a1", "warning"), announcement("a2", "success"),
                                  announcement("a2", "success", "fa")});
        // Index 2 is the Persian a2. Its own title makes it possible to tell which language is on
        // show.
        rig.backend().state().announcements[2]["title"] = "عنوان";
        QVERIFY(rig.adoptDemoSession());
        test::FakeAppLifecycle lifecycle;
        AnnouncementProvider provider(lifecycle);
        provider.attachAccount(rig.account.get());
        AnnouncementBannerViewModel vm(&provider, &rig.links, &rig.l10n);
        QTRY_VERIFY(vm.shown());
        QCOMPARE(vm.title(), QStringLiteral("Title a1"));
        QCOMPARE(vm.tone(), Tone::Warn);
        QVERIFY(vm.hasCta());
        QVERIFY(vm.dismissible());

        vm.openCta();
        // The {origin} placeholder in the entry has been replaced by the backend's root address.
        QCOMPARE(rig.opener.opened, QList<QUrl>{QUrl(rig.backend().rootBaseUrl() + QStringLiteral("/app/servers"))});

        // Closing tells the backend and shows the next one at once.
        vm.dismiss();
        // Compared without a wait, as the next entry comes up before the backend has answered; the
        // dismissal itself is waited for below.
        QCOMPARE(vm.title(), QStringLiteral("Title a2"));
        QCOMPARE(vm.tone(), Tone::Good);
        QTRY_VERIFY(rig.demo().dismissedAnnouncements.contains(QStringLiteral("a1")));

        // Persian: the list is read again with lang=fa; the closed one stays closed.
        rig.backend().clearRequests();
        rig.l10n.setChosenLanguage(QStringLiteral("fa"));
        QTRY_COMPARE(rig.backend().hits(kAnnouncements), 1);
        QCOMPARE(rig.last(kAnnouncements).queryValue(QStringLiteral("lang")), std::optional(QStringLiteral("fa")));
        QTRY_COMPARE(vm.title(), QStringLiteral("عنوان"));
    }

    // An English read still on its way when the language becomes Persian
    // answers after the Persian one: the banner stays Persian.
    void aLateReadInTheOldLanguageIsDropped()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        // The same ID twice, so only the title shows which language's answer was applied.
        rig.backend().state().announcements =
            standin::Json::array({announcement("a1", "info"), announcement("a1", "info", "fa")});
        rig.backend().state().announcements[1]["title"] = "عنوان";
        QVERIFY(rig.adoptDemoSession());
        test::FakeAppLifecycle lifecycle;
        AnnouncementProvider provider(lifecycle);
        provider.attachAccount(rig.account.get());
        AnnouncementBannerViewModel vm(&provider, &rig.links, &rig.l10n);
        QTRY_COMPARE(vm.title(), QStringLiteral("Title a1"));

        // A poll's read in English, held by the backend.
        rig.backend().clearRequests();
        // Holds one request only. The Persian read goes to the same path and has to get through
        // while the English one waits.
        rig.backend().setFault(QString::fromLatin1(kAnnouncements), standin::Fault::held().once());
        // The coroutine starts at once; its task is kept so that its end can be awaited after the
        // release.
        QCoro::Task<void> englishRead = provider.refreshList();
        // The language may change only when the English request has reached the backend, or there
        // would be no late answer to test.
        QTRY_COMPARE(rig.backend().held(QString::fromLatin1(kAnnouncements)), 1);
        QCOMPARE(rig.last(kAnnouncements).queryValue(QStringLiteral("lang")), std::optional(QStringLiteral("en")));

        rig.l10n.setChosenLanguage(QStringLiteral("fa"));
        QTRY_COMPARE(vm.title(), QStringLiteral("عنوان"));
        // Attached once the Persian title is on show, so whatever it counts was caused by the late
        // answer.
        QSignalSpy changed(&provider, &AnnouncementProvider::changed);
        QCOMPARE(rig.backend().release(QString::fromLatin1(kAnnouncements)), 1);
        // The English answer arrives and changes nothing.
        QVERIFY(run(std::move(englishRead)).ok());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(vm.title(), QStringLiteral("عنوان"));
        QCOMPARE(provider.languageCode(), QStringLiteral("fa"));
    }

    // A double click on the close button closes one announcement: the next
    // one, come under the pointer, is closed only by a press made once it
    // has been shown for the double-click interval.
    void aDoubleClickOnCloseClosesOne_data()
    {
        // The delay is put on the fake clock, so neither row depends on how fast the test runs.
        QTest::addColumn<int>("secondPressAfterMs");
        QTest::addColumn<QStringList>("closed");
        QTest::newRow("double click") << 50 << QStringList{"a1"};
        QTest::newRow("two presses") << 1000 << QStringList{"a1", "a2"};
    }
    void aDoubleClickOnCloseClosesOne()
    {
        QFETCH(int, secondPressAfterMs);
        QFETCH(QStringList, closed);
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        // The third entry keeps the strip on show in both rows, so a press too many would still
        // have something to close.
        rig.backend().state().announcements = standin::Json::array(
            {announcement("a1", "info"), announcement("a2", "info"), announcement("a3", "info")});
        QVERIFY(rig.adoptDemoSession());
        test::FakeAppLifecycle lifecycle;
        test::FakeClock clock;
        AnnouncementProvider provider(lifecycle);
        provider.attachAccount(rig.account.get());
        AnnouncementBannerViewModel vm(&provider, &rig.links, &rig.l10n, clock);
        QTRY_VERIFY(vm.shown());
        // Puts the first press long after a1 appeared, so that it counts as a deliberate one.
        clock.advance(5000);
        vm.dismiss();
        QCOMPARE(vm.title(), QStringLiteral("Title a2"));
        // After 50 ms a2 is still too new and the second press is ignored. After 1000 ms the press
        // counts and a2 is closed as well.
        clock.advance(secondPressAfterMs);
        vm.dismiss();
        QTRY_COMPARE(rig.backend().hits(QStringLiteral("/v1/me/announcements/:id/dismiss")), int(closed.size()));
        // The wait above ends as soon as the expected count is reached; these 100 ms give a
        // surplus request time to show up before the count is compared again.
        QTest::qWait(100);
        QCOMPARE(rig.backend().hits(QStringLiteral("/v1/me/announcements/:id/dismiss")), int(closed.size()));
        QStringList dismissed = rig.demo().dismissedAnnouncements.values();
        // Sorted because the order in which the backend returns the IDs is not part of the check.
        dismissed.sort();
        QCOMPARE(dismissed, closed);
    }

    void anAnnouncementThatCannotActShowsNoButton()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        standin::Json a = announcement("x", "info");
        // Keeps its label but has a target that is not a web page, so openCta() must not pass it
        // to the opener.
        a["cta_url"] = "javascript:alert(1)";
        a["dismissible"] = false;
        standin::Json b = announcement("y", "info");
        // Only the address is removed; the label stays.
        b.erase("cta_url");
        rig.backend().state().announcements = standin::Json::array({a});
        QVERIFY(rig.adoptDemoSession());
        test::FakeAppLifecycle lifecycle;
        AnnouncementProvider provider(lifecycle);
        provider.attachAccount(rig.account.get());
        AnnouncementBannerViewModel vm(&provider, &rig.links, &rig.l10n);
        QTRY_VERIFY(vm.shown());
        QVERIFY(!vm.dismissible());
        vm.openCta();
        QVERIFY(rig.opener.opened.isEmpty());  // not a web address
        // The view model itself refuses to close such an entry, so a call that does not come from
        // a visible button has no effect either.
        vm.dismiss();
        QVERIFY(vm.shown());

        rig.backend().state().announcements = standin::Json::array({b});
        // Replacing the backend's list changes nothing on screen by itself; the provider has to
        // read it again.
        QVERIFY(run(provider.refreshList()).ok());
        QCOMPARE(vm.title(), QStringLiteral("Title y"));
        QVERIFY(!vm.hasCta());  // a label without an address
    }

    void theUpdateStrip()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        rig.backend().state().updates = standin::Json{{"windows", standin::Json{{"version", "0.2.0"}, {"url", ""}}}};
        // Both preference stores below use this one file, which is what carries the snooze over
        // the restart.
        const QString prefsPath = rig.dir.filePath(QStringLiteral("update-prefs.json"));
        test::FakeAppLifecycle lifecycle;
        // Held by pointers, so that the restart can be played by destroying the three objects and
        // building them again.
        auto store = std::make_unique<PreferenceStore>(prefsPath);
        auto updates = std::make_unique<UpdateProvider>(*store, lifecycle, rig.clock, QStringLiteral("0.1.19"));
        updates->attachAccount(rig.account.get());
        auto vm = std::make_unique<UpdateBannerViewModel>(updates.get(), &rig.links, &rig.l10n);
        QTRY_VERIFY(vm->shown());
        QCOMPARE(vm->title(), QStringLiteral("Version v0.2.0 available"));

        // Without an address of its own the offer opens the download page in the interface language.
        rig.l10n.setChosenLanguage(QStringLiteral("kk"));
        vm->open();
        QCOMPARE(rig.opener.opened, QList<QUrl>{QUrl(rig.backend().rootBaseUrl() + QStringLiteral("/kk/download"))});

        rig.l10n.setChosenLanguage(QStringLiteral("en"));
        vm->snooze();
        // No wait here: the snooze hides the strip at once, before anything is read again.
        QVERIFY(!vm->shown());

        // Across a restart the snoozed version stays away; a newer one shows.
        vm.reset();
        // Taken down from user to used: the view model first, then the provider that holds a
        // reference to the store.
        updates.reset();
        store.reset(); // writes its last state before the next one reads the file
        store = std::make_unique<PreferenceStore>(prefsPath);
        // Seven hours, 25,200,000 ms, pass before the new provider is attached. The snooze still
        // has to hold after them.
        rig.clock.advance(7 * 3600 * 1000);
        updates = std::make_unique<UpdateProvider>(*store, lifecycle, rig.clock, QStringLiteral("0.1.19"));
        vm = std::make_unique<UpdateBannerViewModel>(updates.get(), &rig.links, &rig.l10n);
        // Counted before the account is attached, since attaching is what sets off the new
        // provider's check.
        const int checks = rig.backend().hits("/v1/public/updates/:platform");
        updates->attachAccount(rig.account.get());
        QTRY_COMPARE(rig.backend().hits("/v1/public/updates/:platform"), checks + 1);
        // Makes the next line meaningful: the offer is known again, so the strip is hidden by the
        // snooze and not for lack of an answer.
        QTRY_VERIFY(updates->available().has_value());
        QVERIFY(!vm->shown());

        // The snooze belongs to 0.2.0 alone, so 0.2.1 is shown without any time having to pass.
        rig.backend().state().updates = standin::Json{{"windows", standin::Json{{"version", "0.2.1"}, {"url", ""}}}};
        QVERIFY(run(updates->checkNowAsync()).ok());
        QVERIFY(vm->shown());
        QCOMPARE(vm->title(), QStringLiteral("Version v0.2.1 available"));
    }

    // A manual check says "latest version"; an automatic check at the next
    // return to the foreground then finds a newer one: the settings tile
    // offers it as the strip does, and a tap on it opens its page.
    void theSettingsTileFollowsTheOfferAsTheStripDoes()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        constexpr auto kUpdates = "/v1/public/updates/:platform";
        // The same version as the one running, so the first checks find nothing to offer.
        rig.backend().state().updates = standin::Json{{"windows", standin::Json{{"version", "0.1.19"}, {"url", ""}}}};
        test::FakeAppLifecycle lifecycle;
        PreferenceStore store(rig.dir.filePath(QStringLiteral("update-prefs.json")));
        UpdateProvider updates(store, lifecycle, rig.clock, QStringLiteral("0.1.19"));
        updates.attachAccount(rig.account.get());
        // Lets the automatic check set off by attachAccount() reach the backend before the tap
        // asks for a manual one.
        QTRY_COMPARE(rig.backend().hits(kUpdates), 1);
        UpdateBannerViewModel strip(&updates, &rig.links, &rig.l10n);
        QList<QUrl> opened;
        // Only the update provider is given. The callback writes to the list by reference, so the
        // list is declared before the tile.
        SettingsViewModel tile(SettingsViewModel::Providers{.update = &updates},
                               [&opened](const QUrl& url) { opened << url; });

        // With no offer known, a tap starts a check; the last part of the test shows the same tap
        // with an offer.
        tile.updateTapped();
        QTRY_COMPARE(updates.state(), CheckState::UpToDate);
        QCOMPARE(tile.updateSubtitle(), QStringLiteral("You're on the latest version"));
        QCOMPARE(tile.updateMark(), int(SettingsViewModel::NoMark));

        rig.backend().state().updates = standin::Json{{"windows", standin::Json{{"version", "0.2.0"}, {"url", ""}}}};
        // Moves the clock far enough for the return to the foreground to check again.
        rig.clock.advance(7 * 3600 * 1000);
        QSignalSpy changed(&tile, &SettingsViewModel::changed);
        // The app has to leave the foreground first, so that Resumed is a real return.
        lifecycle.moveTo(AppLifecycle::State::Hidden);
        lifecycle.moveTo(AppLifecycle::State::Resumed);
        QTRY_VERIFY(strip.shown());
        // The tile must announce the change itself, or the open settings screen would keep the old
        // text.
        QVERIFY(changed.size() > 0);
        QCOMPARE(updates.state(), CheckState::UpToDate); // the automatic check leaves the state alone
        // The state still says up to date while an offer exists, so the tile has to look at the
        // offer before the state; otherwise it would contradict the strip.
        QCOMPARE(tile.updateSubtitle(), strip.title());
        QCOMPARE(tile.updateSubtitle(), QStringLiteral("Version v0.2.0 available"));
        QCOMPARE(tile.updateMark(), int(SettingsViewModel::Download));

        // Taken just before the tap, so that a check started by it would raise the count.
        const int checks = rig.backend().hits(kUpdates);
        tile.updateTapped();
        QCOMPARE(opened, QList<QUrl>{QUrl(rig.backend().rootBaseUrl() + QStringLiteral("/en/download"))});
        QCOMPARE(rig.backend().hits(kUpdates), checks); // a tap opens the offer, it does not check again
    }
};

QTEST_MAIN(BannersViewModelTest)
#include "BannersViewModelTest.moc"
