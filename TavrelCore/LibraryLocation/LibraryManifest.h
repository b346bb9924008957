#pragma once

// The two small JSON records of the library folder: the lock file's holder record and the manifest
// "library.json", with the comparison of dotted version texts that decides whether a library was
// written by a newer build.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel {

// The process that holds (or last held) the library lock.
struct LibraryLockHolder {
    std::int32_t processIdentifier = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> appName;
    std::optional<QString> version;

    friend bool operator==(const LibraryLockHolder &, const LibraryLockHolder &) = default;
};

// What a build says about itself, as the holder record is made from it.
struct ApplicationBundleInfo {
    std::optional<QString> bundleIdentifier;
    std::optional<QString> displayName;
    std::optional<QString> name;
    std::optional<QString> shortVersion;
    std::optional<QString> buildVersion;
};

// appName is the display name when there is one, else the name; version joins the short version
// and the build in parentheses ("2.3 (118)"), and is the empty text (present) when neither exists.
[[nodiscard]] LibraryLockHolder makeLibraryLockHolder(std::int32_t processIdentifier, const ApplicationBundleInfo &info);

// One compact JSON object; absent fields have no key.
[[nodiscard]] QByteArray encodeLibraryLockHolder(const LibraryLockHolder &holder);
// Requires "processIdentifier" as a 32-bit integer; the other keys may be missing or null. Throws
// DecodingError for anything else (empty, truncated or foreign content).
[[nodiscard]] LibraryLockHolder decodeLibraryLockHolder(std::string_view text);

struct LibraryManifest {
    std::int64_t formatVersion = 1;
    std::optional<QString> schemaVersion;
    std::optional<LibraryLockHolder> lastOpenedBy;
    std::optional<QDateTime> importedLegacyStoreAt;
    bool legacyStoreDeclined = false;
    std::optional<QDateTime> mediaIndexImportedAt;

    friend bool operator==(const LibraryManifest &, const LibraryManifest &) = default;

    // -1 when a is older than b, 0 when equal, +1 when newer. Pieces between dots compare as signed
    // 64-bit decimal numbers; an empty piece is dropped, a piece that is no such number counts as
    // 0, and a missing piece as 0.
    [[nodiscard]] static int compareVersions(QStringView a, QStringView b);
};

// Every key is optional and null counts as missing; a key with a value of the wrong JSON type fails
// the whole decoding with DecodingError. Instants are seconds since 2001-01-01 00:00:00 UTC.
[[nodiscard]] LibraryManifest decodeLibraryManifest(std::string_view text);
// Pretty-printed with sorted keys; "formatVersion" and "legacyStoreDeclined" always, optional fields
// only when present.
[[nodiscard]] QByteArray encodeLibraryManifest(const LibraryManifest &manifest);

} // namespace tavrel
