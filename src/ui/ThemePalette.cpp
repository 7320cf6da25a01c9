#include "ui/ThemePalette.h"

#include "appearance/ThemeProvider.h"
#include "ui/QmlTypes.h"

#include <QQmlEngine>

#include <array>

namespace tarvex {

namespace {

constexpr std::array kColourRoles = {
    &Theme::primary,
    &Theme::onPrimary,
    &Theme::secondary,
    &Theme::onSecondary,
    &Theme::error,
    &Theme::onError,
    &Theme::surface,
    &Theme::onSurface,
    &Theme::primaryContainer,
    &Theme::onPrimaryContainer,
    &Theme::secondaryContainer,
    &Theme::onSecondaryContainer,
    &Theme::tertiary,
    &Theme::onTertiary,
    &Theme::onSurfaceVariant,
    &Theme::outline,
    &Theme::outlineVariant,
    &Theme::shadow,
    &Theme::inverseSurface,
    &Theme::onInverseSurface,
    &Theme::surfaceTint,
    &Theme::surfaceContainerHighest,
    &Theme::windowBackground,
    &Theme::card,
    &Theme::fieldFill,
    &Theme::noticeBackground,
    &Theme::noticeText,
    &Theme::switchTrackSelected,
    &Theme::selectedBackground,
    &Theme::good,
    &Theme::warn,
    &Theme::goodText,
    &Theme::warnText,
    &Theme::primaryPressed,
};

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

} // namespace

ThemePalette::ThemePalette(ThemeProvider* provider, std::chrono::milliseconds fade, QObject* parent)
    : QObject(parent), provider_(provider)
{
    if (provider_) {
        target_ = current_ = from_ = provider_->theme();
        connect(provider_, &ThemeProvider::changed, this, &ThemePalette::follow);
    }
    fade_.setDuration(int(fade.count()));
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { blend(v.toReal()); });
}

ThemePalette* ThemePalette::create(QQmlEngine*, QJSEngine*)
{
    // One per engine; the engine owns it.
    return new ThemePalette(SingletonSlot<ThemeProvider>::get());
}

QColor ThemePalette::tone(int value) const
{
    switch (value) {
    case Tone::Good:
        return current_.good;
    case Tone::Warn:
        return current_.warn;
    case Tone::Bad:
        return current_.error;
    default:
        return current_.onSurfaceVariant;
    }
}

QColor ThemePalette::alpha(const QColor& colour, qreal opacity) const
{
    QColor out = colour;
    out.setAlphaF(float(colour.alphaF() * qBound(0.0, opacity, 1.0)));
    return out;
}

void ThemePalette::follow()
{
    const Theme next = provider_->theme();
    if (next == target_)
        return;
    // A change during a fade starts from the colours on screen.
    from_ = current_;
    target_ = next;
    fade_.stop();
    if (fade_.duration() <= 0) {
        blend(1.0);
        return;
    }
    fade_.start();
}

void ThemePalette::blend(qreal progress)
{
    for (QColor Theme::*role : kColourRoles)
        current_.*role = mix(from_.*role, target_.*role, progress);
    current_.dark = target_.dark;
    Q_EMIT changed();
}

} // namespace tarvex

#include "moc_ThemePalette.cpp"
