#include "BundledFonts.h"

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

} // namespace tavrel
