#pragma once
// The method channel on which the native window host tells the client about
// the machine and the window: "wake" (the machine woke up), "didBecomeActive"
// (the window came to the foreground) and "willSleep" (the machine is about
// to sleep). Calls carry no arguments and are answered with no value.
//
// The channel only delivers method names; the listener decides which it
// knows. On this system the calls come from the session's power events and
// the application's state (attachPlatformSources); tests call deliver().

#include <QObject>
#include <QString>

class QDBusConnection;

namespace tarvex {

class HostChannel final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kName = "com.tarvex.tunnel/system";

    explicit HostChannel(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(HostChannel)

    // One call from the host, on the UI thread.
    void deliver(const QString& method);

Q_SIGNALS:
    void called(const QString& method);
};

// Feeds `channel` from this system: the window coming to the foreground
// (QGuiApplication's state turning active) gives "didBecomeActive"; on Linux,
// logind's PrepareForSleep gives "willSleep" (true) and "wake" (false); on
// Windows, the power broadcasts of suspend and automatic resume. Without a
// system bus there are no sleep or wake events, which is logged once.
void attachPlatformSources(HostChannel& channel);

#ifndef Q_OS_WIN
// The sleep and wake source of Linux over `bus` (the system bus in the
// product): logind's PrepareForSleep signal.
void attachLogindSource(HostChannel& channel, const QDBusConnection& bus);
#endif

} // namespace tarvex
