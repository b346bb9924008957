#include "Accounts/BackendConfiguration.h"
#include "Stores/UserDefaults.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace tavrel {

namespace {

const QString backendFallback = QStringLiteral("http://127.0.0.1:8080");

QString resolvedText(const QString &configured)
{
    return BackendConfiguration::resolve({configured}).baseURL.toString();
}

} // namespace

TEST(BackendConfiguration, ResolvesTheConfiguredTextOrFallsBack)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("  https://api.example.com \n"), QStringLiteral("https://api.example.com")},
        {QStringLiteral("api.example.com"), backendFallback},   // a bare host has no scheme
        {QStringLiteral(""), backendFallback},
        {QStringLiteral(" \t\n"), backendFallback},
        {QStringLiteral("https://exa mple.com"), backendFallback}, // does not parse
        {QStringLiteral("https://api.example.com/base/"), QStringLiteral("https://api.example.com/base/")},
        // Plain http only for this machine: tokens never travel in clear.
        {QStringLiteral("http://api.example.com"), backendFallback},
        {QStringLiteral("http://192.168.1.20:8080"), backendFallback},
        {QStringLiteral("http://127.0.0.1:9000"), QStringLiteral("http://127.0.0.1:9000")},
        {QStringLiteral("http://localhost:9000"), QStringLiteral("http://localhost:9000")},
        {QStringLiteral("http://[::1]:9000"), QStringLiteral("http://[::1]:9000")},
    };
    for (const auto &[configured, expected] : cases) {
        SCOPED_TRACE(configured.toStdString());
        EXPECT_EQ(resolvedText(configured), expected);
    }
}

TEST(BackendConfiguration, TakesTheFirstSourceThatResolves)
{
    EXPECT_EQ(BackendConfiguration::resolve({std::nullopt, QStringLiteral("https://override.example"),
                                             QStringLiteral("https://built.example")})
                  .baseURL.toString(),
              QStringLiteral("https://override.example"));
    EXPECT_EQ(BackendConfiguration::resolve({QStringLiteral("http://remote.example"), QStringLiteral("https://built.example")})
                  .baseURL.toString(),
              QStringLiteral("https://built.example"));
    EXPECT_EQ(BackendConfiguration::resolve({}).baseURL.toString(), backendFallback);
}

TEST(BackendConfiguration, TheLiveConfigurationReadsTheEnvironmentBeforeTheUserDefault)
{
    QTemporaryDir folder;
    const std::shared_ptr<QSettings> defaults = UserDefaults::open(folder.filePath(QStringLiteral("defaults.json")));
    defaults->setValue(QLatin1String(backendBaseURLOverrideKey), QStringLiteral("https://override.example"));
    const QByteArray earlier = qgetenv(backendBaseURLEnvironmentVariable);
    const bool wasSet = qEnvironmentVariableIsSet(backendBaseURLEnvironmentVariable);
    qunsetenv(backendBaseURLEnvironmentVariable);
    EXPECT_EQ(BackendConfiguration::live(defaults.get()).baseURL.toString(), QStringLiteral("https://override.example"));
    qputenv(backendBaseURLEnvironmentVariable, "http://127.0.0.1:4321");
    EXPECT_EQ(BackendConfiguration::live(defaults.get()).baseURL.toString(), QStringLiteral("http://127.0.0.1:4321"));
    if (wasSet)
        qputenv(backendBaseURLEnvironmentVariable, earlier);
    else
        qunsetenv(backendBaseURLEnvironmentVariable);
}

TEST(BackendConfiguration, JoinsPathsWithOneSlash)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("https://api.example.com/"), QStringLiteral("https://api.example.com/v1/me")},
        {QStringLiteral("https://api.example.com"), QStringLiteral("https://api.example.com/v1/me")},
        {QStringLiteral("https://api.example.com//"), QStringLiteral("https://api.example.com//v1/me")},
        {QStringLiteral("https://api.example.com/tavrel"), QStringLiteral("https://api.example.com/tavrel/v1/me")},
        {QStringLiteral("http://127.0.0.1:8080/"), QStringLiteral("http://127.0.0.1:8080/v1/me")},
    };
    for (const auto &[base, expected] : cases) {
        SCOPED_TRACE(base.toStdString());
        EXPECT_EQ(BackendConfiguration{QUrl(base)}.url(QStringLiteral("/v1/me")).toString(), expected);
    }
}

TEST(DeviceInstallationID, KeepsAStoredTextAndReplacesAnEmptyOneWithALowerCaseUuid)
{
    QTemporaryDir folder;
    const std::shared_ptr<QSettings> defaults = UserDefaults::open(folder.filePath(QStringLiteral("defaults.json")));
    const QString key = QLatin1String(deviceInstallationIDKey);
    defaults->setValue(key, QStringLiteral("Not-A-UUID"));
    EXPECT_EQ(loadOrCreateDeviceInstallationID(*defaults, key), QStringLiteral("Not-A-UUID"));

    defaults->setValue(key, QString());
    const QString made = loadOrCreateDeviceInstallationID(*defaults, key);
    EXPECT_EQ(made.size(), 36);
    EXPECT_EQ(made, made.toLower());
    EXPECT_FALSE(QUuid::fromString(made).isNull());
    EXPECT_EQ(defaults->value(key).toString(), made);
    EXPECT_EQ(loadOrCreateDeviceInstallationID(*defaults, key), made);
}

} // namespace tavrel
