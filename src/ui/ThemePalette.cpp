/*
 * Serves the theme's colours to QML and fades them to new ones when the theme changes. The
 * provider's signal reaches follow, which fixes the start and end colours and starts the
 * animation; each step of it runs blend, which mixes the colours, rebuilds the tone lists and
 * emits changed. Three themes carry the state: where the fade began, where it ends and what is on
 * screen now.
 */
#include "ui/ThemePalette.h"

#include "appearance/ThemeProvider.h"
#include "ui/SingletonSlot.h"

#include <QQmlEngine>

#include <array>

namespace tarvex {

namespace {

// blend moves only the roles listed here, so a colour left out would keep its value from
// construction through every theme change.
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
    &Theme::disabledContainer,
};

// Alpha is mixed like the other channels; a channel going from 0.2 to 0.6 is at 0.3 when t is
// 0.25.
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
        // The first theme is taken without a fade; with no provider the colours stay those of a
        // default Theme.
        target_ = current_ = from_ = provider_->theme();
        connect(provider_, &ThemeProvider::changed, this, &ThemePalette::follow);
    }
    mapTones();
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

// Each braced list fills ToneColours by position: mark, text, container, onContainer, surface,
// onSurface.
ThemePalette::ToneColours ThemePalette::toneColours(const Theme& t, int value)
{
    // Good and warn text take the theme's text shades, also on their own
    // cards: the light theme's on-container colours are too faint on the
    // pale tints.
    switch (value) {
    case Tone::Good:
        return {t.good, t.goodText, faded(t.good, 0.14), t.goodText, t.primaryContainer, t.goodText};
    case Tone::Warn:
        return {t.warn, t.warnText, faded(t.warn, 0.14), t.warnText, t.secondaryContainer, t.warnText};
    case Tone::Bad:
        // A strip that says access is gone is filled, so its text reads.
        return {t.error, t.error, t.error, t.onError, faded(t.error, 0.12), t.error};
    case Tone::Accent:
        return {t.primary, t.primary, faded(t.primary, 0.10), t.primary, t.primaryContainer, t.primary};
    case Tone::News:
        return {t.tertiary, t.tertiary, faded(t.tertiary, 0.16), t.onSurface, faded(t.tertiary, 0.12), t.tertiary};
    case Tone::Settled:
        return {t.secondary, t.secondary, faded(t.secondary, 0.14), t.secondary, t.secondaryContainer, t.secondary};
    default:
        return {t.onSurfaceVariant, t.onSurfaceVariant, faded(t.onSurfaceVariant, 0.12), t.onSurfaceVariant, t.card,
                t.onSurface};
    }
}

void ThemePalette::mapTones()
{
    // Cleared first because the loop appends in enum order, which makes an entry's index its Tone
    // value; otherwise the first seven entries would keep the old colours.
    tones_ = {};
    for (int value = Tone::Muted; value <= Tone::Settled; ++value) {
        const ToneColours c = toneColours(current_, value);
        tones_.mark.append(c.mark);
        tones_.text.append(c.text);
        tones_.container.append(c.container);
        tones_.onContainer.append(c.onContainer);
        tones_.surface.append(c.surface);
        tones_.onSurface.append(c.onSurface);
    }
}

QColor ThemePalette::faded(const QColor& colour, qreal opacity)
{
    QColor out = colour;
    // Scales the colour's own alpha: 0.5 at opacity 0.14 gives 0.07, and an opacity of 1.5 counts
    // as 1.
    out.setAlphaF(float(colour.alphaF() * qBound(0.0, opacity, 1.0)));
    return out;
}

void ThemePalette::follow()
{
    const Theme next = provider_->theme();
    // Compared with the target, not with the screen, so a repeated signal during a fade does not
    // restart it.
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
    // Rebuilt before the signal, so that bindings that read the lists on changed get this step's
    // colours.
    mapTones();
    Q_EMIT changed();
}

} // namespace tarvex

#include "moc_ThemePalette.cpp"
