#pragma once

// What the interchange operations hand to the screens that start them: the file format meant, an
// export's document with its capability report, a parsed file's session and preview, and what an
// import did. Plain values; none of them is stored.

#include "Interchange/InterchangeAssets.h"
#include "Interchange/InterchangePackage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tavrel {

enum class InterchangeFormat { native, anki, csv, algoApp };

template <>
inline std::span<const InterchangeFormat> allCases<InterchangeFormat>()
{
    static constexpr std::array values{InterchangeFormat::native, InterchangeFormat::anki, InterchangeFormat::csv,
                                       InterchangeFormat::algoApp};
    return values;
}
[[nodiscard]] QString rawValue(InterchangeFormat format);

// The format of a file's extension (without the dot), compared without regard to case; none for an
// extension no reader takes, the empty one included.
[[nodiscard]] std::optional<InterchangeFormat> interchangeFormat(const QString &fileExtension);
// "Tavrel archive", "Anki package", "CSV / TSV", "AlgoApp deck".
[[nodiscard]] QString title(InterchangeFormat format);
// "Best fidelity", "Anki-compatible", "Basic text compatibility", "Import only".
[[nodiscard]] QString detail(InterchangeFormat format);
// The extension of an export file, without the dot.
[[nodiscard]] QString fileExtension(InterchangeFormat format, bool isFolder);
// AlgoApp exports can only be read.
[[nodiscard]] bool canExport(InterchangeFormat format);
[[nodiscard]] std::span<const InterchangeFormat> exportFormats();
[[nodiscard]] std::span<const InterchangeFormat> importFormats();

// The raw value string; any other string fails to read.
void to_json(nlohmann::json &json, InterchangeFormat format);
void from_json(const nlohmann::json &json, InterchangeFormat &format);

// One package counted for one format, with what the format cannot carry.
struct InterchangeCapabilityReport {
    InterchangeFormat format = InterchangeFormat::native;
    std::int64_t deckCount = 0;
    std::int64_t cardCount = 0;
    std::int64_t assetCount = 0;
    std::int64_t basicCount = 0; // basic, basicReverse, typedAnswer and cloze
    std::int64_t mcqCount = 0;
    std::int64_t formulaCount = 0;
    std::int64_t imageCount = 0;
    QList<InterchangeWarning> warnings;

    // Errors first, then warnings, then infos; equal severities keep their order.
    [[nodiscard]] QList<InterchangeWarning> sortedWarnings() const;

    friend bool operator==(const InterchangeCapabilityReport &, const InterchangeCapabilityReport &) = default;
};

struct ExportDocument {
    QByteArray data;
    QString suggestedFilename;
    InterchangeCapabilityReport report;

    friend bool operator==(const ExportDocument &, const ExportDocument &) = default;
};

// One deck of a file about to be imported. `basicCount` counts basic cards only (unlike the report).
struct ImportDeckSummary {
    QString id;
    QString name;
    QString path; // enclosing folders' names from the top, then the title, joined by " / "
    std::int64_t cardCount = 0;
    std::int64_t basicCount = 0;
    std::int64_t mcqCount = 0;
    // The other kinds, so the deck's figures name every kind it brings.
    std::int64_t reverseCount = 0;
    std::int64_t typedAnswerCount = 0;
    std::int64_t clozeCount = 0;
    std::int64_t imageCardCount = 0;

    // Adds the card to the figures.
    void count(const InterchangeCard &card);

    friend bool operator==(const ImportDeckSummary &, const ImportDeckSummary &) = default;
};

struct ImportPreview {
    bool isFolder = false;
    QString rootName;
    std::int64_t deckCount = 0;
    std::int64_t cardCount = 0;
    std::int64_t basicCount = 0;
    std::int64_t mcqCount = 0;
    std::int64_t formulaCount = 0;
    std::int64_t imageCount = 0;
    QList<ImportDeckSummary> deckSummaries;
    QList<InterchangeWarning> warnings;
    bool hasNameConflict = false;
    // Every row, note or card of the file that the import leaves out, each with its reason
    // ("Row 7: only one column"); the counts above hold only what will be stored.
    QStringList skipped;

