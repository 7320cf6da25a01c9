/*
 * Reads the message declarations and the language files, and checks them against each other before
 * any code is generated from them. readCatalogue() first runs readKeys(); its declarations then
 * drive readLanguage(), which passes each text through readText() and cutPieces() to get literal
 * pieces and parameter slots. Problems are collected in one shared error list instead of ending
 * the run at the first, so a single run can report many. What is returned may be incomplete, and
 * only an empty error list makes it usable.
 */
#include "Sources.h"

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace l10ngen {

using Json = nlohmann::ordered_json;

namespace {

// Accepts a lower-case ASCII letter followed by ASCII letters and digits: "cnPowerLabel" passes,
// "CnPower", "cn_power" and an empty text do not. The ranges are spelled out so that the C locale
// has no say.
bool isIdentifier(const std::string& s)
{
    if (s.empty() || !(s[0] >= 'a' && s[0] <= 'z'))
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Names a message or parameter cannot take: C++ keywords, and members that the
// catalogue and its QML adaptor already have.
bool isReserved(const std::string& s)
{
    static const std::set<std::string> reserved{
        "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "char8_t",
        "char16_t", "char32_t", "class", "concept", "const", "consteval", "constexpr", "constinit",
        "continue", "decltype", "default", "delete", "do", "double", "else", "enum", "explicit", "export",
        "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
        "namespace", "new", "noexcept", "not", "nullptr", "operator", "or", "private", "protected",
        "public", "register", "requires", "return", "short", "signed", "sizeof", "static", "struct",
        "switch", "template", "this", "throw", "true", "try", "typedef", "typeid", "typename", "union",
        "unsigned", "using", "virtual", "void", "volatile", "while", "xor",
        // members of the catalogue, of QObject and of QML's object wrappers
        "localeName", "catalogue", "objectName", "objectNameChanged", "parent", "metaObject", "destroyed",
        "deleteLater", "destroy", "toString", "tr"};
    return reserved.count(s) > 0;
}

bool readFile(const std::string& path, std::string& out)
{
    // Binary mode hands the parser the bytes as they are, with no translation of line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Parses a JSON file, reporting duplicate keys (which a plain parse would
// silently collapse to the last one).
bool parseFile(const std::string& path, const std::string& label, Json& out, std::vector<std::string>& errors)
{
    std::string text;
    if (!readFile(path, text)) {
        errors.push_back(label + ": cannot read " + path);
        return false;
    }
    // One set of keys for each object that is still open, innermost last. The same key in two
    // different objects is therefore no duplicate: two messages may both have "other".
    std::vector<std::set<std::string>> open;
    // The list may already hold problems of other files; only those added from here on make this
    // file fail.
    std::size_t before = errors.size();
    Json::parser_callback_t onEvent = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start: open.emplace_back(); break;
        case Json::parse_event_t::object_end: open.pop_back(); break;
        case Json::parse_event_t::key:
            if (!open.back().insert(parsed.get<std::string>()).second)
                errors.push_back(label + ": " + parsed.get<std::string>() + ": given twice");
            break;
        default: break;
        }
        // True keeps the parsed value. A duplicate does not stop the parse, so later ones are
        // reported as well.
        return true;
    };
    try {
        out = Json::parse(text, onEvent);
    } catch (const Json::exception& e) {
        errors.push_back(label + ": not valid JSON: " + e.what());
        return false;
    }
    if (!out.is_object()) {
        errors.push_back(label + ": must hold a JSON object");
        return false;
    }
    return errors.size() == before;
}

// Cuts a text at its {name} placeholders.
bool cutPieces(const std::string& s, Pieces& out, std::string& why)
{
    // Holds the literal text since the last placeholder. "Hi {name}!" becomes the literal "Hi ",
    // the slot name and the literal "!"; empty literals are not stored, so "{a}{b}" gives just two
    // slots.
    std::string literal;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A line feed is the one control character allowed. The unsigned value matters: where char
        // is signed, the bytes of a non-ASCII UTF-8 letter would be negative and would pass for
        // control characters.
        if ((c < 0x20 && c != '\n') || c == 0x7f) {
            why = "contains a control character";
            return false;
        }
        // Braces have no escape, so a text cannot contain a literal one.
        if (c == '}') {
            why = "has a \"}\" outside a placeholder";
            return false;
        }
        if (c != '{') {
            literal += s[i];
            continue;
        }
        const std::size_t close = s.find('}', i + 1);
        // A missing "}" gives an empty name, which isIdentifier() refuses, so "{name", "{}" and
        // "{a b}" all end in the same error.
        const std::string name = close == std::string::npos ? std::string() : s.substr(i + 1, close - i - 1);
        if (!isIdentifier(name)) {
            why = "has a malformed placeholder at \"" + s.substr(i, 20) + "\"";
            return false;
        }
        if (!literal.empty())
            out.push_back({false, literal});
        literal.clear();
        out.push_back({true, name});
        // Continues at the closing brace; the loop's own step then moves past it.
        i = close;
    }
    if (!literal.empty())
        out.push_back({false, literal});
    return true;
}

bool isBlank(const std::string& s) { return s.find_first_not_of(" \t\n\r") == std::string::npos; }

// The plural categories that CLDR gives a language.
std::set<std::string> cldrCategories(const std::string& code)
{
    // Stays empty when ICU fails, which readLanguage() reports as a language without plural rules.
    std::set<std::string> result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(code.c_str()), status));
    if (U_FAILURE(status) || !rules)
        return result;
    std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
    if (U_FAILURE(status) || !keywords)
        return result;
    while (const char* k = keywords->next(nullptr, status))
        result.insert(k);
    return result;
}

