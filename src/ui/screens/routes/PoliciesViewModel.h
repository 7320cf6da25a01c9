#pragma once
// The policies view of the routes tab: the engine's traffic categories with
// their switches and the user's bypass domains, each change applied to a
// running tunnel.

#include "routing/PolicyStatus.h"
#include "ui/ListRows.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class PolicyProvider;
class TunnelProvider;

class PolicyCategoryModel final : public RowListModel<PolicyCategory> {
    Q_OBJECT
public:
    enum Role { CodeRole = Qt::UserRole + 1, NameRole, DescriptionRole, IconRole, VerdictRole, EnabledRole };
    explicit PolicyCategoryModel(QObject* parent = nullptr);
    // In place when the codes are the same as before.
    void setCategories(const QList<PolicyCategory>& categories);
    const QList<PolicyCategory>& categories() const { return rows(); }
};

class BypassDomainModel final : public RowListModel<QString> {
    Q_OBJECT
public:
    enum Role { DomainRole = Qt::UserRole + 1 };
    explicit BypassDomainModel(QObject* parent = nullptr);
    // In place while the number of domains stays.
    void setDomains(const QStringList& domains);
    const QStringList& domains() const { return rows(); }
};

class PoliciesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* categories READ categories CONSTANT)
    Q_PROPERTY(QAbstractItemModel* domains READ domains CONSTANT)
    Q_PROPERTY(bool showNoRules READ showNoRules NOTIFY changed)
    // The account's bypass rules could not be read: shown as failed, with a
    // retry, and nothing can be added, edited or removed.
    Q_PROPERTY(bool rulesFailed READ rulesFailed NOTIFY changed)
    // The rules shown are those of their store: they may be changed.
    Q_PROPERTY(bool rulesEditable READ rulesEditable NOTIFY changed)

public:
    // How a verdict chip looks.
    enum Verdict { Vpn, Block, Direct };
    Q_ENUM(Verdict)

    explicit PoliciesViewModel(QObject* parent = nullptr);
    PoliciesViewModel(PolicyProvider* policy, TunnelProvider* tunnel, int noticeMs = 2000, QObject* parent = nullptr);

    QAbstractItemModel* categories() { return &categories_; }
    QAbstractItemModel* domains() { return &domains_; }
    bool showNoRules() const;
    bool rulesFailed() const;
    bool rulesEditable() const;

    // Asks the engine for its status once (the view calls it after its first frame).
    Q_INVOKABLE void refreshStatus();
    // The tone a verdict is drawn in, for the rows' chips and the legend alike.
    Q_INVOKABLE int verdictTone(int verdict) const;
    Q_INVOKABLE void setCategory(const QString& code, bool enabled);
    // Whether the domain dialog may save `text`.
    Q_INVOKABLE bool domainAcceptable(const QString& text) const;
    // Saves the dialog: adds `text`, or replaces `replace` with it. False
    // (nothing done) when the text is refused; the dialog then stays open.
    Q_INVOKABLE bool saveDomain(const QString& replace, const QString& text);
    Q_INVOKABLE void removeDomain(const QString& domain);
    // Reads the account's rules again after a failed load.
    Q_INVOKABLE void retryRules();

    QCoro::Task<void> save(QString replace, QString domain);
    QCoro::Task<void> remove(QString domain);
    // Reconnects a running tunnel so the changed domains take effect; the
    // second form needs nothing of the view, so a change saved as the view
    // goes is still applied.
    QCoro::Task<void> applyBypass();
    static QCoro::Task<void> applyBypass(QPointer<TunnelProvider> tunnel, int noticeMs);

Q_SIGNALS:
    void changed();

private:
    void sync();

    QPointer<PolicyProvider> policy_;
    QPointer<TunnelProvider> tunnel_;
    int noticeMs_;
    PolicyCategoryModel categories_;
    BypassDomainModel domains_;
};

} // namespace tarvex
