/*
 * Keeps one process-wide record of the client's identification, from which the getters hand out
 * copies. It is filled from the built version on first use, and init replaces it whole, without
 * locking, so init belongs before other threads read.
 */
#include "backend/UserAgent.h"

#include "backend/BuildSettings.h"
#include "core/HostPlatform.h"

namespace tarvex {

namespace {

struct Values {
    QString platform;
    QString version;
    QString userAgent;
};

Values compute(const QString& buildVersionText)
{
    Values v;
    v.platform = HostPlatform::instance().tag();
    v.version = UserAgent::versionOf(buildVersionText);
    v.userAgent = QStringLiteral("tarvex-") + v.platform + QLatin1Char('/') + v.version;
    return v;
}

Values& values()
{
    // Computed on the first call, so a getter used before init still finds values.
    static Values v = compute(buildVersion());
    return v;
}

} // namespace

void UserAgent::init(const QString& buildVersionText)
{
    values() = compute(buildVersionText);
}

void UserAgent::init()
{
    init(buildVersion());
}

QString UserAgent::platform() { return values().platform; }
QString UserAgent::version() { return values().version; }
QString UserAgent::userAgent() { return values().userAgent; }

QString UserAgent::versionOf(const QString& buildVersionText)
{
    // "1.4.2+77" gives "1.4.2"; "+77" and an empty text both give "0.0.0".
    const qsizetype plus = buildVersionText.indexOf('+');
    const QString head = plus < 0 ? buildVersionText : buildVersionText.left(plus);
    return head.isEmpty() ? QStringLiteral("0.0.0") : head;
}

} // namespace tarvex
