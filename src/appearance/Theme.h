#pragma once
// The light and the dark theme: the colour roles the screens use and the
// shape of the shared controls. QML reads them as plain values.

#include <QColor>
#include <QObject>
#include <QString>

namespace tarvex {

struct Theme {
    Q_GADGET
    Q_PROPERTY(bool dark MEMBER dark CONSTANT)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer CONSTANT)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor tertiary MEMBER tertiary CONSTANT)
    Q_PROPERTY(QColor onTertiary MEMBER onTertiary CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant CONSTANT)
    Q_PROPERTY(QColor shadow MEMBER shadow CONSTANT)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface CONSTANT)
    Q_PROPERTY(QColor onInverseSurface MEMBER onInverseSurface CONSTANT)
    Q_PROPERTY(QColor surfaceTint MEMBER surfaceTint CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest CONSTANT)
    Q_PROPERTY(QColor windowBackground MEMBER windowBackground CONSTANT)
    Q_PROPERTY(QColor card MEMBER card CONSTANT)
    Q_PROPERTY(QColor fieldFill MEMBER fieldFill CONSTANT)
    Q_PROPERTY(QColor noticeBackground MEMBER noticeBackground CONSTANT)
    Q_PROPERTY(QColor noticeText MEMBER noticeText CONSTANT)
    Q_PROPERTY(QColor switchTrackSelected MEMBER switchTrackSelected CONSTANT)
    Q_PROPERTY(QColor selectedBackground MEMBER selectedBackground CONSTANT)
    Q_PROPERTY(QColor good MEMBER good CONSTANT)
    Q_PROPERTY(QColor warn MEMBER warn CONSTANT)
    Q_PROPERTY(QColor goodText MEMBER goodText CONSTANT)
    Q_PROPERTY(QColor warnText MEMBER warnText CONSTANT)
    Q_PROPERTY(QColor primaryPressed MEMBER primaryPressed CONSTANT)
    Q_PROPERTY(QColor disabledContainer MEMBER disabledContainer CONSTANT)
    Q_PROPERTY(QString fontFamily MEMBER fontFamily CONSTANT)
    Q_PROPERTY(QString monoFamily MEMBER monoFamily CONSTANT)
    Q_PROPERTY(int titleFontSize MEMBER titleFontSize CONSTANT)
    Q_PROPERTY(qreal titleLetterSpacing MEMBER titleLetterSpacing CONSTANT)
    Q_PROPERTY(int cardRadius MEMBER cardRadius CONSTANT)
    Q_PROPERTY(int controlRadius MEMBER controlRadius CONSTANT)
    Q_PROPERTY(qreal borderWidth MEMBER borderWidth CONSTANT)
    Q_PROPERTY(qreal focusedBorderWidth MEMBER focusedBorderWidth CONSTANT)
    Q_PROPERTY(int contentWidth MEMBER contentWidth CONSTANT)
    Q_PROPERTY(int sheetWidth MEMBER sheetWidth CONSTANT)

public:
    bool dark = false;
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface;
    QColor primaryContainer, onPrimaryContainer, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, onSurfaceVariant, outline, outlineVariant, shadow;
    QColor inverseSurface, onInverseSurface, surfaceTint;
    // The scheme sets no surface containers; the highest one is the surface.
    QColor surfaceContainerHighest;
    // The window and title bars.
    QColor windowBackground;
    // Cards and the fill of text fields.
    QColor card, fieldFill;
    // Short notices at the bottom of the window.
    QColor noticeBackground, noticeText;
    // Selected switch track (primary at 30 %) and selected backgrounds of
    // segmented buttons and the navigation bar (primary at 12 %); unselected
    // parts use onSurfaceVariant.
    QColor switchTrackSelected, selectedBackground;
    // Status colours of the connection screens: connected and good, working
    // and warning. Failed and bad use the error colour, idle onSurfaceVariant.
    QColor good = QColor::fromRgba(0xFF00E676), warn = QColor::fromRgba(0xFFFFC107);
    // The two as text and icons on cards and the window: the light theme
    // takes darker shades that can be read there.
    QColor goodText, warnText;
    // A filled primary button while it is held down.
    QColor primaryPressed;
    // The fill of a disabled filled button (on-surface at 12 %); its label
    // takes onSurfaceVariant, so it still reads while it is inert.
    QColor disabledContainer;

    QString fontFamily = QStringLiteral("Inter");
    // Account numbers, codes and log lines: a monospaced face the system has
    // (Windows has no "monospace" alias).
#ifdef Q_OS_WIN
    QString monoFamily = QStringLiteral("Consolas");
#else
    QString monoFamily = QStringLiteral("monospace");
#endif
    int titleFontSize = 20;        // bold, not centred
    qreal titleLetterSpacing = -0.3;
    int cardRadius = 14;           // flat, outlineVariant border, no outer margin
    int controlRadius = 12;        // buttons and text fields
    qreal borderWidth = 1;         // card borders and dividers
    qreal focusedBorderWidth = 1.5; // a focused text field, in primary
    // In a wide window: the one width of a page's content column (centred
    // in the page), and of a bottom sheet (centred on the window).
    int contentWidth = 640;
    int sheetWidth = 560;

    bool operator==(const Theme&) const = default;
};

Theme tarvexLightTheme();
Theme tarvexDarkTheme();

} // namespace tarvex

Q_DECLARE_METATYPE(tarvex::Theme)
