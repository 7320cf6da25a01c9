/*
 * Resolves the identity in two stages: the platform reads run on a worker, then the awaiting
 * coroutine picks the device identifier and fills the cache. get() answers from that cache when it
 * can and otherwise joins the resolve() in flight. Both work on a state that each coroutine holds
 * by shared pointer, so a run under way outlives the service object; the secret store inside it is
 * a plain pointer.
 */
#include "account/DeviceIdService.h"

#include "account/Log.h"
#include "core/Async.h"
#include "core/Worker.h"
#include "platform/DeviceInfo.h"
#include "platform/SecretStore.h"

#include <QCoroFuture>
#include <QFuture>
#include <QRandomGenerator>

namespace tarvex {

namespace {

// What the device information tells, each read that fails empty, trimmed.
struct Reads {
    QString osVersion;
    QString appVersion;
    QString deviceModel;
    QString machineId;
};

QString readTrimmed(const std::function<std::optional<QString>()>& read)
{
    // Each read is guarded on its own, so one that throws costs only its own field and the others
    // still run.
    try {
        return read().value_or(QString()).trimmed();
    } catch (...) {
        return {};
    }
}

Reads readDevice(const DeviceInfo& info)
{
    Reads r;
    r.appVersion = readTrimmed([&] { return info.appVersion(); });
    r.osVersion = readTrimmed([&] { return info.productName(); });
    r.deviceModel = readTrimmed([&] { return info.computerName(); });
    r.machineId = readTrimmed([&] { return info.machineId(); });
    return r;
}

} // namespace

struct DeviceIdService::State {
    SecretStore* secrets = nullptr;
    std::shared_ptr<const DeviceInfo> info;
    std::optional<DeviceIdentity> cached;
    // Callers that come while the identity is resolved share that one run.
    SingleFlight<DeviceIdentity> loading;
};

DeviceIdService::DeviceIdService(SecretStore& secrets, std::shared_ptr<const DeviceInfo> info)
    : state_(std::make_shared<State>())
{
    state_->secrets = &secrets;
    state_->info = std::move(info);
}

DeviceIdService::~DeviceIdService() = default;

QString DeviceIdService::newUuidV4()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray b(reinterpret_cast<const char*>(words), 16);
    // Sets the version and variant bits: the high half of byte 6 becomes 4 (0xAB turns into 0x4B)
    // and the top two bits of byte 8 become 10 (0xFF turns into 0xBF).
    b[6] = char((quint8(b[6]) & 0x0F) | 0x40);
    b[8] = char((quint8(b[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(b.toHex());
    // The 16 bytes are 32 hex digits, so the text with its four hyphens has 36 characters.
    return hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20, 12);
}

QCoro::Task<DeviceIdentity> DeviceIdService::get()
{
    // Held locally because the service may be destroyed while this coroutine is suspended.
    const std::shared_ptr<State> st = state_;
    if (st->cached)
        // A copy: QCoro moves from an lvalue that is co_returned, which
        // would empty the cached identity.
        co_return DeviceIdentity(*st->cached);
    std::function<QCoro::Task<DeviceIdentity>()> start = [st] { return resolve(st); };
    QCoro::Task<DeviceIdentity> joined = st->loading.run(std::move(start));
    co_return co_await joined;
}

QCoro::Task<DeviceIdentity> DeviceIdService::resolve(std::shared_ptr<State> st)
{
    std::shared_ptr<const DeviceInfo> info = st->info;
    // The lambda owns its share of the device information; a null one gives four empty texts.
    QFuture<Reads> reads = runOnWorker([info] { return info ? readDevice(*info) : Reads{}; });
    // The secret store is used on this thread once the reads are in.
    const Reads r = co_await reads;
    DeviceIdentity id;
    id.osVersion = r.osVersion;
    id.appVersion = r.appVersion;
    id.deviceModel = r.deviceModel;
    try {
        // The reads are trimmed, so an identifier of blanks alone also takes the stored one
        // instead.
        if (!r.machineId.isEmpty()) {
            id.deviceId = r.machineId;
            id.hwIdKind = QStringLiteral("machine_guid");
        } else {
            QString stored = st->secrets->read(QString::fromLatin1(kSecretKey)).value_or(QString());
            if (stored.isEmpty()) {
                stored = newUuidV4();
                if (!st->secrets->write(QString::fromLatin1(kSecretKey), stored))
                    qCWarning(lcAccount) << "DeviceIdService: the device identifier could not be stored; it lasts for this run only";
            }
            id.deviceId = stored;
            id.hwIdKind = QStringLiteral("cookie");
        }
    } catch (...) {
        // The secret store threw: the identifier and its kind go empty together, while the three
        // texts above are kept. This result is cached too, so later calls do not try again.
        id.deviceId.clear();
        id.hwIdKind.clear();
    }
    st->cached = id;
    co_return id;
}

} // namespace tarvex