    // The name the import appears under: the first folder without a parent for a folder package,
    // else the only deck's title, else "Imported decks".
    [[nodiscard]] static QString rootNameOf(const InterchangePackage &package);
    // The deck summaries, in package order.
    [[nodiscard]] static QList<ImportDeckSummary> deckSummariesOf(const InterchangePackage &package);
    // The preview of a package read in its format: counts from `report`, the reader's warnings, then
    // the report's sorted ones, the first of each identity kept.
    [[nodiscard]] static ImportPreview of(const InterchangePackage &package, const InterchangeCapabilityReport &report,
                                          const QList<InterchangeWarning> &readerWarnings, bool hasNameConflict);
    // The same for a package whose cards were counted apart (`deckSummaries`, one per deck of the
    // package, in its order): its decks may be left without their cards.
    [[nodiscard]] static ImportPreview of(const InterchangePackage &package, QList<ImportDeckSummary> deckSummaries,
                                          const InterchangeCapabilityReport &report,
                                          const QList<InterchangeWarning> &readerWarnings, bool hasNameConflict);

    friend bool operator==(const ImportPreview &, const ImportPreview &) = default;
};

// Some cards of one deck of a package, in the package's order, each with where the file has it
// ("Row 7"; `origins` is empty when the reader names no places, else as long as `cards`).
struct ImportCardBatch {
    qsizetype deckIndex = 0;
    QList<InterchangeCard> cards{};
    QStringList origins{};
    // For a reader that meets its package's assets only while it reads the cards: those first met
    // by the time this batch is given (its cards' among them); empty otherwise.
    QList<InterchangeAsset> assets{};
};

// One pass over a package's cards from the first, a batch at a time. Throws what the reader throws.
class ImportCardReading {
public:
    virtual ~ImportCardReading() = default;
    // Up to `maximumCards` (at least one) of the next cards, all of one deck; decks in package order,
    // a deck without cards never named; none once every card was given.
    [[nodiscard]] virtual std::optional<ImportCardBatch> next(qsizetype maximumCards) = 0;
};

// Where the cards of a package read from a large file are read again, instead of being held: each
// reading parses them anew from the file's bytes (or a compressed copy of their text), so a session
// keeps about the file's size rather than its cards.
// Every reading gives the same cards; a reading holds its source by reference and must end first.
class ImportCardSource {
public:
    virtual ~ImportCardSource() = default;
    [[nodiscard]] virtual std::unique_ptr<ImportCardReading> read() const = 0;
};

// A parsed file waiting for the user's confirmation.
struct ImportSession {
    // With `cardSource`, its decks hold no cards: the source gives them.
    InterchangePackage package;
    InterchangeFormat format = InterchangeFormat::native;
    ImportPreview preview;
    // The cards of the package's decks, in deck order, when the file is read again at apply.
    std::shared_ptr<const ImportCardSource> cardSource{};

    friend bool operator==(const ImportSession &, const ImportSession &) = default;
};

struct ImportSummary {
    QString importedName;
    std::int64_t deckCount = 0;
    std::int64_t cardCount = 0;
    QList<InterchangeWarning> warnings; // the preview's, then the import's own
    QStringList skipped;                // the preview's, then those the import itself could not store

    friend bool operator==(const ImportSummary &, const ImportSummary &) = default;
};

// The failure of a file whose every card is left out: it names how many and the first reason, so
// nothing is imported as an empty deck under a sentence that says all went well.
[[nodiscard]] InterchangeError noImportableCardsError(const QStringList &skipped);

// The warnings of `first`, then those of `second` whose identity is new, each identity once.
[[nodiscard]] QList<InterchangeWarning> mergedWarnings(const QList<InterchangeWarning> &first,
                                                       const QList<InterchangeWarning> &second);

// The names of the deck's enclosing folders in the package from the top, then its title, joined by
// " / ". A parent chain that loops or leaves the package stops there.
[[nodiscard]] QString deckPath(const InterchangeDeck &deck, const QList<InterchangeFolder> &folders);

// A title made safe as a file name: every / \ : ? % * | " < > becomes "_", white space and line
// breaks are trimmed, and nothing left gives "Tavrel". Dots and every other character stay.
[[nodiscard]] QString sanitizedFileName(const QString &title);

} // namespace tavrel
