#pragma once
// Reads whether the system asks apps to be light or dark.

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

namespace tarvex {

enum class AppsTheme { None, Dark, Light };

struct AppsThemeRead {
    enum class Kind {
        Value,   // the setting was read; `theme` holds it (None: unknown value)
        NoValue, // the setting does not exist or cannot be read here; keep what is known
        Failed,  // the query itself failed; `error` says why
    };
    Kind kind = Kind::NoValue;
    AppsTheme theme = AppsTheme::None;
    QString error;

    static AppsThemeRead value(AppsTheme t) { return {Kind::Value, t, {}}; }
    static AppsThemeRead noValue() { return {}; }
    static AppsThemeRead failed(QString why) { return {Kind::Failed, AppsTheme::None, std::move(why)}; }
};

class AppsThemeReader {
public:
    virtual ~AppsThemeReader() = default;
    virtual QCoro::Task<AppsThemeRead> read() = 0;
};

// The output of `reg query ... /v AppsUseLightTheme`: 0x0 is dark, 0x1 light;
// any other number, or no such line, gives None.
AppsTheme parseAppsUseLightTheme(const QString& output);

// Runs `program` (the registry tool, by its full path) with the query of
// AppsUseLightTheme and parses its output. A non-zero exit means the value
// does not exist; a program that cannot start, crashes or outlasts
// `timeLimit` is a failure.
class RegQueryAppsThemeReader final : public AppsThemeReader {
public:
    static const QStringList& arguments();

    explicit RegQueryAppsThemeReader(QString program, std::chrono::milliseconds timeLimit = std::chrono::seconds(10));
    QCoro::Task<AppsThemeRead> read() override;

private:
    QString program_;
    std::chrono::milliseconds timeLimit_;
};

// The reader of this system: the registry on Windows, the desktop portal's
// colour scheme elsewhere.
std::unique_ptr<AppsThemeReader> makePlatformAppsThemeReader();

} // namespace tarvex
