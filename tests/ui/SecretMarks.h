#pragma once
// Whether the clipboard's text carries this platform's marks of a secret
// (those of platform/Clipboard_*.cpp), so that clipboard history and
// managers keep it out.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tarvex::test {

inline bool clipboardMarkedSecret()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
#ifdef Q_OS_WIN
    return data->data(QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""))
        == QByteArray(4, '\0');
#else
    return data->data(QStringLiteral("x-kde-passwordManagerHint")) == QByteArrayLiteral("secret");
#endif
}

} // namespace tarvex::test
