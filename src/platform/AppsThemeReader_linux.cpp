/*
 * Asks the desktop portal over D-Bus for the colour scheme and maps the number it answers to a
 * theme. read() sends one asynchronous call, suspends until the reply or the timeout, unwraps the
 * variant and converts it. A missing bus, an error or an unusable answer gives noValue() instead
 * of a failure, so the caller keeps what it knows.
 */
#include "platform/Log.h"
#include "platform/PortalAppsThemeReader.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace tarvex {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Read answers a variant that older portals wrap in a second variant.
QVariant unwrap(QVariant v)
{
    // A plain answer takes one turn and a doubly wrapped one two; the bound of three ends the loop
    // on deeper nesting, which then fails the conversion to a number.
    for (int i = 0; i < 3 && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}
} // namespace

PortalAppsThemeReader::PortalAppsThemeReader(QDBusConnection bus, std::chrono::milliseconds timeLimit)
    : bus_(std::move(bus)), timeLimit_(timeLimit)
{
}

void PortalAppsThemeReader::noteUnavailable(const QString& why)
{
    // Each reader logs only the first reason, so repeated reads on a desktop without the portal do
    // not fill the log.
    if (noted_)
        return;
    noted_ = true;
    qCInfo(lcPlatform).noquote() << "apps theme: the desktop colour scheme is unknown (" + why + ")";
}

QCoro::Task<AppsThemeRead> PortalAppsThemeReader::read()
{
    if (!bus_.isConnected()) {
        noteUnavailable(QStringLiteral("no session bus"));
        co_return AppsThemeRead::noValue();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // The bus enforces the time limit itself: when it passes, the call ends with an error reply,
    // handled like any other error below.
    QDBusPendingCallWatcher watcher(bus_.asyncCall(call, static_cast<int>(timeLimit_.count())));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    // The check for arguments also guards constFirst(), which needs a non-empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        noteUnavailable(reply.errorName().isEmpty() ? QStringLiteral("no answer") : reply.errorName());
        co_return AppsThemeRead::noValue();
    }
    bool ok = false;
    const uint scheme = unwrap(reply.arguments().constFirst()).toUInt(&ok);
    if (!ok) {
        noteUnavailable(QStringLiteral("an answer that is not a number"));
        co_return AppsThemeRead::noValue();
    }
    switch (scheme) {
    case 1:
        co_return AppsThemeRead::value(AppsTheme::Dark);
    case 2:
        co_return AppsThemeRead::value(AppsTheme::Light);
    // 0, the portal's value for no preference, and unknown numbers are still answers, so they give
    // None as a value and not noValue().
    default:
        co_return AppsThemeRead::value(AppsTheme::None);
    }
}

std::unique_ptr<AppsThemeReader> makePlatformAppsThemeReader() { return std::make_unique<PortalAppsThemeReader>(); }

} // namespace tarvex
