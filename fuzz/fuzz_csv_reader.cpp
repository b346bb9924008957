// links: TavrelForeignFormatsFuzzing
// check-runs: 6000
// Reads arbitrary bytes as a CSV file, a TSV file and (when they start like one) a ZIP archive of
// card lists. Each read either succeeds or fails with a typed interchange or ZIP error; a package that
// reads has its folders before their children and every deck in a folder of the package, and
// exporting it and reading that back gives the same decks and cards.
#include "Interchange/Csv/CSVCardList.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/ZipArchive.h"

#include <QHash>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tavrel;

namespace {

[[noreturn]] void failCSV(const char *what)
{
    std::fprintf(stderr, "fuzz_csv_reader: %s\n", what);
    std::abort();
}

void checkTree(const InterchangePackage &package)
{
    QSet<QString> seen;
    for (const InterchangeFolder &folder : package.folders) {
        if (folder.parentID && !seen.contains(*folder.parentID))
            failCSV("a folder came before its parent");
        seen.insert(folder.id);
    }
    for (const InterchangeDeck &deck : package.decks) {
        if (deck.folderID && !seen.contains(*deck.folderID))
            failCSV("a deck's folder is not in the package");
        if (deck.cards.isEmpty())
            failCSV("a deck without cards");
    }
}

// What the format carries of a card: kind, sides, option texts and tags.
bool sameCarriedContent(const InterchangeCard &lhs, const InterchangeCard &rhs)
{
    if (lhs.kind != rhs.kind || lhs.front != rhs.front || lhs.back != rhs.back || lhs.tags != rhs.tags ||
        lhs.options.size() != rhs.options.size()) {
        return false;
    }
    for (qsizetype i = 0; i < lhs.options.size(); ++i) {
        if (lhs.options[i].text != rhs.options[i].text)
            return false;
    }
    return true;
}

void checkRoundTrip(const InterchangePackage &package)
{
    for (const InterchangeDeck &deck : package.decks) {
        // Paths deeper than an export writes cannot come back whole.
        if (deck.id.count(QStringLiteral("::")) > 64)
            return;
    }
    QByteArray exported;
    try {
        exported = exportCSVPackage(package);
    } catch (const ZipArchiveError &) {
        return;
    }
    const InterchangePackage read = readCSVPackage(exported, QStringLiteral("csv"));
    if (read.decks.size() != package.decks.size() || read.folders.size() != package.folders.size())
        failCSV("a read package exported and read back has other decks or folders");
    QHash<QString, const InterchangeDeck *> byID;
    for (const InterchangeDeck &deck : read.decks)
        byID.insert(deck.id, &deck);
    for (const InterchangeDeck &deck : package.decks) {
        const InterchangeDeck *again = byID.value(deck.id);
        if (!again || again->title != deck.title || again->folderID != deck.folderID ||
            again->cards.size() != deck.cards.size()) {
            failCSV("a deck read back differently");
        }
        for (qsizetype i = 0; i < deck.cards.size(); ++i) {
            if (!sameCarriedContent(deck.cards[i], again->cards[i]))
                failCSV("a card read back differently");
        }
    }
}

void readAs(const QByteArray &data, const QString &extension)
{
    InterchangePackage package;
    try {
        package = readCSVPackage(data, extension);
    } catch (const InterchangeError &) {
        return;
    } catch (const ZipArchiveError &) {
        return;
    }
    checkTree(package);
    checkRoundTrip(package);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    readAs(bytes, QStringLiteral("csv"));
    if (!bytes.startsWith("PK"))
        readAs(bytes, QStringLiteral("tsv"));
    return 0;
}
