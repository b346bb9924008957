#pragma once

// What the settings panel's ABOUT section shows: the running build's version, the product web
// site's fixed pages and the acknowledgements of the open-source components the build carries.

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>
#include <span>

namespace tavrel {

struct AppVersion {
    QString marketingVersion;
    QString buildNumber;

    // Both values must be present, be text and be non-empty; otherwise there is no version.
    [[nodiscard]] static std::optional<AppVersion> fromInfo(const QVariantMap &info);
    // The application's version ("version") and its "buildNumber" property, read on every call.
    [[nodiscard]] static std::optional<AppVersion> current();
    // "1.4 (212)".
    [[nodiscard]] QString displayText() const;

    friend bool operator==(const AppVersion &, const AppVersion &) = default;
};

// Keys of the information map that `AppVersion::fromInfo` reads.
inline constexpr const char *kAppVersionMarketingKey = "version";
inline constexpr const char *kAppVersionBuildKey = "buildNumber";

namespace LegalLinks {
[[nodiscard]] const QUrl &website();
[[nodiscard]] const QUrl &privacyPolicy();
[[nodiscard]] const QUrl &termsOfUse();
[[nodiscard]] const QUrl &support();
} // namespace LegalLinks

struct OpenSourceNotice {
    QString name;
    QString license;
    QUrl url;

    friend bool operator==(const OpenSourceNotice &, const OpenSourceNotice &) = default;
};

namespace OpenSourceNotices {
// In display order; names are unique.
[[nodiscard]] std::span<const OpenSourceNotice> all();
} // namespace OpenSourceNotices

} // namespace tavrel
