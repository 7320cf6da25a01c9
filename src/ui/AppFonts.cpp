/*
 * Loads the text and icon fonts in two steps. Registering adds the embedded faces to Qt's font
 * database and gathers family names into an AppFonts value; applying turns that value into the
 * application font and logs the outcome. The value is the only thing passed between the steps, so
 * registering must come first, while applying can wait for the UI thread.
 */
#include "ui/AppFonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QResource>

namespace tarvex {

namespace {

Q_LOGGING_CATEGORY(lcFonts, "tarvex.ui.fonts")

// Registers the faces under `paths`; returns the first family they name.
QString addFaces(std::initializer_list<const char*> paths)
{
    QString family;
    for (const char* path : paths) {
        // A negative id means the face did not load; it then counts as having no families, so both
        // failures share the log line and the skip below.
        const int id = addResourceFont(QString::fromLatin1(path));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qCInfo(lcFonts).noquote() << "font " + QString::fromLatin1(path) + " could not be read";
            continue;
        }
        // The first readable face names the family: if the first path fails, the second one's
        // family is taken.
        if (family.isEmpty())
            family = families.first();
    }
    return family;
}

// The first of `candidates` that the system knows, else the empty text.
QString systemFamily(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        if (QFontDatabase::hasFamily(candidate))
            return candidate;
    }
    return {};
}

} // namespace

int addResourceFont(const QString& path)
{
    // fromRawData does not copy, so the bytes must outlive the font. Compressed data is not a font
    // as it lies, so that case, like a path with no resource data, goes to Qt's own loader by
    // path.
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data())
        return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
            reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size())));
    return QFontDatabase::addApplicationFont(path);
}

AppFonts registerAppFonts()
{
    AppFonts fonts;
    // Registered only: its family enters neither the text family nor the fallbacks.
    addResourceFont(QStringLiteral(":/tarvex/fonts/MaterialIcons-Regular.ttf"));
    fonts.family = addFaces({":/tarvex/fonts/Inter-Regular.otf", ":/tarvex/fonts/Inter-Medium.otf",
                             ":/tarvex/fonts/Inter-SemiBold.otf", ":/tarvex/fonts/Inter-Bold.otf"});

    // Persian: Inter has no Arabic script.
    const QString arabic = addFaces({":/tarvex/fonts/NotoSansArabic-Regular.ttf", ":/tarvex/fonts/NotoSansArabic-Bold.ttf"});
    if (!arabic.isEmpty())
        fonts.fallbacks << arabic;

    // Chinese: several megabytes per weight, so the system's own. The
    // simplified forms come first.
    QStringList cjkCandidates;
#ifdef Q_OS_WIN
    cjkCandidates << QStringLiteral("Microsoft YaHei UI") << QStringLiteral("Microsoft YaHei");
#endif
    cjkCandidates << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Noto Sans SC")
                  << QStringLiteral("Source Han Sans SC") << QStringLiteral("WenQuanYi Micro Hei");
    // One installed family is enough; with none, cjk stays empty and no blank name joins the
    // fallbacks.
    fonts.cjk = systemFamily(cjkCandidates);
    if (!fonts.cjk.isEmpty())
        fonts.fallbacks << fonts.cjk;
    return fonts;
}

AppFonts applyAppFonts(AppFonts fonts)
{
    if (fonts.family.isEmpty()) {
        // The application font is left as it is; only its name is filled in for the caller.
        fonts.family = QGuiApplication::font().family();
        qCInfo(lcFonts).noquote() << "Inter not loaded; using the system font " + fonts.family;
    } else {
        qCInfo(lcFonts).noquote() << "loaded font family " + fonts.family;
        // Characters Inter lacks are looked up in the fallbacks first.
        QFont::insertSubstitutions(fonts.family, fonts.fallbacks);
        // Starting from the current font keeps its size and other attributes; only the family list
        // changes.
        QFont base = QGuiApplication::font();
        base.setFamilies(QStringList{fonts.family} + fonts.fallbacks);
        QGuiApplication::setFont(base);
    }
    qCInfo(lcFonts).noquote() << "fallback fonts: "
            + (fonts.fallbacks.isEmpty() ? QStringLiteral("none") : fonts.fallbacks.join(QStringLiteral(", ")));
    if (fonts.cjk.isEmpty())
        qCInfo(lcFonts).noquote() << "no font for Chinese found";
    return fonts;
}

AppFonts loadAppFonts()
{
    return applyAppFonts(registerAppFonts());
}

} // namespace tarvex