// Whether the selector can ever pick `form` in a language with `categories`:
// zero, one and two are also taken for the counts 0, 1 and 2 themselves; few
// stands in for a missing two.
bool formReachable(const std::string& form, const std::set<std::string>& categories)
{
    // With the categories "one" and "other", "many" is refused as dead text, while "zero" passes
    // because the count 0 picks it directly.
    if (form == "zero" || form == "one" || form == "two" || form == "other")
        return true;
    if (form == "few")
        return categories.count("few") || categories.count("two");
    return categories.count(form) > 0;
}

// Follows the order of keys.json, which ordered_json preserves. A declaration with a bad field or
// parameter is still added, but the error it leaves makes readCatalogue() stop before any language
// is read.
std::vector<Declaration> readKeys(const std::string& dir, std::vector<std::string>& errors)
{
    std::vector<Declaration> keys;
    Json doc;
    if (!parseFile(dir + "/keys.json", "keys.json", doc, errors))
        return keys;
    for (const auto& [key, value] : doc.items()) {
        const std::string where = "keys.json: " + key + ": ";
        if (!isIdentifier(key) || isReserved(key)) {
            errors.push_back(where + "not a usable lowerCamelCase name");
            continue;
        }
        if (!value.is_object()) {
            errors.push_back(where + "must be an object");
            continue;
        }
        Declaration decl{key, {}, {}};
        for (const auto& [field, v] : value.items()) {
            if (field == "params" && v.is_object()) {
                for (const auto& [name, type] : v.items()) {
                    if (!isIdentifier(name) || isReserved(name))
                        errors.push_back(where + "parameter \"" + name + "\" is not a usable name");
                    else if (type == "text")
                        decl.params.push_back({name, ParamType::Text});
                    else if (type == "int")
                        decl.params.push_back({name, ParamType::Int});
                    else
                        errors.push_back(where + "parameter \"" + name + "\" must be of type \"text\" or \"int\"");
                }
            } else if (field == "plural" && v.is_string()) {
                decl.plural = v.get<std::string>();
            } else if (field == "drawn" && v.is_boolean()) {
                decl.drawn = v.get<bool>();
            } else {
                errors.push_back(where + "unknown or malformed field \"" + field + "\"");
            }
        }
        // Checked after the loop because "plural" may stand before "params" in the object. The
        // counted parameter has to be an int, since its value selects the form.
        if (!decl.plural.empty()) {
            bool ok = false;
            for (const Param& p : decl.params)
                ok = ok || (p.name == decl.plural && p.type == ParamType::Int);
            if (!ok)
                errors.push_back(where + "plural parameter \"" + decl.plural + "\" is not one of its int parameters");
        }
        keys.push_back(std::move(decl));
    }
    return keys;
}

