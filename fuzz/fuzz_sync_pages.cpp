// links: TavrelCore
// check-runs: 50000
// Reads arbitrary bytes as the sync server's answers and stored sync records: a change-feed page, a
// snapshot page, one envelope and a conflict's cloud side. Each read either succeeds or fails with a
// typed decoding error; an envelope that reads writes and reads back to the same envelope, as the
// incoming journal stores it.
#include "Foundation/DecodingError.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncJSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace tavrel;

namespace {

[[noreturn]] void failSyncPages(const char *what)
{
    std::fprintf(stderr, "fuzz_sync_pages: %s\n", what);
    std::abort();
}

template <typename T>
std::optional<T> readSyncRecord(std::string_view text)
{
    try {
        return SyncJSON::decoder().decode<T>(text);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

void checkEnvelopeRoundTrip(const RawSyncEnvelope &envelope)
{
    std::string written;
    try {
        written = SyncJSON::encoder().encode(envelope);
    } catch (const EncodingError &) {
        return; // refused whole, never journalled
    }
    const auto again = readSyncRecord<RawSyncEnvelope>(written);
    if (!again)
        failSyncPages("a journalled envelope does not read back");
    if (!(*again == envelope))
        failSyncPages("a journalled envelope reads back changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(bytes), size);
    if (const auto page = readSyncRecord<SyncPullPageV2>(text))
        for (const auto &envelope : page->changes)
            checkEnvelopeRoundTrip(envelope);
    if (const auto page = readSyncRecord<SyncBootstrapPageV2>(text))
        for (const auto &envelope : page->changes)
            checkEnvelopeRoundTrip(envelope);
    if (const auto envelope = readSyncRecord<RawSyncEnvelope>(text))
        checkEnvelopeRoundTrip(*envelope);
    try {
        (void)decodeRemoteSnapshot(QByteArray(text.data(), qsizetype(text.size())));
    } catch (const DecodingError &) {
    }
    return 0;
}
