// The folder and deck editor sheets: their start from a request, the name counter in user-perceived
// characters, and the save that hands over the trimmed name and closes only on success.

#include "LibraryViewModelFixtures.h"
#include "SignalCounter.h"
#include "ViewModels/Library/LibraryEditorSheet.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::library_fixtures;
using tavrel::signal_testing::SignalCounter;

// Each row pairs a freshly built sheet with the values it must show before any setter has run. The
// rows cover both factories for folders and for decks.
TEST(LibraryEditorSheet, StartsFromItsRequest)
{
    // Lower case here, while the expected request ID carries the same digits in upper case and
    // without braces. A sheet that used QUuid's default text form would fail that row.
    const QUuid place = QUuid::fromString(QStringLiteral("6f1c3d2e-0a4b-4c5d-8e9f-102132435465"));
    Folder folder = folderNamed(QStringLiteral("Biology"));
    Deck deck = deckTitled(QStringLiteral("Cells"));
    // Fills the save-action parameter only. No row calls save(), so its answer plays no part in
    // this test.
    const auto never = [](const QString &, const QString &, DeckAccent) { return false; };
    using Kind = LibraryEditorSheet::ItemKind;
    const struct {
        std::unique_ptr<LibraryEditorSheet> sheet;
        QString requestID, title, confirm, name, symbol;
        DeckAccent accent;
        // False for the creating rows, whose name starts empty, and true for the editing rows,
        // which start with the item's existing name.
        bool canSave;
    } cases[] = {
        {LibraryEditorSheet::creating(Kind::folder, std::nullopt, never), QStringLiteral("create-root"),
         QStringLiteral("New Folder"), QStringLiteral("Create"), QString(), QStringLiteral("folder.fill"),
         DeckAccent::blue, false},
        {LibraryEditorSheet::creating(Kind::folder, place, never),
         QStringLiteral("create-6F1C3D2E-0A4B-4C5D-8E9F-102132435465"), QStringLiteral("New Folder"),
         QStringLiteral("Create"), QString(), QStringLiteral("folder.fill"), DeckAccent::blue, false},
        {LibraryEditorSheet::creating(Kind::deck, std::nullopt, never), QStringLiteral("create-unfiled"),
         QStringLiteral("New Deck"), QStringLiteral("Create"), QString(), QStringLiteral("square.stack.3d.up.fill"),
         DeckAccent::blue, false},
        {LibraryEditorSheet::editing(folder, never),
         QStringLiteral("edit-") + folder.id.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("Edit Folder"),
         QStringLiteral("Save"), folder.name, folder.symbolName, folder.accent, true},
        {LibraryEditorSheet::editing(deck, never),
         QStringLiteral("edit-") + deck.id.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("Edit Deck"),
         QStringLiteral("Save"), deck.title, deck.symbolName, deck.accent, true},
    };
    // Taken by reference because each row owns its sheet through a unique_ptr and cannot be
    // copied.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.requestID.toStdString());
        EXPECT_EQ(c.sheet->requestID(), c.requestID);
        EXPECT_EQ(c.sheet->title(), c.title);
        EXPECT_EQ(c.sheet->confirmTitle(), c.confirm);
        EXPECT_EQ(c.sheet->name(), c.name);
        EXPECT_EQ(c.sheet->symbolName(), c.symbol);
        EXPECT_EQ(c.sheet->accent(), c.accent);
        EXPECT_EQ(c.sheet->canSave(), c.canSave);
        EXPECT_EQ(c.sheet->symbolChoices().size(), 16);
        // The first choice depends on the sheet's kind, not on the symbol the edited item carries.
        EXPECT_EQ(c.sheet->symbolChoices().constFirst(), c.sheet->kind() == Kind::folder
                                                             ? LibraryEditorSheet::folderSymbolDefault
                                                             : LibraryEditorSheet::deckSymbolDefault);
    }
}

TEST(LibraryEditorSheet, CountsTheTrimmedNameInCharactersAsTheLibraryDoes)
{
    // One such emoji takes several UTF-16 units, so a counter built on QString::size() would
    // report far more than 80 for the last row.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const struct {
        QString name;
        int length;
        // The limit is inclusive: 80 characters can be saved and 81 cannot. Trimming comes first,
        // so 80 characters with a space at each end still pass.
        bool canSave;
    } cases[] = {
        {QStringLiteral("   "), 0, false},
        {QStringLiteral("  Cells\n"), 5, true},
        {QString(80, QLatin1Char('x')), 80, true},
        {QStringLiteral(" %1 ").arg(QString(80, QLatin1Char('x'))), 80, true},
        {QString(81, QLatin1Char('x')), 81, false},
        {family.repeated(80), 80, true}, // one family emoji is one character
    };
    // One sheet serves all rows, so each setName() must refresh every derived value. The last row
    // follows the overlong one and shows that the sheet becomes saveable again.
    const auto sheet = LibraryEditorSheet::creating(LibraryEditorSheet::ItemKind::folder, std::nullopt,
                                                    [](const QString &, const QString &, DeckAccent) { return true; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        sheet->setName(c.name);
        EXPECT_EQ(sheet->nameLength(), c.length);
        // The counter is not capped at the limit: the overlong row reads "81/80".
        EXPECT_EQ(sheet->counterText(), QStringLiteral("%1/80").arg(c.length));
        // A blank name is not too long, yet it cannot be saved, so canSave() is more than the
        // opposite of this flag.
        EXPECT_EQ(sheet->isNameTooLong(), c.length > 80);
        EXPECT_EQ(sheet->canSave(), c.canSave);
    }
}

TEST(LibraryEditorSheet, SaveHandsOverTheTrimmedNameAndClosesOnlyWhenStored)
{
    QStringList received;
    // The action reads this by reference, so the same sheet can first be refused and then succeed.
    bool stores = false;
    const auto sheet = LibraryEditorSheet::creating(
        LibraryEditorSheet::ItemKind::deck, std::nullopt,
        [&](const QString &name, const QString &symbol, DeckAccent accent) {
            received.append(name + QLatin1Char('|') + symbol + QLatin1Char('|') + rawValue(accent));
            return stores;
        });
    // Attached before the first save, so a dismissal sent by the blank or the refused save would
    // be counted too.
    SignalCounter dismissed(sheet.get(), &LibraryEditorSheet::dismissRequested);

    sheet->setName(QStringLiteral(" \t "));
    EXPECT_FALSE(sheet->save());
    EXPECT_TRUE(received.isEmpty()) << "nothing to save: the action is not called";

    sheet->setName(QStringLiteral("  Organic chemistry \n"));
    sheet->setSymbolName(QStringLiteral("atom"));
    sheet->setAccent(DeckAccent::green);
    EXPECT_FALSE(sheet->save());
    EXPECT_EQ(sheet->name(), QStringLiteral("  Organic chemistry \n")) << "a refused save keeps what was typed";
    EXPECT_EQ(dismissed.count(), 0);
    stores = true;
    EXPECT_TRUE(sheet->save());
    EXPECT_EQ(dismissed.count(), 1);
    // Two equal entries, one from the refused save and one from the retry. The symbol and accent
    // survive the refusal, and the name is trimmed only in what is handed over.
    EXPECT_EQ(received, QStringList(2, QStringLiteral("Organic chemistry|atom|green")));
}
