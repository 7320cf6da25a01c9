// Text from outside the client (announcements, ticket replies, invitee
// addresses, any value a view-model hands over) is shown as plain text: a
// Label, Text or TextEdit with the default Text.AutoText renders a text that
// looks like markup, and an image tag in it makes the engine fetch the
// address it names. Read from the module's own QML as it is compiled in:
// every such element whose text is not only the catalogue's own says which
// format it uses.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

namespace {

// The position after the string literal that starts at `i`.
qsizetype skipString(const QString& s, qsizetype i)
{
    const QChar quote = s[i];
    for (++i; i < s.size() && s[i] != quote; ++i)
        if (s[i] == QLatin1Char('\\'))
            ++i;
    return i + 1;
}

struct Element {
    QString kind;
    int line = 0;
    QStringList properties; // the element's own, not its children's
};

// The element's own property lines: split at ";" and line ends outside
// brackets and strings.
QStringList ownProperties(const QString& body)
{
    QStringList out;
    QString current;
    int depth = 0;
    for (qsizetype i = 0; i < body.size();) {
        const QChar c = body[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = skipString(body, i);
            if (depth == 0)
                current += body.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == QLatin1Char('{') || c == QLatin1Char('[') || c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char('}') || c == QLatin1Char(']') || c == QLatin1Char(')'))
            --depth;
        if (depth == 0 && (c == QLatin1Char(';') || c == QLatin1Char('\n'))) {
            out << current.trimmed();
            current.clear();
        } else if (depth == 0 || c != QLatin1Char('\n')) {
            current += c;
        }
        ++i;
    }
    out << current.trimmed();
    return out;
}

QList<Element> textElements(const QString& qml)
{
    static const QRegularExpression start(QStringLiteral("(?<![\\w.])(Label|Text|TextEdit)\\s*\\{"));
    QList<Element> out;
    for (auto it = start.globalMatch(qml); it.hasNext();) {
        const auto m = it.next();
        qsizetype j = m.capturedEnd();
        int depth = 1;
        while (depth > 0 && j < qml.size()) {
            const QChar c = qml[j];
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                j = skipString(qml, j);
                continue;
            }
            if (c == QLatin1Char('{'))
                ++depth;
            else if (c == QLatin1Char('}'))
                --depth;
            ++j;
        }
        Element e;
        e.kind = m.captured(1);
        e.line = int(qml.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
        e.properties = ownProperties(qml.mid(m.capturedEnd(), j - 1 - m.capturedEnd()));
        out << e;
    }
    return out;
}

// Whether the text binding shows something besides the catalogue's own
// texts and literals: a view-model's value, a model role, a parameter of a
// catalogue message. A condition only chooses between texts.
bool showsOutsideText(const QString& binding)
{
    static const QRegularExpression strings(QStringLiteral("\"(\\\\.|[^\"])*\"|'(\\\\.|[^'])*'"));
    static const QRegularExpression catalogue(QStringLiteral("L10n\\.tr\\.\\w+(?!\\s*\\()"));
    static const QRegularExpression name(QStringLiteral("[A-Za-z_]\\w*"));
    QString e = binding.mid(binding.indexOf(QLatin1Char(':')) + 1);
    e.remove(strings);
    if (const qsizetype q = e.indexOf(QLatin1Char('?')); q >= 0)
        e = e.mid(q + 1);
    e.remove(catalogue);
    return e.contains(name);
}

// "file:line kind" of each element that shows outside text without saying
// how it is formatted.
QStringList unformatted(const QString& file, const QString& qml)
{
    static const QRegularExpression textProperty(QStringLiteral("^text\\s*:"));
    static const QRegularExpression formatProperty(QStringLiteral("^textFormat\\s*:"));
    QStringList out;
    for (const Element& e : textElements(qml)) {
        const QStringList text = e.properties.filter(textProperty);
        const bool formatted = !e.properties.filter(formatProperty).isEmpty();
        if (!text.isEmpty() && !formatted && showsOutsideText(text.first()))
            out << file + QLatin1Char(':') + QString::number(e.line) + QLatin1Char(' ') + e.kind + QLatin1String(" ")
                    + text.first();
    }
    return out;
}

} // namespace

class OutsideTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rule itself, on small pieces.
    void rule_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<int>("offenders");
        QTest::newRow("catalogue text") << "Label { text: L10n.tr.copy; color: AppTheme.onSurface }" << 0;
        QTest::newRow("catalogue by condition") << "Label {\n text: vm.busy ? L10n.tr.syncing : L10n.tr.syncNow\n}" << 0;
        QTest::newRow("literal") << "Text { text: \"•\" }" << 0;
        QTest::newRow("view-model value") << "Label {\n    text: vm.heading\n    font.bold: true\n}" << 1;
        QTest::newRow("model role") << "Label { text: row.body; wrapMode: Text.Wrap }" << 1;
        QTest::newRow("catalogue with a parameter") << "Label { text: L10n.tr.savedTo(vm.path) }" << 1;
        QTest::newRow("plain") << "Label { text: vm.heading; textFormat: Text.PlainText }" << 0;
        QTest::newRow("text edit") << "TextEdit {\n text: vm.link\n readOnly: true\n}" << 1;
        QTest::newRow("a child's format does not count")
            << "Label {\n text: vm.heading\n Text { textFormat: Text.PlainText; text: \"x\" }\n}" << 1;
    }
    void rule()
    {
        QFETCH(QString, qml);
        QFETCH(int, offenders);
        QCOMPARE(unformatted(QStringLiteral("piece.qml"), qml).size(), offenders);
    }

    void everyOutsideTextIsFormatted()
    {
        QStringList offenders;
        int files = 0;
        int elements = 0;
        QDirIterator it(QStringLiteral(":/qt/qml/Tarvex"), {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString qml = QString::fromUtf8(f.readAll());
            ++files;
            elements += int(textElements(qml).size());
            offenders << unformatted(path, qml);
        }
        // The module's screens are there to be read.
        QVERIFY2(files > 50, qPrintable(QString::number(files)));
        QVERIFY2(elements > 150, qPrintable(QString::number(elements)));
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(OutsideTextTest)
#include "OutsideTextTest.moc"
