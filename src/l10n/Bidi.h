#pragma once
// Paragraph direction of the interface's texts. Qt's text layout takes a
// paragraph's direction from its first strong letter, and QML text items
// cannot be told otherwise, so a Persian sentence that opens with "PIN",
// "SOCKS" or a path would be laid out left to right. A right-to-left
// language's catalogue therefore opens each text with a right-to-left mark,
// and keeps each inserted value (a path, an e-mail, a device name) in an
// isolate of its own, so the value keeps its direction and does not pull
// the sentence's neutrals (a leading "/") to the other end.

#include <QString>
#include <QStringList>

namespace tarvex {
class AppLocalizations;
}

namespace tarvex::bidi {

inline constexpr QChar kRightToLeftMark{0x200F};
inline constexpr QChar kFirstStrongIsolate{0x2068};
inline constexpr QChar kRightToLeftIsolate{0x2067};
inline constexpr QChar kPopDirectionalIsolate{0x2069};

// `text` as a right-to-left paragraph; empty stays empty.
inline QString rightToLeftParagraph(const QString& text)
{
    if (text.isEmpty() || text.front() == kRightToLeftMark)
        return text;
    return kRightToLeftMark + text;
}

// `value` isolated from the text around it, in the direction of its own first
// strong letter; empty stays empty.
inline QString isolate(const QString& value)
{
    if (value.isEmpty())
        return value;
    return kFirstStrongIsolate + value + kPopDirectionalIsolate;
}

// `text` without the marks above: what a test or a copy compares.
inline QString withoutMarks(QString text)
{
    text.remove(kRightToLeftMark);
    text.remove(kFirstStrongIsolate);
    text.remove(kRightToLeftIsolate);
    text.remove(kPopDirectionalIsolate);
    return text;
}

// Whether `m` is the catalogue of a right-to-left language.
bool rightToLeft(const AppLocalizations& m);

// The values the program joins into a text itself, outside the catalogue: a
// number and its unit, an address, an e-mail, a host or device name, a code.
// Among a right-to-left language's words the bidi algorithm would reorder
// them: "120 ms" read as "ms 120", a value moved to the far side of its label,
// a list read from its last item. For a right-to-left language each value is
// kept in an isolate of its own, in the direction of its own first strong
// letter, so a Persian name stays right to left. A text that opens with the
// right-to-left mark (a catalogue text, a row joined below) is a right-to-left
// paragraph and stays one as a value: its first strong letter may sit inside
// an isolate of its own, where the algorithm does not look. A left-to-right
// language gets the value exactly as given, with no mark at all.
inline QString value(const QString& text, bool rightToLeft)
{
    if (!rightToLeft || text.isEmpty())
        return text;
    if (text.front() == kRightToLeftMark)
        return text.size() == 1 ? QString() : kRightToLeftIsolate + text.mid(1) + kPopDirectionalIsolate;
    return isolate(text);
}
inline QString value(const QString& text, const AppLocalizations& m) { return value(text, rightToLeft(m)); }

// A number and its unit as one value: "120 ms", "12.3 Mbps", "1.2 GB".
inline QString quantity(const QString& number, const QString& unit, bool rightToLeft)
{
    return value(number + QLatin1Char(' ') + withoutMarks(unit), rightToLeft);
}
inline QString quantity(const QString& number, const QString& unit, const AppLocalizations& m)
{
    return quantity(number, unit, rightToLeft(m));
}

// Parts shown in a row with `separator` between them ("DE · Frankfurt",
// "10.0.0.1 · 5 minutes ago"), each part a value as above, empty parts left
// out. For a right-to-left language the row is a right-to-left paragraph, so
// its first part stands at the right whatever its script.
inline QString joined(const QStringList& parts, const QString& separator, bool rightToLeft)
{
    QStringList shown;
    for (const QString& part : parts)
        if (!part.isEmpty())
            shown.push_back(value(part, rightToLeft));
    const QString row = shown.join(separator);
    return rightToLeft ? rightToLeftParagraph(row) : row;
}
inline QString joined(const QStringList& parts, const QString& separator, const AppLocalizations& m)
{
    return joined(parts, separator, rightToLeft(m));
}

} // namespace tarvex::bidi
