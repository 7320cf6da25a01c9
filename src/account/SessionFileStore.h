#pragma once
// The session file that earlier versions kept in the application-support
// folder ("session.json": the texts "access", "refresh" and "expires"). It
// is only read, to move its tokens into the secret store, and then deleted.

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvex {

class SessionFileStore final {
public:
    static constexpr const char* kFileName = "session.json";

    struct Record {
        QString accessToken;
        QString refreshToken;
        std::optional<QDateTime> expiresAt;  // none when missing or not a time
    };

    // The file in `folder`; the folder is created when it is missing.
    explicit SessionFileStore(const QString& folder);

    const QString& path() const { return path_; }
    bool exists() const;
    // None for a missing or unreadable file, content that is not a JSON
    // object, or an object without the texts "access" and "refresh".
    std::optional<Record> read() const;
    // Never fails; true when the file is gone afterwards.
    bool remove() const;

private:
    QString path_;
};

} // namespace tarvex
