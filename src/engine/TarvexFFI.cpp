#include "engine/TarvexFFI.h"

#include "engine/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <algorithm>
#include <type_traits>
#include <vector>

namespace tarvex {

namespace {

enum Export {
    FreeString,
    StartTunnel,
    StartDesktopVPN,
    StopTunnel,
    GetStats,
    GetConnectionState,
    GetListenAddr,
    SetKillSwitch,
    SetDnsUpstream,
    TestConnection,
    TestConnectionFull,
    GetPolicyStatus,
    SetPolicyCategoryEnabled,
    SetUserPolicyOverlay,
    RecoverNetworking,
    InstallAutostart,
    UninstallAutostart,
    IsAutostartInstalled,
    ExportCount
};

constexpr const char* kExportNames[ExportCount] = {
    "TarvexFreeString",
    "TarvexStartTunnel",
    "TarvexStartDesktopVPN",
    "TarvexStopTunnel",
    "TarvexGetStats",
    "TarvexGetConnectionState",
    "TarvexGetListenAddr",
    "TarvexSetKillSwitch",
    "TarvexSetDNSUpstream",
    "TarvexTestConnection",
    "TarvexTestConnectionFull",
    "TarvexGetPolicyStatus",
    "TarvexSetPolicyCategoryEnabled",
    "TarvexSetUserPolicyOverlay",
    "TarvexRecoverNetworking",
    "TarvexInstallAutostart",
    "TarvexUninstallAutostart",
    "TarvexIsAutostartInstalled",
};

using FreeFn = void (*)(char*);

// Shared by all threads: where to look. A new location bumps the generation,
// so each thread drops its handle and opens the library again.
std::mutex locationMutex;
std::optional<TarvexFFI::Location> configuredLocation;
std::atomic<std::uint64_t> locationGeneration{1};

// The opened libraries, shared by all threads and kept for the life of the
// process: QLibrary never unloads on destruction, so the engine stays mapped
// anyway, and a thread's table may point into it until the thread ends.
std::mutex librariesMutex;
std::vector<std::unique_ptr<QLibrary>>& openedLibraries()
{
    static auto* libraries = new std::vector<std::unique_ptr<QLibrary>>;
    return *libraries;
}

// Opens `fileName` (again: the system counts the handles) and keeps the
// QLibrary; nullptr and `error` when it cannot be opened.
QLibrary* loadLibrary(const QString& fileName, QString& error)
{
    auto library = std::make_unique<QLibrary>(fileName);
    if (!library->load()) {
        error = library->errorString();
        return nullptr;
    }
    std::lock_guard lock(librariesMutex);
    auto& libraries = openedLibraries();
    // One QLibrary per file is enough: the others are the same handle.
    for (const auto& kept : libraries) {
        if (kept->fileName() == library->fileName())
            return kept.get();
    }
    libraries.push_back(std::move(library));
    return libraries.back().get();
}

// One thread's handle and export table. Trivially destructible on purpose:
// a thread-local with a destructor is registered for the thread's exit, and
// MinGW's runtime under Wine called a bad pointer there.
struct Binding {
    QLibrary* library;
    std::uint64_t generation;
    QFunctionPointer exports[ExportCount];
};
static_assert(std::is_trivially_destructible_v<Binding>);
thread_local Binding binding{};

Binding& currentBinding()
{
    const std::uint64_t generation = locationGeneration.load(std::memory_order_acquire);
    if (binding.generation != generation) {
        binding.library = nullptr;
        std::fill(std::begin(binding.exports), std::end(binding.exports), nullptr);
        binding.generation = generation;
    }
    return binding;
}

QLibrary& openLibrary()
{
    Binding& b = currentBinding();
    if (b.library)
        return *b.library;
    const TarvexFFI::Location where = TarvexFFI::location();
    QStringList errors;
    auto tryLoad = [&](const QString& fileName) {
        QString error;
        if (QLibrary* library = loadLibrary(fileName, error)) {
            b.library = library;
            return true;
        }
        errors << error;
        return false;
    };
    // The program's own folder comes first, so a library of the same name
    // elsewhere on the search path can never be picked up instead.
    if (!where.folder.isEmpty() && tryLoad(QDir(where.folder).absoluteFilePath(where.fileName)))
        return *b.library;
    if (!where.name.isEmpty() && tryLoad(where.name))
        return *b.library;
    if (errors.isEmpty())
        errors << QStringLiteral("no place to look for the engine library");
    throw TarvexFFIError(errors.join(QStringLiteral("; ")).toStdString());
}

QFunctionPointer lookUp(Export which)
{
    Binding& b = currentBinding();
    if (QFunctionPointer f = b.exports[which])
        return f;
    QLibrary& library = openLibrary();
    QFunctionPointer f = library.resolve(kExportNames[which]);
    if (!f) {
        throw TarvexFFIError(std::string("export ") + kExportNames[which] + " not found: "
                             + library.errorString().toStdString());
    }
    b.exports[which] = f;
    return f;
}

// Calls an export that answers with a text: decodes the reply and frees it.
// Argument buffers are QByteArrays, released on every path.
template<typename... Args>
QString callText(Export which, Args... args)
{
    const auto free = reinterpret_cast<FreeFn>(lookUp(FreeString));
    const auto fn = reinterpret_cast<char* (*)(Args...)>(lookUp(which));
    char* reply = fn(args...);
    if (!reply)
        throw TarvexFFIError(std::string(kExportNames[which]) + " returned no reply");
    QString text = QString::fromUtf8(reply);
    free(reply);
    return text;
}

std::int32_t flag(bool on)
{
    return on ? 1 : 0;
}

} // namespace

QString TarvexFFI::platformFileName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("tarvex.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("libtarvex.dylib");
#else
    return QStringLiteral("libtarvex.so");
#endif
}

TarvexFFI::Location TarvexFFI::defaultLocation()
{
    // The program's folder is the parent of its resolved path.
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return Location{folder, platformFileName(), QStringLiteral("tarvex")};
}

void TarvexFFI::setLocation(const Location& location)
{
    {
        std::lock_guard lock(locationMutex);
        configuredLocation = location;
    }
    locationGeneration.fetch_add(1, std::memory_order_acq_rel);
}

TarvexFFI::Location TarvexFFI::location()
{
    std::lock_guard lock(locationMutex);
    if (!configuredLocation)
        return defaultLocation();
    return *configuredLocation;
}

void TarvexFFI::init()
{
    try {
        const QLibrary& library = openLibrary();
        qCInfo(lcEngine).noquote() << "[tarvex-ffi] dylib loaded: " + library.fileName();
    } catch (const std::exception& e) {
        qCWarning(lcEngine).noquote() << "[tarvex-ffi] dylib load FAILED: " + QString::fromUtf8(e.what());
    }
}

QString TarvexFFI::libraryPath()
{
    return openLibrary().fileName();
}

bool TarvexFFI::isStandin()
{
    try {
        return openLibrary().resolve("TarvexStandinControl") != nullptr;
    } catch (const TarvexFFIError&) {
        return false;
    }
}

QString TarvexFFI::startTunnel(const QString& configJson)
{
    const QByteArray config = configJson.toUtf8();
    return callText<const char*>(StartTunnel, config.constData());
}

QString TarvexFFI::startDesktopVPN(const QString& configJson)
{
    const QByteArray config = configJson.toUtf8();
    return callText<const char*>(StartDesktopVPN, config.constData());
}

QString TarvexFFI::stopTunnel()
{
    return callText(StopTunnel);
}

QString TarvexFFI::getStats()
{
    return callText(GetStats);
}

QString TarvexFFI::getConnectionState()
{
    return callText(GetConnectionState);
}

QString TarvexFFI::getListenAddr()
{
    return callText(GetListenAddr);
}

QString TarvexFFI::setKillSwitch(bool enabled)
{
    return callText<std::int32_t>(SetKillSwitch, flag(enabled));
}

QString TarvexFFI::setDnsUpstream(const QString& upstream)
{
    const QByteArray text = upstream.toUtf8();
    return callText<const char*>(SetDnsUpstream, text.constData());
}

QString TarvexFFI::testConnection(const QString& server, const QString& sni, const QString& fingerprint)
{
    const QByteArray a = server.toUtf8(), b = sni.toUtf8(), c = fingerprint.toUtf8();
    return callText<const char*, const char*, const char*>(TestConnection, a.constData(), b.constData(),
                                                           c.constData());
}

QString TarvexFFI::testConnectionFull(const QString& server, const QString& sni, const QString& fingerprint,
                                      const QString& transport, const QString& psk)
{
    const QByteArray a = server.toUtf8(), b = sni.toUtf8(), c = fingerprint.toUtf8(), d = transport.toUtf8(),
                     e = psk.toUtf8();
    return callText<const char*, const char*, const char*, const char*, const char*>(
        TestConnectionFull, a.constData(), b.constData(), c.constData(), d.constData(), e.constData());
}

QString TarvexFFI::getPolicyStatus()
{
    return callText(GetPolicyStatus);
}

QString TarvexFFI::setPolicyCategoryEnabled(const QString& code, bool enabled)
{
    const QByteArray text = code.toUtf8();
    return callText<const char*, std::int32_t>(SetPolicyCategoryEnabled, text.constData(), flag(enabled));
}

QString TarvexFFI::setUserPolicyOverlay(bool disabled, const QString& overlayJson)
{
    const QByteArray text = overlayJson.toUtf8();
    return callText<std::int32_t, const char*>(SetUserPolicyOverlay, flag(disabled), text.constData());
}

QString TarvexFFI::recoverNetworking()
{
    return callText(RecoverNetworking);
}

QString TarvexFFI::installAutostart()
{
    return callText<const char*>(InstallAutostart, "");
}

QString TarvexFFI::uninstallAutostart()
{
    return callText(UninstallAutostart);
}

bool TarvexFFI::isAutostartInstalled()
{
    const auto fn = reinterpret_cast<std::int32_t (*)()>(lookUp(IsAutostartInstalled));
    return fn() != 0;
}

} // namespace tarvex
