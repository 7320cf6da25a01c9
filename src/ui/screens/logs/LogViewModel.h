#pragma once
// The log viewer: the end of the engine's log, copy and clear.

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarvex {

class LogViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)

public:
    explicit LogViewModel(QObject* parent = nullptr);
    // `path`: the engine's log file; none where the local-data folder is unknown.
    LogViewModel(std::optional<QString> path, int noticeMs, QObject* parent = nullptr);

    QString text() const { return text_; }
    bool loading() const { return loading_; }
    QString emptyText() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void clear();

    QCoro::Task<void> load();
    QCoro::Task<void> clearLogs();

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> path_;
    int noticeMs_;
    QString text_;
    bool loading_ = true;
};

} // namespace tarvex
