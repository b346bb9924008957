// links: TavrelForeignFormatsFuzzing
// check-runs: 16000
// Reads arbitrary bytes as an AlgoApp export: the content check, the reading of the XML and media,
// and the mapping, also of the bytes taken as the XML itself. The check never fails, reading fails
// only with a typed interchange or ZIP error, and a mapped package is whole: one deck at most, every
// card with a front, every image block and attachment naming an asset of the package.
#include "Interchange/AlgoApp/AlgoAppExport.h"
#include "Interchange/AlgoApp/AlgoAppInterchangeMapper.h"
#include "Interchange/ForeignText.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/ZipArchive.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tavrel;

namespace {

[[noreturn]] void failAlgoApp(const char *what)
{
    std::fprintf(stderr, "fuzz_algoapp_reader: %s\n", what);
    std::abort();
}

void checkSide(const InterchangeCardSide &side, const QSet<QString> &assets)
{
    for (const InterchangeContentBlock &block : side.blocks) {
        if (block.kind == InterchangeContentBlock::Kind::image && !assets.contains(block.value))
            failAlgoApp("an image block names no asset of the package");
    }
}

void checkMapped(const ForeignPackageRead &read)
{
    if (read.package.decks.size() > 1 || !read.package.folders.isEmpty())
        failAlgoApp("more than one deck, or folders");
    if (read.warnings.isEmpty() || read.warnings.first().message != QStringLiteral("Detected an AlgoApp deck export."))
        failAlgoApp("the first warning is not the detection");
    QSet<QString> assets;
    for (const InterchangeAsset &asset : read.package.assets)
        assets.insert(asset.id);
    for (const InterchangeDeck &deck : read.package.decks) {
        if (deck.title.isEmpty() || deck.title != deck.title.trimmed())
            failAlgoApp("a deck title that is empty or untrimmed");
        for (const InterchangeCard &card : deck.cards) {
            if (!card.document || !card.document->front.hasContent())
                failAlgoApp("a card without a front");
            checkSide(card.front, assets);
            checkSide(card.back, assets);
            for (const InterchangeAttachment &attachment : card.attachments) {
                if (!assets.contains(attachment.assetID))
                    failAlgoApp("an attachment names no asset of the package");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const bool recognised = isAlgoAppExport(bytes);
    try {
        const AlgoAppExport exported = readAlgoAppExport(bytes);
        if (!ForeignText::hasZipSignature(bytes) && !recognised && bytes.size() <= 4096)
            failAlgoApp("read a text the content check refused");
        checkMapped(AlgoAppInterchangeMapper::map(exported.xml, exported.media));
    } catch (const InterchangeError &) {
        if (recognised && !ForeignText::hasZipSignature(bytes))
            failAlgoApp("refused a text the content check recognised");
    } catch (const ZipArchiveError &) {
    }
    checkMapped(AlgoAppInterchangeMapper::map(ForeignText::decodeUTF8(bytes), {}));
    return 0;
}
