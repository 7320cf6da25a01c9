#pragma once
// The client's identification, the same for the whole process: the platform
// tag, the version and the User-Agent text "tarvex-<platform>/<version>".

#include <QString>

namespace tarvex {

class UserAgent final {
public:
    // Computes the values from the build version; called once at start-up.
    // Until then they are those of the built version.
    static void init(const QString& buildVersionText);
    static void init();

    static QString platform();
    // The build version up to its first "+"; "0.0.0" when that part is empty.
    static QString version();
    static QString userAgent();

    // The version part of a build version text.
    static QString versionOf(const QString& buildVersionText);

private:
    UserAgent() = delete;
};

} // namespace tarvex
