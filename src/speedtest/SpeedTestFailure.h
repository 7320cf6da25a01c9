#pragma once
// The failure that ends a speed-test run; its text is what the failed result shows.

#include <QString>

#include <chrono>
#include <exception>
#include <string>

namespace tarvex {

class SpeedTestFailure final : public std::exception {
public:
    explicit SpeedTestFailure(QString text) : text_(std::move(text)), utf8_(text_.toStdString()) {}

    // A failure the client detects itself reads "Exception: <message>".
    static SpeedTestFailure raised(const QString& message) { return SpeedTestFailure(QStringLiteral("Exception: ") + message); }
    // A time limit that passed while waiting for `what`.
    static SpeedTestFailure timedOut(std::chrono::milliseconds limit, const QString& what)
    {
        const qint64 ms = limit.count();
        const QString amount = ms % 1000 == 0 ? QString::number(ms / 1000) + QStringLiteral(" s")
                                              : QString::number(ms) + QStringLiteral(" ms");
        return SpeedTestFailure(QStringLiteral("Timed out after ") + amount + QStringLiteral(" waiting for ") + what);
    }

    const QString& text() const { return text_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString text_;
    std::string utf8_;
};

} // namespace tarvex
