/*
 * Keeps QSettings in a JSON file by registering a format whose two callbacks convert between JSON
 * and QVariant. Simple values and lists map directly, while byte arrays and maps are wrapped in a
 * one-member object whose key tells the reader what it holds. Other JSON forms travel through as
 * text and are written back. Opening a file moves an unreadable one aside, or fills a missing one
 * from an earlier INI file. The JSON helpers at the end store a whole tree as a byte array under
 * one key.
 */
#include "Stores/UserDefaults.h"
#include "Stores/UserDefaultsJSON.h"

#include "Foundation/JSONCoding.h"
#include "Foundation/JsonText.h"

#include "Foundation/ApplicationInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMetaType>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace {

Q_LOGGING_CATEGORY(userDefaultsLog, "settings.defaults")

// A value of a form this version does not know, carried through unchanged as its JSON text.
struct UnknownUserDefaultsValue {
    std::string json;
};

} // namespace

// Has to stand at global scope and before the first use of the type in a QVariant, which is why
// the struct lies outside the tavrel namespace.
Q_DECLARE_METATYPE(UnknownUserDefaultsValue)

namespace tavrel::UserDefaults {

namespace {

using nlohmann::json;

// Both tags are part of the stored form: under a changed tag, values already in a file would be
// read as unknown objects.
constexpr const char *userDefaultsBytesTag = "base64";
constexpr const char *userDefaultsMapTag = "map";

std::string userDefaultsUtf8(const QString &text)
{
    return text.toStdString();
}

QString userDefaultsText(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

// Declared ahead because maps and values encode each other recursively.
std::optional<json> encodeUserDefaultsValue(const QVariant &value, const QString &key);

// A member that cannot be encoded is left out alone and the others stay. The joined key serves
// only the warning. The wrapping keeps a map apart from the byte form: a map with the single
// member base64 = "AQI=" is written as {"map":{"base64":"AQI="}} and comes back as a map, not as
// two bytes.
std::optional<json> encodeUserDefaultsMap(const QVariantMap &map, const QString &key)
{
    // An explicit object, because a default json is null: an empty map would then be written as
    // {"map":null}, which the reader does not take for a map.
    json members = json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (auto member = encodeUserDefaultsValue(it.value(), key + u'/' + it.key()))
            members[userDefaultsUtf8(it.key())] = std::move(*member);
    }
    return json{{userDefaultsMapTag, std::move(members)}};
}

std::optional<json> encodeUserDefaultsValue(const QVariant &value, const QString &key)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return json(value.toBool());
    case QMetaType::QString:
        return json(userDefaultsUtf8(value.toString()));
    case QMetaType::QByteArray:
        return json{{userDefaultsBytesTag, value.toByteArray().toBase64().toStdString()}};
    // The integer width is not kept: an int 5 comes back as a qlonglong 5.
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return json(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return json(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // JSON has no form for NaN or infinity, so such a number goes to the warning below and is
        // left out.
        if (!std::isfinite(number))
            break;
        return json(number);
    }
    // Comes back as a QVariantList of strings, which toStringList() still converts.
    case QMetaType::QStringList: {
        json list = json::array();
        for (const QString &item : value.toStringList())
            list.push_back(userDefaultsUtf8(item));
        return list;
    }
    case QMetaType::QVariantList: {
        json list = json::array();
        for (const QVariant &item : value.toList()) {
            auto element = encodeUserDefaultsValue(item, key);
            if (!element)
                return std::nullopt; // a list with a gap would shift what follows
            list.push_back(std::move(*element));
        }
        return list;
    }
    case QMetaType::QVariantMap:
        return encodeUserDefaultsMap(value.toMap(), key);
    // Written in the map form, so it comes back as a QVariantMap.
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return encodeUserDefaultsMap(map, key);
    }
    default:
        // The type's id is assigned at run time and cannot be a case label. The kept text came
        // from dump(), so it parses back to the same value.
        if (value.metaType() == QMetaType::fromType<UnknownUserDefaultsValue>())
            return json::parse(value.value<UnknownUserDefaultsValue>().json, nullptr, false);
        break;
    }
    qCWarning(userDefaultsLog) << "Left out a value the settings file cannot keep:" << key << value.metaType().name();
    return std::nullopt;
}

