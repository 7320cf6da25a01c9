#pragma once
// The message sources as the catalogue generator reads them.
//
// keys.json declares every message: {"key": {}} for a plain text, or
// {"key": {"params": {"name": "text"|"int", ...}, "plural": "name"}} for a
// message with parameters, optionally counted by one of its int parameters;
// "drawn": false marks a text that is written to a file, never drawn.
// <lang>.json maps "@@locale" to the language code and each key to its text;
// a counted message may give an object of plural forms instead of one text.
// Texts name their parameters as {name}.

#include <map>
#include <string>
#include <vector>

namespace l10ngen {

enum class ParamType { Text, Int };

struct Param {
    std::string name;
    ParamType type;
};

struct Declaration {
    std::string key;
    std::vector<Param> params;
    std::string plural; // the counted parameter; empty when not counted
    // False for a text that is written out (a file) rather than drawn:
    // "drawn": false in keys.json.
    bool drawn = true;
};

// A text cut at its placeholders: literal pieces and parameter slots.
struct Piece {
    bool slot = false;
    std::string text; // the literal, or the parameter's name
};
using Pieces = std::vector<Piece>;

// Plural forms in the order the selector tries them.
inline const std::vector<std::string>& pluralFormNames()
{
    static const std::vector<std::string> names{"zero", "one", "two", "few", "many", "other"};
    return names;
}

struct Message {
    Pieces text;                         // the single text, when `forms` is empty
    std::map<std::string, Pieces> forms; // plural form name -> text
};

struct Language {
    std::string code;
    std::map<std::string, Message> messages;
};

struct Catalogue {
    std::vector<Declaration> keys; // in the order of keys.json
    std::vector<Language> languages;
};

// Reads and checks keys.json and every language file in `dir`. Each problem
// found is appended to `errors` as "file: key: what"; the result is only
// meaningful when `errors` stays empty.
Catalogue readCatalogue(const std::string& dir, const std::vector<std::string>& languages,
                        std::vector<std::string>& errors);

// Writes the generated C++ sources into `outDir`; returns false and appends to
// `errors` when a file cannot be written.
bool writeCatalogue(const Catalogue& catalogue, const std::string& outDir, std::vector<std::string>& errors);

} // namespace l10ngen
