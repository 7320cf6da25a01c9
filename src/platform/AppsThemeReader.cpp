/*
 * Runs the registry tool as a child process and turns its text output into a theme. read() starts
 * the process, suspends until it ends, fails to start or exceeds the time limit, then sorts the
 * outcome into failure, missing value or parsed value. The process and the promise that signals
 * its end are locals of the coroutine, so they last across the wait.
 */
#include "platform/AppsThemeReader.h"

#include "core/TimeLimit.h"

#include <QProcess>
#include <QRegularExpression>

namespace tarvex {

AppsTheme parseAppsUseLightTheme(const QString& output)
{
    // Built once and shared by later calls; `\s+` accepts whatever spacing the tool puts between
    // its columns.
    static const QRegularExpression re(QStringLiteral(R"(AppsUseLightTheme\s+REG_DWORD\s+0x([0-9a-fA-F]+))"));
    const QRegularExpressionMatch m = re.match(output);
    if (!m.hasMatch())
        return AppsTheme::None;
    // Digits too many for 64 bits are some other number all the same.
    bool ok = false;
    const qulonglong value = m.captured(1).toULongLong(&ok, 16);
    if (!ok)
        return AppsTheme::None;
    if (value == 0)
        return AppsTheme::Dark;
    if (value == 1)
        return AppsTheme::Light;
    return AppsTheme::None;
}

const QStringList& RegQueryAppsThemeReader::arguments()
{
    static const QStringList args{QStringLiteral("query"),
                                  QStringLiteral(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)"),
                                  QStringLiteral("/v"), QStringLiteral("AppsUseLightTheme")};
    return args;
}

RegQueryAppsThemeReader::RegQueryAppsThemeReader(QString program, std::chrono::milliseconds timeLimit)
    : program_(std::move(program)), timeLimit_(timeLimit)
{
}

QCoro::Task<AppsThemeRead> RegQueryAppsThemeReader::read()
{
    // An empty path is what the Windows factory passes on when the system folder could not be
    // determined.
    if (program_.isEmpty())
        co_return AppsThemeRead::failed(QStringLiteral("the registry tool was not found"));
    // Settled when the program ends or could not start at all.
    QPromise<void> ended;
    ended.start();
    const QFuture<void> endedFuture = ended.future();
    // Finishes the promise at most once, whichever signal comes first. It refers to `ended`, which
    // is declared before `process` and so outlives it.
    const auto settle = [&ended, endedFuture] {
        if (!endedFuture.isFinished())
            ended.finish();
    };
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // With no input to read, the child cannot sit waiting for some.
    process.setStandardInputFile(QProcess::nullDevice());
    QObject::connect(&process, &QProcess::finished, &process, settle);
    // Other errors must not settle here: a crash, for one, is followed by finished().
    QObject::connect(&process, &QProcess::errorOccurred, &process, [settle](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            settle();
    });
    process.start(program_, arguments(), QIODevice::ReadOnly);
    // On a timeout the child is killed and given up to a second to end before `process` is
    // destroyed.
    if (!co_await awaitWithin(endedFuture, timeLimit_)) {
        process.kill();
        process.waitForFinished(1000);
        co_return AppsThemeRead::failed(QStringLiteral("no answer within ") + QString::number(timeLimit_.count()) +
                                        QStringLiteral(" ms"));
    }
    // Has to come before the exit checks: a process that never started still reports a normal exit
    // with code 0, and its empty output would be taken for an unknown value.
    if (process.error() == QProcess::FailedToStart)
        co_return AppsThemeRead::failed(process.errorString());
    if (process.exitStatus() != QProcess::NormalExit)
        co_return AppsThemeRead::failed(process.errorString());
    if (process.exitCode() != 0)
        co_return AppsThemeRead::noValue();
    co_return AppsThemeRead::value(parseAppsUseLightTheme(QString::fromLocal8Bit(process.readAllStandardOutput())));
}

} // namespace tarvex
