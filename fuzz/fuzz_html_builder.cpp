// links: TavrelCore
// check-runs: 6000
// Builds card blocks from arbitrary bytes as imported card markup, with two media files. Never fails;
// no block is empty, every image is an attachment the import context handed out, and the side writes
// to JSON and reads back as the same side.
#include "CardContent/CardContentDocument.h"
#include "Foundation/DecodingError.h"
#include "Interchange/HTMLDocumentBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tavrel;

namespace {

[[noreturn]] void failBuilder(const char *what)
{
    std::fprintf(stderr, "fuzz_html_builder: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const InterchangeMediaMap media{{QStringLiteral("a.png"), QByteArray("\x89PNG\r\n\x1A\n", 8)},
                                           {QStringLiteral("b c.jpg"), QByteArray("\xFF\xD8\xFF", 3)}};
    const QString markup = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    InterchangeImportContext context;
    CardContentDocument document;
    document.front.blocks = HTMLDocumentBuilder::blocksOf(markup, media, context);
    for (const CardBlock &block : document.front.blocks) {
        if (!block.kind.hasContent() && !block.kind.as<BlockKind::Formula>())
            failBuilder("a block without content");
    }
    for (const QUuid &id : document.front.attachmentIDs()) {
        if (!context.assetIDByAttachment.contains(id))
            failBuilder("an image the context did not hand out");
    }
    (void)context.contentBlocks(document.front.blocks);
    (void)context.attachments();
    std::string written;
    try {
        written = document.toJSONText();
    } catch (const EncodingError &) {
        failBuilder("built blocks could not be written");
    }
    try {
        if (!(CardContentDocument::fromJSONText(written) == document))
            failBuilder("built blocks read back differently");
    } catch (const DecodingError &) {
        failBuilder("built blocks could not be read back");
    }
    return 0;
}
