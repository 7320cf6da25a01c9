/*
 * Checks the helpers in tarvex::json by what a caller sees: which error a typed reader raises and
 * for which key, what the optional readers make of absent and null, how deep a text may nest, and
 * what the writer puts out. A slot ending in _data fills a table, and Qt Test then runs the slot
 * of the same name once per row. The flat string-map reader is measured against the general parser
 * instead of a fixed list of answers, so a change in what the parser takes moves the expected
 * result too. The cases share no state and build their own documents.
 */
#include "core/Json.h"

#include <map>

#include <QTest>

using namespace tarvex;

class JsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void integersAreToldFromDecimals()
    {
        // The value of d is 2^64 - 1: it fits an unsigned 64-bit integer but not a signed one, so
        // getInt has to refuse it instead of wrapping it to -1.
        const Json obj = json::parseObject(R"({"a":12,"b":12.0,"c":-3,"d":18446744073709551615})");
        QCOMPARE(json::getInt(obj, "a"), 12);
        QCOMPARE(json::getInt(obj, "c"), -3);
        QCOMPARE(json::getNumber(obj, "b"), 12.0);
        // getNumber takes both spellings, 12 and 12.0; getInt below refuses 12.0 although its
        // value is whole, because the kind is decided by how the number was written.
        QCOMPARE(json::getNumber(obj, "a"), 12.0);
        try {
            json::getInt(obj, "b");
            QFAIL("12.0 read as an integer");
        } catch (const JsonError& e) {
            QCOMPARE(QString::fromStdString(e.key()), QStringLiteral("b"));
            QVERIFY(QString(e.what()).contains("decimal"));
        }
        QVERIFY_THROWS_EXCEPTION(JsonError, json::getInt(obj, "d"));
    }

    // The key column holds what the error must report, which can be more than the key that was
    // read: a bad element is reported with its index. The two optional rows show that leniency
    // covers a missing value, not one of the wrong type.
    void readersNameTheFailingKey_data()
    {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reader");
        QTest::newRow("missing string") << R"({})" << "name" << "string";
        QTest::newRow("number as string") << R"({"name":5})" << "name" << "string";
        QTest::newRow("string as bool") << R"({"on":"true"})" << "on" << "bool";
        QTest::newRow("null required") << R"({"n":null})" << "n" << "int";
        QTest::newRow("list with a number") << R"({"l":["a",1]})" << "l[1]" << "list";
        QTest::newRow("object as array") << R"({"l":{}})" << "l" << "list";
        QTest::newRow("optional of wrong type") << R"({"o":[]})" << "o" << "optString";
        QTest::newRow("optional list of wrong type") << R"({"o":"a"})" << "o" << "optArray";
    }
    void readersNameTheFailingKey()
    {
        QFETCH(QString, doc);
        QFETCH(QString, key);
        QFETCH(QString, reader);
        const Json obj = json::parseObject(doc);
        // Cuts the reported key back to the member to read: "l[1]" becomes "l", and a key without
        // a bracket such as "name" stays whole.
        const std::string k = key.section('[', 0, 0).toStdString();
        try {
            // A reader name that matches no branch reads nothing and so ends in the QFAIL below; a
            // mistyped row cannot pass.
            if (reader == "string") json::getString(obj, k);
            else if (reader == "bool") json::getBool(obj, k);
            else if (reader == "int") json::getInt(obj, k);
            else if (reader == "list") json::getStringList(obj, k);
            else if (reader == "optString") json::optString(obj, k);
            else if (reader == "optArray") json::optArray(obj, k);
            QFAIL("no error");
        } catch (const JsonError& e) {
            QCOMPARE(QString::fromStdString(e.key()), key);
        }
    }

    void optionalReadersTakeAbsentAndNull()
    {
        const Json obj = json::parseObject(R"({"n":null,"s":"x","i":3,"b":false,"l":[1,2]})");
        QVERIFY(!json::optString(obj, "n"));
        QVERIFY(!json::optString(obj, "absent"));
        QCOMPARE(*json::optQString(obj, "s"), QStringLiteral("x"));
        QCOMPARE(*json::optInt(obj, "i"), 3);
        QCOMPARE(*json::optBool(obj, "b"), false);
        // Both a null and an absent list come back as an empty array, so a caller can loop over
        // the result without a test for presence.
        QCOMPARE(json::write(json::optArray(obj, "n")), std::string("[]"));
        QCOMPARE(json::write(json::optArray(obj, "absent")), std::string("[]"));
        QCOMPARE(json::write(json::optArray(obj, "l")), std::string("[1,2]"));
    }

    void documentErrors()
    {
        // Three separate failures: text that is no JSON, valid JSON whose outermost value is not
        // an object, and a keyed read on a value that has no keys.
        QVERIFY_THROWS_EXCEPTION(JsonError, json::parse(std::string_view("{bad")));
        QVERIFY_THROWS_EXCEPTION(JsonError, json::parseObject(std::string_view("[1,2]")));
        QVERIFY_THROWS_EXCEPTION(JsonError, json::getString(Json::array(), "a"));
    }

    // Nesting is bounded: 64 levels are read, 65 are malformed, also with a
    // callback and without a message; brackets inside texts do not count.
    void nestingIsBounded_data()
    {
        QTest::addColumn<QByteArray>("open");
        QTest::addColumn<QByteArray>("close");
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("taken");
        QTest::newRow("64 lists") << QByteArray("[") << QByteArray("]") << 64 << true;
        QTest::newRow("65 lists") << QByteArray("[") << QByteArray("]") << 65 << false;
        QTest::newRow("64 objects") << QByteArray("{\"k\":") << QByteArray("}") << 64 << true;
        QTest::newRow("65 objects") << QByteArray("{\"k\":") << QByteArray("}") << 65 << false;
        // Here one repeat opens two levels. The test wraps levels - 1 repeats in an outer list, so
        // 33 gives 1 + 2 * 32 = 65, one past the limit; the rows with a single bracket give 1 + 63
        // = 64 or 1 + 64 = 65.
        QTest::newRow("65 of both") << QByteArray("[{\"k\":") << QByteArray("}]") << 33 << false;
        QTest::newRow("100000 lists") << QByteArray("[") << QByteArray("]") << 100'000 << false;
    }
    void nestingIsBounded()
    {
        QFETCH(QByteArray, open);
        QFETCH(QByteArray, close);
        QFETCH(int, levels);
        QFETCH(bool, taken);
        // A text that ends the outermost value, with brackets that are text.
        const QByteArray text = "[\"[[[{{{\"," + open.repeated(levels - 1) + "0" + close.repeated(levels - 1) + "]";
        // The view borrows the bytes of text, so text has to stay alive and unchanged until the
        // last parse below.
        const std::string_view view(text.constData(), size_t(text.size()));
        QCOMPARE(json::tryParse(view).has_value(), taken);
        int seen = 0;
        // Returning true keeps the value the parser has just read. The count proves that the
        // callback ran and was not quietly left out by the depth check.
        const auto count = [&seen](int, Json::parse_event_t, Json&) { ++seen; return true; };
        if (taken) {
            // Comparing whole texts works because the input was built without spaces, the way the
            // writer puts it out.
            QCOMPARE(json::write(json::parse(view)), text.toStdString());
            QCOMPARE(json::write(json::parse(view, count)), text.toStdString());
            QVERIFY(seen > 0);
            return;
        }
        try {
            json::parse(view);
            QFAIL("a text nested too deep was read");
        } catch (const JsonError& e) {
            // The exact wording is pinned, so a nesting error stays distinguishable from other
            // malformed text.
            QCOMPARE(std::string(e.what()), std::string("not JSON: nested deeper than 64 levels"));
        }
        QVERIFY_THROWS_EXCEPTION(JsonError, json::parse(view, count));
        QVERIFY_THROWS_EXCEPTION(JsonError, json::parseObject(view));
    }

    // The stores' flat reader takes exactly what the general parser takes as
    // an object of strings, and reads the same pairs from it.
    void flatStringMapsReadAsTheGeneralParserDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("{}");
        QTest::newRow("spaces everywhere") << QByteArray(" \t\r\n{ \"a\" : \"1\" ,\n\"b\":\"\"\t} \n");
        QTest::newRow("every escape") << QByteArray("{\"k\":\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t end\"}");
        QTest::newRow("unicode escapes") << QByteArray(R"({"\u00e9":"\u0000 \u4e2d \ud83d\ude00 \uFFFF"})");
        QTest::newRow("raw UTF-8") << QByteArray("{\"fa\":\"سلام\",\"zh\":\"中文\",\"emoji\":\"\xF0\x9F\x98\x80\"}");
        // The server list as its store keeps it: JSON text inside a string.
        Json inner = Json::array({Json::object({{"server", "1.2.3.4:443"}, {"psk", "k\"],{\\"}})});
        // The list is written to text and that text is written again as a value, so its quotes and
        // backslashes are escaped twice over; the reader must undo one layer and leave the inner
        // JSON intact.
        QTest::newRow("escaped JSON inside")
            << QByteArray::fromStdString(json::write(Json::object({{"saved_configs", json::write(inner)}})));
        QTest::newRow("a key twice") << QByteArray(R"({"a":"1","a":"2"})");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"a\":\"1\"}");
        QTest::newRow("lone low surrogate") << QByteArray(R"({"a":"\udc00"})");
        QTest::newRow("high surrogate alone") << QByteArray(R"({"a":"\ud83d x"})");
        QTest::newRow("high then no low") << QByteArray(R"({"a":"\ud83d\u0041"})");
        QTest::newRow("short escape") << QByteArray(R"({"a":"\u12"})");
        QTest::newRow("unknown escape") << QByteArray(R"({"a":"\x41"})");
        // C0 80 is a two-byte spelling of U+0000. The next rows are bytes that would decode to
        // U+D800, to U+110000, and a three-byte character with its last byte missing; none is
        // valid UTF-8.
        QTest::newRow("overlong UTF-8") << QByteArray("{\"a\":\"\xC0\x80\"}");
        QTest::newRow("UTF-8 surrogate") << QByteArray("{\"a\":\"\xED\xA0\x80\"}");
        QTest::newRow("past U+10FFFF") << QByteArray("{\"a\":\"\xF4\x90\x80\x80\"}");
        QTest::newRow("cut UTF-8") << QByteArray("{\"a\":\"\xE4\xB8\"}");
        QTest::newRow("raw control") << QByteArray("{\"a\":\"x\ny\"}");
        QTest::newRow("number value") << QByteArray(R"({"a":1})");
        QTest::newRow("object value") << QByteArray(R"({"a":{"b":"c"}})");
        QTest::newRow("list") << QByteArray(R"(["a","b"])");
        QTest::newRow("trailing comma") << QByteArray(R"({"a":"1",})");
        QTest::newRow("no colon") << QByteArray(R"({"a" "1"})");
        QTest::newRow("unterminated") << QByteArray("{\"a\":\"1");
        QTest::newRow("text after") << QByteArray(R"({"a":"1"} x)");
        QTest::newRow("two objects") << QByteArray(R"({}{})");
        QTest::newRow("nothing") << QByteArray("");
    }
    void flatStringMapsReadAsTheGeneralParserDoes()
    {
        QFETCH(QByteArray, text);
        const std::string_view view(text.constData(), size_t(text.size()));
        // What the stores read before: the general parser, then every value a string.
        std::optional<std::map<std::string, std::string>> expected;
        if (const std::optional<Json> parsed = json::tryParse(view); parsed && parsed->is_object()) {
            // An engaged but empty map stands for "{}", while no map at all stands for a refused
            // text; the two must not be confused.
            expected.emplace();
            for (const auto& [k, v] : parsed->items()) {
                if (!v.is_string()) {
                    // One value that is not a string spoils the whole object, so the pairs
                    // gathered so far are thrown away too.
                    expected.reset();
                    break;
                }
                (*expected)[k] = v.get<std::string>();
            }
        }
        std::optional<std::map<std::string, std::string>> got;
        if (const auto pairs = json::parseStringMap(view)) {
            got.emplace();
            for (const auto& [k, v] : *pairs)
                (*got)[k] = v; // a later key replaces an earlier one, as in the tree
        }
        // Agreement on acceptance is checked first; the contents can be compared only when both
        // readers took the text.
        QCOMPARE(got.has_value(), expected.has_value());
        if (got)
            QVERIFY(*got == *expected);
    }

    void writerKeepsOrderAndUnicode()
    {
        Json obj = Json::object();
        obj["zeta"] = 1;
        obj["alpha"] = "Привет 中文";
        obj["mid"] = 2.5;
        obj["whole"] = 12.0;
        // Members come out in the order they were added, not sorted, and 12.0 keeps its ".0", so
        // reading it back gives a decimal again and not an integer.
        QCOMPARE(json::writeQ(obj), QStringLiteral(R"({"zeta":1,"alpha":"Привет 中文","mid":2.5,"whole":12.0})"));
        // A round trip keeps the order.
        QCOMPARE(json::write(json::parse(json::write(obj))), json::write(obj));
    }
};

// Runs the cases under a core application without a GUI. The include after it brings in the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(JsonTest)
#include "JsonTest.moc"
