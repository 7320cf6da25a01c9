/*
 * Pure functions that turn tunnel state, latency, times and server fields into the tones and
 * strings the connect screen shows. They keep no state: the time, the unit and the reading
 * direction come in as arguments.
 */
#include "ui/screens/connect/ConnectFormat.h"

#include "l10n/Bidi.h"
#include "ui/LatencyTone.h"

namespace tarvex::connect {

namespace {
// Pads but never cuts: 5 gives "05", 100 stays "100", which lets the hours grow past two digits.
QString twoDigits(qint64 n)
{
    QString s = QString::number(n);
    return s.size() < 2 ? QStringLiteral("0") + s : s;
}
} // namespace

QString formatUptime(std::optional<qint64> sinceMs, qint64 nowMs)
{
    if (!sinceMs)
        return QStringLiteral("--:--:--");
    // A start later than now, as after the clock was set back, counts as zero. Otherwise 3725000
    // ms give 3725 s: 3725 / 3600 = 1, 3725 / 60 % 60 = 62 % 60 = 2, 3725 % 60 = 5, so "01:02:05".
    const qint64 total = qMax<qint64>(0, (nowMs - *sinceMs) / 1000);
    return twoDigits(total / 3600) + u':' + twoDigits(total / 60 % 60) + u':' + twoDigits(total % 60);
}

PingLook pingLook(std::optional<int> latencyMs)
{
    if (!latencyMs)
        return PingLook::Pending;
    switch (latency::verdict(*latencyMs, latency::kTrustCard)) {
    case latency::Verdict::Failed:
        return PingLook::Failed;
    case latency::Verdict::Good:
        return PingLook::Good;
    case latency::Verdict::Slow:
    // The card has a single look for both slow verdicts, so they leave the switch together.
    case latency::Verdict::VerySlow:
        break;
    }
    return PingLook::Slow;
}

QString pingText(std::optional<int> latencyMs, const QString& unitMs, bool rightToLeft)
{
    switch (pingLook(latencyMs)) {
    case PingLook::Pending:
        return QStringLiteral("…");
    case PingLook::Failed:
        return QStringLiteral("---");
    case PingLook::Good:
    case PingLook::Slow:
        break;
    }
    // The dereference holds because an empty latency is Pending and has returned above.
    return bidi::quantity(QString::number(*latencyMs), unitMs, rightToLeft);
}

// Takes the tone straight from the latency rules, not by way of PingLook, but with the same
// kTrustCard argument as pingLook().
Tone::Value pingTone(std::optional<int> latencyMs)
{
    return latencyMs ? latency::tone(*latencyMs, latency::kTrustCard) : Tone::Muted;
}

// Disconnecting and Error count as down, so the warning shows in them as well as in Disconnected.
bool warnsOfKillSwitch(bool killSwitch, TunnelState state)
{
    return killSwitch && state != TunnelState::Connected && state != TunnelState::Connecting;
}

Tone::Value stateTone(TunnelState state)
{
    switch (state) {
    case TunnelState::Disconnected:
        return Tone::Muted;
    case TunnelState::Connecting:
    case TunnelState::Disconnecting:
        return Tone::Warn;
    case TunnelState::Connected:
        return Tone::Good;
    case TunnelState::Error:
        return Tone::Bad;
    }
    return Tone::Muted;
}

// Without a country code the city is ignored and the SNI stands alone. With one, "de" and
// "Frankfurt" become "DE · Frankfurt"; the code is raised to capitals here, unlike in exitValue().
QString regionDetail(const QString& countryCode, const QString& cityName, const QString& sni, bool rightToLeft)
{
    if (countryCode.isEmpty())
        return bidi::value(sni, rightToLeft);
    return bidi::joined({countryCode.toUpper(), cityName}, QStringLiteral(" · "), rightToLeft);
}

// There is no branch for an empty code: leaving it out is up to bidi::joined.
QString exitValue(const QString& countryCode, const QString& host, bool rightToLeft)
{
    // One value, not two: a code and an address hold no word to read them
    // by, so in Persian too the row reads "DE · 10.0.0.1".
    return bidi::value(bidi::joined({countryCode, host}, QStringLiteral(" · "), false), rightToLeft);
}

} // namespace tarvex::connect
