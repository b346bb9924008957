/*
 * Chooses the backend's base address and builds endpoint addresses from it. live gathers
 * candidates in order of precedence (environment, settings, build), and resolve takes the first
 * that resolveBaseAddress accepts, so an unusable one is skipped rather than fatal. The
 * installation identifier is kept separately in the settings.
 */
#include "Accounts/BackendConfiguration.h"

#include "Accounts/AuthLog.h"
#include "Foundation/Uuid.h"

#include <QHostAddress>
#include <QSettings>
#include <QUuid>

#ifndef TAVREL_BACKEND_BASE_URL
#define TAVREL_BACKEND_BASE_URL ""
#endif

namespace tavrel {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QUrl BackendConfiguration::url(const QString &path) const
{
    QString text = baseURL.toString(QUrl::FullyEncoded);
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return QUrl(text + path, QUrl::StrictMode);
}

QUrl BackendConfiguration::localDevelopmentURL()
{
    return QUrl(QStringLiteral("http://127.0.0.1:8080"));
}

std::optional<QUrl> BackendConfiguration::resolveBaseAddress(const QString &configured)
{
    const QString trimmed = configured.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl address(trimmed, QUrl::StrictMode);
    // Strict parsing still accepts a relative address such as "example.org", hence the separate
    // scheme test.
    if (!address.isValid() || address.scheme().isEmpty())
        return std::nullopt;
    if (address.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && !isLoopbackHost(address.host())) {
        qCWarning(authLog).noquote() << "Ignoring the backend address" << trimmed
                                     << "because plain http is only used for this machine; use https";
        return std::nullopt;
    }
    return address;
}

BackendConfiguration BackendConfiguration::resolve(const std::vector<std::optional<QString>> &candidates)
{
    for (const std::optional<QString> &candidate : candidates) {
        if (!candidate)
            continue;
        if (std::optional<QUrl> address = resolveBaseAddress(*candidate))
            return BackendConfiguration{std::move(*address)};
    }
    return BackendConfiguration{localDevelopmentURL()};
}

QString BackendConfiguration::builtInBaseAddress()
{
    return QStringLiteral(TAVREL_BACKEND_BASE_URL);
}

BackendConfiguration BackendConfiguration::live(const QSettings *userDefaults)
{
    std::vector<std::optional<QString>> candidates;
    if (qEnvironmentVariableIsSet(backendBaseURLEnvironmentVariable))
        candidates.emplace_back(qEnvironmentVariable(backendBaseURLEnvironmentVariable));
    if (userDefaults) {
        const QVariant stored = userDefaults->value(QLatin1String(backendBaseURLOverrideKey));
        // A stored value of another type, or a missing key, adds no candidate.
        if (stored.typeId() == QMetaType::QString)
            candidates.emplace_back(stored.toString());
    }
    candidates.emplace_back(builtInBaseAddress());
    return resolve(candidates);
}

QString loadOrCreateDeviceInstallationID(QSettings &defaults, const QString &key)
{
    const QVariant stored = defaults.value(key);
    // An empty or non-text value is replaced by a new identifier.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    const QString made = uuidLowerText(QUuid::createUuid());
    defaults.setValue(key, made);
    // Writes the identifier out now, so that the next start finds the same one.
    defaults.sync();
    return made;
}

} // namespace tavrel
