/*
 * Assembles the running version, hands out the fixed site pages and lists the third-party
 * components. The version takes one path: the application's values are gathered into a map, and a
 * single check turns that map into a version or into nothing. The page addresses and the component
 * list are built on first use and then kept until the process ends, so callers may hold on to the
 * references and the span.
 */
#include "AboutData.h"

#include <QCoreApplication>
#include <QMetaType>

#include <vector>

namespace tavrel {

namespace {

std::optional<QString> aboutNonEmptyText(const QVariantMap &info, const char *key)
{
    // A missing key yields an invalid variant, which fails the type test below just as a number
    // does: an integer 212 is refused, the text "212" is accepted.
    const QVariant value = info.value(QString::fromLatin1(key));
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The product's web site; its pages are fixed by the build, never made from input.
QUrl aboutSitePage(const char *path)
{
    // The path is appended as it stands, so it has to bring its own leading slash, as "/privacy"
    // does.
    return QUrl(QStringLiteral("https://tavrel.app") + QString::fromLatin1(path));
}

} // namespace

std::optional<AppVersion> AppVersion::fromInfo(const QVariantMap &info)
{
    const std::optional<QString> marketing = aboutNonEmptyText(info, kAppVersionMarketingKey);
    const std::optional<QString> build = aboutNonEmptyText(info, kAppVersionBuildKey);
    // One missing half rejects the whole version, so no caller ever shows a version without its
    // build.
    if (!marketing || !build)
        return std::nullopt;
    return AppVersion{*marketing, *build};
}

std::optional<AppVersion> AppVersion::current()
{
    const QCoreApplication *application = QCoreApplication::instance();
    // Without an application object there is no property to read the build number from.
    if (application == nullptr)
        return std::nullopt;
    QVariantMap info;
    info.insert(QString::fromLatin1(kAppVersionMarketingKey), QCoreApplication::applicationVersion());
    // The build number is a dynamic property and may be set as a number. Turning it into text here
    // lets 212 pass the strict text check; an unset property stays out of the map, which leads to
    // no version.
    const QVariant build = application->property(kAppVersionBuildKey);
    if (build.isValid())
        info.insert(QString::fromLatin1(kAppVersionBuildKey), build.toString());
    return fromInfo(info);
}

QString AppVersion::displayText() const
{
    return marketingVersion + QStringLiteral(" (") + buildNumber + QStringLiteral(")");
}

const QUrl &LegalLinks::website()
{
    // Built on the first call and never changed, so the returned reference stays valid for later
    // use.
    static const QUrl url = aboutSitePage("");
    return url;
}

const QUrl &LegalLinks::privacyPolicy()
{
    static const QUrl url = aboutSitePage("/privacy");
    return url;
}

const QUrl &LegalLinks::termsOfUse()
{
    static const QUrl url = aboutSitePage("/terms");
    return url;
}

const QUrl &LegalLinks::support()
{
    static const QUrl url = aboutSitePage("/support");
    return url;
}

std::span<const OpenSourceNotice> OpenSourceNotices::all()
{
    // One entry per third-party component the desktop build ships, the rich editor's web bundle
    // included (its package lock names the tiptap, KaTeX and lowlight packages).
    static const std::vector<OpenSourceNotice> notices = [] {
        const auto notice = [](const char *name, const char *license, const char *url) {
            return OpenSourceNotice{QString::fromUtf8(name), QString::fromUtf8(license), QUrl(QString::fromUtf8(url))};
        };
        // The order here is the order shown. Names also serve as lookup keys when a notice is
        // opened, so a new entry needs a name of its own.
        return std::vector<OpenSourceNotice>{
            notice("Qt", "LGPL-3.0-only", "https://www.qt.io/"),
            notice("nlohmann/json", "MIT", "https://github.com/nlohmann/json"),
            notice("date", "MIT", "https://github.com/HowardHinnant/date"),
            notice("libzip", "BSD-3-Clause", "https://libzip.org/"),
            notice("QtKeychain", "BSD-3-Clause", "https://github.com/frankosterfeld/qtkeychain"),
            notice("QCoro", "MIT", "https://github.com/qcoro/qcoro"),
            notice("SQLite", "blessing", "https://sqlite.org/"),
            notice("Tiptap", "MIT", "https://github.com/ueberdosis/tiptap"),
            notice("ProseMirror", "MIT", "https://prosemirror.net/"),
            notice("KaTeX", "MIT", "https://github.com/KaTeX/KaTeX"),
            notice("lowlight", "MIT", "https://github.com/wooorm/lowlight"),
            notice("highlight.js", "BSD-3-Clause", "https://github.com/highlightjs/highlight.js"),
            notice("Phosphor Icons", "MIT", "https://github.com/phosphor-icons/web"),
            notice("Nunito", "OFL-1.1", "https://github.com/googlefonts/nunito"),
        };
    }();
    // The span only views the list; it stays valid because the list is static and constant.
    return notices;
}

} // namespace tavrel
