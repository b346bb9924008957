/*
 * Gives the about section its version text, site host and component list, and opens links on
 * request. Callers pass a page or component name, never an address; the name is looked up in the
 * fixed data and the address found there goes to the opener.
 */
#include "SettingsAbout.h"

#include "AboutData.h"

#include <QDesktopServices>
#include <QVariantMap>

namespace tavrel {

SettingsAbout::SettingsAbout(QObject *parent)
    : SettingsAbout([](const QUrl &url) { QDesktopServices::openUrl(url); }, parent)
{
}

// The opener can be replaced, so links can be followed without starting a browser.
SettingsAbout::SettingsAbout(Opener opener, QObject *parent) : QObject(parent), m_opener(std::move(opener)) {}

QString SettingsAbout::versionText() const
{
    const std::optional<AppVersion> version = AppVersion::current();
    // An incomplete version yields an empty text.
    return version ? version->displayText() : QString();
}

QString SettingsAbout::websiteHost() const
{
    return LegalLinks::website().host();
}

QVariantList SettingsAbout::notices() const
{
    QVariantList list;
    for (const OpenSourceNotice &notice : OpenSourceNotices::all())
        list.append(QVariantMap{{QStringLiteral("name"), notice.name},
                                {QStringLiteral("license"), notice.license},
                                {QStringLiteral("url"), notice.url.toString()}});
    return list;
}

void SettingsAbout::openLink(const QString &page) const
{
    // A page name outside these four opens nothing.
    if (page == QStringLiteral("website"))
        m_opener(LegalLinks::website());
    else if (page == QStringLiteral("support"))
        m_opener(LegalLinks::support());
    else if (page == QStringLiteral("privacy"))
        m_opener(LegalLinks::privacyPolicy());
    else if (page == QStringLiteral("terms"))
        m_opener(LegalLinks::termsOfUse());
}

void SettingsAbout::openNotice(const QString &name) const
{
    for (const OpenSourceNotice &notice : OpenSourceNotices::all())
        if (notice.name == name) {
            // Names are unique, so the first match ends the search; an unknown name falls through
            // without opening anything.
            m_opener(notice.url);
            return;
        }
}

} // namespace tavrel