// Checks one text of `decl` and cuts it into pieces.
bool readText(const Json& value, const Declaration& decl, const std::string& where, Pieces& out,
              std::vector<std::string>& errors)
{
    if (!value.is_string()) {
        errors.push_back(where + "must be a text");
        return false;
    }
    const std::string s = value.get<std::string>();
    if (isBlank(s)) {
        errors.push_back(where + "is empty");
        return false;
    }
    std::string why;
    if (!cutPieces(s, out, why)) {
        errors.push_back(where + why);
        return false;
    }
    // Mismatches are gathered rather than returned at once. Slots and declared parameters must
    // agree both ways, and each plural form is checked by itself: with a parameter count, a "one"
    // form reading "One device" fails because it lacks {count}.
    bool ok = true;
    std::set<std::string> used;
    for (const Piece& p : out) {
        if (!p.slot)
            continue;
        bool declared = false;
        for (const Param& param : decl.params)
            declared = declared || param.name == p.text;
        if (!declared) {
            errors.push_back(where + "placeholder {" + p.text + "} is not a declared parameter");
            ok = false;
        }
        // A set, so a text may use the same parameter more than once.
        used.insert(p.text);
    }
    for (const Param& param : decl.params) {
        if (!used.count(param.name)) {
            errors.push_back(where + "does not use the parameter {" + param.name + "}");
            ok = false;
        }
    }
    return ok;
}

Language readLanguage(const std::string& dir, const std::string& code, const std::vector<Declaration>& keys,
                      std::vector<std::string>& errors)
{
    Language lang{code, {}};
    const std::string file = code + ".json";
    Json doc;
    if (!parseFile(dir + "/" + file, file, doc, errors))
        return lang;
    // A wrong or absent locale is reported, but the messages are still checked. contains() comes
    // first because [] on a non-const object would add the key.
    if (!doc.contains("@@locale") || doc["@@locale"] != code)
        errors.push_back(file + ": \"@@locale\" must be \"" + code + "\"");
    const std::set<std::string> categories = cldrCategories(code);
    if (categories.empty())
        errors.push_back(file + ": no plural rules known for \"" + code + "\"");

    // Gathers every declared key, including those this file lacks, for the search for undeclared
    // keys at the end.
    std::set<std::string> declared;
    for (const Declaration& decl : keys) {
        declared.insert(decl.key);
        const std::string where = file + ": " + decl.key + ": ";
        if (!doc.contains(decl.key)) {
            errors.push_back(where + "missing");
            continue;
        }
        const Json& value = doc[decl.key];
        Message msg;
        // An object holds plural forms and needs a counted message. A counted message may still
        // give one plain text, which takes the other branch.
        if (value.is_object()) {
            if (decl.plural.empty()) {
                errors.push_back(where + "gives plural forms, but the message is not counted");
                continue;
            }
            // The selector falls back to "other" for a form that is not given, so a message
            // without it could be left with no text.
            if (!value.contains("other"))
                errors.push_back(where + "plural forms lack \"other\"");
            for (const auto& [form, text] : value.items()) {
                const std::string formWhere = where + form + ": ";
                bool known = false;
                for (const std::string& name : pluralFormNames())
                    known = known || name == form;
                if (!known) {
                    errors.push_back(formWhere + "not a plural form (zero, one, two, few, many, other)");
                    continue;
                }
                // With no categories known, "few" and "many" fail here too, on top of the error
                // above.
                if (!formReachable(form, categories)) {
                    errors.push_back(formWhere + "the language never selects this form");
                    continue;
                }
                Pieces pieces;
                if (readText(text, decl, formWhere, pieces, errors))
                    msg.forms[form] = std::move(pieces);
            }
        } else {
            // The result can be ignored: a failure has already left its entry in the errors.
            readText(value, decl, where, msg.text, errors);
        }
        lang.messages[decl.key] = std::move(msg);
    }
    // The reverse check, which catches a misspelt key or one left behind after its declaration was
    // removed. "@@locale" is the only undeclared key allowed.
    for (const auto& [key, value] : doc.items())
        if (key != "@@locale" && !declared.count(key))
            errors.push_back(file + ": " + key + ": not declared in keys.json");
    return lang;
}

} // namespace

Catalogue readCatalogue(const std::string& dir, const std::vector<std::string>& languages,
                        std::vector<std::string>& errors)
{
    Catalogue catalogue;
    catalogue.keys = readKeys(dir, errors);
    // Languages are compared with the declarations, so faulty declarations would only cause
    // follow-on errors. The list must be empty on entry, as an older entry would also end the read
    // here.
    if (!errors.empty())
        return catalogue;
    for (const std::string& code : languages) {
        // The code becomes a file name; letters and digits alone keep path separators and dots out
        // of it.
        if (!isIdentifier(code))
            errors.push_back("language code \"" + code + "\" is not usable");
        else
            catalogue.languages.push_back(readLanguage(dir, code, catalogue.keys, errors));
    }
    return catalogue;
}

} // namespace l10ngen
