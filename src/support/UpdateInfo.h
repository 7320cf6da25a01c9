#pragma once
// The update offer of the backend, the version comparison of the client and
// the rule of when the automatic check is due.

#include "core/Json.h"

#include <QMetaType>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace tarvex {

struct UpdateInfo {
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QString url MEMBER url)

public:
    QString version;  // three numbers separated by points, e.g. 1.4.2
    QString url;      // the download address, as the backend sent it

    bool operator==(const UpdateInfo&) const = default;

    // "version", "url", "platform" and "display_name" must be text when
    // present. Throws JsonError.
    static UpdateInfo fromJson(const Json& json);
};

namespace versions {

// The three numbers a version compares by: white space trimmed, anything
// from the first "+" and then from the first "-" dropped, split at "."; a
// missing piece or one that is not a whole number gives 0.
std::array<qint64, 3> parts(const QString& version);
// Negative, zero or positive as `a` is older than, equal to or newer than `b`.
int compare(const QString& a, const QString& b);
bool isNewer(const QString& a, const QString& b);

} // namespace versions

// The automatic check is due when no check was recorded, when the last one
// is `intervalMs` or more ago, or when it lies in the future (the clock was
// set back, so the record says nothing).
bool isUpdateCheckDue(std::optional<qint64> lastCheckMs, qint64 nowMs, qint64 intervalMs);

} // namespace tarvex

Q_DECLARE_METATYPE(tarvex::UpdateInfo)
