#pragma once
// Formatting rules of the connect screen.

#include "tunnel/TunnelState.h"
#include "ui/Tone.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tarvex::connect {

// "--:--:--" without a start; else hours (uncapped), minutes and seconds,
// each at least two digits.
QString formatUptime(std::optional<qint64> sinceMs, qint64 nowMs);

// How a latency reads on the trust card.
enum class PingLook { Pending, Good, Slow, Failed };
PingLook pingLook(std::optional<int> latencyMs);
// The Ping row: "…" before a probe, "---" for a failed one, else the
// milliseconds and the unit (one value, l10n/Bidi.h).
QString pingText(std::optional<int> latencyMs, const QString& unitMs, bool rightToLeft);
Tone::Value pingTone(std::optional<int> latencyMs);

// The colour of a connection state: muted while down, warn while working,
// good while up, bad after a failure.
Tone::Value stateTone(TunnelState state);

// The kill switch blocks all traffic while no tunnel is up or coming up:
// the screen warns of it then.
bool warnsOfKillSwitch(bool killSwitch, TunnelState state);

// The region label of the location chip, without the leading "Auto · "
// (the caller prefixes the message): "DE · Frankfurt", "DE", or the SNI.
// Each part is a value of its own (l10n/Bidi.h).
QString regionDetail(const QString& countryCode, const QString& cityName, const QString& sni, bool rightToLeft);

// The Exit row: the country code (as given) and " · " before the server's
// host (its label in the server list) when there is a code; the two as one
// value, in their own order in every language.
QString exitValue(const QString& countryCode, const QString& host, bool rightToLeft);

} // namespace tarvex::connect
