/*
 * Describes the sample packs as a table of literals and converts each row into a StorePack value.
 * The first call of builtInPacks runs the whole conversion, row by row through builtInPack, and
 * later calls return the same list.
 */
#include "StorePacks/StorePackRepository.h"

#include <utility>

namespace tavrel {

namespace {

// One table row. The two initializer lists only refer to their arrays, which live as long as the
// table in buildBuiltInPacks, so a row must be converted before that function returns and must not
// be stored.
struct BuiltInPackRow {
    const char *id;
    const char *title;
    StorePackCategory category;
    const char *difficulty;
    const char *symbolName;
    DeckAccent accent;
    const char *summary;
    std::initializer_list<const char *> highlights;
    std::initializer_list<std::pair<const char *, const char *>> cards; // front, back
};

// Every card is a basic card of one plain text block a side: superscripts and symbols are characters.
StorePack builtInPack(const BuiltInPackRow &row)
{
    StorePack pack;
    // Text that is not a well-formed UUID gives a null id without any error, so a mistyped row
    // would still produce a pack.
    pack.id = QUuid::fromString(QLatin1String(row.id));
    // Read as UTF-8, as are the other texts: card texts such as "xⁿ" would come out garbled
    // through a Latin-1 conversion, which suits just the ASCII id.
    pack.title = QString::fromUtf8(row.title);
    pack.author = QStringLiteral("VeviroVer");
    pack.category = row.category;
    pack.difficulty = QString::fromUtf8(row.difficulty);
    pack.symbolName = QString::fromUtf8(row.symbolName);
    pack.accent = row.accent;
    // The cards must be in place before the preview below copies its samples from them. With three
    // cards the samples are those at index 0 and 1; a pack with one card would get one sample, and
    // a pack with none an empty list. The trailing {} leaves the options empty, as a basic card
    // needs.
    for (const auto &[front, back] : row.cards)
        pack.cards.append(StorePackCard{CardType::basic, CardSide::withText(QString::fromUtf8(front)),
                                        CardSide::withText(QString::fromUtf8(back)), {}});
    pack.preview.summary = QString::fromUtf8(row.summary);
    for (const char *highlight : row.highlights)
        pack.preview.highlights.append(QString::fromUtf8(highlight));
    // The detail page's sample cards: the first two, under ids of their own.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, pack.cards.size()); ++i)
        pack.preview.cards.append(
            StorePackPreviewCard{QUuid::createUuid(), pack.cards.at(i).front, pack.cards.at(i).back});
    return pack;
}

QList<StorePack> buildBuiltInPacks()
{
    // Row order becomes catalogue order. Each row needs an id of its own, because the lookup by id
    // stops at the first match and would never reach a second pack with the same one.
    const BuiltInPackRow rows[] = {
        {"C6CC6001-5E2F-4B77-8000-000000000001",
         "Calculus Essentials",
         StorePackCategory::mathematics,
         "Foundation",
         "function",
         DeckAccent::blue,
         "Core derivative and integral ideas for a quick local study set.",
         {"Derivative rules", "Integrals", "Formula cards"},
         {{"Derivative of xⁿ", "d/dx xⁿ = n·xⁿ⁻¹"},
          {"Fundamental Theorem of Calculus", "∫ₐᵇ f(x) dx = F(b) − F(a)"},
          {"Derivative of sin(x)", "cos(x)"}}},
        {"C6CC6001-5E2F-4B77-8000-000000000002",
         "Algorithms Basics",
         StorePackCategory::computerScience,
         "Beginner",
         "arrow.triangle.branch",
         DeckAccent::purple,
         "A practical local sample covering common algorithm concepts.",
         {"Search", "Sorting", "Complexity"},
         {{"What does binary search require?", "A sorted collection."},
          {"Average quicksort complexity", "O(n log n)"},
          {"What structure does Dijkstra commonly use?", "A priority queue."}}},
        {"C6CC6001-5E2F-4B77-8000-000000000003",
         "Physics Formulas",
         StorePackCategory::physics,
         "Intermediate",
         "atom",
         DeckAccent::aqua,
         "A preview of a future mechanics and electricity formula pack.",
         {"Mechanics", "Electricity", "Formula cards"},
         {{"Newton's second law", "F = m·a"}, {"Kinetic energy", "Eₖ = ½m·v²"}, {"Ohm's law", "V = I·R"}}},
        {"C6CC6001-5E2F-4B77-8000-000000000004",
         "German Vocabulary Starter",
         StorePackCategory::languages,
         "Beginner",
         "character.book.closed",
         DeckAccent::orange,
         "A preview of a future beginner vocabulary pack.",
         {"Greetings", "Daily words", "Useful phrases"},
         {{"Guten Morgen", "Good morning"}, {"Danke", "Thank you"}, {"Bitte", "Please / you're welcome"}}},
    };
    QList<StorePack> packs;
    // Each pack owns copies of its texts, so nothing in the result points back into the table.
    for (const BuiltInPackRow &row : rows)
        packs.append(builtInPack(row));
    return packs;
}

} // namespace

const QList<StorePack> &LocalStorePackRepository::builtInPacks()
{
    // Building the list a second time would give packs that compare unequal to these, since the
    // preview cards get new random ids and those count in the comparison. The returned reference
    // stays valid until static objects are destroyed at exit.
    static const QList<StorePack> packs = buildBuiltInPacks();
    return packs;
}

} // namespace tavrel
