/*
 * Keeps the tokens and their expiry in the secret store and moves in a session found in an older
 * place. readAtStart() tries the preferences, then the secret store, then the session file, and
 * takes both tokens from the same place. store() deletes the older copies only after its writes
 * succeed, so a move that fails there can be repeated at the next start. clear() empties all three
 * places.
 */
#include "account/SessionStorage.h"

#include "account/Log.h"
#include "backend/WireReaders.h"
#include "core/Clock.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"

namespace tarvex {

namespace {

// The order matters: readAtStart() picks keys by index, and store() pairs them with its values by
// position.
const QString kKeys[] = {QString::fromLatin1(SessionStorage::kAccessTokenKey),
                         QString::fromLatin1(SessionStorage::kRefreshTokenKey),
                         QString::fromLatin1(SessionStorage::kExpiresAtKey)};

bool present(const std::optional<QString>& token)
{
    return token && !token->isEmpty();
}

} // namespace

SessionStorage::SessionStorage(PreferenceStore& prefs, SecretStore& secrets, const QString& appSupportDir,
                               const Clock& clock)
    : prefs_(prefs), secrets_(secrets), file_(appSupportDir), clock_(clock)
{
}

QString SessionStorage::localTimeText(const QDateTime& expiresAt)
{
    // The text carries no zone: 10:00 UTC is written as 12:00:00.000 where local time is two hours
    // ahead, and must be read back as local time.
    return expiresAt.toLocalTime().toString(Qt::ISODateWithMs);
}

// Has the side effects of readAtStart(), the move included, but drops the other refresh token.
std::optional<Session> SessionStorage::read()
{
    std::optional<StoredSession> stored = readAtStart();
    if (!stored)
        return std::nullopt;
    return std::move(stored->session);
}

std::optional<StoredSession> SessionStorage::readAtStart()
{
    std::optional<QString> access = prefs_.getString(kKeys[0]);
    std::optional<QString> refresh = prefs_.getString(kKeys[1]);
    std::optional<QDateTime> expires;
    // Both tokens must be there; a lone one in the preferences is ignored and the secret store is
    // read instead.
    bool olderCopy = present(access) && present(refresh);
    std::optional<QString> other;
    if (olderCopy) {
        if (const auto text = prefs_.getString(kKeys[2]))
            expires = wire::parseIsoTime(*text);
        // The move below replaces whatever the secret store holds.
        other = secrets_.read(kKeys[1]);
    } else {
        access = secrets_.read(kKeys[0]);
        refresh = secrets_.read(kKeys[1]);
        if (const auto text = secrets_.read(kKeys[2]))
            expires = wire::parseIsoTime(*text);
    }
    // Neither store gave a full pair, so all three values are replaced from the file, never mixed
    // with what was read above.
    if (!present(access) || !present(refresh)) {
        const auto record = file_.read();
        if (!record)
            return std::nullopt;
        access = record->accessToken;
        refresh = record->refreshToken;
        expires = record->expiresAt;
        olderCopy = true;
    }
    if (!present(access) || !present(refresh))
        return std::nullopt;

    Session session;
    session.accessToken = *access;
    session.refreshToken = *refresh;
    // Without a readable expiry the session is taken to last kUnknownExpirySec seconds from now;
    // the clock counts milliseconds, hence the factor 1000.
    session.expiresAt = expires.value_or(
        QDateTime::fromMSecsSinceEpoch(clock_.wallMs() + kUnknownExpirySec * 1000, Qt::LocalTime));
    // A failed move is only logged: the session is still returned.
    if (olderCopy)
        tryStore(session);
    StoredSession stored{std::move(session), std::nullopt};
    // Compares with the stored copy because `session` has been moved from. An equal token would be
    // no second chance, so it is left out.
    if (present(other) && *other != stored.session.refreshToken)
        stored.otherRefreshToken = other;
    return stored;
}

void SessionStorage::store(const Session& session)
{
    const QString values[] = {session.accessToken, session.refreshToken, localTimeText(session.expiresAt)};
    // A write that fails throws at once: keys already written stay, and the older copies are not
    // touched.
    for (int i = 0; i < 3; ++i) {
        if (!secrets_.write(kKeys[i], values[i]))
            throw SecretStoreFailure(QStringLiteral("write_failed"), QStringLiteral("could not store ") + kKeys[i]);
    }
    removeOlderCopies();
}

bool SessionStorage::tryStore(const Session& session)
{
    try {
        store(session);
        return true;
    } catch (const SecretStoreFailure& e) {
        qCWarning(lcAccount).noquote() << "[account] secure storage write failed: " + e.code() + QLatin1Char(' ')
                + e.message();
    } catch (const std::exception& e) {
        qCWarning(lcAccount).noquote() << "[account] secure storage write failed (unexpected): "
                + QString::fromUtf8(e.what());
    }
    return false;
}

void SessionStorage::removeOlderCopies()
{
    for (const QString& key : kKeys)
        if (prefs_.contains(key))
            prefs_.remove(key);
    if (file_.exists())
        file_.remove();
}

bool SessionStorage::clear()
{
    // Each removal stands to the left of `&& ok`, so an earlier failure cannot short-circuit a
    // later removal; one failure is enough to return false.
    bool ok = true;
    // Every key is attempted: a session left behind would come back at the next start.
    for (const QString& key : kKeys)
        ok = secrets_.remove(key) && ok;
    ok = file_.remove() && ok;
    for (const QString& key : kKeys)
        ok = prefs_.remove(key) && ok;
    return ok;
}

} // namespace tarvex
