#pragma once
// The interface's texts for C++, named as QML names them (L10n.tr.name):
//   currentMessages().lockWrongPin()
//   currentMessages().deviceCountLabel(count)
// A rule that chooses among texts without arguments returns a Message,
// written TARVEX_MESSAGE(errNetworkError), and the view-model renders it
// with text(). A name the catalogue lacks does not compile.

#include "l10n/AppLocalizations.h"

#include <QString>

namespace tarvex {

// The catalogue of the interface language; English before the root has
// set up the language (view-model tests).
const AppLocalizations& currentMessages();

class Message {
public:
    using Accessor = QString (AppLocalizations::*)() const;

    constexpr Message() = default;
    constexpr Message(Accessor accessor, const char* name) : accessor_(accessor), name_(name) {}

    bool isNull() const { return accessor_ == nullptr; }
    // The name QML reads it by; empty for none.
    QString name() const { return QString::fromLatin1(name_); }
    // In the interface language; empty for none.
    QString text() const { return text(currentMessages()); }
    QString text(const AppLocalizations& messages) const { return accessor_ ? (messages.*accessor_)() : QString(); }

    friend bool operator==(const Message& a, const Message& b) { return a.accessor_ == b.accessor_; }
    // By name: for a name handed over from QML, and for tests.
    friend bool operator==(const Message& a, const QString& name) { return a.name() == name; }

private:
    Accessor accessor_ = nullptr;
    const char* name_ = "";
};

// For test output.
char* toString(const Message& message);

} // namespace tarvex

#define TARVEX_MESSAGE(name) ::tarvex::Message(&::tarvex::AppLocalizations::name, #name)
