#pragma once
// Rules of the setup wizard: which questions are answered, the summary, and
// the settings that Finish writes, in order.

#include "ui/Messages.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tarvex::wizard {

constexpr int kQuestions = 5;   // pages 0..4; page 5 is the summary
constexpr int kPages = 6;

struct Answers {
    std::optional<bool> region;       // true: a restrictive region
    std::optional<bool> wifi;         // often on public Wi-Fi
    std::optional<bool> autostart;
    std::optional<QString> dns;       // an upstream of the DNS presets
    std::optional<bool> autoConnect;

    bool operator==(const Answers&) const = default;
};

// Whether the question of `step` (0..4) has an answer; false for the summary page.
bool stepAnswered(const Answers& answers, int step);

// The four DNS servers offered everywhere in the client, by provider key,
// in this order: cloudflare, google, quad9, adguard.
struct DnsPreset {
    QString key;
    QString upstream;
};
const QList<DnsPreset>& dnsPresets();
// The wizard offers them in its own order: Cloudflare, Quad9, AdGuard, Google.
const QStringList& wizardDnsOrder();
QString dnsUpstreamOf(const QString& key);
// The message of a DNS answer's label; empty for an upstream that is
// not a preset (the summary then shows the upstream itself).
Message dnsLabelKey(const QString& upstream);

// One choice of a question page: its label and hint (message keys) and its value.
struct Choice {
    Message labelKey;
    Message hintKey;
    QVariant value;
};
Message titleKey(int step);
Message bodyKey(int step);
QList<Choice> choicesOf(int step);

// One summary row per answered question, in question order.
struct SummaryRow {
    QString icon;
    Message titleKey;
    Message answerKey;   // none when `answerText` is to be shown as it is
    QString answerText;

    bool operator==(const SummaryRow&) const = default;
};
QList<SummaryRow> summary(const Answers& answers);

// What Finish writes, one setting after the other.
enum class Setting { SystemKillSwitch, DisableIPv6, KillSwitch, Autostart, DnsUpstream, AutoConnect, WizardSeen };
// The question whose answer wrote `setting` (its step), -1 for none.
int stepOf(Setting setting);
struct Write {
    Setting setting;
    QVariant value;

    bool operator==(const Write&) const = default;
};
QList<Write> writePlan(const Answers& answers);

} // namespace tarvex::wizard
