#include "support/UpdateInfo.h"

#include <QStringList>

#include <climits>

namespace tarvex {

UpdateInfo UpdateInfo::fromJson(const Json& json)
{
    json::requireObject(json, "update");
    UpdateInfo info;
    info.version = json::optQString(json, "version").value_or(QString());
    info.url = json::optQString(json, "url").value_or(QString());
    (void)json::optString(json, "platform");
    (void)json::optString(json, "display_name");
    return info;
}

namespace versions {

std::array<qint64, 3> parts(const QString& version)
{
    QString text = version.trimmed();
    if (const qsizetype plus = text.indexOf(QLatin1Char('+')); plus >= 0)
        text.truncate(plus);
    if (const qsizetype minus = text.indexOf(QLatin1Char('-')); minus >= 0)
        text.truncate(minus);
    const QStringList pieces = text.split(QLatin1Char('.'));
    std::array<qint64, 3> out{0, 0, 0};
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const qint64 n = pieces.at(i).toLongLong(&ok);
        out[size_t(i)] = ok ? n : 0;
    }
    return out;
}

int compare(const QString& a, const QString& b)
{
    const auto pa = parts(a);
    const auto pb = parts(b);
    for (size_t i = 0; i < 3; ++i) {
        if (pa[i] != pb[i]) {
            // Pieces never carry a sign, so the difference fits; only its
            // size is clamped to the result type.
            const qint64 d = pa[i] - pb[i];
            return d > INT_MAX ? INT_MAX : (d < -INT_MAX ? -INT_MAX : int(d));
        }
    }
    return 0;
}

bool isNewer(const QString& a, const QString& b) { return compare(a, b) > 0; }

} // namespace versions

bool isUpdateCheckDue(std::optional<qint64> lastCheckMs, qint64 nowMs, qint64 intervalMs)
{
    if (!lastCheckMs || *lastCheckMs > nowMs)
        return true;
    return nowMs - *lastCheckMs >= intervalMs;
}

} // namespace tarvex

#include "moc_UpdateInfo.cpp"
