/*
 * Converts the lock holder record and the manifest between structs and JSON, and orders dotted
 * version texts. Both records use the same pair of holder functions, so a holder looks the same on
 * its own and nested under "lastOpenedBy". Decoding goes through one member lookup that treats
 * null as missing, and hands each member's path down for use in errors. Both encoders pass their
 * tree through writeCheckedJSON before any bytes are returned.
 */
#include "LibraryLocation/LibraryManifest.h"

#include "Foundation/JSONCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/JsonText.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace tavrel {

LibraryLockHolder makeLibraryLockHolder(std::int32_t processIdentifier, const ApplicationBundleInfo &info)
{
    LibraryLockHolder holder;
    holder.processIdentifier = processIdentifier;
    holder.bundleIdentifier = info.bundleIdentifier;
    holder.appName = info.displayName ? info.displayName : info.name;
    // Joining a list puts the space only between two parts: a short version alone gives "2.3", a
    // build alone "(118)".
    QStringList parts;
    if (info.shortVersion)
        parts << *info.shortVersion;
    if (info.buildVersion)
        parts << QLatin1Char('(') + *info.buildVersion + QLatin1Char(')');
    holder.version = parts.join(QLatin1Char(' '));
    return holder;
}

namespace {

nlohmann::json libraryHolderTree(const LibraryLockHolder &holder)
{
    nlohmann::json tree = nlohmann::json::object();
    // Written unconditionally, because the decoder refuses a holder without it.
    tree["processIdentifier"] = holder.processIdentifier;
    if (holder.bundleIdentifier)
        tree["bundleIdentifier"] = json::fromQString(*holder.bundleIdentifier);
    if (holder.appName)
        tree["appName"] = json::fromQString(*holder.appName);
    if (holder.version)
        tree["version"] = json::fromQString(*holder.version);
    return tree;
}

// A member that is present and not null, else nullptr.
const nlohmann::json *libraryManifestMember(const nlohmann::json &object, std::string_view key)
{
    return json::optionalMember(object, key);
}

// Only a missing or null member becomes nullopt. Any other value goes to stringValue, so a wrong
// type is not mistaken for an absent field.
std::optional<QString> libraryOptionalText(const nlohmann::json &object, std::string_view key, const std::string &path)
{
    const auto *value = libraryManifestMember(object, key);
    if (!value)
        return std::nullopt;
    return json::stringValue(*value, path);
}

LibraryLockHolder libraryHolderFromTree(const nlohmann::json &tree, const std::string &path)
{
    const auto &object = json::expectObject(tree, path);
    // Inside the manifest the error path becomes "lastOpenedBy.processIdentifier"; in a record of
    // its own it is just "processIdentifier".
    const auto prefix = path.empty() ? std::string() : path + ".";
    const auto *pid = libraryManifestMember(object, "processIdentifier");
    if (!pid)
        throw DecodingError(DecodingError::Kind::keyNotFound, prefix + "processIdentifier", "No processIdentifier");
    // Read as 64 bits so that the range test sees the true number. 2147483648 is refused here,
    // whereas a direct cast to 32 bits would turn it negative.
    const std::int64_t processIdentifier = json::int64Value(*pid, prefix + "processIdentifier");
    if (processIdentifier < std::numeric_limits<std::int32_t>::min()
        || processIdentifier > std::numeric_limits<std::int32_t>::max())
        throw DecodingError(DecodingError::Kind::dataCorrupted, prefix + "processIdentifier",
                            "A process identifier out of the 32-bit range");
    LibraryLockHolder holder;
    holder.processIdentifier = std::int32_t(processIdentifier);
    holder.bundleIdentifier = libraryOptionalText(object, "bundleIdentifier", prefix + "bundleIdentifier");
    holder.appName = libraryOptionalText(object, "appName", prefix + "appName");
    holder.version = libraryOptionalText(object, "version", prefix + "version");
    return holder;
}

// The key doubles as the error path, which fits because both instants are members of the
// manifest's top level.
std::optional<QDateTime> libraryOptionalInstant(const nlohmann::json &object, std::string_view key)
{
    const auto *value = libraryManifestMember(object, key);
    if (!value)
        return std::nullopt;
    return decodeInstant(*value, JSONInstantForm::referenceDateSeconds, key);
}

// A piece of a version text as a number: one optional sign and decimal digits that fit in 64 bits.
std::int64_t versionPieceValue(QStringView piece)
{
    bool ok = false;
    if (piece.isEmpty() || !(piece.front().isDigit() || piece.front() == u'+' || piece.front() == u'-'))
        return 0;
    const QStringView digits = (piece.front() == u'+' || piece.front() == u'-') ? piece.mid(1) : piece;
    // isDigit above also accepts digits of other scripts, so plain 0 to 9 is tested here. A lone
    // sign leaves no digits and gives 0, and so does a mixed piece such as "3b1".
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    // The plus sign is cut off before conversion while a minus stays in: "+5" gives 5, "-5" gives
    // -5. A number too large for 64 bits leaves ok false and counts as 0.
    const auto value = piece.front() == u'+' ? digits.toLongLong(&ok) : piece.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

QByteArray encodeLibraryLockHolder(const LibraryLockHolder &holder)
{
    return QByteArray::fromStdString(writeCheckedJSON(libraryHolderTree(holder)));
}

LibraryLockHolder decodeLibraryLockHolder(std::string_view text)
{
    return libraryHolderFromTree(parseJSONText(text), {});
}

int LibraryManifest::compareVersions(QStringView a, QStringView b)
{
    // Dropping empty pieces moves the later ones up, so "1..2" compares like "1.2".
    const auto left = a.split(u'.', Qt::SkipEmptyParts);
    const auto right = b.split(u'.', Qt::SkipEmptyParts);
    const auto length = std::max(left.size(), right.size());
    // The first differing piece decides. "2.10" against "2.9" ties on 2, then 10 beats 9 and the
    // result is 1, where a text comparison would say the opposite. "1.2" against "1.2.0" runs to
    // the end and gives 0.
    for (qsizetype i = 0; i < length; ++i) {
        const std::int64_t x = i < left.size() ? versionPieceValue(left[i]) : 0;
        const std::int64_t y = i < right.size() ? versionPieceValue(right[i]) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

LibraryManifest decodeLibraryManifest(std::string_view text)
{
    const nlohmann::json tree = parseJSONText(text);
    const auto &object = json::expectObject(tree, "");
    // Starts from the struct's defaults, so a missing "formatVersion" stays 1 and a missing
    // "legacyStoreDeclined" stays false.
    LibraryManifest manifest;
    if (const auto *value = libraryManifestMember(object, "formatVersion"))
        manifest.formatVersion = json::int64Value(*value, "formatVersion");
    manifest.schemaVersion = libraryOptionalText(object, "schemaVersion", "schemaVersion");
    // A null holder is simply absent, but a holder object without its process identifier fails the
    // whole manifest.
    if (const auto *value = libraryManifestMember(object, "lastOpenedBy"))
        manifest.lastOpenedBy = libraryHolderFromTree(*value, "lastOpenedBy");
    manifest.importedLegacyStoreAt = libraryOptionalInstant(object, "importedLegacyStoreAt");
    if (const auto *value = libraryManifestMember(object, "legacyStoreDeclined"))
        manifest.legacyStoreDeclined = json::boolValue(*value, "legacyStoreDeclined");
    manifest.mediaIndexImportedAt = libraryOptionalInstant(object, "mediaIndexImportedAt");
    return manifest;
}

QByteArray encodeLibraryManifest(const LibraryManifest &manifest)
{
    // nlohmann's object keeps its keys sorted, at every level.
    nlohmann::json tree = nlohmann::json::object();
    tree["formatVersion"] = manifest.formatVersion;
    if (manifest.schemaVersion)
        tree["schemaVersion"] = json::fromQString(*manifest.schemaVersion);
    if (manifest.lastOpenedBy)
        tree["lastOpenedBy"] = libraryHolderTree(*manifest.lastOpenedBy);
    // The instant form must match the one used in decoding; changing one side alone would make
    // stored instants read back wrongly.
    if (manifest.importedLegacyStoreAt)
        tree["importedLegacyStoreAt"] = encodeInstant(*manifest.importedLegacyStoreAt, JSONInstantForm::referenceDateSeconds);
    tree["legacyStoreDeclined"] = manifest.legacyStoreDeclined;
    if (manifest.mediaIndexImportedAt)
        tree["mediaIndexImportedAt"] = encodeInstant(*manifest.mediaIndexImportedAt, JSONInstantForm::referenceDateSeconds);
    // Checked first: text that is not UTF-8 is refused rather than written.
    (void)writeCheckedJSON(tree);
    // The call above serves only as a check and its text is dropped. The bytes returned come from
    // this dump, indented by two spaces and ended by a newline.
    return QByteArray::fromStdString(tree.dump(2) + "\n");
}

} // namespace tavrel
