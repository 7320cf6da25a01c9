#pragma once
// The rows of the locations list: one per country, and under an open
// country one per server, so a long catalogue costs only the rows shown.

#include "backend/AccountRecords.h"
#include "routing/LocationSelection.h"
#include "ui/ListRows.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace tarvex {

struct LocationRow {
    int country = 0;
    int city = -1;  // -1: the country's own row
    int server = -1;
    // What the row shows, read by data(), so that equal rows look the same:
    // the whole country for its own row, the server and its city for a
    // server row.
    QString code;
    LocationCountry shownCountry;
    QString cityName;
    LocationServer shownServer;
    bool expanded = false;

    bool operator==(const LocationRow&) const = default;
};

class LocationRowsModel final : public RowListModel<LocationRow> {
    Q_OBJECT
public:
    enum Role {
        IsServerRole = Qt::UserRole + 1,
        CodeRole,
        TitleRole,
        SubtitleRole,
        CodeLabelRole,
        NodeTextRole,
        ScoreToneRole,
        HasPingRole,
        PingTextRole,
        PingToneRole,
        CheckedRole,
        HighlightedRole,
        ExpandableRole,
        ExpandedRole,
        FlagRole,
    };
    Q_ENUM(Role)

    using Row = LocationRow;

    explicit LocationRowsModel(QObject* parent = nullptr);

    // Countries in the order shown. Rows are updated in place: a view keeps
    // its place, and only the rows whose text changed are announced. An open
    // server list stays open while its country still has several servers.
    void setCountries(QList<LocationCountry> countries);
    const QList<LocationCountry>& countries() const { return countries_; }
    void setSelection(const LocationSelection& selection);
    void setPing(const QString& serverId, int latencyMs);
    const QHash<QString, int>& pings() const { return pings_; }
    // Opens or closes the server list of the country at `row`.
    void toggle(int row);
    // The bundled flag of a country code, or an empty address when there is none.
    static QString flagSource(const QString& code);
    // Texts follow the interface language.
    void retranslate();

private:
    QVariant valueOf(const Row& row, int role) const;
    bool expandable(const LocationCountry& country) const;
    Row countryRow(int country) const;
    QList<Row> serverRows(int country) const;

    QList<LocationCountry> countries_;
    LocationSelection selection_;
    QHash<QString, int> pings_;
    QSet<QString> expanded_;
    QHash<QString, int> countryOfServer_;
};

} // namespace tarvex
