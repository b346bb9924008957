// links: TavrelNativeArchiveFuzzing
// check-runs: 120000
// Reads arbitrary bytes as a native archive and as a plain ZIP archive. Each read either succeeds
// or fails with a typed interchange or ZIP error; a package that reads has every asset matching its
// digest, and writes and reads back to the same package.
#include "Interchange/InterchangeAssets.h"
#include "Interchange/NativeInterchangeSerializer.h"
#include "Interchange/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tavrel;

namespace {

[[noreturn]] void failArchive(const char *what)
{
    std::fprintf(stderr, "fuzz_native_archive: %s\n", what);
    std::abort();
}

// Small enough that a crafted input cannot exhaust the fuzzer's memory.
ZipReadLimits fuzzingLimits()
{
    ZipReadLimits limits;
    limits.maximumEntryCount = 2'000;
    limits.maximumEntryBytes = std::int64_t{16} << 20;
    limits.maximumTotalBytes = std::int64_t{32} << 20;
    limits.freeTotalBytes = std::int64_t{4} << 20;
    return limits;
}

void readAsNativeArchive(const QByteArray &data, const Sha256Hasher &hasher)
{
    const NativeInterchangeSerializer serializer(hasher);
    InterchangePackage package;
    try {
        package = serializer.read(data, fuzzingLimits());
    } catch (const InterchangeError &) {
        return;
    } catch (const ZipArchiveError &) {
        return;
    }
    for (const InterchangeAsset &asset : package.assets) {
        if (hasher.sha256Hex(asset.data) != asset.id)
            failArchive("an asset passed with the wrong digest");
    }
    const QByteArray rewritten = serializer.write(package.folders, package.decks, package.assets);
    if (!(serializer.read(rewritten) == package))
        failArchive("a package read back differently");
}

void readAsZipArchive(const QByteArray &data)
{
    try {
        const QHash<QString, QByteArray> files = readZipArchive(data, fuzzingLimits());
        std::int64_t total = 0;
        for (const QByteArray &bytes : files)
            total += bytes.size();
        if (total > fuzzingLimits().maximumTotalBytes)
            failArchive("inflated past the limit");
    } catch (const InterchangeError &) {
    } catch (const ZipArchiveError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Sha256Hasher hasher;
    readAsNativeArchive(bytes, hasher);
    readAsZipArchive(bytes);
    return 0;
}
