// The device identity: machine identifier or stored random identifier, the
// descriptive values, the JSON form and one resolution per run.

#include "account/DeviceIdService.h"
#include "fakes/FakeDeviceInfo.h"
#include "fakes/MemorySecretStore.h"
#include "fakes/TaskRunner.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace tarvex;
using tarvex::test::FakeDeviceInfo;
using tarvex::test::MemorySecretStore;
using tarvex::test::run;

namespace {

// The key as QString, the form in which the fake store's values and its log are looked up.
const QString kKey = QString::fromLatin1(DeviceIdService::kSecretKey);

// One run of the client: a fresh service over the same store.
DeviceIdentity resolve(SecretStore& store, std::shared_ptr<FakeDeviceInfo> info)
{
    // A new service has no cached identity, so whatever survives from one call to the next comes
    // from the store.
    DeviceIdService service(store, std::move(info));
    auto got = run(service.get());
    // A failed resolution turns into an identity with empty fields. It then fails the checks on
    // deviceId instead of passing unnoticed.
    return got.value.value_or(DeviceIdentity{});
}

// The names come out in the order they are written in the JSON, so the tests that compare them
// check the order as well as the set of fields.
std::vector<std::string> keysOf(const Json& obj)
{
    std::vector<std::string> keys;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

bool isUuidV4(const QString& text)
{
    // The third group must start with the version digit 4 and the fourth with 8, 9, a or b, the
    // variant bits. Upper-case digits do not match.
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return shape.match(text).hasMatch();
}

} // namespace

class DeviceIdServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void machineIdentifierWins()
    {
        MemorySecretStore store;
        auto info = std::make_shared<FakeDeviceInfo>();
        // The surrounding spaces must go, because the identifier has to be the same text however
        // the system value is padded.
        info->machine = QStringLiteral(" 4c4c4544-0042-3510-8051-b7c04f4e3732 ");
        const DeviceIdentity id = resolve(store, info);
        QCOMPARE(id.deviceId, QStringLiteral("4c4c4544-0042-3510-8051-b7c04f4e3732"));
        QCOMPARE(id.hwIdKind, QStringLiteral("machine_guid"));
        QCOMPARE(id.platform, QStringLiteral("windows"));
        // With a machine identifier at hand, no random one is made or saved.
        QVERIFY(store.log.isEmpty());
    }

    void storedIdentifierSurvivesRuns()
    {
        MemorySecretStore store;
        auto info = std::make_shared<FakeDeviceInfo>();
        // The fake supplies no machine identifier by default, so the service makes a random one,
        // marks it "cookie" and saves it under kKey.
        const DeviceIdentity first = resolve(store, info);
        QVERIFY(isUuidV4(first.deviceId));
        QCOMPARE(first.hwIdKind, QStringLiteral("cookie"));
        QCOMPARE(store.values[kKey], first.deviceId);
        // The second service can know the first identifier just through the store. If it were not
        // saved, each start would look like a new device.
        const DeviceIdentity second = resolve(store, info);
        QCOMPARE(second.deviceId, first.deviceId);
        QCOMPARE(second.hwIdKind, QStringLiteral("cookie"));
    }

    void emptyStoredIdentifierIsReplaced()
    {
        MemorySecretStore store;
        // The entry exists but holds no text. Taking it as it is would give a device without an
        // identifier, so it is handled like a missing entry and overwritten.
        store.values[kKey] = QString();
        const DeviceIdentity id = resolve(store, std::make_shared<FakeDeviceInfo>());
        QVERIFY(isUuidV4(id.deviceId));
        QCOMPARE(store.values[kKey], id.deviceId);
    }

    // A store that can neither read nor write: a new identifier every run.
    void refusingStoreGivesRandomIdentifiers()
    {
        MemorySecretStore store;
        store.failReads = true;
        store.failWrites = true;
        auto info = std::make_shared<FakeDeviceInfo>();
        // Neither failure may surface: resolve() would return an empty identity, and the UUID
        // checks below would fail. The two values differ because nothing carries over between the
        // services.
        const DeviceIdentity a = resolve(store, info);
        const DeviceIdentity b = resolve(store, info);
        QVERIFY(isUuidV4(a.deviceId));
        QVERIFY(isUuidV4(b.deviceId));
        QVERIFY(a.deviceId != b.deviceId);
        QCOMPARE(a.hwIdKind, QStringLiteral("cookie"));
    }

