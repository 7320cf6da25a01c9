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

namespace tarvex::bidi {

inline constexpr QChar kRightToLeftMark{0x200F};
inline constexpr QChar kFirstStrongIsolate{0x2068};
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
    text.remove(kPopDirectionalIsolate);
    return text;
}

} // namespace tarvex::bidi
