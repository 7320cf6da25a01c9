#include "appearance/Theme.h"

#include <cmath>

namespace tarvex {

namespace {

QColor argb(QRgb v) { return QColor::fromRgba(v); }

// `c` with its alpha at `opacity` (0 to 1), rounded to the nearest step.
QColor withOpacity(QRgb c, double opacity)
{
    QColor out = QColor::fromRgba(c);
    out.setAlpha(static_cast<int>(std::lround(opacity * 255.0)));
    return out;
}

const QRgb kWhite = 0xFFFFFFFF;
const QRgb kBlack = 0xFF000000;
const QRgb kGreen = 0xFF00E676;

// What both themes share, around their colour scheme (the colour roles
// already set in `scheme`).
Theme buildTheme(Theme scheme, bool dark, QColor windowBackground)
{
    Theme t = std::move(scheme);
    t.dark = dark;
    t.surfaceContainerHighest = t.surface;
    t.windowBackground = windowBackground;
    t.switchTrackSelected = withOpacity(t.primary.rgba(), 0.30);
    t.selectedBackground = withOpacity(t.primary.rgba(), 0.12);
    t.goodText = dark ? t.good : t.good.darker(220);
    t.warnText = dark ? t.warn : t.warn.darker(185);
    t.primaryPressed = t.primary.darker(110);
    t.disabledContainer = withOpacity(t.onSurface.rgba(), 0.12);
    return t;
}

} // namespace

Theme tarvexDarkTheme()
{
    Theme s;
    s.primary = argb(kGreen);
    s.onPrimary = argb(0xFF12121F);
    s.secondary = argb(0xFFFFC107);
    s.onSecondary = argb(0xFF12121F);
    // Lighter than the scheme's usual red, blue and muted grey, so they read
    // as text on their own tints over the dark cards too.
    s.error = argb(0xFFFF6E6E);
    // Dark ink on the bright error and blue fills: white on them stays
    // under 4.5:1.
    s.onError = argb(0xFF12121F);
    s.surface = argb(0xFF1A1A2E);
    s.onSurface = argb(0xFFE8E8EB);
    s.primaryContainer = argb(0xFF0D2818);
    s.onPrimaryContainer = argb(0xFF69F0AE);
    s.secondaryContainer = withOpacity(0xFFFF8F00, 0.15);
    s.onSecondaryContainer = argb(0xFFFFE082);
    s.tertiary = argb(0xFF6EA0FF);
    s.onTertiary = argb(0xFF12121F);
    s.onSurfaceVariant = argb(0xFFA0A0B0);
    // Light enough to draw a field's or a button's edge at 3:1 on the cards
    // and the window.
    s.outline = argb(0xFF74748C);
    // Dividers and a card's edge still show on the cards.
    s.outlineVariant = argb(0xFF40405A);
    s.shadow = argb(kBlack);
    s.inverseSurface = argb(0xFFF5F5F7);
    s.onInverseSurface = argb(0xFF1A1A2E);
    s.surfaceTint = argb(kGreen);
    Theme t = buildTheme(s, true, argb(0xFF12121F));
    t.card = argb(0xFF222236);
    t.fieldFill = argb(0xFF222236);
    // A notice stands out from the cards it floats over: light on dark.
    t.noticeBackground = s.inverseSurface;
    t.noticeText = s.onInverseSurface;
    return t;
}

Theme tarvexLightTheme()
{
    Theme s;
    // The bright green carries no text on white and white carries none on
    // it (under 2:1 both ways): the light theme's primary, secondary, error
    // and blue are deeper shades that read at 4.5:1 as text on the window,
    // the cards and their own pale tints, and under white labels. The
    // connection's green marks (`good`) stay bright.
    s.primary = argb(0xFF006B35);
    s.onPrimary = argb(kWhite);
    s.secondary = argb(0xFF8A4B00);
    s.onSecondary = argb(kWhite);
    s.error = argb(0xFFB3261E);
    s.onError = argb(kWhite);
    s.surface = argb(kWhite);
    s.onSurface = argb(0xFF1A1A2E);
    s.primaryContainer = withOpacity(kGreen, 0.10);
    s.onPrimaryContainer = argb(0xFF006B35);
    s.secondaryContainer = withOpacity(0xFFFFC107, 0.12);
    s.onSecondaryContainer = argb(0xFF8A4B00);
    s.tertiary = argb(0xFF1E4FD8);
    s.onTertiary = argb(kWhite);
    s.onSurfaceVariant = argb(0xFF555568);
    s.outline = argb(0xFF77778A);
    s.outlineVariant = argb(0xFFCCCCD0);
    s.shadow = withOpacity(kBlack, 0.12);
    s.inverseSurface = argb(0xFF1A1A2E);
    s.onInverseSurface = argb(0xFFE8E8EB);
    s.surfaceTint = argb(0xFF00C853);
    Theme t = buildTheme(s, false, argb(0xFFF5F5F7));
    t.card = argb(kWhite);
    t.fieldFill = argb(0xFFF5F5F7);
    t.noticeBackground = argb(0xFF1A1A2E);
    t.noticeText = argb(kWhite);
    // Amber text reads on the amber tints only this dark.
    t.warnText = argb(0xFF7A5C00);
    return t;
}

} // namespace tarvex

#include "moc_Theme.cpp"
