#pragma once
// What a scanned QR code may be: a sign-in payload of another device or a
// server configuration link, and how each is read.

#include "engine/TunnelConfig.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvex {

// What the scanner accepts, in this order.
enum class QrScanMode {
    LoginNonce,  // texts that begin with "tarvex-login://"
    Either,      // texts that begin with "tarvex://" or "tarvex-login://"
};

// Whether `mode` accepts `text`; the prefixes are compared case-sensitively
// at the start of the raw text.
bool qrScanAccepts(QrScanMode mode, const QString& text);
// The first of `texts` that `mode` accepts (empty texts skipped); none else.
std::optional<QString> firstAccepted(QrScanMode mode, const QStringList& texts);

// The nonce of a sign-in payload "tarvex-login://...?n=<nonce>": the query
// value "n" form-decoded (a plus sign is a space); none when the text has
// another prefix, does not parse, or "n" is absent or empty. Host, path and
// other parameters are ignored; of several "n" the first counts.
std::optional<QString> parseQrLoginNonce(const QString& text);

// A server configuration link "tarvex://<user>:<key>@<host>[:<port>][?tr=&sni=&fp=&tp=&dns=]".
struct ServerLink {
    enum class Outcome {
        Config,      // `config` holds the new server
        NotALink,    // another scheme: "not a valid config code"
        Invalid,     // the right scheme, but no usable server (empty host or
                     // credentials, a bad port or DNS address)
        Unreadable,  // not a URI at all; `error` says why, without the link
    };
    Outcome outcome = Outcome::NotALink;
    TunnelConfig config;
    QString error;
};
ServerLink parseServerLink(const QString& text);
// What the URI parser's failure text says is wrong ("Invalid port or port
// number out of range"), without anything of the text it was given: no user
// info, key, host or query, and not the refused character.
QString linkFailureReason(const QString& parserText);

// An address with an optional port: IPv4 "a.b.c.d[:port]", IPv6 "[addr]:port"
// or a bare IPv6 address; ports 1 to 65535.
bool isDnsAddress(const QString& text);

} // namespace tarvex
