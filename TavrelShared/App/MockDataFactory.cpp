/*
 * Builds a fixed set of study data (folders, decks, cards) with review dates placed around the
 * present moment, plus matching goal, activity and profile figures. A literal table describes the
 * content, and one builder turns it into model objects, giving each a random id and wiring cards
 * to decks and decks to folders. The folder tree is built once, on first use, and kept for the
 * life of the process; the deck and card lists are flattened copies of it, so their ids agree with
 * it. The activity list and the profile are made anew on each call, so their ids differ from one
 * call to the next.
 */
#include "App/MockDataFactory.h"

#include "CardContent/CardContentDocument.h"
#include "CardContent/LegacyCardBlocks.h"

#include <QDateTime>

#include <vector>

namespace tavrel::MockDataFactory {

namespace {

// Whole days from now in the user's calendar (local time); the current instant when no such date exists.
QDateTime sampleDateFromNow(const QDateTime &now, int days)
{
    // addDays moves by calendar day and keeps the clock time, so a change to or from summer time
    // between the two dates does not shift the hour. A negative count goes back: -6 at 14:30 gives
    // 14:30 six days earlier.
    const QDateTime moved = now.addDays(days);
    return moved.isValid() ? moved : now;
}

// Goes back by elapsed time rather than by calendar day, so 26 hours is 93,600 seconds whatever
// the clocks did in between. As with the day version, an unrepresentable result falls back to now,
// so callers get a valid date whenever now is one.
QDateTime sampleDateHoursAgo(const QDateTime &now, int hours)
{
    // The LL suffix makes the product 64 bits wide; in 32-bit int it would overflow above 596,523
    // hours.
    const QDateTime moved = now.addSecs(-3600LL * hours);
    return moved.isValid() ? moved : now;
}

// Names a stage of learning in the table, so that rows carry no dates of their own;
// sampleReviewState turns the stage into numbers and dates relative to now.
enum class SamplePreset { mastered, learningDue, learning, fresh };

// The two dates are offsets from the same now: mastered runs from 6 days back to 20 ahead,
// learning from 1 back to 3 ahead. For learningDue the later date is now itself, so it has already
// been reached by the time anyone reads it. A fresh card has neither date.
ReviewState sampleReviewState(SamplePreset preset, const QDateTime &now)
{
    switch (preset) {
    case SamplePreset::mastered:
        return ReviewState::make(5, 30, 2.6, 0, sampleDateFromNow(now, -6), sampleDateFromNow(now, 20));
    case SamplePreset::learningDue:
        return ReviewState::make(1, 1, 2.5, 0, sampleDateFromNow(now, -2), sampleDateFromNow(now, 0));
    case SamplePreset::learning:
        return ReviewState::make(2, 4, 2.5, 0, sampleDateFromNow(now, -1), sampleDateFromNow(now, 3));
    case SamplePreset::fresh:
        return ReviewState::make(0, 0, 2.5, 0, std::nullopt, std::nullopt);
    }
    // Reached only by a value outside the enumerators, since each case returns. Without it such a
    // value would run off the end of a function that must return something.
    return ReviewState::newState();
}

// Rows of the table fill this by position, so reordering the fields means reordering every row.
// The options stay empty for cards that are not multiple choice.
struct SampleCard {
    CardType type;
    CardSide front;
    CardSide back;
    SamplePreset preset;
    QStringList options; // the first one correct
};

// Like sampleFormula, makes a side of exactly one block.
CardSide sampleText(const QString &text) { return CardSide{{CardContentBlock::text(text)}}; }
CardSide sampleFormula(const QString &latex) { return CardSide{{CardContentBlock::formula(latex)}}; }
// The text block comes first and the image block second. The image is given by name alone; no
// picture is loaded here.
CardSide sampleTextAndImage(const QString &text, const QString &image)
{
    return CardSide{{CardContentBlock::text(text), CardContentBlock::imagePlaceholder(image)}};
}

// Holds no id: identity is given only when buildSampleFolders turns the row into a real deck.
struct SampleDeck {
    QString title;
    QString subtitle;
    QString symbolName;
    DeckAccent accent;
    std::vector<SampleCard> cards;
};

struct SampleFolder {
    QString name;
    QString symbolName;
    DeckAccent accent;
    std::vector<SampleDeck> decks;
};

// Three folders with seven decks and 21 cards between them; list order here is the order in the
// built folders. LaTeX backslashes are doubled for C++, so a matrix row break, two backslashes in
// LaTeX, is typed as four. Put the right answer first in a card's options, as position alone marks
// it correct.
std::vector<SampleFolder> sampleFolderTable()
{
    using P = SamplePreset;
    const CardType basic = CardType::basic;
    const CardType choice = CardType::multipleChoice;
    const CardType image = CardType::imageBased;
    return {
        {QStringLiteral("Mathematics"), QStringLiteral("function"), DeckAccent::blue,
         {{QStringLiteral("Calculus I"), QStringLiteral("Limits, derivatives & integrals"),
           QStringLiteral("chart.line.uptrend.xyaxis"), DeckAccent::blue,
           {{basic, sampleText(QStringLiteral("What is the derivative of a constant?")),
             sampleText(QStringLiteral("Zero. The rate of change of a constant is 0.")), P::mastered, {}},
            {basic, sampleText(QStringLiteral("Power rule: derivative of xⁿ?")),
             sampleFormula(QStringLiteral("\\frac{d}{dx} x^n = n x^{n-1}")), P::learningDue, {}},
            {basic, sampleText(QStringLiteral("Fundamental Theorem of Calculus")),
             sampleFormula(QStringLiteral("\\int_a^b f(x)\\,dx = F(b) - F(a)")), P::learning, {}},
            {choice, sampleText(QStringLiteral("Which is the limit definition of a derivative?")),
             sampleFormula(QStringLiteral("f'(x) = \\lim_{h \\to 0} \\frac{f(x+h)-f(x)}{h}")), P::learningDue,
             {QStringLiteral("lim h→0 (f(x+h) − f(x)) / h"), QStringLiteral("f(x) · h"), QStringLiteral("∫ f(x) dx"),
              QStringLiteral("f(x) + f(h)")}}}},
          {QStringLiteral("Linear Algebra"), QStringLiteral("Vectors, matrices & spaces"),
           QStringLiteral("squareshape.split.3x3"), DeckAccent::blue,
           {{basic, sampleText(QStringLiteral("What makes a matrix invertible?")),
             sampleText(QStringLiteral("It is square and its determinant is non-zero.")), P::learning, {}},
            {basic, sampleText(QStringLiteral("Determinant of a 2×2 matrix")),
             sampleFormula(QStringLiteral("\\det \\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix} = ad - bc")),
             P::learningDue, {}},
            {image,
             sampleTextAndImage(QStringLiteral("Identify this vector transformation"), QStringLiteral("rotation-matrix")),
             sampleText(QStringLiteral("A 90° rotation about the origin.")), P::fresh, {}}}}}},
        {QStringLiteral("Computer Science"), QStringLiteral("chevron.left.forwardslash.chevron.right"), DeckAccent::purple,
         {{QStringLiteral("Algorithms"), QStringLiteral("Sorting, searching & greedy"),
           QStringLiteral("arrow.triangle.branch"), DeckAccent::purple,
           {{choice, sampleText(QStringLiteral("Average time complexity of quicksort?")),
             sampleText(QStringLiteral("O(n log n) on average; O(n²) worst case.")), P::learningDue,
             {QStringLiteral("O(n log n)"), QStringLiteral("O(n²)"), QStringLiteral("O(n)"), QStringLiteral("O(log n)")}},
            {basic, sampleText(QStringLiteral("What does binary search require of its input?")),
             sampleText(QStringLiteral("The collection must be sorted.")), P::mastered, {}},
            {choice, sampleText(QStringLiteral("Which algorithm uses a priority queue?")),
             sampleText(QStringLiteral("Dijkstra's shortest-path algorithm.")), P::learning,
             {QStringLiteral("Dijkstra's algorithm"), QStringLiteral("Bubble sort"), QStringLiteral("Linear search"),
              QStringLiteral("Two pointers")}}}},
          {QStringLiteral("Data Structures"), QStringLiteral("Trees, graphs & hash maps"),
           QStringLiteral("point.3.connected.trianglepath.dotted"), DeckAccent::purple,
           {{basic, sampleText(QStringLiteral("Lookup complexity of a hash map?")),
             sampleText(QStringLiteral("O(1) average, O(n) worst case with collisions.")), P::learningDue, {}},
            {basic, sampleText(QStringLiteral("What is a balanced binary search tree?")),
             sampleText(QStringLiteral("A BST where subtree heights differ by at most one, giving O(log n) operations.")),
             P::learning, {}},
            {image, sampleTextAndImage(QStringLiteral("Name the traversal order shown"), QStringLiteral("tree-traversal")),
             sampleText(QStringLiteral("In-order traversal (left, root, right).")), P::fresh, {}},
            {basic, sampleText(QStringLiteral("Stack vs. queue ordering?")),
             sampleText(QStringLiteral("Stack is LIFO; queue is FIFO.")), P::mastered, {}}}},
          {QStringLiteral("Big-O Notation"), QStringLiteral("Asymptotic analysis"), QStringLiteral("speedometer"),
           DeckAccent::purple,
           {{basic, sampleText(QStringLiteral("Formal definition of Big-O")),
             sampleFormula(QStringLiteral("f(n) = O(g(n)) \\iff \\exists c, n_0 : f(n) \\le c\\,g(n)")), P::learningDue,
             {}},
            {choice, sampleText(QStringLiteral("Which grows fastest as n → ∞?")),
             sampleText(QStringLiteral("2ⁿ — exponential dominates polynomial and log growth.")), P::learning,
             {QStringLiteral("2ⁿ"), QStringLiteral("n²"), QStringLiteral("n log n"), QStringLiteral("log n")}}}}}},
        {QStringLiteral("Physics"), QStringLiteral("atom"), DeckAccent::aqua,
         {{QStringLiteral("Classical Mechanics"), QStringLiteral("Newton, energy & momentum"), QStringLiteral("figure.run"),
           DeckAccent::aqua,
           {{basic, sampleText(QStringLiteral("Newton's second law")), sampleFormula(QStringLiteral("F = m a")),
             P::mastered, {}},
            {basic, sampleText(QStringLiteral("Kinetic energy of a moving body")),
             sampleFormula(QStringLiteral("E_k = \\frac{1}{2} m v^2")), P::learningDue, {}},
            {choice, sampleText(QStringLiteral("Momentum is conserved when…")),
             sampleText(QStringLiteral("…no external net force acts on the system.")), P::learning,
             {QStringLiteral("No external net force acts"), QStringLiteral("Velocity is zero"),
              QStringLiteral("Mass is constant"), QStringLiteral("Energy is lost")}}}},
          {QStringLiteral("Quantum Basics"), QStringLiteral("Wavefunctions & uncertainty"), QStringLiteral("waveform.path"),
           DeckAccent::aqua,
           {{basic, sampleText(QStringLiteral("Heisenberg uncertainty principle")),
             sampleFormula(QStringLiteral("\\Delta x \\, \\Delta p \\ge \\frac{\\hbar}{2}")), P::learningDue, {}},
            {basic, sampleText(QStringLiteral("Energy of a photon")), sampleFormula(QStringLiteral("E = h \\nu")),
             P::fresh, {}}}}}},
    };
}

QList<Folder> buildSampleFolders()
{
    // Read once so that every card is dated from the same instant, however long the building
    // takes.
    const QDateTime now = QDateTime::currentDateTime();
    QList<Folder> made;
    for (const SampleFolder &sampleFolder : sampleFolderTable()) {
        Folder folder;
        // Set before the decks are built, because each of them is given this id as its folder.
        folder.id = QUuid::createUuid();
        folder.name = sampleFolder.name;
        folder.symbolName = sampleFolder.symbolName;
        folder.accent = sampleFolder.accent;
        for (const SampleDeck &sampleDeck : sampleFolder.decks) {
            // Made ahead of the cards because each one stores its deck's id; the same value goes
            // to Deck::full below, which keeps the two sides linked.
            const QUuid deckID = QUuid::createUuid();
            QList<Flashcard> deckCards;
            for (const SampleCard &sample : sampleDeck.cards) {
                QList<AnswerOption> options;
                // Only index 0 is marked correct. For the quicksort card that is "O(n log n)", and
                // the other three are wrong. A card without options skips the loop and gets an
                // empty list.
                for (qsizetype i = 0; i < sample.options.size(); ++i)
                    options.push_back({QUuid::createUuid(), sample.options.at(i), i == 0});
                // Content is written as a front and a back and converted here to a single
                // document.
                deckCards.push_back(Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0,
                                                    CardDirection::forward, {}, std::nullopt, sample.type,
                                                    CardContentDocument::fromLegacySides(sample.front, sample.back),
                                                    std::move(options), sampleReviewState(sample.preset, now)));
            }
            folder.decks.push_back(Deck::full(deckID, folder.id, sampleDeck.title, sampleDeck.subtitle,
                                              sampleDeck.symbolName, sampleDeck.accent, SchedulerDescriptor::fsrs6(),
                                              std::nullopt, std::move(deckCards)));
        }
        made.push_back(std::move(folder));
    }
    return made;
}

} // namespace

