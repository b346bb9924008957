/*
 * Checks the facts shown about the app and the in-memory account session. Version values travel
 * through an info map into AppVersion::fromInfo, which gives nothing unless both are usable. The
 * legal links and open source notices are checked as plain data, then through SettingsAbout, whose
 * opener is replaced by a function that records each address, so no browser is started. The
 * account test drives the session directly and reads its request counter.
 */
#include "Settings/AboutData.h"
#include "Settings/AccountServices.h"
#include "Settings/SettingsAbout.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using tavrel::AppVersion;

// An invalid QVariant leaves its key out of the map. This lets a caller tell a missing value from
// one that is present but empty or of the wrong type.
QVariantMap aboutInfo(const QVariant &version, const QVariant &build)
{
    QVariantMap info;
    if (version.isValid())
        info.insert(QString::fromLatin1(tavrel::kAppVersionMarketingKey), version);
    if (build.isValid())
        info.insert(QString::fromLatin1(tavrel::kAppVersionBuildKey), build);
    return info;
}

} // namespace

TEST(AboutData, VersionNeedsBothValuesAsNonEmptyText)
{
    const std::optional<AppVersion> version = AppVersion::fromInfo(aboutInfo(QStringLiteral("1.4"), QStringLiteral("212")));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->displayText(), QStringLiteral("1.4 (212)"));
    EXPECT_EQ(version, AppVersion::fromInfo(aboutInfo(QStringLiteral("1.4"), QStringLiteral("212"))));
    EXPECT_NE(version, AppVersion::fromInfo(aboutInfo(QStringLiteral("1.4"), QStringLiteral("213"))));

    // Each row spoils one value and keeps the other good, so a refusal can only come from the
    // spoiled one. The number rows matter because QVariant would readily convert 1.4 to the text
    // "1.4"; fromInfo has to look at the type, not just at the converted text.
    const struct {
        const char *label;
        QVariant version;
        QVariant build;
    } refused[] = {
        {"short version as a number", QVariant(1.4), QStringLiteral("212")},
        {"empty short version", QStringLiteral(""), QStringLiteral("212")},
        {"missing short version", QVariant(), QStringLiteral("212")},
        {"empty build", QStringLiteral("2.0"), QStringLiteral("")},
        {"missing build", QStringLiteral("2.0"), QVariant()},
        {"build as a number", QStringLiteral("2.0"), QVariant(57)},
    };
    for (const auto &each : refused) {
        SCOPED_TRACE(each.label);
        EXPECT_FALSE(AppVersion::fromInfo(aboutInfo(each.version, each.build)));
    }
}

TEST(AboutData, LinksAreSecurePagesOfOneSiteAndNoticesAreUnique)
{
    using namespace tavrel;
    EXPECT_EQ(LegalLinks::website().scheme(), QStringLiteral("https"));
    // The other links are compared with this host and not with a literal, so the site can move as
    // long as all four addresses move together.
    const QString host = LegalLinks::website().host();
    EXPECT_FALSE(host.isEmpty());
    for (const auto &[link, path] : {std::pair{&LegalLinks::privacyPolicy(), "/privacy"},
                                     std::pair{&LegalLinks::termsOfUse(), "/terms"},
                                     std::pair{&LegalLinks::support(), "/support"}}) {
        EXPECT_EQ(link->scheme(), QStringLiteral("https"));
        EXPECT_EQ(link->host(), host);
        EXPECT_EQ(link->path(), QString::fromLatin1(path));
    }

    QSet<QString> names;
    for (const OpenSourceNotice &notice : OpenSourceNotices::all()) {
        SCOPED_TRACE(notice.name.toStdString());
        // The check has to come before the insert, or each name would be found as its own
        // duplicate. The filled set is used again below to look up the shipped components by exact
        // name.
        EXPECT_FALSE(names.contains(notice.name));
        names.insert(notice.name);
        EXPECT_FALSE(notice.license.isEmpty());
        EXPECT_TRUE(notice.url.isValid());
        EXPECT_EQ(notice.url.scheme(), QStringLiteral("https"));
    }
    // The components the build actually ships.
    for (const char *shipped : {"Qt", "nlohmann/json", "date", "libzip", "QtKeychain", "QCoro", "Tiptap", "KaTeX",
                                "lowlight", "Phosphor Icons", "Nunito"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(shipped))) << shipped;
}

TEST(AboutData, OpensOnlyKnownPagesAndListedProjects)
{
    // The opener captures this vector by reference, so it is declared before the object that holds
    // the opener and outlives it.
    std::vector<QUrl> opened;
    tavrel::SettingsAbout about([&](const QUrl &url) { opened.push_back(url); });
    about.openLink(QStringLiteral("terms"));
    about.openLink(QStringLiteral("javascript:alert(1)"));
    about.openNotice(QStringLiteral("KaTeX"));
    about.openNotice(QStringLiteral("https://example.com"));
    // Four calls, two openings: a link is looked up by its key and a notice by its name, so an
    // address passed in place of either opens nothing.
    ASSERT_EQ(opened.size(), 2U);
    EXPECT_EQ(opened[0], tavrel::LegalLinks::termsOfUse());
    EXPECT_EQ(opened[1].host(), QStringLiteral("github.com"));
    EXPECT_EQ(about.notices().size(), static_cast<qsizetype>(tavrel::OpenSourceNotices::all().size()));
}

TEST(AboutData, InMemoryAccountStaysSignedOutAndIgnoresBusySignIns)
{
    tavrel::InMemoryAccountSession session;
    EXPECT_EQ(session.state(), QStringLiteral("signedOut"));
    session.signInWithBrowser(QStringLiteral("apple"));
    session.signInWithBrowser(QStringLiteral("facebook"));
    // Two calls leave the counter at 1: the second provider adds no request.
    EXPECT_EQ(session.signInRequests, 1);
    // Published as busy and waiting for the browser, still signed out. The next sign-in is
    // dropped, and cancelling then ends the busy state without leaving an error message.
    session.setPublished(QStringLiteral("signedOut"), {}, true, true, {});
    session.signInWithBrowser(QStringLiteral("google"));
    EXPECT_EQ(session.signInRequests, 1);
    session.cancelBrowserSignIn();
    EXPECT_FALSE(session.isBusy());
    EXPECT_TRUE(session.errorMessage().isEmpty());
    EXPECT_EQ(session.state(), QStringLiteral("signedOut"));
}
