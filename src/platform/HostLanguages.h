#pragma once
// The host's preferred interface languages, most preferred first, as
// language names such as "fa-IR" or "de", and a notice when the user
// changes them while the client runs.

#include <QObject>
#include <QStringList>

#include <memory>

namespace tarvex {

class HostLanguages : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QStringList languages() const = 0;

Q_SIGNALS:
    // The list differs from the one read before.
    void changed();
};

// Linux: the session's locale settings as Qt reads them (a running process
// hears of a change only through QEvent::LocaleChange). Windows: the user's
// preferred UI languages, read again when Windows tells the window that the
// language settings changed.
std::unique_ptr<HostLanguages> makePlatformHostLanguages();

} // namespace tarvex
