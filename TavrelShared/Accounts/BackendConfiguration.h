#pragma once

// The backend's base address and the joining of endpoint paths to it, and the device installation
// identifier sent with sign-ins, browser flows and token refreshes.
//
// The base address comes from the first of these that resolves: the environment variable
// TAVREL_BACKEND_BASE_URL (tests), the user default "dev.backendBaseURLOverride", the build's
// TavrelBackendBaseURL setting; else the local development address. An "http" address is taken only
// for a loopback host, so that tokens never travel in clear over a network.

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

class QSettings;

namespace tavrel {

struct BackendConfiguration {
    QUrl baseURL;

    // The endpoint address for a path starting with "/": the base address's text without one
    // trailing "/", followed by the path. A base address with a path of its own keeps it in front.
    [[nodiscard]] QUrl url(const QString &path) const;

    // "http://127.0.0.1:8080".
    [[nodiscard]] static QUrl localDevelopmentURL();
    // A configured text as a base address: trimmed, parsed strictly, with a scheme, and "http" only
    // for a loopback host (refused with a log line otherwise); nothing when it is not usable.
    [[nodiscard]] static std::optional<QUrl> resolveBaseAddress(const QString &configured);
    // The first candidate that resolves (absent ones are passed over), else the fallback.
    [[nodiscard]] static BackendConfiguration resolve(const std::vector<std::optional<QString>> &candidates);
    // The build's TavrelBackendBaseURL setting; empty when the build set none.
    [[nodiscard]] static QString builtInBaseAddress();
    // The running application's configuration from the sources above; `userDefaults` may be null.
    [[nodiscard]] static BackendConfiguration live(const QSettings *userDefaults);

    friend bool operator==(const BackendConfiguration &, const BackendConfiguration &) = default;
};

inline constexpr char backendBaseURLEnvironmentVariable[] = "TAVREL_BACKEND_BASE_URL";
inline constexpr char backendBaseURLOverrideKey[] = "dev.backendBaseURLOverride";
inline constexpr char deviceInstallationIDKey[] = "device.installation-id.v1";

// The text stored under the key when it is not empty, whatever its form; otherwise a new random
// UUID in lower case, stored there first. Never fails.
[[nodiscard]] QString loadOrCreateDeviceInstallationID(QSettings &defaults, const QString &key);

} // namespace tavrel