QVariant unknownUserDefaultsValue(const json &value)
{
    return QVariant::fromValue(UnknownUserDefaultsValue{value.dump()});
}

QVariant decodeUserDefaultsValue(const json &value)
{
    switch (value.type()) {
    case json::value_t::boolean:
        return QVariant(value.get<bool>());
    case json::value_t::string:
        return QVariant(userDefaultsText(value.get_ref<const std::string &>()));
    case json::value_t::number_integer:
        return QVariant(qlonglong(value.get<std::int64_t>()));
    // The parser gives every non-negative integer as unsigned. Those that fit become qlonglong, so
    // 42 and -42 have the same type; only values above 9223372036854775807 stay qulonglong.
    case json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(std::numeric_limits<qlonglong>::max()))
            return QVariant(qlonglong(number));
        return QVariant(qulonglong(number));
    }
    case json::value_t::number_float:
        return QVariant(value.get<double>());
    case json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const json &item : value)
            list.append(decodeUserDefaultsValue(item));
        return list;
    }
    case json::value_t::object:
        // Only an object with exactly one member can be a tagged form. {"base64":"AQI=","x":1} is
        // kept whole as unknown, so that x is not lost.
        if (value.size() == 1) {
            if (const auto bytes = value.find(userDefaultsBytesTag); bytes != value.end() && bytes->is_string()) {
                // Strict decoding: malformed base64 falls through to the unknown form and keeps
                // its text, where lenient decoding would skip the bad characters and give other
                // bytes.
                const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(bytes->get<std::string>()),
                                                                    QByteArray::AbortOnBase64DecodingErrors);
                if (decoded)
                    return QVariant(*decoded);
            }
            if (const auto map = value.find(userDefaultsMapTag); map != value.end() && map->is_object()) {
                QVariantMap members;
                for (auto it = map->cbegin(); it != map->cend(); ++it)
                    members.insert(userDefaultsText(it.key()), decodeUserDefaultsValue(it.value()));
                return members;
            }
        }
        return unknownUserDefaultsValue(value);
    // JSON null ends here and is written back as null.
    default:
        return unknownUserDefaultsValue(value);
    }
}

// Answering false makes QSettings report FormatError, which open() checks for.
bool readUserDefaultsFile(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray text = device.readAll();
    // An empty file means no settings; the parser would reject it and the file would be moved
    // aside.
    if (text.trimmed().isEmpty())
        return true;
    // With exceptions off, malformed text gives a discarded value, which is no object, so it fails
    // the same test as a top-level array.
    const json document = json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (!document.is_object())
        return false;
    // The keys are QSettings' full keys with groups joined by slashes, so the document stays flat.
    for (auto it = document.cbegin(); it != document.cend(); ++it)
        map.insert(userDefaultsText(it.key()), decodeUserDefaultsValue(it.value()));
    return true;
}

bool writeUserDefaultsFile(QIODevice &device, const QSettings::SettingsMap &map)
{
    // Starts as an object so that empty settings are written as {} and not as null, which the
    // reader refuses.
    json document = json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (auto value = encodeUserDefaultsValue(it.value(), it.key()))
            document[userDefaultsUtf8(it.key())] = std::move(*value);
    }
    // QString gives valid UTF-8 and the numbers are finite, so the strict dump does not throw; the
    // catch keeps a surprise from unwinding through QSettings.
    try {
        const std::string text = document.dump(2) + '\n';
        return device.write(text.data(), qint64(text.size())) == qint64(text.size());
    } catch (const json::exception &) {
        return false;
    }
}

QString configFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/'
           + ApplicationInfo::organizationName();
}

