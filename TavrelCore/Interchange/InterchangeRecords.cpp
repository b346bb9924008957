/*
 * Turns a parsed package into what an import screen shows, and maps each interchange format to its
 * names, extensions and JSON form. A preview is built in steps: cards are tallied into one summary
 * per deck, each with its folder path, then joined with the report's totals and the merged
 * warnings. The format functions are separate switches over one enum, so a new format has to be
 * added to each of them. Nothing here keeps state between calls.
 */
#include "Interchange/InterchangeRecords.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"

#include <QSet>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tavrel {

// These strings are also the JSON form of a format, so renaming one makes JSON written with the
// old name fail to read.
QString rawValue(InterchangeFormat format)
{
    switch (format) {
    case InterchangeFormat::native: return QStringLiteral("native");
    case InterchangeFormat::anki: return QStringLiteral("anki");
    case InterchangeFormat::csv: return QStringLiteral("csv");
    case InterchangeFormat::algoApp: return QStringLiteral("algoApp");
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new format is missing from it.
    return {};
}

std::optional<InterchangeFormat> interchangeFormat(const QString &fileExtension)
{
    // Lowering the case first lets the comparisons below use lower case only: "TSV" becomes "tsv"
    // and gives csv.
    const QString extension = fileExtension.toLower();
    if (extension == u"tavreldeck" || extension == u"tavrelfolder" || extension == u"tavrelbackup")
        return InterchangeFormat::native;
    if (extension == u"apkg")
        return InterchangeFormat::anki;
    if (extension == u"xml")
        return InterchangeFormat::algoApp;
    // A zip counts as csv because fileExtension names a csv folder export that way.
    if (extension == u"csv" || extension == u"tsv" || extension == u"zip")
        return InterchangeFormat::csv;
    return std::nullopt;
}

QString title(InterchangeFormat format)
{
    switch (format) {
    case InterchangeFormat::native: return QStringLiteral("Tavrel archive");
    case InterchangeFormat::anki: return QStringLiteral("Anki package");
    case InterchangeFormat::csv: return QStringLiteral("CSV / TSV");
    case InterchangeFormat::algoApp: return QStringLiteral("AlgoApp deck");
    }
    return {};
}

QString detail(InterchangeFormat format)
{
    switch (format) {
    case InterchangeFormat::native: return QStringLiteral("Best fidelity");
    case InterchangeFormat::anki: return QStringLiteral("Anki-compatible");
    case InterchangeFormat::csv: return QStringLiteral("Basic text compatibility");
    case InterchangeFormat::algoApp: return QStringLiteral("Import only");
    }
    return {};
}

QString fileExtension(InterchangeFormat format, bool isFolder)
{
    switch (format) {
    case InterchangeFormat::native: return isFolder ? QStringLiteral("tavrelfolder") : QStringLiteral("tavreldeck");
    case InterchangeFormat::anki: return QStringLiteral("apkg");
    case InterchangeFormat::csv: return isFolder ? QStringLiteral("zip") : QStringLiteral("csv");
    case InterchangeFormat::algoApp: return QStringLiteral("zip");
    }
    return {};
}

bool canExport(InterchangeFormat format)
{
    // Has to agree with exportFormats, which lists the same formats by hand.
    return format != InterchangeFormat::algoApp;
}

std::span<const InterchangeFormat> exportFormats()
{
    // Static, because the returned span only points at the array and would dangle if it were a
    // local.
    static constexpr std::array values{InterchangeFormat::native, InterchangeFormat::anki, InterchangeFormat::csv};
    return values;
}

std::span<const InterchangeFormat> importFormats()
{
    return allCases<InterchangeFormat>();
}

void to_json(nlohmann::json &json, InterchangeFormat format)
{
    json = fieldcoding::encodeValue(format);
}

void from_json(const nlohmann::json &json, InterchangeFormat &format)
{
    format = fieldcoding::decodeValue<InterchangeFormat>(json, "format");
}

QList<InterchangeWarning> InterchangeCapabilityReport::sortedWarnings() const
{
    QList<InterchangeWarning> sorted = warnings;
    // The sort goes by the enumerators' numbers, so their order in the severity enum decides what
    // comes first. It is stable to keep equal severities in the order they were found.
    std::stable_sort(sorted.begin(), sorted.end(), [](const InterchangeWarning &lhs, const InterchangeWarning &rhs) {
        return static_cast<int>(lhs.severity) > static_cast<int>(rhs.severity);
    });
    return sorted;
}

QList<InterchangeWarning> mergedWarnings(const QList<InterchangeWarning> &first, const QList<InterchangeWarning> &second)
{
    QList<InterchangeWarning> merged;
    merged.reserve(first.size() + second.size());
    // Identities seen in either list, so a repeat inside `first` is dropped as well. Identities A,
    // B, A merged with B, C give A, B, C.
    QSet<QString> seen;
    for (const QList<InterchangeWarning> *list : {&first, &second}) {
        for (const InterchangeWarning &warning : *list) {
            const QString identity = warning.id();
            if (seen.contains(identity))
                continue;
            seen.insert(identity);
            merged.append(warning);
        }
    }
    return merged;
}

// Meant for when no card is left to import: the size of `skipped` is given as the file's number of
// cards.
InterchangeError noImportableCardsError(const QStringList &skipped)
{
    if (skipped.isEmpty())
        return InterchangeError::emptyPackage();
    // One card gets its own sentence, as the general one would end in "and 0 more".
    if (skipped.size() == 1)
        return InterchangeError::malformed(QStringLiteral("Its only card can\u2019t be imported (") + skipped.first()
                                           + QStringLiteral(")."));
    return InterchangeError::malformed(QStringLiteral("None of its %1 cards can be imported (%2, and %3 more).")
                                           .arg(skipped.size())
                                           .arg(skipped.first())
                                           .arg(skipped.size() - 1));
}

QString deckPath(const InterchangeDeck &deck, const QList<InterchangeFolder> &folders)
{
    // Packages come from files: a chain that loops or runs very deep stops after this many folders.
    constexpr int maximumFolderNames = 64;
    QStringList names{deck.title};
    std::optional<QString> reference = deck.folderID;
    // `names` already holds the title, so the limit allows 64 folders and at most 65 names.
    // Without it, two folders that name each other as parent would keep the loop running forever.
    while (reference && names.size() <= maximumFolderNames) {
        const auto folder = std::find_if(folders.begin(), folders.end(),
                                         [&](const InterchangeFolder &candidate) { return candidate.id == *reference; });
        // A parent that the package does not hold ends the path; the names found so far are kept.
        if (folder == folders.end())
            break;
        // The walk goes from the deck upwards, so each name is put in front. A deck "Verbs" in
        // "Spanish" inside "Languages" gives "Languages / Spanish / Verbs".
        names.prepend(folder->name);
        reference = folder->parentID;
    }
    return names.join(QStringLiteral(" / "));
}

QString ImportPreview::rootNameOf(const InterchangePackage &package)
{
    // A folder package in which every folder has a parent falls through to the deck rules below.
    if (package.isFolder()) {
        for (const InterchangeFolder &folder : package.folders) {
            if (!folder.parentID)
                return folder.name;
        }
    }
    if (package.decks.size() == 1)
        return package.decks.first().title;
    return QStringLiteral("Imported decks");
}

void ImportDeckSummary::count(const InterchangeCard &card)
{
    // Counted apart from the kinds: each enumerator below raises exactly one other figure, so
    // those figures add up to this one.
    ++cardCount;
    switch (card.kind) {
    case InterchangeCardKind::basic: ++basicCount; break;
    case InterchangeCardKind::multipleChoice: ++mcqCount; break;
    case InterchangeCardKind::basicReverse: ++reverseCount; break;
    case InterchangeCardKind::typedAnswer: ++typedAnswerCount; break;
    case InterchangeCardKind::cloze: ++clozeCount; break;
    case InterchangeCardKind::image: ++imageCardCount; break;
    }
}

QList<ImportDeckSummary> ImportPreview::deckSummariesOf(const InterchangePackage &package)
{
    QList<ImportDeckSummary> summaries;
    summaries.reserve(package.decks.size());
    for (const InterchangeDeck &deck : package.decks) {
        // The zeros fill the first three figures; the remaining ones start from their member
        // defaults.
        ImportDeckSummary summary{deck.id, deck.title, deckPath(deck, package.folders), 0, 0, 0};
        for (const InterchangeCard &card : deck.cards)
            summary.count(card);
        summaries.append(std::move(summary));
    }
    return summaries;
}

ImportPreview ImportPreview::of(const InterchangePackage &package, const InterchangeCapabilityReport &report,
                                const QList<InterchangeWarning> &readerWarnings, bool hasNameConflict)
{
    // Counts the cards held in the decks, so it suits only a package that still has them. For
    // decks without their cards every figure would be 0, and the other overload takes summaries
    // counted elsewhere.
    return of(package, deckSummariesOf(package), report, readerWarnings, hasNameConflict);
}

ImportPreview ImportPreview::of(const InterchangePackage &package, QList<ImportDeckSummary> deckSummaries,
                                const InterchangeCapabilityReport &report,
                                const QList<InterchangeWarning> &readerWarnings, bool hasNameConflict)
{
    ImportPreview preview;
    preview.isFolder = package.isFolder();
    preview.rootName = rootNameOf(package);
    preview.deckCount = package.decks.size();
    // Totals come from the report rather than from the decks, which may have been left without
    // cards. `skipped` is not filled here and stays empty for the caller to set.
    preview.cardCount = report.cardCount;
    preview.basicCount = report.basicCount;
    preview.mcqCount = report.mcqCount;
    preview.formulaCount = report.formulaCount;
    preview.imageCount = report.imageCount;
    preview.deckSummaries = std::move(deckSummaries);
    // The reader's warnings go first and keep their own order, so when both lists hold the same
    // identity the reader's warning is the one shown.
    preview.warnings = mergedWarnings(readerWarnings, report.sortedWarnings());
    preview.hasNameConflict = hasNameConflict;
    return preview;
}

QString sanitizedFileName(const QString &title)
{
    static constexpr char16_t unsafe[] = u"/\\:?%*|\"<>";
    QString name = title;
    // Each character is replaced one for one, so the length stays the same: "A/B: C" becomes "A_B_
    // C". The loop changes the copy, not `title`.
    for (QChar &character : name) {
        if (std::u16string_view(unsafe).find(character.unicode()) != std::u16string_view::npos)
            character = QLatin1Char('_');
    }
    // Trimming comes after the replacement, so a title of "?" gives "_", while one of spaces only
    // ends up empty and gives "Tavrel".
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Tavrel") : name;
}

} // namespace tavrel
