/*
 * Exercises the JSON-backed QSettings that UserDefaults::open returns: value types, entries of
 * unfamiliar form, damaged files and the one-time import from an INI file. The file tests prepare
 * or write a file in a temporary folder, change values through the settings object, and then look
 * at the raw text or open the file again. The inner braces matter, because releasing the last
 * pointer to a settings object makes it write pending changes before the next step reads them. Two
 * small helpers go around QSettings to handle the raw text.
 */
#include "Stores/UserDefaults.h"
#include "UserDefaultsFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// A file that cannot be opened gives empty text, the same as an empty file. The JSON parser throws
// on empty text, so a missing file still fails the tests that parse it.
QByteArray userDefaultsFileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE requires it. A failed open leaves only this function, and the
// calling test carries on. The text reaches the disk when the QFile is destroyed on return.
void writeUserDefaultsFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

TEST(UserDefaults, ValuesKeepTheirTypesAcrossAReopen)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tavrel.json"));
    // The explicit length is needed because the first byte is zero and would otherwise end the
    // string. Ten bytes also take in the literal's own closing zero, so there is a zero at both
    // ends.
    const QByteArray bytes("\x00\xff{\"a\":1}", 10);
    const QVariantMap packs{{QStringLiteral("PACK"), QStringLiteral("DECK")}};
    std::shared_ptr<QSettings> reopened;
    {
        auto defaults = UserDefaults::open(path);
        defaults->setValue(QStringLiteral("flag.on"), true);
        defaults->setValue(QStringLiteral("flag.off"), false);
        // Text that looks like a boolean must stay text, next to the real booleans above.
        defaults->setValue(QStringLiteral("text"), QStringLiteral("true"));
        defaults->setValue(QStringLiteral("bytes"), bytes);
        defaults->setValue(QStringLiteral("map"), packs);
        defaults->setValue(QStringLiteral("number"), 42);
        defaults->setValue(QStringLiteral("fraction"), 0.25);
        defaults->setValue(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        // QSettings writes lazily, so the status says something about writing only after a sync.
        defaults->sync();
        EXPECT_EQ(defaults->status(), QSettings::NoError);
        reopened = tavrel::testing::reopenUserDefaultsFromDisk(defaults);
    }
    // Types are compared separately because QVariant can treat numbers of different types as
    // equal. The int 42 written above comes back as LongLong, since a JSON integer carries no C++
    // width.
    const struct {
        const char *key;
        QMetaType::Type type;
        QVariant value;
    } cases[] = {
        {"flag.on", QMetaType::Bool, true},
        {"flag.off", QMetaType::Bool, false},
        {"text", QMetaType::QString, QStringLiteral("true")},
        {"bytes", QMetaType::QByteArray, bytes},
        {"map", QMetaType::QVariantMap, packs},
        {"number", QMetaType::LongLong, qlonglong(42)},
        {"fraction", QMetaType::Double, 0.25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant read = reopened->value(QString::fromLatin1(c.key));
        EXPECT_EQ(read.typeId(), c.type);
        EXPECT_EQ(read, c.value);
    }
    // The list stays out of the table because only its conversion to strings is checked, not the
    // type it is read back as.
    EXPECT_EQ(reopened->value(QStringLiteral("list")).toStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(UserDefaults::data(*reopened, QStringLiteral("bytes")), bytes);
    // Text is not converted to bytes: a value of another type gives nullopt, just as an absent key
    // does.
    EXPECT_EQ(UserDefaults::data(*reopened, QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(UserDefaults::data(*reopened, QStringLiteral("absent")), std::nullopt);

    // The file is plain JSON a person can read.
    const auto document = nlohmann::json::parse(userDefaultsFileText(path).toStdString());
    EXPECT_EQ(document["flag.on"], true);
    EXPECT_EQ(document["text"], "true");
    // Maps and bytes are wrapped in an object whose key names the form, "map" or "base64", while
    // booleans and text are written as plain JSON.
    EXPECT_EQ(document["map"], (nlohmann::json{{"map", {{"PACK", "DECK"}}}}));
    EXPECT_TRUE(document["bytes"].contains("base64"));
}

TEST(UserDefaults, ValuesOfUnknownFormAreWrittenBackUnchanged)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tavrel.json"));
    // An object with an unfamiliar layout and a null both have to survive, even though the test
    // never touches them.
    writeUserDefaultsFile(path, R"({"later.value": {"kind": "date", "at": 1}, "nothing": null})");
    {
        auto defaults = UserDefaults::open(path);
        // Adding a key forces the file to be written again. Without a change, the old text could
        // remain untouched and the test would prove nothing.
        defaults->setValue(QStringLiteral("added"), true);
    }
    const auto document = nlohmann::json::parse(userDefaultsFileText(path).toStdString());
    EXPECT_EQ(document["later.value"], (nlohmann::json{{"kind", "date"}, {"at", 1}}));
    EXPECT_TRUE(document["nothing"].is_null());
    EXPECT_EQ(document["added"], true);
}

TEST(UserDefaults, AnUnreadableFileIsKeptAsideNotOverwritten)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tavrel.json"));
    // The text breaks off inside a literal, so it cannot be parsed.
    writeUserDefaultsFile(path, "{\"truncated\": tr");
    {
        auto defaults = UserDefaults::open(path);
        // A damaged file is treated as a fresh start: no error status, no keys, and new values can
        // be stored.
        EXPECT_EQ(defaults->status(), QSettings::NoError);
        EXPECT_TRUE(defaults->allKeys().isEmpty());
        defaults->setValue(QStringLiteral("fresh"), true);
    }
    // The pattern leaves the end of the name open; exactly one copy must exist, holding the
    // damaged text byte for byte.
    const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("Tavrel.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(userDefaultsFileText(folder.filePath(aside.front())), QByteArray("{\"truncated\": tr"));
    // The original path now holds a readable file with the new value.
    EXPECT_EQ(tavrel::testing::reopenUserDefaultsFromDisk(UserDefaults::open(path))->value(QStringLiteral("fresh")),
              QVariant(true));
}

TEST(UserDefaults, TheFirstOpenCopiesTheEarlierIniFileOnce)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tavrel.json"));
    const QString iniPath = folder.filePath(QStringLiteral("Tavrel.conf"));
    {
        // Leaving this scope writes the INI file, so it is on disk before the import looks for it.
        QSettings ini(iniPath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("settings.appearance.v1"), QStringLiteral("dark"));
    }
    {
        auto defaults = UserDefaults::open(path, iniPath);
        EXPECT_EQ(defaults->value(QStringLiteral("settings.appearance.v1")), QVariant(QStringLiteral("dark")));
        defaults->setValue(QStringLiteral("settings.appearance.v1"), QStringLiteral("light"));
    }
    {
        // Three different values show where a reading came from: dark is the first import, light
        // the JSON file, and system would mean the INI file had been imported again.
        QSettings ini(iniPath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("settings.appearance.v1"), QStringLiteral("system"));
    }
    // The JSON file exists now: the INI file is not read again, and it stays where it was.
    EXPECT_EQ(UserDefaults::open(path, iniPath)->value(QStringLiteral("settings.appearance.v1")),
              QVariant(QStringLiteral("light")));
    EXPECT_TRUE(QFile::exists(iniPath));
}

TEST(UserDefaults, TheApplicationFileSitsBesideTheEarlierIniFile)
{
    // Only the ending is compared, because the folders above it depend on the platform and the
    // user.
    EXPECT_TRUE(UserDefaults::applicationFilePath().endsWith(QStringLiteral("/Tavrel/Tavrel.json")));
    EXPECT_TRUE(UserDefaults::earlierApplicationIniPath().endsWith(QStringLiteral("/Tavrel/Tavrel.conf")));
}

} // namespace
