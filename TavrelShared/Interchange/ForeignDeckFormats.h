#pragma once

// The readers and writers of other programs' deck files, as the interchange service calls them. Each
// works on whole files in memory (an Anki package also from its file) and fails with an
// InterchangeError (malformed with its own message, emptyPackage) or passes a ZipArchiveError on unchanged. Each format's folder defines its members
// (Anki/AnkiDeckFormat.cpp, Csv/CSVDeckFormat.cpp, AlgoApp/AlgoAppDeckFormat.cpp): the formats build
// on this folder's archive and text helpers, and this folder names none of them.

#include "Interchange/InterchangePackage.h"
#include "Interchange/InterchangeRecords.h"
#include "Interchange/ZipArchive.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavrel {

// A package read from a foreign file, with what its reader noticed on the way.
struct ForeignPackageRead {
    InterchangePackage package;
    QList<InterchangeWarning> warnings;
    // What the reader left out, each "where: why" ("Row 7: only one column").
    QStringList skipped;
    // Where the reader found each card, by card id ("Row 7", "Note 1234"), so a card the library
    // refuses later can be named as the learner knows it.
    QHash<QString, QString> origins;
};

// The first pass over the cards of a package that its reader learns by reading them. Its batches
// number the decks in the order their first card comes and bring the assets as they are met; the
// readings of the card source after it give the same cards under the same deck numbers.
class ForeignPackageScan : public ImportCardReading {
public:
    // Once every batch was given: the package without its cards, its decks in that numbering, with
    // what the reader noticed and left out. Fails as the whole read would fail for the same file
    // (noImportableCardsError when no card is left).
    [[nodiscard]] virtual ForeignPackageRead package() = 0;
};

// A package read from a large file without its cards: its decks are left empty, and `cards` reads
// them again a batch at a time, from the file's bytes or from what the reader kept of them (the
// read's `origins` stay empty: each batch names its cards' places).
struct ForeignBatchedRead {
    ForeignPackageRead read{};
    std::shared_ptr<const ImportCardSource> cards{};
    // Set for a package its reader knows only once it has read every card (an Anki package's decks
    // are those left a card once its notes are mapped): `read` is then empty, and this first pass
    // over `cards` gives it at its end.
    std::shared_ptr<ForeignPackageScan> scan{};
};

class ForeignDeckFormats {
public:
    virtual ~ForeignDeckFormats() = default;

    // An Anki package (".apkg"); the first warning names the collection's schema.
    [[nodiscard]] virtual ForeignPackageRead readAnkiPackage(const QByteArray &data) const;
    // The same from an opened archive (one read from its file holds none of its bytes).
    [[nodiscard]] virtual ForeignPackageRead readAnkiArchive(ZipArchiveView archive) const;
    // The same package with its cards left in the collection, mapped a batch at a time as they are
    // read (the read's `scan` set); fails as readAnkiArchive does. Here the whole read, without a
    // card source: these formats read packages whole.
    [[nodiscard]] virtual ForeignBatchedRead readAnkiArchiveInBatches(ZipArchiveView archive) const;
    // The same from the package's bytes; none here (readAnkiPackage serves).
    [[nodiscard]] virtual std::optional<ForeignBatchedRead> readAnkiInBatches(const QByteArray &data) const;
    // A CSV or TSV card list, or a ZIP archive of them; `pathExtension` (lower case, no dot) picks the
    // separator of a bare file: tabs for "tsv", commas otherwise. No warnings; the rows it leaves out.
    [[nodiscard]] virtual ForeignPackageRead readCSVPackage(const QByteArray &data, const QString &pathExtension) const;
    // The same card list with its cards left in the file, read again a batch at a time; fails as
    // readCSVPackage does. None: these formats read card lists whole (readCSVPackage serves).
    [[nodiscard]] virtual std::optional<ForeignBatchedRead> readCSVInBatches(const QByteArray &data,
                                                                             const QString &pathExtension) const;
    // Whether the bytes are an AlgoApp deck export, whatever their extension said. Cannot fail.
    [[nodiscard]] virtual bool isAlgoAppExport(const QByteArray &data) const;
    // An AlgoApp export read and mapped; the service refuses a result without decks.
    [[nodiscard]] virtual ForeignPackageRead readAlgoAppExport(const QByteArray &data) const;

    // The bytes of an Anki package of the package's folders, decks and assets.
    [[nodiscard]] virtual QByteArray writeAnkiPackage(const InterchangePackage &package) const;
    // One CSV text for a package without folders, else a ZIP archive of one CSV file per deck.
    [[nodiscard]] virtual QByteArray exportCSVPackage(const InterchangePackage &package) const;
};

// The formats as the application reads them: card lists and Anki packages read in batches.
class BuiltForeignDeckFormats final : public ForeignDeckFormats {
public:
    [[nodiscard]] std::optional<ForeignBatchedRead> readCSVInBatches(const QByteArray &data,
                                                                     const QString &pathExtension) const override;
    [[nodiscard]] ForeignBatchedRead readAnkiArchiveInBatches(ZipArchiveView archive) const override;
    [[nodiscard]] std::optional<ForeignBatchedRead> readAnkiInBatches(const QByteArray &data) const override;
};

// The formats of Anki packages, CSV and TSV card lists and AlgoApp exports.
[[nodiscard]] std::shared_ptr<const ForeignDeckFormats> makeForeignDeckFormats();

} // namespace tavrel
