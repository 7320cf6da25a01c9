#pragma once
// The backend's current announcements for the signed-in account, in the
// interface language: read at the sign-in, every 60 s, on each return to the
// foreground and when the language changes; emptied at the sign-out. The
// banner shows the first one.

#include "account/AccountRef.h"
#include "support/Announcement.h"
#include "support/AnnouncementService.h"

#include "core/Async.h"
#include "support/SessionPoll.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>
#include <set>

namespace tarvex {

class AccountSession;

class AnnouncementProvider final : public QObject {
    Q_OBJECT
    // The first announcement (an Announcement), or null when there is none.
    Q_PROPERTY(QVariant top READ topVariant NOTIFY changed)
    Q_PROPERTY(QVariantList items READ itemsVariant NOTIFY changed)

public:
    struct Options {
        std::chrono::milliseconds pollPeriod = std::chrono::seconds(60);
        std::chrono::milliseconds requestLimit = AnnouncementService::kRequestLimit;
    };

    explicit AnnouncementProvider(AppLifecycle& lifecycle, QObject* parent = nullptr);
    AnnouncementProvider(AppLifecycle& lifecycle, Options options, QObject* parent = nullptr);
    ~AnnouncementProvider() override;
    Q_DISABLE_COPY_MOVE(AnnouncementProvider)

    const QList<Announcement>& items() const { return items_; }
    std::optional<Announcement> top() const;
    const QString& languageCode() const { return languageCode_; }
    bool polling() const { return poll_.running(); }

    // Keeps `account` and makes a new service for it; starts polling at a
    // sign-in (reading the list at once), stops it and empties the list at a
    // sign-out.
    void attachAccount(AccountSession* account);

    // Replaces the list (and notifies, even when it is the same); a failure
    // keeps the previous list, and a list that arrives after a sign-out is
    // dropped. Reads may overlap (a tick, a return to the foreground, a
    // change of language): the answer of the latest read asked wins, and an
    // answer in another language than the one now asked for is dropped.
    QCoro::Task<void> refreshList();
    // Removes the announcement at once and tells the backend; a failure of
    // the request is ignored. A list read before the backend took the closing
    // arrives without the closed one.
    QCoro::Task<void> dismissAnnouncement(QString id);

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void dismiss(const QString& id);
    // An empty code, or the current one, changes nothing; another re-reads the list.
    Q_INVOKABLE void setLanguage(const QString& code);

    // Stops polling.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QVariant topVariant() const;
    QVariantList itemsVariant() const;

    Options options_;
    AccountRef<AccountSession> account_;
    std::shared_ptr<AnnouncementService> service_;
    QList<Announcement> items_;
    QString languageCode_ = QStringLiteral("en");
    // A read the backend answers while a closing is on its way still lists
    // the closed announcement. Reads and closings are stamped on one counter:
    // a closing stays here, with the stamp of the backend's answer once it
    // came, while a read started before that answer is in flight.
    quint64 clock_ = 0;
    std::multiset<quint64> readsInFlight_;
    QHash<QString, std::optional<quint64>> closings_;
    void forgetSettledClosings();
    // A list read before the last stop of polling is dropped.
    SessionPoll poll_;
    // The latest read asked; an earlier one's answer is dropped.
    LatestWins<void> reads_;
};

} // namespace tarvex
