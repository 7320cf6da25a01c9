#include "platform/Clipboard.h"

#include <QMimeData>

namespace tarvex {

// Windows' clipboard formats for a sensitive text, registered by name through
// Qt's custom format type: any data in "ExcludeClipboardContentFromMonitorProcessing"
// asks clipboard monitors to leave the text alone, and a DWORD 0 in the other
// two keeps it out of the clipboard history (Win+V) and out of the cloud
// clipboard that syncs it to the user's other devices.
void Clipboard::markSecret(QMimeData& data)
{
    const QByteArray dwordZero(4, '\0');
    for (const char* format : {"ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory",
                               "CanUploadToCloudClipboard"}) {
        data.setData(QStringLiteral("application/x-qt-windows-mime;value=\"") + QLatin1String(format)
                         + QLatin1Char('"'),
                     dwordZero);
    }
}

} // namespace tarvex
