#include "BundledFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QStringList>

namespace tavrel {

namespace {

Q_LOGGING_CATEGORY(bundledFontsLog, "desktop.fonts")

QString bundledFontPath(const char *fileName)
{
    return QStringLiteral(":/Tavrel/Desktop/fonts/") + QString::fromLatin1(fileName);
}

// The first family of the registered font, or empty when it could not be loaded.
QString registerBundledFont(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qCWarning(bundledFontsLog) << "could not load the bundled font" << path;
        return {};
    }
    return families.constFirst();
}

BundledFontFamilies registerBundledFonts()
{
    BundledFontFamilies families;
    for (const char *weight : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold", "Black"}) {
        const QString family = registerBundledFont(bundledFontPath("Nunito-") + QString::fromLatin1(weight) + QStringLiteral(".ttf"));
        if (families.rounded.isEmpty())
            families.rounded = family;
    }
    families.icons = registerBundledFont(bundledIconFontPath());
    families.iconsFill = registerBundledFont(bundledIconFillFontPath());
    // The system's fallbacks for a face come in fontconfig's order, where a monochrome face with a
    // few emoji (DejaVu Sans) stands before the colour one: a substitute is tried before them.
    // Only the rounded face, a real family: the default face is an alias, whose substitute would
    // become its first face and lend every default text the emoji font's line metrics.
    families.emoji = installedColourEmojiFamily();
    if (!families.emoji.isEmpty()) {
        if (!families.rounded.isEmpty() && !QFont::substitutes(families.rounded).contains(families.emoji))
            QFont::insertSubstitution(families.rounded, families.emoji);
    } else {
        qCInfo(bundledFontsLog) << "no colour emoji font is installed; emoji are drawn from the system's fallbacks";
    }
    return families;
}

} // namespace

const BundledFontFamilies &bundledFontFamilies()
{
    static const BundledFontFamilies families = registerBundledFonts();
    return families;
}

QString bundledIconFontPath()
{
    return bundledFontPath("Phosphor.ttf");
}

QString bundledIconFillFontPath()
{
    return bundledFontPath("Phosphor-Fill.ttf");
}

QString bundledFontLicencePath(const QString &fileName)
{
    return bundledFontPath("") + fileName;
}

QString installedColourEmojiFamily()
{
    const QStringList installed = QFontDatabase::families();
    for (const char *family : {"Noto Color Emoji", "Twemoji", "JoyPixels", "Apple Color Emoji", "Segoe UI Emoji"}) {
        const QString name = QString::fromLatin1(family);
        if (installed.contains(name))
            return name;
    }
    return {};
}

} // namespace tavrel
