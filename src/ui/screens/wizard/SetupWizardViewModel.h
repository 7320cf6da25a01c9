#pragma once
// The setup wizard: five questions that can each be skipped, a summary, and
// at Finish the answers written into the tunnel settings one after the
// other. Nothing is written before Finish; closing discards the answers.

#include "ui/screens/wizard/WizardRules.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tarvex {

class PreferenceStore;
class TunnelProvider;

class SetupWizardViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString stepLabel READ stepLabel NOTIFY changed)
    Q_PROPERTY(bool onSummary READ onSummary NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY changed)
    Q_PROPERTY(QVariantList answers READ answers NOTIFY changed)
    Q_PROPERTY(QVariantList summaryRows READ summaryRows NOTIFY changed)
    Q_PROPERTY(bool finishing READ finishing NOTIFY changed)
    // Why the last Finish stopped (the engine's refusal with its own words,
    // or a setting that could not be stored); empty otherwise.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The last Done stopped at a refusal: the summary says which answer
    // did not stand (its row is `refused`) instead of "All set".
    Q_PROPERTY(bool refused READ refused NOTIFY changed)
    // The current question's choices; they change only with the page, so
    // that the tiles (and the focus on one of them) outlive an answer.
    Q_PROPERTY(QVariantList stepChoices READ stepChoices NOTIFY stepChanged)

public:
    static constexpr const char* kSeenKey = "setup_wizard_seen";

    explicit SetupWizardViewModel(QObject* parent = nullptr);
    SetupWizardViewModel(TunnelProvider* tunnel, PreferenceStore& prefs, QObject* parent = nullptr);

    int step() const { return step_; }
    double progress() const { return double(step_ + 1) / wizard::kPages; }
    QString stepLabel() const;
    bool onSummary() const { return step_ >= wizard::kQuestions; }
    bool canGoBack() const { return step_ > 0 && !onSummary(); }
    bool canGoNext() const { return wizard::stepAnswered(answers_, step_); }
    // One entry per question: its answer, or null.
    QVariantList answers() const;
    // [{ icon, title, answer }] with the texts of the interface language.
    QVariantList summaryRows() const;
    bool finishing() const { return finishing_; }
    bool refused() const { return finishedFailed_; }
    QString errorText() const;
    const wizard::Answers& currentAnswers() const { return answers_; }

    // The question pages' choices: [{ label, hint, value }] (message keys).
    Q_INVOKABLE QVariantList choices(int step) const;
    QVariantList stepChoices() const { return onSummary() ? QVariantList() : choices(step_); }
    Q_INVOKABLE QString titleKey(int step) const { return wizard::titleKey(step).name(); }
    Q_INVOKABLE QString bodyKey(int step) const { return wizard::bodyKey(step).name(); }

    // Sets the answer of the current question and stays on its page.
    Q_INVOKABLE void choose(const QVariant& value);
    Q_INVOKABLE void back();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void next();
    // Writes the answers; closes once all are written. A failing setting
    // ends the writing there: the wizard stays open and says why (errorText),
    // and Done tries again.
    Q_INVOKABLE void finish();
    // Closes without writing.
    Q_INVOKABLE void close() { Q_EMIT closed(); }

Q_SIGNALS:
    void changed();
    void stepChanged();
    void closed();
    void finished(bool ok);

private:
    void go(int page);
    QCoro::Task<void> write(wizard::Answers answers);

    QPointer<TunnelProvider> tunnel_;
    PreferenceStore& prefs_;
    int step_ = 0;
    wizard::Answers answers_;
    bool finishing_ = false;
    // The engine's own text, shown as it is; else the message of a
    // failure of our own.
    QString errorText_;
    Message error_;
    // Whether the last Done stopped, and at which question's answer (-1:
    // none, or one that no question wrote).
    bool finishedFailed_ = false;
    int refusedStep_ = -1;
};

} // namespace tarvex
