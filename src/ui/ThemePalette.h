#pragma once
// The colours and shapes of the theme in effect, for every screen and
// widget (QML: `AppTheme.card`, `AppTheme.tones[vm.pingTone]`). A theme change
// moves every colour to its new value over 200 ms with one animation;
// nothing runs while the theme stays as it is.

#include "appearance/Theme.h"
#include "ui/Tone.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QQmlEngine;
class QJSEngine;

namespace tarvex {

class ThemeProvider;

class ThemePalette final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppTheme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(QColor noticeBackground READ noticeBackground NOTIFY changed)
    Q_PROPERTY(QColor noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(QColor switchTrackSelected READ switchTrackSelected NOTIFY changed)
    Q_PROPERTY(QColor selectedBackground READ selectedBackground NOTIFY changed)
    Q_PROPERTY(QColor good READ good NOTIFY changed)
    Q_PROPERTY(QColor warn READ warn NOTIFY changed)
    Q_PROPERTY(QColor goodText READ goodText NOTIFY changed)
    Q_PROPERTY(QColor warnText READ warnText NOTIFY changed)
    Q_PROPERTY(QColor primaryPressed READ primaryPressed NOTIFY changed)
    Q_PROPERTY(QColor disabledContainer READ disabledContainer NOTIFY changed)
    // Each tone's colours (see toneColours): the mark (a dot, a ring, a
    // status on the connection screens), text and icons over cards and the
    // window, a tinted strip (a banner) and what is drawn on it, a card of the
    // tone (a message bubble) and the text on it.
    Q_PROPERTY(QVariantList tones READ tones NOTIFY changed)
    Q_PROPERTY(QVariantList toneTexts READ toneTexts NOTIFY changed)
    Q_PROPERTY(QVariantList toneContainers READ toneContainers NOTIFY changed)
    Q_PROPERTY(QVariantList onToneContainers READ onToneContainers NOTIFY changed)
    Q_PROPERTY(QVariantList toneSurfaces READ toneSurfaces NOTIFY changed)
    Q_PROPERTY(QVariantList onToneSurfaces READ onToneSurfaces NOTIFY changed)
    Q_PROPERTY(QColor clear READ clear CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    Q_PROPERTY(int titleFontSize READ titleFontSize CONSTANT)
    Q_PROPERTY(qreal titleLetterSpacing READ titleLetterSpacing CONSTANT)
    Q_PROPERTY(int cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(int controlRadius READ controlRadius CONSTANT)
    Q_PROPERTY(qreal borderWidth READ borderWidth CONSTANT)
    Q_PROPERTY(qreal focusedBorderWidth READ focusedBorderWidth CONSTANT)
    Q_PROPERTY(int contentWidth READ contentWidth CONSTANT)
    Q_PROPERTY(int sheetWidth READ sheetWidth CONSTANT)

public:
    explicit ThemePalette(ThemeProvider* provider, std::chrono::milliseconds fade = std::chrono::milliseconds(200),
                          QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ThemePalette)

    static ThemePalette* create(QQmlEngine* engine, QJSEngine*);

    bool dark() const { return target_.dark; }
    QColor primary() const { return current_.primary; }
    QColor onPrimary() const { return current_.onPrimary; }
    QColor secondary() const { return current_.secondary; }
    QColor onSecondary() const { return current_.onSecondary; }
    QColor error() const { return current_.error; }
    QColor onError() const { return current_.onError; }
    QColor surface() const { return current_.surface; }
    QColor onSurface() const { return current_.onSurface; }
    QColor primaryContainer() const { return current_.primaryContainer; }
    QColor onPrimaryContainer() const { return current_.onPrimaryContainer; }
    QColor secondaryContainer() const { return current_.secondaryContainer; }
    QColor onSecondaryContainer() const { return current_.onSecondaryContainer; }
    QColor tertiary() const { return current_.tertiary; }
    QColor onTertiary() const { return current_.onTertiary; }
    QColor onSurfaceVariant() const { return current_.onSurfaceVariant; }
    QColor outline() const { return current_.outline; }
    QColor outlineVariant() const { return current_.outlineVariant; }
    QColor shadow() const { return current_.shadow; }
    QColor inverseSurface() const { return current_.inverseSurface; }
    QColor onInverseSurface() const { return current_.onInverseSurface; }
    QColor surfaceTint() const { return current_.surfaceTint; }
    QColor surfaceContainerHighest() const { return current_.surfaceContainerHighest; }
    QColor windowBackground() const { return current_.windowBackground; }
    QColor card() const { return current_.card; }
    QColor fieldFill() const { return current_.fieldFill; }
    QColor noticeBackground() const { return current_.noticeBackground; }
    QColor noticeText() const { return current_.noticeText; }
    QColor switchTrackSelected() const { return current_.switchTrackSelected; }
    QColor selectedBackground() const { return current_.selectedBackground; }
    QColor good() const { return current_.good; }
    QColor warn() const { return current_.warn; }
    QColor goodText() const { return current_.goodText; }
    QColor warnText() const { return current_.warnText; }
    QColor primaryPressed() const { return current_.primaryPressed; }
    QColor disabledContainer() const { return current_.disabledContainer; }
    // Draws nothing: the fill of an outlined shape.
    QColor clear() const { return QColor(Qt::transparent); }
    QString fontFamily() const { return target_.fontFamily; }
    QString monoFamily() const { return target_.monoFamily; }
    int titleFontSize() const { return target_.titleFontSize; }
    qreal titleLetterSpacing() const { return target_.titleLetterSpacing; }
    int cardRadius() const { return target_.cardRadius; }
    int controlRadius() const { return target_.controlRadius; }
    qreal borderWidth() const { return target_.borderWidth; }
    qreal focusedBorderWidth() const { return target_.focusedBorderWidth; }
    int contentWidth() const { return target_.contentWidth; }
    int sheetWidth() const { return target_.sheetWidth; }

    struct ToneColours {
        QColor mark, text, container, onContainer, surface, onSurface;
    };
    // The colours of `value` (a Tone value; anything else is Muted) in `theme`:
    // the one mapping from what something means to how it is drawn.
    static ToneColours toneColours(const Theme& theme, int value);
    // The same in the colours on screen.
    ToneColours toneColours(int value) const { return toneColours(current_, value); }
    // The mapping for QML, indexed by Tone value (`AppTheme.toneTexts[vm.tone]`):
    // lists, not functions, so that a binding follows a theme change.
    QVariantList tones() const { return tones_.mark; }
    QVariantList toneTexts() const { return tones_.text; }
    QVariantList toneContainers() const { return tones_.container; }
    QVariantList onToneContainers() const { return tones_.onContainer; }
    QVariantList toneSurfaces() const { return tones_.surface; }
    QVariantList onToneSurfaces() const { return tones_.onSurface; }
    // `colour` at `opacity` (0 to 1) of its own alpha: tints and glows.
    Q_INVOKABLE QColor alpha(const QColor& colour, qreal opacity) const { return faded(colour, opacity); }
    static QColor faded(const QColor& colour, qreal opacity);

    // Whether a theme change is still fading in.
    bool fading() const { return fade_.state() == QAbstractAnimation::Running; }

Q_SIGNALS:
    void changed();

private:
    void follow();
    void blend(qreal progress);
    void mapTones();

    QPointer<ThemeProvider> provider_;
    Theme from_, target_, current_;
    QVariantAnimation fade_;
    struct ToneLists {
        QVariantList mark, text, container, onContainer, surface, onSurface;
    } tones_;
};

} // namespace tarvex
