/*
 * Keeps the speed-test history as one JSON array that is read and rewritten whole at each
 * addition. A process-wide generation counter ties a running test to the account it began under:
 * the run notes the number at its start, a sign-out raises it, and add drops a result whose number
 * no longer matches.
 */
#include "speedtest/SpeedTestHistory.h"

#include "platform/PreferenceStore.h"
#include "speedtest/Log.h"

#include <atomic>

namespace tarvex {

namespace {
std::atomic<quint64> generationCounter{0};
} // namespace

quint64 SpeedTestHistory::generation() { return generationCounter.load(); }

void SpeedTestHistory::forgetAccountResults(PreferenceStore& prefs)
{
    // Raised before the removal, so a result from an earlier run is already refused when the
    // stored text goes.
    ++generationCounter;
    prefs.remove(QString::fromLatin1(kPreferenceKey));
}

QList<SpeedTestResult> SpeedTestHistory::load() const
{
    const QString text = prefs_.getString(QString::fromLatin1(kPreferenceKey)).value_or(QString());
    if (text.isEmpty())
        return {};
    try {
        const Json list = json::parse(text);
        if (!list.is_array())
            throw JsonError({}, "expected an array");
        QList<SpeedTestResult> out;
        for (const Json& entry : list)
            out.push_back(SpeedTestResult::fromJson(entry, clock_));
        return out;
    } catch (const std::exception& e) {
        qCWarning(lcSpeedTest).noquote() << "speed-test history unreadable, treated as empty:" << e.what();
        return {};
    }
}

void SpeedTestHistory::clear() { prefs_.remove(QString::fromLatin1(kPreferenceKey)); }

void SpeedTestHistory::add(const SpeedTestResult& result, quint64 startedIn)
{
    if (result.sample.error)
        return;
    if (startedIn != generation()) {
        qCInfo(lcSpeedTest) << "speed-test result of a signed-out account not stored";
        return;
    }
    // An unreadable history loads as empty, so the write below replaces it with this one result.
    QList<SpeedTestResult> list = load();
    list.prepend(result);
    // With ten stored results the prepend makes eleven, and the oldest, at the end, is cut.
    if (list.size() > kLimit)
        list.resize(kLimit);
    Json array = Json::array();
    for (const SpeedTestResult& r : list)
        array.push_back(r.toJson());
    if (!prefs_.setString(QString::fromLatin1(kPreferenceKey), json::writeQ(array)))
        qCWarning(lcSpeedTest) << "speed-test history could not be written";
}

} // namespace tarvex
