// links: TavrelAnkiReaderFuzzing
// check-runs: 40000
// Reads arbitrary bytes as an Anki package. Each read either succeeds or fails with a typed
// interchange, ZIP or JSON error, and leaves nothing in the temporary directory; a package that
// reads has its warnings in order, every asset matching its digest and every attachment naming one
// of the package's assets.
#include "Foundation/DecodingError.h"
#include "Interchange/Anki/AnkiImportMapping.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/ZipArchive.h"

#include <QByteArray>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace tavrel;

namespace {

[[noreturn]] void failAnkiRead(const char *what)
{
    std::fprintf(stderr, "fuzz_anki_reader: %s\n", what);
    std::abort();
}

// A folder of the fuzzer's own as the temporary directory, so anything left behind shows.
QDir &ankiFuzzTemporary()
{
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto made = std::make_unique<QTemporaryDir>();
        qputenv("TMPDIR", made->path().toUtf8());
        return made;
    }();
    static QDir dir(folder->path());
    return dir;
}

void checkAnkiRead(const ForeignPackageRead &read)
{
    if (read.package.decks.isEmpty())
        failAnkiRead("a read without decks passed");
    if (read.warnings.size() < 2 || !read.warnings.first().message.startsWith(QStringLiteral("Detected Anki package")) ||
        !read.warnings.last().message.startsWith(QStringLiteral("Anki scheduling history")))
        failAnkiRead("the warnings lost their frame");
    const Sha256Hasher hasher;
    QSet<QString> assetIDs;
    for (const InterchangeAsset &asset : read.package.assets) {
        if (hasher.sha256Hex(asset.data) != asset.id)
            failAnkiRead("an asset passed with the wrong digest");
        assetIDs.insert(asset.id);
    }
    for (const InterchangeDeck &deck : read.package.decks) {
        for (const InterchangeCard &card : deck.cards) {
            for (const InterchangeAttachment &attachment : card.attachments) {
                if (!assetIDs.contains(attachment.assetID))
                    failAnkiRead("an attachment names no asset");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QDir &temporary = ankiFuzzTemporary();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        checkAnkiRead(readAnkiPackage(bytes));
    } catch (const InterchangeError &) {
    } catch (const ZipArchiveError &) {
    } catch (const DecodingError &) {
    }
    if (!temporary.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        failAnkiRead("a temporary file was left behind");
    return 0;
}