// Keeps an unreadable file under a new name.
void moveAsideUnreadable(const QString &filePath)
{
    // Milliseconds in UTC keep the names apart, which matters because QFile::rename does not
    // replace an existing file. The stamp has no colons, which Windows forbids in file names.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    const QString target = filePath + QStringLiteral(".unreadable-") + stamp;
    if (QFile::rename(filePath, target)) {
        qCWarning(userDefaultsLog) << "The settings file could not be read and was kept as" << target;
        return;
    }
    qCWarning(userDefaultsLog) << "The settings file could not be read nor moved aside:" << filePath;
}

void copyEarlierIni(QSettings &defaults, const QString &earlierIniPath)
{
    QSettings earlier(earlierIniPath, QSettings::IniFormat);
    const QStringList keys = earlier.allKeys();
    // An INI file gives numbers and booleans back as text, so a 5 arrives as "5" and is stored as
    // a JSON string until it is set again.
    for (const QString &key : keys)
        defaults.setValue(key, earlier.value(key));
    // Written at once: when the file exists at the next open, the copy is not repeated over newer
    // values.
    defaults.sync();
    qCInfo(userDefaultsLog) << "Copied" << keys.size() << "values from the earlier settings file" << earlierIniPath;
}

} // namespace

QSettings::Format jsonFormat()
{
    // Registered once per process, on first use, since every registration takes up one of
    // QSettings' limited custom formats.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readUserDefaultsFile, writeUserDefaultsFile);
    return format;
}

std::shared_ptr<QSettings> open(const QString &filePath, const QString &earlierIniPath)
{
    // Asked before the settings object or the copy can create the file.
    const bool existed = QFileInfo::exists(filePath);
    auto defaults = std::make_shared<QSettings>(filePath, jsonFormat());
    if (defaults->status() == QSettings::FormatError) {
        // A folder that refuses the rename refuses QSettings' own write of the file as well.
        defaults.reset();
        // The settings object is released before the rename, so it cannot write to the path
        // afterwards. The earlier INI file is not copied on this route.
        moveAsideUnreadable(filePath);
        return std::make_shared<QSettings>(filePath, jsonFormat());
    }
    if (!existed && !earlierIniPath.isEmpty() && QFileInfo::exists(earlierIniPath))
        copyEarlierIni(*defaults, earlierIniPath);
    return defaults;
}

std::shared_ptr<QSettings> openForApplication()
{
    QDir().mkpath(configFolderPath());
    return open(applicationFilePath(), earlierApplicationIniPath());
}

QString applicationFilePath()
{
    return configFolderPath() + u'/' + ApplicationInfo::applicationName() + QStringLiteral(".json");
}

QString earlierApplicationIniPath()
{
    return configFolderPath() + u'/' + ApplicationInfo::applicationName() + QStringLiteral(".conf");
}

std::optional<QByteArray> data(const QSettings &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    // Tests the stored type without converting: a string under the key reads as none, not as its
    // UTF-8 bytes, and so does a missing key.
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

std::optional<nlohmann::json> jsonData(const QSettings &defaults, const QString &key)
{
    // A missing key, a value of another type and bytes that do not parse all give none; the stored
    // value stays.
    const auto bytes = data(defaults, key);
    if (!bytes)
        return std::nullopt;
    try {
        return parseJSONText(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    } catch (const Error &) {
        return std::nullopt;
    }
}

bool setJSONData(QSettings &defaults, const QString &key, const nlohmann::json &tree)
{
    try {
        // Encoded before the key is touched, so a tree that cannot be written leaves the earlier
        // value in place.
        const std::string text = writeCheckedJSON(tree);
        // Stored as bytes because data() accepts nothing else. QSettings writes the file later, so
        // true means that the value was set, not that it is on disk.
        defaults.setValue(key, QByteArray(text.data(), qsizetype(text.size())));
        return true;
    } catch (const Error &) {
        return false;
    }
}

} // namespace tavrel::UserDefaults
