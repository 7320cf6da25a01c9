#include "platform/HostLanguages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

namespace tarvex {

namespace {

// The languages of LANGUAGE, LC_ALL, LC_MESSAGES and LANG, which a process
// reads once; the application is told of a new system locale, if ever, by a
// QEvent::LocaleChange.
class SessionHostLanguages final : public HostLanguages {
public:
    SessionHostLanguages() : last_(QLocale::system().uiLanguages())
    {
        if (auto* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

    QStringList languages() const override { return last_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange) {
            const QStringList now = QLocale::system().uiLanguages();
            if (now != last_) {
                last_ = now;
                Q_EMIT changed();
            }
        }
        return false;
    }

private:
    QStringList last_;
};

} // namespace

std::unique_ptr<HostLanguages> makePlatformHostLanguages() { return std::make_unique<SessionHostLanguages>(); }

} // namespace tarvex
