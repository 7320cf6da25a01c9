#pragma once
// Strict JSON readers and an order-keeping writer over nlohmann::ordered_json.
//
// Readers throw JsonError naming the key that failed. Integers are told apart
// from decimals: 12 is an integer, 12.0 is not.
//
// Every text is read with a bound on its nesting (`kMaxDepth` objects and
// lists inside each other): a deeper text is malformed and refused before
// its tree is built. So every tree read from outside is shallow, and the
// code that walks one by recursion (the writer among them) stays within a
// small part of the stack, on Windows' smaller main-thread stack too.

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

using Json = nlohmann::ordered_json;

class JsonError : public std::runtime_error {
public:
    JsonError(std::string key, const std::string& what)
        : std::runtime_error(key.empty() ? what : "\"" + key + "\": " + what), key_(std::move(key)) {}
    // The key that failed; empty when the document itself is at fault.
    const std::string& key() const noexcept { return key_; }

private:
    std::string key_;
};

namespace json {

// The deepest nesting a text may have: 64 takes every document this client
// reads with room to spare.
inline constexpr int kMaxDepth = 64;

// Parses text into JSON; throws JsonError on malformed input, nesting
// deeper than kMaxDepth included.
Json parse(std::string_view text);
Json parse(const QString& text);
inline Json parse(const char* text) { return parse(std::string_view(text)); }
// Parses text that must be a JSON object.
Json parseObject(std::string_view text);
Json parseObject(const QString& text);
inline Json parseObject(const char* text) { return parseObject(std::string_view(text)); }
// The same without a message: nullopt for malformed input (the parser's
// message quotes the text, which may be a secret or a reply body).
std::optional<Json> tryParse(std::string_view text);
// A flat object of strings ({"key": "value", ...}) read straight into its
// pairs, in the text's order, a repeated key once for each time: the stores'
// files, megabytes of escaped text, in a small part of the general parser's
// time. Nullopt when the text is anything else (malformed, invalid UTF-8, a
// value that is not a string); what it takes, the general parser takes too.
std::optional<std::vector<std::pair<std::string, std::string>>> parseStringMap(std::string_view text);
// Parses with nlohmann's parser callback (which sees every element as it
// ends and may drop it), under the same bound; throws JsonError.
Json parse(std::string_view text, const Json::parser_callback_t& callback);
// Compact text of a value, keys in insertion order, UTF-8 unescaped.
std::string write(const Json& value);
QString writeQ(const Json& value);

bool isInteger(const Json& value);
const char* typeName(const Json& value);

// Required members of an object; wrong type or absence throws.
std::string getString(const Json& obj, std::string_view key);
QString getQString(const Json& obj, std::string_view key);
std::int64_t getInt(const Json& obj, std::string_view key);
double getNumber(const Json& obj, std::string_view key);
bool getBool(const Json& obj, std::string_view key);
const Json& getObject(const Json& obj, std::string_view key);
const Json& getArray(const Json& obj, std::string_view key);
std::vector<std::string> getStringList(const Json& obj, std::string_view key);

// Optional members: absent or null gives nullopt, a wrong type throws.
std::optional<std::string> optString(const Json& obj, std::string_view key);
std::optional<QString> optQString(const Json& obj, std::string_view key);
std::optional<std::int64_t> optInt(const Json& obj, std::string_view key);
std::optional<double> optNumber(const Json& obj, std::string_view key);
std::optional<bool> optBool(const Json& obj, std::string_view key);
// An optional list member: absent or null gives an empty array.
const Json& optArray(const Json& obj, std::string_view key);

// The object itself must be a JSON object, else throws naming `what`.
const Json& requireObject(const Json& value, std::string_view what = {});

inline QString q(const std::string& s) { return QString::fromStdString(s); }
inline std::string s(const QString& q) { return q.toStdString(); }
Json fromStringList(const QStringList& list);
QStringList toQStringList(const std::vector<std::string>& list);

} // namespace json
} // namespace tarvex
