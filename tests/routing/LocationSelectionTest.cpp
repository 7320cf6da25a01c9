/*
 * Checks that a location selection survives the trip from JSON text to an object and back, and
 * that a field holding something other than text is refused. Both tests run over tables of JSON
 * texts, which are parsed first and then read by the selection.
 */
#include "routing/LocationSelection.h"

#include <QTest>

using namespace tarvex;

class LocationSelectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrips_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("automatic") << "{}" << "{}";
        QTest::newRow("country only") << R"({"country":"de"})" << R"({"country":"de"})";
        QTest::newRow("nulls dropped") << R"({"country":null,"city":"Berlin"})" << R"({"city":"Berlin"})";
        QTest::newRow("fixed order") << R"({"entry_server":"e1","server":"s1","entry_country":"nl","country":"de"})"
                                     << R"({"country":"de","server":"s1","entry_country":"nl","entry_server":"e1"})";
        QTest::newRow("unknown keys ignored") << R"({"extra":5,"entry_city":"Riga"})" << R"({"entry_city":"Riga"})";
    }
    void roundTrips()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        const auto sel = LocationSelection::fromJson(json::parseObject(in));
        // Compared as text, so key order counts: entry_server comes first in the "fixed order" row
        // and must be written last.
        QCOMPARE(json::writeQ(sel.toJson()), out);
        QCOMPARE(sel.isAutomatic(), out == "{}");
    }

    void nonTextFails_data()
    {
        QTest::addColumn<QString>("in");
        QTest::newRow("number") << R"({"country":1})";
        QTest::newRow("bool") << R"({"entry_server":true})";
        QTest::newRow("object") << R"({"city":{}})";
    }
    void nonTextFails()
    {
        QFETCH(QString, in);
        // The rows are all valid JSON, so the error comes from reading the selection, not from
        // parsing. A null, by contrast, is accepted and dropped.
        QVERIFY_THROWS_EXCEPTION(JsonError, LocationSelection::fromJson(json::parseObject(in)));
    }
};

QTEST_GUILESS_MAIN(LocationSelectionTest)
#include "LocationSelectionTest.moc"
