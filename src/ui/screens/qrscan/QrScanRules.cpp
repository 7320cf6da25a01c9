/*
 * Decides which scanned texts count and reads the two accepted kinds, sign-in payloads and server
 * links. A prefix check picks a text from the codes found; parseQrLoginNonce or parseServerLink
 * then takes it apart. Both let QUrl judge the syntax and use firstQueryValue on the query while
 * it is still encoded. Nothing is kept between calls, and bad input comes back as false, an empty
 * optional or an outcome.
 */
#include "ui/screens/qrscan/QrScanRules.h"

#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>

namespace tarvex {

namespace {

const QString kLoginPrefix = QStringLiteral("tarvex-login://");
const QString kLinkPrefix = QStringLiteral("tarvex://");

// A query value with "+" as a space and percent escapes as UTF-8 bytes.
QString formDecoded(QString value)
{
    // The plus signs go first: "a%2Bb+c" becomes "a%2Bb c" and then "a+b c". The other way round,
    // the escaped plus would turn into a space too.
    value.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(value.toUtf8());
}

std::optional<QString> firstQueryValue(const QString& query, const QString& key, bool plusIsSpace)
{
    // Split before decoding, so an escaped "&" stays inside its value: "n=a%26b" gives "a&b".
    // Names are compared as written, and the first match wins.
    for (const QString& pair : query.split(QLatin1Char('&'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? pair : pair.left(eq);
        if (name != key)
            continue;
        // A key without "=" counts as present with an empty value, unlike a key that is absent.
        const QString raw = eq < 0 ? QString() : pair.mid(eq + 1);
        return plusIsSpace ? formDecoded(raw) : QUrl::fromPercentEncoding(raw.toUtf8());
    }
    return std::nullopt;
}

bool isPort(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt reads a leading plus, so "+53" has to be refused separately; 0 and 65536 fail the
    // range.
    return ok && !text.startsWith(QLatin1Char('+')) && port >= 1 && port <= 65535;
}

} // namespace

bool qrScanAccepts(QrScanMode mode, const QString& text)
{
    if (text.startsWith(kLoginPrefix))
        return true;
    return mode == QrScanMode::Either && text.startsWith(kLinkPrefix);
}

std::optional<QString> firstAccepted(QrScanMode mode, const QStringList& texts)
{
    for (const QString& text : texts) {
        if (!text.isEmpty() && qrScanAccepts(mode, text))
            return text;
    }
    return std::nullopt;
}

std::optional<QString> parseQrLoginNonce(const QString& text)
{
    if (!text.startsWith(kLoginPrefix))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const auto nonce = firstQueryValue(url.query(QUrl::FullyEncoded), QStringLiteral("n"), true);
    if (!nonce || nonce->isEmpty())
        return std::nullopt;
    return nonce;
}

bool isDnsAddress(const QString& text)
{
    if (text.isEmpty() || text.trimmed() != text)
        return false;
    QString host = text;
    QString port;
    // For "[::1]:53" the host is "::1", the rest ":53" and the port "53". The port may be left
    // out, but nothing else may follow the bracket.
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            port = rest.mid(1);
            if (!isPort(port))
                return false;
        }
        QHostAddress address;
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    // Exactly one colon can only separate a host and a port, since a bare IPv6 address has at
    // least two.
    if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        host = text.left(colon);
        if (!isPort(text.mid(colon + 1)))
            return false;
        QHostAddress address;
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol
            && host.count(QLatin1Char('.')) == 3;
    }
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return host.count(QLatin1Char('.')) == 3;  // no shorthand such as "1.1"
    return address.protocol() == QAbstractSocket::IPv6Protocol;
}

QString linkFailureReason(const QString& parserText)
{
    // The parser's text quotes the whole link ("source was ...") and the parts
    // it read (user name, password, host); it names the character it refused
    // in parentheses. A link carries the user id and the pre-shared key, and
    // the notice is read out on the accessibility bus: only the reason stays.
    QString reason = parserText;
    // The cut at ";" comes first and the parenthesis second, which also works when the refused
    // character is ";" itself: "Bad host (character ';')" shrinks to "Bad host (character '" and
    // then to "Bad host".
    if (const qsizetype cut = reason.indexOf(QLatin1Char(';')); cut >= 0)
        reason.truncate(cut);
    if (const qsizetype paren = reason.indexOf(QLatin1String(" (")); paren >= 0)
        reason.truncate(paren);
    reason = reason.trimmed();
    return reason.isEmpty() ? QStringLiteral("Invalid URL") : reason;
}

ServerLink parseServerLink(const QString& text)
{
    ServerLink out;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        // A text of another scheme is foreign whether or not it parses.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        // No colon, or one at the very start, means that there is no scheme; the outcome then
        // stays NotALink.
        if (colon <= 0 || text.left(colon).compare(QLatin1String("tarvex"), Qt::CaseInsensitive) != 0)
            return out;
        out.outcome = ServerLink::Outcome::Unreadable;
        out.error = linkFailureReason(url.errorString());
        return out;
    }
    if (url.scheme().compare(QLatin1String("tarvex"), Qt::CaseInsensitive) != 0)
        return out;

    // The user info as written, not decoded: the text between "//" and the
    // last "@" of the authority.
    const qsizetype start = text.indexOf(QLatin1String("//"));
    qsizetype end = text.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(stop, start + 2);
        if (at >= 0 && at < end)
            end = at;
    }
    const QString authority = start < 0 ? QString() : text.mid(start + 2, end - start - 2);
    // The last "@" divides, so an earlier one belongs to the user info: "u:k@h:443" gives "u:k".
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    const QString userInfo = at < 0 ? QString() : authority.left(at);
    // The id ends at the first colon and the key begins after the last: "u:k" gives "u" and "k",
    // while "a:b:c" gives "a" and "c". Without a colon the key is empty and the link is refused
    // below.
    const qsizetype firstColon = userInfo.indexOf(QLatin1Char(':'));
    const QString userId = firstColon < 0 ? userInfo : userInfo.left(firstColon);
    const QString psk = firstColon < 0 ? QString() : userInfo.mid(userInfo.lastIndexOf(QLatin1Char(':')) + 1);

    const QString host = url.host(QUrl::FullyDecoded);
    // 0 stands for a port that was not given and becomes 443 further down.
    const int port = url.port(0);
    const QString query = url.query(QUrl::FullyEncoded);
    auto value = [&](const char* key) { return firstQueryValue(query, QString::fromLatin1(key), false); };

    // Set before the checks, so that each early return below reports it; config keeps its defaults
    // until they have all passed.
    out.outcome = ServerLink::Outcome::Invalid;
    if (host.isEmpty() || userId.isEmpty() || psk.isEmpty() || port < 0 || port > 65535)
        return out;
    const auto dns = value("dns");
    // An absent address is fine and gets the default below, but an empty "dns=" is refused.
    if (dns && !isDnsAddress(*dns))
        return out;

    TunnelConfig& c = out.config;
    c.server = host + QLatin1Char(':') + QString::number(port == 0 ? 443 : port);
    c.userId = userId;
    c.psk = psk;
    // The defaults here replace only absent keys; "tr=" leaves the transport empty.
    c.transport = value("tr").value_or(QStringLiteral("tls"));
    c.sni = value("sni").value_or(defaultSniHost());
    c.fingerprint = value("fp").value_or(QStringLiteral("chrome"));
    c.trafficProfile = value("tp").value_or(QStringLiteral("browsing"));
    c.dnsUpstream = dns.value_or(QStringLiteral("1.1.1.1:53"));
    out.outcome = ServerLink::Outcome::Config;
    return out;
}

} // namespace tarvex