// The static is initialised on the first call, and the language makes that safe when threads race
// to it. Later calls return the same object, so ids stay stable and references stay valid until
// the process shuts down. Dates stay fixed too: they are relative to the first call, not to the
// current one.
const QList<Folder> &folders()
{
    static const QList<Folder> built = buildSampleFolders();
    return built;
}

// Returns a new list in folder order; changing it leaves the shared folders untouched.
QList<Deck> decks()
{
    QList<Deck> all;
    for (const Folder &folder : folders())
        all.append(folder.decks);
    return all;
}

// Goes through decks(), so cards come grouped by deck in table order, and each card's deck id
// matches a deck from decks() or folders().
QList<Flashcard> cards()
{
    QList<Flashcard> all;
    for (const Deck &deck : decks())
        all.append(deck.cards);
    return all;
}

DailyGoal dailyGoal()
{
    return DailyGoal{40, 26};
}

// Seven literal figures, not computed from the cards. The last, 26, equals the second number in
// dailyGoal.
QList<std::int64_t> weeklyReviewCounts()
{
    return {22, 35, 18, 41, 30, 12, 26};
}

// Entries run from newest to oldest, 2 to 30 hours ago, in the order written; nothing sorts them,
// so a new one has to be placed by its age. Titles and details are plain text that repeats names
// from the table, such as "Algorithms", and do not follow a renamed deck.
QList<ActivityEvent> activity()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Captures now by reference, which holds because the lambda is used only inside this call; all
    // five events are dated from that one instant.
    const auto event = [&](ActivityEvent::Kind kind, const QString &title, const QString &detail, int hoursAgo) {
        ActivityEvent made;
        made.id = QUuid::createUuid();
        made.kind = kind;
        made.title = title;
        made.detail = detail;
        made.date = sampleDateHoursAgo(now, hoursAgo);
        return made;
    };
    return {event(ActivityEvent::Kind::goalReached, QStringLiteral("Daily goal reached"),
                  QStringLiteral("40 cards reviewed"), 2),
            event(ActivityEvent::Kind::mastered, QStringLiteral("Mastered “Newton's second law”"),
                  QStringLiteral("Classical Mechanics"), 5),
            event(ActivityEvent::Kind::reviewed, QStringLiteral("Reviewed 18 cards"), QStringLiteral("Algorithms"), 9),
            event(ActivityEvent::Kind::created, QStringLiteral("Added 3 cards"), QStringLiteral("Big-O Notation"), 26),
            event(ActivityEvent::Kind::streak, QStringLiteral("12-day streak"), QStringLiteral("Keep it going!"), 30)};
}

// The streak of 12 repeats the "12-day streak" event in activity(). Both are literals, so a change
// to one has to be made in the other as well.
UserProfile profile()
{
    UserProfile made;
    made.id = QUuid::createUuid();
    made.name = QStringLiteral("Alex Morgan");
    made.handle = QStringLiteral("@alexmorgan");
    made.syncStatus = UserProfile::SyncStatus::localOnly;
    made.dayStreak = 12;
    made.totalCardsStudied = 1248;
    return made;
}

} // namespace tavrel::MockDataFactory
