#include "platform/AppsThemeReader.h"

#include <QCoroProcess>
#include <QProcess>
#include <QRegularExpression>

namespace tarvex {

AppsTheme parseAppsUseLightTheme(const QString& output)
{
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
    if (program_.isEmpty())
        co_return AppsThemeRead::failed(QStringLiteral("the registry tool was not found"));
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!co_await qCoro(process).start(program_, arguments(), QIODevice::ReadOnly, timeLimit_))
        co_return AppsThemeRead::failed(process.errorString());
    if (!co_await qCoro(process).waitForFinished(timeLimit_)) {
        process.kill();
        process.waitForFinished(1000);
        co_return AppsThemeRead::failed(QStringLiteral("no answer within ") + QString::number(timeLimit_.count()) + QStringLiteral(" ms"));
    }
    if (process.exitStatus() != QProcess::NormalExit)
        co_return AppsThemeRead::failed(process.errorString());
    if (process.exitCode() != 0)
        co_return AppsThemeRead::noValue();
    co_return AppsThemeRead::value(parseAppsUseLightTheme(QString::fromLocal8Bit(process.readAllStandardOutput())));
}

} // namespace tarvex