    void descriptiveValues()
    {
        MemorySecretStore store;
        auto info = std::make_shared<FakeDeviceInfo>();
        info->computer = QStringLiteral("  PC-17 \t");
        // A product name of nothing but spaces is trimmed to an empty text, which gives an empty
        // osVersion.
        info->product = QStringLiteral("   ");
        info->version = QStringLiteral(" 0.1.19+b4a4e67\n");
        const DeviceIdentity id = resolve(store, info);
        QCOMPARE(id.deviceModel, QStringLiteral("PC-17"));
        QCOMPARE(id.appVersion, QStringLiteral("0.1.19+b4a4e67"));
        QVERIFY(id.osVersion.isEmpty());
        // The empty os_version is left out of the JSON rather than sent as "". The remaining
        // fields keep their order.
        QCOMPARE(keysOf(id.toJson()), (std::vector<std::string>{"device_id", "platform", "hw_id_kind", "app_version", "device_model"}));

        // Reads that fail give empty values and a stored identifier.
        auto broken = std::make_shared<FakeDeviceInfo>();
        // The store still holds the identifier from the first resolution, so a failed machine read
        // leads back to the same device rather than to a new one.
        broken->failing = true;
        const DeviceIdentity degraded = resolve(store, broken);
        QCOMPARE(degraded.deviceId, id.deviceId);
        QCOMPARE(degraded.hwIdKind, QStringLiteral("cookie"));
        QVERIFY(degraded.osVersion.isEmpty() && degraded.appVersion.isEmpty() && degraded.deviceModel.isEmpty());
    }

    void jsonForm()
    {
        DeviceIdentity id;
        id.deviceId = QStringLiteral("x");
        // The three identity fields are written even when hw_id_kind is empty, while the three
        // descriptive ones appear just when they hold text.
        QCOMPARE(keysOf(id.toJson()), (std::vector<std::string>{"device_id", "platform", "hw_id_kind"}));
        QCOMPARE(id.toJson()["hw_id_kind"].get<std::string>(), std::string());
        // The arguments are app version, device model and OS version, which is not the order of
        // the JSON. All three are texts, so swapping them would still compile; the full JSON below
        // catches it.
        const DeviceIdentity full = id.copyWith(QStringLiteral("1.0.0"), QStringLiteral("PC"), QStringLiteral("Windows 10"));
        QCOMPARE(json::write(full.toJson()),
                 std::string(R"({"device_id":"x","platform":"windows","hw_id_kind":"","os_version":"Windows 10","app_version":"1.0.0","device_model":"PC"})"));
        // An absent argument keeps the present value; it does not clear it.
        QCOMPARE(full.copyWith(std::nullopt, std::nullopt, std::nullopt).osVersion, QStringLiteral("Windows 10"));
    }

    // Callers during the resolution share it; later ones get the cached identity.
    void oneResolutionPerRun()
    {
        MemorySecretStore store;
        auto info = std::make_shared<FakeDeviceInfo>();
        DeviceIdService service(store, info);
        // Both requests are made before either result is awaited, so the second has to join the
        // first instead of starting its own.
        auto a = service.get();
        auto b = service.get();
        const auto ra = run(std::move(a));
        const auto rb = run(std::move(b));
        const auto rc = run(service.get());
        QVERIFY(ra.ok() && rb.ok() && rc.ok());
        // One machine read for three calls. The counter is read after all of them have ended.
        QCOMPARE(info->machineReads.load(), 1);
        QCOMPARE(ra.value->deviceId, rb.value->deviceId);
        QCOMPARE(rc.value->deviceId, ra.value->deviceId);
        // Answers from the cache leave it whole.
        QCOMPARE(run(service.get()).value->deviceId, ra.value->deviceId);
        // With two resolutions, each could make its own random identifier and the later write
        // would replace one already handed out.
        QCOMPARE(store.log.count("write:" + kKey), 1);
    }

    void uuidShape()
    {
        QSet<QString> seen;
        // The shape is checked for each identifier, and a repeated one would leave the set smaller
        // than 500.
        for (int i = 0; i < 500; ++i) {
            const QString id = DeviceIdService::newUuidV4();
            QVERIFY2(isUuidV4(id), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 500);
    }
};

QTEST_GUILESS_MAIN(DeviceIdServiceTest)
#include "DeviceIdServiceTest.moc"
