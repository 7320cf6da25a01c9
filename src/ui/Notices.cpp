#include "ui/Notices.h"

#include <QQmlEngine>

namespace tarvex {

Notices* Notices::instance()
{
    static Notices* notices = new Notices;
    return notices;
}

Notices* Notices::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void Notices::show(const QString& text, int durationMs)
{
    if (text.isEmpty())
        return;
    Q_EMIT posted(text, durationMs > 0 ? durationMs : kDefaultDurationMs);
}

} // namespace tarvex

#include "moc_Notices.cpp"
