// The catalogue generator refuses sources that would ship a broken catalogue.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The three shapes of message the tests rely on: plain, with a text parameter, and counted by an
// int parameter. Each broken row replaces a single source file and keeps the other two as given
// here, so renaming a key or parameter here means changing the rows as well.
const char* kKeys = R"({
  "hello": {},
  "greet": {"params": {"name": "text"}},
  "count": {"params": {"n": "int"}, "plural": "n"}
})";
const char* kEn = R"({"@@locale": "en", "hello": "Hello", "greet": "Hi {name}",
  "count": {"one": "{n} item", "other": "{n} items"}})";
// Russian gives four plural forms where English gives two, so a sound run covers languages with
// different sets of forms.
const char* kRu = R"({"@@locale": "ru", "hello": "Привет", "greet": "Привет, {name}",
  "count": {"one": "{n} штука", "few": "{n} штуки", "many": "{n} штук", "other": "{n} штуки"}})";

// What one generator run gave back. The exit code stays -1 when the process did not finish, which
// matches neither the 0 nor the 1 that the tests expect.
struct Run {
    int exitCode = -1;
    QString errors;
};

} // namespace

// Each test starts from the sound sources that init() writes, may overwrite one of them with
// write(), then runs the real generator through generate() and looks at its exit code, its error
// text and the "out" directory.
class GeneratorTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Replaces the whole file. The "src" directory must already exist, because QFile does not
    // create directories. A failed QVERIFY marks the test as failed but returns from this helper
    // alone, so the caller carries on.
    void write(const QString& name, const QByteArray& content)
    {
        QFile f(dir_.filePath("src/" + name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Runs the generator as a child process and waits for it. L10NGEN_PATH has to be defined by
    // the build as a string literal.
    Run generate()
    {
        QProcess p;
        // The arguments are the source directory, the output directory, then the languages.
        // Nothing here creates "out", so whatever is found there was made by the run.
        p.start(QStringLiteral(L10NGEN_PATH), {dir_.filePath("src"), dir_.filePath("out"), "en", "ru"});
        Run r;
        // False after 20 seconds and also when the program could not be started; both give exit
        // code -1 with empty errors.
        if (!p.waitForFinished(20000))
            return r;
        r.exitCode = p.exitCode();
        r.errors = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees the file broken by the row before it.
    void init()
    {
        QVERIFY(dir_.isValid());
        // This removes the temporary directory itself along with any earlier output; mkpath() then
        // creates it again together with "src". Headers left over from a sound run would otherwise
        // fail the check that a broken run leaves none.
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.filePath("src")));
        write("keys.json", kKeys);
        write("en.json", kEn);
        write("ru.json", kRu);
    }

    void soundSourcesGenerateTheCatalogue()
    {
        const Run r = generate();
        // Compared before the exit code so that a failing run shows its messages. Any output on
        // the error stream fails the test, even if the exit code is 0.
        QCOMPARE(r.errors, QString());
        QCOMPARE(r.exitCode, 0);
        QFile ru(dir_.filePath("out/AppLocalizations_ru.cpp"));
        QVERIFY(ru.open(QIODevice::ReadOnly));
        const QByteArray code = ru.readAll();
        QVERIFY(code.contains("class AppLocalizationsRu final"));
        // Non-ASCII text is escaped, parameters are concatenated.
        QVERIFY(code.contains(R"(QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442, ") + name)"));
        QVERIFY(code.contains("QString::number(n)"));
        QVERIFY(QFile::exists(dir_.filePath("out/AppLocalizations.h")));
        QVERIFY(QFile::exists(dir_.filePath("out/L10nMessages.h")));
    }

    // Each row names the file to replace, its new content and a part of the expected message. The
    // message reads from the outside in: file, key, then the plural form where one is at fault.
    void brokenSourcesFailTheBuild_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing key") << "ru.json"
                                     << QByteArray(R"({"@@locale": "ru", "hello": "Привет",
            "count": {"one": "{n} штука", "other": "{n} штуки"}})")
                                     << "ru.json: greet: missing";
        QTest::newRow("undeclared key") << "en.json"
                                        << QByteArray(R"({"@@locale": "en", "hello": "Hello", "greet": "Hi {name}",
            "count": "{n} items", "bye": "Bye"})")
                                        << "en.json: bye: not declared in keys.json";
        // The misspelt {nme} also leaves {name} unused. The row looks for the complaint about the
        // unknown name, which points at the actual typing mistake.
        QTest::newRow("unknown placeholder") << "en.json"
                                             << QByteArray(R"({"@@locale": "en", "hello": "Hello", "greet": "Hi {nme}",
            "count": "{n} items"})")
                                             << "en.json: greet: placeholder {nme} is not a declared parameter";
        QTest::newRow("unused parameter") << "en.json"
                                          << QByteArray(R"({"@@locale": "en", "hello": "Hello", "greet": "Hi",
            "count": "{n} items"})")
                                          << "en.json: greet: does not use the parameter {name}";
        // Parameters belong to one key: {name} is declared for greet, which does not make it
        // usable in hello.
        QTest::newRow("placeholder in a plain text") << "en.json"
                                                     << QByteArray(R"({"@@locale": "en", "hello": "Hello {name}",
            "greet": "Hi {name}", "count": "{n} items"})")
                                                     << "en.json: hello: placeholder {name} is not a declared parameter";
        QTest::newRow("malformed placeholder") << "en.json"
                                               << QByteArray(R"({"@@locale": "en", "hello": "Hello", "greet": "Hi {name",
            "count": "{n} items"})")
                                               << "en.json: greet: has a malformed placeholder";
        QTest::newRow("stray brace") << "en.json"
                                     << QByteArray(R"({"@@locale": "en", "hello": "He}llo", "greet": "Hi {name}",
            "count": "{n} items"})")
                                     << "en.json: hello: has a \"}\" outside a placeholder";
        QTest::newRow("empty text") << "ru.json"
                                    << QByteArray(R"({"@@locale": "ru", "hello": "", "greet": "Привет, {name}",
            "count": "{n} штук"})")
                                    << "ru.json: hello: is empty";
        // Two spaces count as empty, just like the zero-length text in the row above.
        QTest::newRow("blank text") << "ru.json"
                                    << QByteArray(R"({"@@locale": "ru", "hello": "  ", "greet": "Привет, {name}",
            "count": "{n} штук"})")
                                    << "ru.json: hello: is empty";
        QTest::newRow("empty plural form") << "ru.json"
                                           << QByteArray(R"({"@@locale": "ru", "hello": "Привет", "greet": "Привет, {name}",
            "count": {"one": "", "other": "{n} штуки"}})")
                                           << "ru.json: count: one: is empty";
        // "several" is no plural form at all, whereas "few" in the next row is a real one that
        // English has no use for. The two mistakes get different messages.
        QTest::newRow("unknown plural form") << "en.json"
                                             << QByteArray(R"({"@@locale": "en", "hello": "Hello", "greet": "Hi {name}",
            "count": {"one": "{n} item", "several": "{n} items", "other": "{n} items"}})")
                                             << "en.json: count: several: not a plural form";
        QTest::newRow("form the language never selects") << "en.json"
                                                         << QByteArray(R"({"@@locale": "en", "hello": "Hello",
            "greet": "Hi {name}", "count": {"one": "{n} item", "few": "{n} items", "other": "{n} items"}})")
                                                         << "en.json: count: few: the language never selects this form";
        QTest::newRow("no other form") << "ru.json"
                                       << QByteArray(R"({"@@locale": "ru", "hello": "Привет", "greet": "Привет, {name}",
            "count": {"one": "{n} штука", "many": "{n} штук"}})")
                                       << "ru.json: count: plural forms lack \"other\"";
        QTest::newRow("forms on a plain message") << "en.json"
                                                  << QByteArray(R"({"@@locale": "en", "hello": {"other": "Hello"},
            "greet": "Hi {name}", "count": "{n} items"})")
                                                  << "en.json: hello: gives plural forms, but the message is not counted";
        // "one item" would read correctly for 1, yet it is refused: each form is checked for the
        // count by itself, and {n} in "other" does not make up for it.
        QTest::newRow("form without the count") << "en.json"
                                                << QByteArray(R"({"@@locale": "en", "hello": "Hello", "greet": "Hi {name}",
            "count": {"one": "one item", "other": "{n} items"}})")
                                                << "en.json: count: one: does not use the parameter {n}";
        // An ordinary JSON object holds one value per name, so without this check one of the two
        // texts would vanish silently.
        QTest::newRow("duplicate key") << "en.json"
                                       << QByteArray(R"({"@@locale": "en", "hello": "Hello", "hello": "Hey",
            "greet": "Hi {name}", "count": "{n} items"})")
                                       << "en.json: hello: given twice";
        // The sound Russian source with its locale changed to "kk". The replaced text includes the
        // quotes, so nothing but the "@@locale" value matches.
        QTest::newRow("wrong locale") << "ru.json" << QByteArray(kRu).replace("\"ru\"", "\"kk\"")
                                      << "ru.json: \"@@locale\" must be \"ru\"";
        QTest::newRow("not JSON") << "ru.json" << QByteArray("{\"hello\": ") << "ru.json: not valid JSON";
        // From here on keys.json is the broken file, while both translations stay sound.
        QTest::newRow("counted text parameter") << "keys.json"
                                                << QByteArray(R"({"hello": {}, "greet": {"params": {"name": "text"},
            "plural": "name"}, "count": {"params": {"n": "int"}, "plural": "n"}})")
                                                << "keys.json: greet: plural parameter \"name\" is not one of its int parameters";
        QTest::newRow("bad parameter type") << "keys.json"
                                            << QByteArray(R"({"hello": {}, "greet": {"params": {"name": "string"}},
            "count": {"params": {"n": "int"}, "plural": "n"}})")
                                            << "keys.json: greet: parameter \"name\" must be of type \"text\" or \"int\"";
        QTest::newRow("unusable key") << "keys.json"
                                      << QByteArray(R"({"Hello": {}, "greet": {"params": {"name": "text"}},
            "count": {"params": {"n": "int"}, "plural": "n"}})")
                                      << "keys.json: Hello: not a usable lowerCamelCase name";
        // localeName is well-formed lowerCamelCase, but a message of that name would clash with
        // the catalogue's own localeName(). It gets the same message as the capitalised key above.
        QTest::newRow("key clashing with a member") << "keys.json"
                                                    << QByteArray(R"({"localeName": {}, "hello": {},
            "greet": {"params": {"name": "text"}}, "count": {"params": {"n": "int"}, "plural": "n"}})")
                                                    << "keys.json: localeName: not a usable lowerCamelCase name";
    }
    void brokenSourcesFailTheBuild()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        write(file, content);
        const Run r = generate();
        // Exactly 1, not merely non-zero, so a run that timed out with -1 does not pass for a
        // refusal.
        QCOMPARE(r.exitCode, 1);
        // For the first row this looks for "l10ngen: ru.json: greet: missing". It is a substring
        // search, so further messages in the same run do no harm.
        QVERIFY2(r.errors.contains("l10ngen: " + error), qPrintable(r.errors));
        // Nothing half-made is left behind for the build to pick up.
        QVERIFY(!QFile::exists(dir_.filePath("out/AppLocalizations.h")));
    }
};

// No window system is needed, since the test works with files and a child process.
QTEST_GUILESS_MAIN(GeneratorTest)
#include "GeneratorTest.moc"
