// links: TavrelCore
// check-runs: 120000
// Feeds arbitrary bytes to the media format detection, the five structural checks, the
// well-formedness check under every accepted MIME type, the header size reader and the media index
// document reader. None may crash or read out of bounds; every well-formed PNG, JPEG, GIF or WebP
// must have a readable size within the limits; a document that reads must write and read back to
// the same index.
#include "Foundation/DecodingError.h"
#include "Media/MediaImageFormat.h"
#include "Media/MediaIndexDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tavrel;

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_media: %s\n", what);
    std::abort();
}

void checkImageBytes(QByteArrayView data)
{
    const auto detected = mediaImageFormat::detect(data);
    const auto size = mediaImageFormat::headerPixelSize(data);
    if (!detected && size)
        fail("a size was read from bytes of no format");
    for (MediaImageFormat format : allCases<MediaImageFormat>()) {
        const bool structured = hasValidStructure(format, data);
        for (const QString &type : mimeTypes(format)) {
            const bool wellFormed = mediaImageFormat::isWellFormed(data, type);
            if (wellFormed && (detected != format || !structured))
                fail("well-formed without detection and structure");
        }
    }
    if (detected && *detected != MediaImageFormat::heif && hasValidStructure(*detected, data)) {
        if (!size || !mediaImageFormat::isAcceptableSize(size->width, size->height))
            fail("a well-formed image without an acceptable header size");
    }
}

void checkIndexDocument(QByteArrayView data)
{
    MediaIndexFile index;
    try {
        index = decodeMediaIndexDocument(data);
    } catch (const DecodingError &) {
        return;
    }
    const QByteArray written = encodeMediaIndexDocument(index);
    if (decodeMediaIndexDocument(written) != index)
        fail("index document does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    const QByteArrayView data(reinterpret_cast<const char *>(bytes), qsizetype(size));
    checkImageBytes(data);
    checkIndexDocument(data);
    return 0;
}
