// Every synced kind across two devices of one account, each a library folder with a live container,
// through the tests' backend: what one device makes, edits and deletes of each kind arrives on the
// other; folders and decks deleted on one device while the other edits inside them; and an item of
// each kind edited on both, settled by keeping both versions.

#include "Calendar/CalendarRecords.h"
#include "CardContent/CardContentDocument.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "Library/CalendarRepository.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/PersistenceController.h"
#include "Notes/FractionalOrderKey.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteRepository.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordLookup.h"
#include "Progress/ProgressRepository.h"
#include "StorePacks/PublishedDeckRecords.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/DeckStudySettingsStore.h"
#include "Study/ReviewRecords.h"
#include "Study/StudySettingsStore.h"
#include "Sync/Conflicts/SyncConflictRepository.h"
#include "Sync/SyncController.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "LiveSyncDevice.h"
#include "StudyNoteFixtures.h"
#include "Sync/EndToEnd/LiveSyncLibrary.h"
#include "TaskWaiting.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace tavrel::two_device_kinds_test {

using namespace persistence;
using tavrel::testing::FakeBackend;
using tavrel::testing::FakeSyncBackend;
using tavrel::testing::FakeSyncEntity;
using tavrel::testing::LiveSyncDevice;

// --- What a device holds ---------------------------------------------------------------------------

QDateTime at(const char *text)
{
    // The trailing Z in the texts passed here makes the result a UTC time, so it does not depend
    // on the time zone of the machine. Text that doesn't parse gives an invalid QDateTime, not an
    // error, so a mistyped date shows up only later, in a comparison.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Asks the repository for a list of one id and turns an empty answer into nullopt. Several callers
// dereference the result at once, which is valid only where the card must be in the store at that
// point.
std::optional<Flashcard> storedCard(const LiveSyncDevice &device, const QUuid &cardID)
{
    const QList<Flashcard> found = device.container->deckRepository()->cards({cardID});
    return found.isEmpty() ? std::nullopt : std::optional(found.front());
}

std::optional<Folder> storedFolder(const LiveSyncDevice &device, const QUuid &folderID)
{
    // Found by scanning all the folders the repository returns, so a folder that fetchFolders
    // leaves out counts as absent here too.
    for (const Folder &folder : device.container->deckRepository()->fetchFolders()) {
        if (folder.id == folderID)
            return folder;
    }
    return std::nullopt;
}

// A failed ASSERT returns from the function it stands in, which must therefore return void. The
// calling test carries on after it, so a card that isn't found is reported here and then again by
// the checks that look for the edit.
void editCardDocument(const LiveSyncDevice &device, const QUuid &cardID, const QString &question, const QString &answer)
{
    const std::shared_ptr<DeckRepository> &repository = device.container->deckRepository();
    std::optional<Flashcard> card = storedCard(device, cardID);
    ASSERT_TRUE(card);
    card->document = CardContentDocument::fromLegacySides(CardSide::withText(question), CardSide::withText(answer));
    // The baseline is read from the store while the new document exists only in memory, so it
    // describes the card before this edit. Reading it after the update would describe the edited
    // card instead.
    repository->updateCard(*card, repository->editBaseline(cardID));
}

// Reads the stored deck, changes its title and writes the whole value back, so the folder,
// scheduler and other fields go through the update with the values this device last held.
void renameDeck(const LiveSyncDevice &device, const QUuid &deckID, const QString &title)
{
    std::optional<Deck> deck = device.container->deckRepository()->fetchDeck(deckID);
    ASSERT_TRUE(deck);
    deck->title = title;
    device.container->deckRepository()->updateDeck(*deck);
}

void renameFolder(const LiveSyncDevice &device, const QUuid &folderID, const QString &name)
{
    std::optional<Folder> folder = storedFolder(device, folderID);
    ASSERT_TRUE(folder);
    folder->name = name;
    device.container->deckRepository()->updateFolder(*folder);
}

// Collects ids into a set, so order is lost and an id that occurs twice counts once. The sizes
// checked in the tests are therefore numbers of distinct events.
template<typename Event> std::set<QUuid> idsOf(const std::vector<Event> &events)
{
    std::set<QUuid> ids;
    for (const Event &event : events)
        ids.insert(event.id);
    return ids;
}

std::map<QUuid, PersonalCalendarEvent> calendarEvents(const LiveSyncDevice &device)
{
    // The range must cover every date the tests give an event; they use 15 January and 20 March
    // 2027. An event dated outside 2026 to 2028 could drop out on both devices alike, and the
    // comparison would then pass without having looked at it.
    std::map<QUuid, PersonalCalendarEvent> found;
    for (const PersonalCalendarEvent &event :
         device.container->calendarRepository()->personalEvents(LocalDate{2026, 1, 1}, LocalDate{2028, 12, 31}))
        found.emplace(event.id, event);
    return found;
}

std::map<QUuid, ClassSchedule> classSchedules(const LiveSyncDevice &device)
{
    // Schedules are fetched without a date range, unlike events and exceptions. Keying by id makes
    // the comparison independent of the order in which the repository lists them.
    std::map<QUuid, ClassSchedule> found;
    for (const ClassSchedule &schedule : device.container->calendarRepository()->classSchedules())
        found.emplace(schedule.id, schedule);
    return found;
}

std::map<QUuid, ClassScheduleException> scheduleExceptions(const LiveSyncDevice &device)
{
    // The exceptions in these tests belong to meetings of 6 and 11 January 2027 and move them to
    // 12, 13 or 14 January, so both the original and the new dates lie well inside this range.
    std::map<QUuid, ClassScheduleException> found;
    for (const ClassScheduleException &exception :
         device.container->calendarRepository()->scheduleExceptions(LocalDate{2026, 1, 1}, LocalDate{2028, 12, 31}))
        found.emplace(exception.id, exception);
    return found;
}

// A study note's blocks as (id, order key, content), in block order.
std::vector<std::tuple<QUuid, QString, CardBlock>> noteBlocks(const LiveSyncDevice &device, const QUuid &noteID)
{
    std::vector<std::tuple<QUuid, QString, CardBlock>> blocks;
    // A note without a document gives an empty list, the same as a note with no blocks. Tests that
    // index into the result check its size first.
    const std::optional<StudyNoteDocument> document = device.container->studyNoteRepository()->document(noteID);
    if (!document)
        return blocks;
    // The list keeps the document's order and carries the raw order key of each block, so two
    // devices compare equal only if they agree on the sequence, on the keys that produce it and on
    // the content.
    for (const StudyNoteBlock &block : document->blocks())
        blocks.emplace_back(block.id(), block.orderKey.rawValue(), block.block);
    return blocks;
}

std::map<QUuid, ActivityEvent> activity(const LiveSyncDevice &device)
{
    std::map<QUuid, ActivityEvent> found;
    // Asks for 100 entries, far more than the single one makeEveryKind records itself. A test that
    // records a long feed would have to raise the number to compare all of it.
    for (const ActivityEvent &event : device.container->progressRepository()->recentActivity(100))
        found.emplace(event.id, event);
    return found;
}

// Reads persisted rows straight from the device's main context, for kinds that the tests don't
// fetch through a repository. Row must have a scopeId property; the filter on the device's scope
// keeps out rows that belong to another scope in the same container.
template<typename Row> std::vector<Row> scopeRows(const LiveSyncDevice &device)
{
    store::ModelContext context = device.container->persistence()->container()->mainContext();
    return fetchAll<Row>(context, where<Row>(Row::Property::scopeId, device.scope()));
}

// Takes only the ids, so two devices with the same installation under one id compare equal here
// whatever its other fields hold.
std::set<QUuid> deckInstallationIDs(const LiveSyncDevice &device)
{
    std::set<QUuid> ids;
    for (const PersistedDeckInstallation &row : scopeRows<PersistedDeckInstallation>(device))
        ids.insert(row.id());
    return ids;
}

// Whether the library's folder tree shows the deck: in one of its folders, or among the unfiled decks.
bool browsable(const LiveSyncDevice &device, const QUuid &deckID)
{
    // Looks a deck up by where it is filed, which fetchDeck by id cannot show: a deck whose folder
    // is gone can still be found by its id while no list of the tree contains it. The deletion
    // tests depend on that difference.
    const FolderLibrarySnapshot library = device.container->deckRepository()->folderLibrarySnapshot(false);
    const auto holds = [&](const QList<Deck> &decks) {
        return std::any_of(decks.begin(), decks.end(), [&](const Deck &deck) { return deck.id == deckID; });
    };
    // The unfiled decks are checked first, then the decks of each folder in the snapshot's list.
    // The search does not descend from a folder into others, so it relies on that list containing
    // the folder that holds the deck.
    return holds(library.unfiledDecks) || std::any_of(library.folders.begin(), library.folders.end(),
                                                      [&](const Folder &folder) { return holds(folder.decks); });
}

// Everything of the synced kinds a screen shows, in one comparable value: the library tree, the
// settings, the calendar, the study notes with their blocks and card origins, the activity feed,
// the deck installations and the learning history.
struct Holdings {
    // Name and parent folder.
    std::map<QUuid, std::pair<QString, std::optional<QUuid>>> folders;
    // Title, folder and scheduler. The folder is part of the value, so a deck that is filed on one
    // device and unfiled on the other makes the two holdings differ.
    std::map<QUuid, std::tuple<QString, std::optional<QUuid>, SchedulerDescriptor>> decks;
    // Deck id, note id, the note's content, tags and review state. The card's schedulerState is
    // not part of it, which is why the first test compares that separately.
    std::map<QUuid, std::tuple<QUuid, QUuid, CardContentDocument, QList<CardTag>, ReviewState>> cards;
    std::int64_t dailyGoal = 0;
    StudySessionSettings session;
    // Keyed by deck id, with an entry for each deck fetched, whether or not anything was saved for
    // it.
    std::map<QUuid, DeckStudySettings> deckSettings;
    std::map<QUuid, DeckStudyPlan> plans;
    std::map<QUuid, PersonalCalendarEvent> events;
    std::map<QUuid, ClassSchedule> schedules;
    std::map<QUuid, ClassScheduleException> exceptions;
    std::map<QUuid, std::pair<StudyNoteProperties, QList<StudyNoteTag>>> notes;
    std::map<QUuid, std::vector<std::tuple<QUuid, QString, CardBlock>>> blocks;
    // Keyed by the id of the card, not of the note it came from, so a card has at most one origin
    // here.
    std::map<QUuid, StudyNoteCardOrigin> origins;
    std::map<QUuid, ActivityEvent> activity;
    std::set<QUuid> installations;
    // The learning history is held as ids: reviews, practice attempts and policy events. Two
    // devices match when they know the same events; what those events lead to is checked through
    // the decks' schedulers and the cards' states.
    std::set<QUuid> reviews;
    std::set<QUuid> attempts;
    std::set<QUuid> policies;

    // The defaulted operator compares the members one by one, so a field added above takes part at
    // once, provided its type has an operator== of its own. The same field also needs a line in
    // differences(), or a mismatch in it would fail with no part named.
    friend bool operator==(const Holdings &, const Holdings &) = default;
};

Holdings holdings(const LiveSyncDevice &device)
{
    Holdings held;
    AppContainer &c = *device.container;
    for (const Folder &folder : c.deckRepository()->fetchFolders())
        held.folders.emplace(folder.id, std::pair{folder.name, folder.parentFolderId});
    // Gathered while walking the decks, because origins are asked for by card. The origin of a
    // card that is in no fetched deck therefore doesn't appear in the result.
    QList<QUuid> cardIDs;
    // Relies on fetchDecks returning decks with their cards filled in; the cards are taken from
    // there and not fetched one at a time.
    for (const Deck &deck : c.deckRepository()->fetchDecks()) {
        held.decks.emplace(deck.id, std::tuple{deck.title, deck.folderId, deck.scheduler});
        held.deckSettings.emplace(deck.id, c.deckStudySettingsStore()->settings(deck.id));
        for (const Flashcard &card : deck.cards) {
            held.cards.emplace(card.id,
                               std::tuple{deck.id, card.noteID, card.noteDocument(), card.tags, card.reviewState});
            cardIDs.append(card.id);
        }
    }
    held.dailyGoal = c.progressRepository()->dailyGoal().target;
    held.session = c.studySettingsStore()->loadStudySettings();
    for (const DeckStudyPlan &plan : c.studyPlanStore()->allPlans())
        held.plans.emplace(plan.id, plan);
    held.events = calendarEvents(device);
    held.schedules = classSchedules(device);
    held.exceptions = scheduleExceptions(device);
    for (const StudyNoteSummary &summary : c.studyNoteRepository()->noteSummaries()) {
        const std::optional<StudyNote> note = c.studyNoteRepository()->note(summary.id);
        // A summary whose note can't be read is skipped, so it is missing from the holdings. If
        // the other device does read the note, the two differ under "study notes" and "study note
        // blocks".
        if (!note)
            continue;
        held.notes.emplace(note->id, std::pair{note->properties, note->tags});
        held.blocks.emplace(note->id, noteBlocks(device, note->id));
    }
    // Called on a temporary Qt map or hash, asKeyValueRange takes the container into the range it
    // returns, so the entries stay alive for the whole loop.
    for (const auto &[cardID, origin] : c.studyNoteCardOriginStore()->originsOfCards(cardIDs).asKeyValueRange())
        held.origins.emplace(cardID, origin);
    held.activity = activity(device);
    held.installations = deckInstallationIDs(device);
    held.reviews = idsOf(c.learningHistoryStore()->reviewEvents(std::nullopt));
    held.attempts = idsOf(c.learningHistoryStore()->practiceAttempts(std::nullopt));
    held.policies = idsOf(c.learningHistoryStore()->schedulerPolicyEvents(std::nullopt));
    return held;
}

// The differences between two holdings, named by part, for a failure message.
QStringList differences(const Holdings &lhs, const Holdings &rhs)
{
    QStringList parts;
    // A generic lambda, since the parts have different types. It asks for operator== alone and
    // negates the result, so no type needs an operator!= for the sake of this message.
    const auto compare = [&](const char *name, const auto &left, const auto &right) {
        if (!(left == right))
            parts.append(QString::fromLatin1(name));
    };
    compare("folders", lhs.folders, rhs.folders);
    compare("decks", lhs.decks, rhs.decks);
    compare("cards", lhs.cards, rhs.cards);
    compare("daily goal", lhs.dailyGoal, rhs.dailyGoal);
    compare("session settings", lhs.session, rhs.session);
    compare("deck settings", lhs.deckSettings, rhs.deckSettings);
    compare("study plans", lhs.plans, rhs.plans);
    compare("calendar events", lhs.events, rhs.events);
    compare("class schedules", lhs.schedules, rhs.schedules);
    compare("schedule exceptions", lhs.exceptions, rhs.exceptions);
    compare("study notes", lhs.notes, rhs.notes);
    compare("study note blocks", lhs.blocks, rhs.blocks);
    compare("card origins", lhs.origins, rhs.origins);
    compare("activity", lhs.activity, rhs.activity);
    compare("deck installations", lhs.installations, rhs.installations);
    compare("reviews", lhs.reviews, rhs.reviews);
    compare("practice attempts", lhs.attempts, rhs.attempts);
    compare("scheduler policies", lhs.policies, rhs.policies);
    return parts;
}

// Both synced twice in turn, each cycle clean: what either did is on the other.
void settle(LiveSyncDevice &first, LiveSyncDevice &second)
{
    // One round is not enough. In round 0 the first device syncs before the second has sent
    // anything; the second then receives the first's work and sends its own. The first gets that
    // in round 1. Pass the device with the newest work first.
    for (int round = 0; round < 2; ++round) {
        for (LiveSyncDevice *device : {&first, &second}) {
            device->syncNowAndWait();
            // A cycle that leaves conflicts ends as attention with their number, which is not
            // equal to synced(). Conflicts must therefore be resolved before settle is called. The
            // message gives the round, 0 or 1, in which a cycle went wrong.
            ASSERT_EQ(device->lastOutcome(), SyncOutcome::synced()) << "round " << round;
        }
    }
}

void expectSameHoldings(const LiveSyncDevice &a, const LiveSyncDevice &b)
{
    // Each device is read once and the same two snapshots serve both the check and the failure
    // message, so the message names exactly the parts that made the check fail.
    const Holdings onA = holdings(a), onB = holdings(b);
    EXPECT_TRUE(onA == onB) << "differ: " << differences(onA, onB).join(QStringLiteral(", ")).toStdString();
    for (const LiveSyncDevice *device : {&a, &b}) {
        // Equal holdings don't prove that syncing is finished: a change still queued or a conflict
        // still open on either side may not show in them. The three counters close that gap, for
        // both devices.
        EXPECT_EQ(device->status().outgoingPending, 0);
        EXPECT_EQ(device->status().incomingPending, 0);
        EXPECT_EQ(device->status().conflicts, 0);
    }
}

// --- One of each kind --------------------------------------------------------------------------------

// What a device made of each kind, by id.
struct Library {
    QUuid folder, deck;
    QList<Flashcard> cards; // three: reviewed, practised, drafted from the study note
    // The personal event, the weekly class, and the ids of two exceptions to that class: its
    // meeting of 6 January, which is cancelled, and that of 11 January, which is moved.
    QUuid event, schedule, cancelled, moved;
    // The note and its blocks in note order. The third card has textBlock as its origin at first;
    // the tests later point that origin at titleBlock or formula to edit it.
    QUuid studyNote, titleBlock, textBlock, formula;
    QUuid activity, installation;
};

// The backend keeps these kinds in its learning history and not among its entities, and they are
// added by hand to the SyncKind cases when the first test works out what the backend should hold.
constexpr std::array<const char *, 3> learningKinds{"reviewEvent", "practiceAttempt", "schedulerPolicyEvent"};

// Only the installation's own id and the deck id vary; listing, version and time are fixed. The
// time must stay the same as the text written by installationPayload, which repeats it and doesn't
// derive it from this value.
DeckInstallation installationOf(const QUuid &id, const QUuid &deckID)
{
    return DeckInstallation{1,
                            id,
                            QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111")),
                            QUuid::fromString(QStringLiteral("33333333-3333-4333-8333-333333333333")),
                            deckID,
                            at("2026-03-01T10:00:00.000Z"),
                            {}};
}

// Writes the ids in upper case without braces, while QUuid::toString by default gives lower case
// with braces. The version, the time and the empty list of modified cards are written as
// constants, so a change to those fields in installationOf has to be made here as well.
QJsonObject installationPayload(const DeckInstallation &installation)
{
    return QJsonObject{
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("id"), installation.id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("listingID"), installation.listingID.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("publishedVersionID"),
         installation.publishedVersionID.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("localDeckID"), installation.localDeckID.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("installedAt"), QStringLiteral("2026-03-01T10:00:00.000Z")},
        {QStringLiteral("locallyModifiedCardIDs"), QJsonArray()}};
}

// A library of every kind, made through the device's stores as the screens make it; the deck
// installation, which no screen of this device makes, comes from another client through the backend.
Library makeEveryKind(const LiveSyncDevice &device, FakeSyncBackend &sync)
{
    // Things are made before whatever refers to them: the folder before its deck, the deck before
    // the review, settings, plan and events that name it, the schedule before its exceptions, the
    // note before its blocks, and the blocks before the card's origin.
    Library made;
    AppContainer &c = *device.container;
    made.folder = QUuid::createUuid();
    c.deckRepository()->createFolder(Folder{made.folder,
                                            std::nullopt,
                                            QStringLiteral("Biology"),
                                            QStringLiteral("folder"),
                                            DeckAccent::green,
                                            std::nullopt,
                                            {}});
    made.deck = QUuid::createUuid();
    // The deck starts on FSRS-6 so that the switch to SM-2 below is a real change of policy. The
    // creation and the switch give the two policy events the first test counts.
    Deck deck = Deck::full(made.deck, made.folder, QStringLiteral("Cells"), QString(), QStringLiteral("book"),
                           DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
    for (const char *question : {"Nucleus", "Ribosome", "Mitochondrion"})
        made.cards.append(tavrel::testing::liveSyncCard(made.deck, QString::fromLatin1(question),
                                                        QString::fromLatin1(question) + QLatin1Char('!')));
    c.deckRepository()->createDeckWithCards(deck, made.cards);
    // Read back from the store, so that made.cards holds the cards as stored, with the note ids
    // and memory unit ids the tests use later.
    made.cards = c.deckRepository()->fetchDeck(made.deck)->cards;

    // The learning history: a policy change, a review and a practice attempt.
    deck.scheduler = SchedulerDescriptor::sm2v1();
    // The local deck value is updated with an empty card list. That doesn't remove the stored
    // cards: all three are still there afterwards, and the next lines go on to use them.
    deck.cards.clear();
    c.deckRepository()->updateDeck(deck);
    // Reviewed after the switch of scheduler, so the history ends with a review that follows a
    // policy change. The other device has to apply both to reach the same scheduler state for this
    // card.
    tavrel::testing::reviewLiveSyncCard(device, made.deck, made.cards[0].id, ReviewRating::good);
    const Flashcard practised = *storedCard(device, made.cards[1].id);
    PracticeAttempt attempt;
    attempt.id = QUuid::createUuid();
    // An attempt belongs to the card's memory unit and not to the card id, which is why the stored
    // card is fetched first.
    attempt.memoryUnitID = practised.memoryUnitID;
    attempt.sessionID = QUuid::createUuid();
    attempt.mode = PracticeMode::test;
    attempt.questionType = StudyQuestionType::typedAnswer;
    attempt.isCorrect = true;
    attempt.responseTimeMilliseconds = 2400;
    attempt.occurredAt = QDateTime::currentDateTimeUtc();
    c.learningHistoryStore()->appendPracticeAttempt(attempt);

    // The settings document: each of its four parts.
    c.progressRepository()->setDailyGoalTarget(DailyGoal{35, 0});
    StudySessionSettings session = StudySessionSettings::defaultValue();
    session.maxCardsPerSession = 40;
    session.cardOrder = CardOrder::random;
    c.studySettingsStore()->saveStudySettings(session);
    DeckStudySettings deckSettings;
    deckSettings.cardsPerSession = 30;
    deckSettings.shuffleCards = true;
    c.deckStudySettingsStore()->save(deckSettings, made.deck);
    DeckStudyPlan plan(StudyPlanScope::deck(made.deck));
    plan.id = QUuid::createUuid();
    plan.title = QStringLiteral("Midterm");
    // 09:00 UTC on 15 February 2027 is 10:00 in the plan's own zone, Europe/Berlin, which is one
    // hour ahead of UTC in winter. Both fall on the same day.
    plan.examDate = at("2027-02-15T09:00:00.000Z");
    plan.timezoneID = QStringLiteral("Europe/Berlin");
    plan.restDays = {6};
    c.studyPlanStore()->save(plan);

    // The calendar: a deadline, a weekly class, one meeting cancelled and one moved.
    made.event = QUuid::createUuid();
    c.calendarRepository()->savePersonalEvent(
        PersonalCalendarEvent{made.event, QStringLiteral("Lab report"), LocalDate{2027, 1, 15}, LocalTime{17, 0},
                              PersonalCalendarEventType::deadline, CalendarColorToken::red, made.deck, std::nullopt});
    made.schedule = QUuid::createUuid();
    // 4 January 2027 is a Monday and 31 March a Wednesday, so the class meets on both the first
    // and the last day of its term. The exceptions must name real meetings: 6 January is a
    // Wednesday and 11 January a Monday.
    c.calendarRepository()->saveClassSchedule(ClassSchedule{made.schedule,
                                                            QStringLiteral("Cell biology"),
                                                            {Weekday::monday, Weekday::wednesday},
                                                            LocalTime{9, 0},
                                                            LocalTime{10, 30},
                                                            LocalDate{2027, 1, 4},
                                                            LocalDate{2027, 3, 31},
                                                            QStringLiteral("Europe/Berlin"),
                                                            CalendarColorToken::teal,
                                                            made.deck,
                                                            made.folder});
    made.cancelled = QUuid::createUuid();
    c.calendarRepository()->saveScheduleException(ClassScheduleException{
        made.cancelled, made.schedule, LocalDate{2027, 1, 6}, ClassScheduleException::Cancelled{}});
    made.moved = QUuid::createUuid();
    // The Monday meeting goes to Tuesday 12 January, 10:00 to 11:30, and keeps its 90 minutes.
    // rescheduling returns an optional that is dereferenced without a check, so the values given
    // here must be ones it accepts.
    c.calendarRepository()->saveScheduleException(ClassScheduleException{
        made.moved, made.schedule, LocalDate{2027, 1, 11},
        *ClassScheduleException::rescheduling(LocalDate{2027, 1, 12}, LocalTime{10, 0}, LocalTime{11, 30})});

    // A study note of three blocks, the third card drafted from its second block.
    made.studyNote = QUuid::createUuid();
    StudyNote note = tavrel::testing::studyNoteWithID(made.studyNote);
    note.folderID = made.folder;
    note.linkedDeckIDs = {made.deck};
    c.studyNoteRepository()->createNote(note);
    made.titleBlock = QUuid::createUuid();
    made.textBlock = QUuid::createUuid();
    made.formula = QUuid::createUuid();
    // Three order keys, one per block. A block's place in the note comes from its key and not from
    // its place in the list of operations, so keys[0] goes to the heading, keys[1] to the
    // paragraph and keys[2] to the formula.
    const QList<FractionalOrderKey> keys = FractionalOrderKey::keys(3);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    c.studyNoteRepository()->applyBlockOperations(
        {StudyNoteBlockOperation::insert(
             StudyNoteBlock{made.studyNote, keys[0],
                            tavrel::testing::headingBlock(made.titleBlock, 1, QStringLiteral("Organelles")), now}),
         StudyNoteBlockOperation::insert(StudyNoteBlock{
             made.studyNote, keys[1],
             tavrel::testing::paragraphBlock(made.textBlock, QStringLiteral("The mitochondrion makes ATP.")), now}),
         StudyNoteBlockOperation::insert(StudyNoteBlock{
             made.studyNote, keys[2], tavrel::testing::formulaBlock(made.formula, QStringLiteral("E = mc^2")), now})},
        made.studyNote);
    // The origin ties the card to the note and to one block of it, by id. Recording another origin
    // for the same card replaces this one, and that is how the tests edit it.
    c.studyNoteCardOriginStore()->recordOrigins(
        {StudyNoteCardOrigin{made.cards[2].id, made.studyNote, made.textBlock, now}});

    // The id is kept because recording an event again under the same id is how the tests later
    // change its detail. The fixed time keeps the entry's date independent of the day the test
    // runs.
    made.activity = QUuid::createUuid();
    c.progressRepository()->recordActivity(ActivityEvent{made.activity, ActivityEvent::Kind::created,
                                                         QStringLiteral("Cells"), QStringLiteral("3 cards made"),
                                                         at("2026-12-01T12:00:00.000Z"), 3});

    made.installation = QUuid::createUuid();
    // Goes into the backend and not into the device's store, so the device that made everything
    // else has to receive this one by syncing, just like the other device.
    sync.putEntity(QStringLiteral("deckInstallation"), made.installation,
                   installationPayload(installationOf(made.installation, made.deck)));
    return made;
}

// Supplies the tests with devices a and b and the backend they share, sync. GoogleTest builds a
// new fixture for each test, so no library carries over from one to the next. The parameterised
// suites below derive from it too.
class TwoDeviceKinds : public tavrel::testing::TwoLiveSyncDevices {};

// A library of every kind made on A arrives whole on B; B's edits and deletions of each kind arrive
// back on A.
TEST_F(TwoDeviceKinds, EveryKindMadeOnOneDeviceArrivesOnTheOtherAndItsEditsAndDeletionsComeBack)
{
    const Library made = makeEveryKind(a, sync);
    settle(a, b);

    // The backend held every kind this client syncs.
    std::set<QString> served;
    // Entities and learning history are held separately by the backend, so the kinds are gathered
    // from both into one set.
    for (const FakeSyncEntity &entity : sync.entities())
        served.insert(entity.kind);
    for (const QJsonObject &change : sync.learningHistory())
        served.insert(change.value(QLatin1String("kind")).toString());
    std::set<QString> every;
    // Taken from the enum, so a kind added to SyncKind makes the comparison fail until
    // makeEveryKind makes one of it. The sets must be equal, so a kind the backend holds that is
    // in neither list fails as well.
    for (const SyncKind kind : allCases<SyncKind>())
        every.insert(rawValue(kind));
    for (const char *kind : learningKinds)
        every.insert(QString::fromLatin1(kind));
    EXPECT_EQ(served, every);

    // Checked against known numbers before the two devices are compared with each other, because
    // two devices that both lack a kind would also be equal.
    const Holdings onB = holdings(b);
    EXPECT_EQ(onB.folders.size(), 1U);
    EXPECT_EQ(onB.cards.size(), 3U);
    EXPECT_EQ(onB.dailyGoal, 35);
    EXPECT_EQ(onB.session.maxCardsPerSession, 40);
    EXPECT_EQ(onB.deckSettings.at(made.deck).cardsPerSession, 30);
    EXPECT_EQ(onB.plans.size(), 1U);
    EXPECT_EQ(onB.exceptions.size(), 2U);
    EXPECT_EQ(onB.blocks.at(made.studyNote).size(), 3U);
    EXPECT_EQ(onB.origins.size(), 1U);
    EXPECT_EQ(onB.installations, std::set<QUuid>{made.installation});
    EXPECT_EQ(std::get<2>(onB.decks.at(made.deck)), SchedulerDescriptor::sm2v1()) << "the policy change, folded";
    EXPECT_EQ(onB.reviews.size(), 1U);
    EXPECT_EQ(onB.attempts.size(), 1U);
    EXPECT_EQ(onB.policies.size(), 2U) << "the deck's first policy and its change";
    // The scheduler state isn't part of Holdings, so it is compared here. B has the review event
    // and works the state out from it; the result must be the one A got when the card was
    // reviewed.
    EXPECT_EQ(storedCard(b, made.cards[0].id)->schedulerState, storedCard(a, made.cards[0].id)->schedulerState);
    expectSameHoldings(a, b);

    // B edits one of each kind and deletes a mark, a moved meeting's exception and a block.
    AppContainer &c = *b.container;
    renameFolder(b, made.folder, QStringLiteral("Life sciences"));
    renameDeck(b, made.deck, QStringLiteral("The cell"));
    editCardDocument(b, made.cards[1].id, QStringLiteral("Ribosome?"), QStringLiteral("Makes proteins"));
    tavrel::testing::reviewLiveSyncCard(b, made.deck, made.cards[1].id, ReviewRating::hard);
    c.progressRepository()->setDailyGoalTarget(DailyGoal{60, 0});
    // Starts from the settings B received, not from the defaults, so the limit of 40 cards and the
    // random order made on A are saved again along with the one value changed here.
    StudySessionSettings session = c.studySettingsStore()->loadStudySettings();
    session.repeatIncorrect = true;
    c.studySettingsStore()->saveStudySettings(session);
    // front() is the Midterm plan: the check above found exactly one plan on B. Its id is kept
    // with it, so the save changes that plan and doesn't add a second.
    DeckStudyPlan plan = c.studyPlanStore()->allPlans().front();
    plan.maximumNewCardsPerDay = 5;
    c.studyPlanStore()->save(plan);
    PersonalCalendarEvent exam{QUuid::createUuid(),
                               QStringLiteral("Final"),
                               LocalDate{2027, 3, 20},
                               std::nullopt,
                               PersonalCalendarEventType::milestone,
                               CalendarColorToken::purple,
                               std::nullopt,
                               std::nullopt};
    c.calendarRepository()->savePersonalEvent(exam);
    c.calendarRepository()->deletePersonalEvent(made.event);
    // Taken from B's own store and changed in one field: the class now ends at 11:00 instead of
    // 10:30. A must end with a schedule equal to this whole value, untouched fields included.
    ClassSchedule schedule = classSchedules(b).at(made.schedule);
    schedule.endTime = LocalTime{11, 0};
    c.calendarRepository()->saveClassSchedule(schedule);
    c.calendarRepository()->deleteScheduleException(made.cancelled); // the meeting takes place again
    // Saved under the id of the existing exception, so it replaces it. The meeting of 11 January
    // now goes to the 13th instead of the 12th, and the new times are dropped by passing nullopt
    // for both.
    c.calendarRepository()->saveScheduleException(ClassScheduleException{
        made.moved, made.schedule, LocalDate{2027, 1, 11},
        *ClassScheduleException::rescheduling(LocalDate{2027, 1, 13}, std::nullopt, std::nullopt)});
    StudyNote note = *c.studyNoteRepository()->note(made.studyNote);
    note.tags = {StudyNoteTag::make(QStringLiteral("exam"))};
    c.studyNoteRepository()->saveNote(note, c.studyNoteRepository()->editBaseline(made.studyNote));
    // An update and a removal in one call. Of the three blocks the heading and the paragraph
    // remain, so on A the note has two blocks and the edited one is at index 1.
    c.studyNoteRepository()->applyBlockOperations(
        {StudyNoteBlockOperation::update(
             made.textBlock, tavrel::testing::boldParagraphBlock(made.textBlock, QStringLiteral("ATP, mostly.")),
             QDateTime::currentDateTimeUtc()),
         StudyNoteBlockOperation::remove(made.formula)},
        made.studyNote);
    c.studyNoteCardOriginStore()->recordOrigins(
        {StudyNoteCardOrigin{made.cards[2].id, made.studyNote, made.titleBlock, QDateTime::currentDateTimeUtc()}});
    ActivityEvent event = activity(b).at(made.activity);
    event.detail = QStringLiteral("3 cards made, 1 edited");
    c.progressRepository()->recordActivity(event);
    // B comes first this time because it has the new work. A receives it in the first round, and
    // the second round shows that nothing is left to send back.
    settle(b, a);

    const Holdings onA = holdings(a);
    EXPECT_EQ(onA.folders.at(made.folder).first, QStringLiteral("Life sciences"));
    EXPECT_EQ(std::get<0>(onA.decks.at(made.deck)), QStringLiteral("The cell"));
    // The expected document is built just as editCardDocument builds it, so the comparison covers
    // the whole content of both sides.
    EXPECT_EQ(std::get<2>(onA.cards.at(made.cards[1].id)),
              CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Ribosome?")),
                                                   CardSide::withText(QStringLiteral("Makes proteins"))));
    EXPECT_EQ(onA.dailyGoal, 60);
    EXPECT_TRUE(onA.session.repeatIncorrect);
    EXPECT_EQ(onA.plans.at(plan.id).maximumNewCardsPerDay, 5);
    EXPECT_EQ(onA.events.count(made.event), 0U);
    EXPECT_EQ(onA.events.at(exam.id), exam);
    EXPECT_EQ(onA.schedules.at(made.schedule), schedule);
    EXPECT_EQ(onA.exceptions.count(made.cancelled), 0U);
    // std::get throws if the exception has become a cancellation, which fails the test. The date
    // in the next line stands in parentheses because the preprocessor would otherwise split the
    // macro's arguments at the commas between the braces.
    EXPECT_EQ(std::get<ClassScheduleException::Rescheduled>(onA.exceptions.at(made.moved).kind).newDate,
              (LocalDate{2027, 1, 13}));
    EXPECT_EQ(onA.notes.at(made.studyNote).second, note.tags);
    // Fatal, because the next check indexes the list: going on with fewer than two blocks would
    // read past its end.
    ASSERT_EQ(onA.blocks.at(made.studyNote).size(), 2U);
    EXPECT_EQ(std::get<2>(onA.blocks.at(made.studyNote)[1]),
              tavrel::testing::boldParagraphBlock(made.textBlock, QStringLiteral("ATP, mostly.")));
    EXPECT_EQ(onA.origins.at(made.cards[2].id).blockID, made.titleBlock);
    EXPECT_EQ(onA.activity.at(made.activity).detail, event.detail);
    // One review made on A and one on B. The history is added to, so neither device's event
    // replaces the other's.
    EXPECT_EQ(onA.reviews.size(), 2U);
    EXPECT_EQ(storedCard(a, made.cards[1].id)->schedulerState, storedCard(b, made.cards[1].id)->schedulerState)
        << "B's review, refolded on A";
    expectSameHoldings(a, b);
}

// --- Keeping both versions -------------------------------------------------------------------------

// One edit of each kind a device can edit, marked with the device's name; the goal differs too.
struct Marked {
    // Added in brackets to the texts, so "Cells" becomes "Cells (A)". It also picks the date and
    // the block where an edit has no text to mark; there "A" takes one value and any other name
    // the second.
    QString name;
    std::int64_t goal = 0;
};

// Run on both devices with no sync between, so both edit the same starting version. For a conflict
// of a kind the two runs must leave different values, so an edit added here has to depend on the
// mark.
void editEveryKind(const LiveSyncDevice &device, const Library &made, const Marked &mark)
{
    AppContainer &c = *device.container;
    const QString tail = QStringLiteral(" (") + mark.name + QLatin1Char(')');
    renameFolder(device, made.folder, QStringLiteral("Biology") + tail);
    renameDeck(device, made.deck, QStringLiteral("Cells") + tail);
    editCardDocument(device, made.cards[1].id, QStringLiteral("Ribosome") + tail, QStringLiteral("Proteins") + tail);
    // Content belongs to the note and tags to the card, so editing the text of card 1 and tagging
    // card 0 give two separate conflicts, one of kind note and one of kind card.
    Flashcard tagged = *storedCard(device, made.cards[0].id);
    tagged.addTag(CardTag::make(QUuid::createUuid(), QStringLiteral("tag") + tail));
    c.deckRepository()->updateCard(tagged, c.deckRepository()->editBaseline(tagged.id));
    c.progressRepository()->setDailyGoalTarget(DailyGoal{mark.goal, 0});
    PersonalCalendarEvent event = calendarEvents(device).at(made.event);
    event.title = QStringLiteral("Lab report") + tail;
    c.calendarRepository()->savePersonalEvent(event);
    ClassSchedule schedule = classSchedules(device).at(made.schedule);
    schedule.title = QStringLiteral("Cell biology") + tail;
    c.calendarRepository()->saveClassSchedule(schedule);
    // A moves the meeting to 13 January and B to the 14th. Both save under the same exception id,
    // so the edits meet on one item.
    c.calendarRepository()->saveScheduleException(
        ClassScheduleException{made.moved, made.schedule, LocalDate{2027, 1, 11},
                               *ClassScheduleException::rescheduling(LocalDate{2027, 1, mark.name == u"A" ? 13 : 14},
                                                                     std::nullopt, std::nullopt)});
    StudyNote note = *c.studyNoteRepository()->note(made.studyNote);
    note.tags = {StudyNoteTag::make(QStringLiteral("tag") + tail)};
    c.studyNoteRepository()->saveNote(note, c.studyNoteRepository()->editBaseline(made.studyNote));
    c.studyNoteRepository()->applyBlockOperations(
        {StudyNoteBlockOperation::update(made.textBlock,
                                         tavrel::testing::paragraphBlock(made.textBlock, QStringLiteral("ATP") + tail),
                                         QDateTime::currentDateTimeUtc())},
        made.studyNote);
    // A points the card's origin at the heading and B at the formula. Both differ from the
    // paragraph the card started with, so each device has really made a change.
    c.studyNoteCardOriginStore()->recordOrigins(
        {StudyNoteCardOrigin{made.cards[2].id, made.studyNote, mark.name == u"A" ? made.titleBlock : made.formula,
                             QDateTime::currentDateTimeUtc()}});
    ActivityEvent activityEvent = activity(device).at(made.activity);
    activityEvent.detail = QStringLiteral("3 cards made") + tail;
    c.progressRepository()->recordActivity(activityEvent);
}

// Every kind edited on both devices: the later one to sync holds a conflict of each, and keeping both
// versions of each ends with the cloud's version in place everywhere and this device's beside it: a
// copy of its own for the kinds that have one, a recovery copy on this device for the others.
TEST_F(TwoDeviceKinds, AnItemOfEveryKindEditedOnBothKeepsBothVersionsOnBothDevices)
{
    const Library made = makeEveryKind(a, sync);
    settle(a, b);
    editEveryKind(a, made, {QStringLiteral("A"), 40});
    editEveryKind(b, made, {QStringLiteral("B"), 60});
    // Syncing first makes A's edits the cloud's version, and nothing stands against them yet. B
    // finds them when it syncs and has to hold its own edits as conflicts, so its outcome is
    // checked further down and not expected to be synced.
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    b.syncNowAndWait();

    const std::shared_ptr<SyncConflictRepository> &conflicts = b.container->conflictRepository();
    std::map<QString, QUuid> byKind;
    for (const SyncConflictSummary &summary : conflicts->conflictSummaries()) {
        // emplace reports false when the kind is already there, so a second conflict of one kind
        // fails here. With one per kind, the map is enough to resolve them all later.
        EXPECT_TRUE(byKind.emplace(summary.kind, summary.id).second)
            << "one conflict of " << summary.kind.toStdString();
        EXPECT_TRUE(summary.availableResolutions().contains(ConflictResolution::saveCopy))
            << summary.kind.toStdString();
    }
    const std::set<QString> copied{QStringLiteral("folder"),
                                   QStringLiteral("deck"),
                                   QStringLiteral("note"),
                                   QStringLiteral("card"),
                                   QStringLiteral("calendarEvent"),
                                   QStringLiteral("classSchedule"),
                                   QStringLiteral("classScheduleException"),
                                   QStringLiteral("studyNote"),
                                   QStringLiteral("studyNoteBlock")};
    const std::set<QString> recovered{QStringLiteral("settings"), QStringLiteral("studyNoteCardOrigin"),
                                      QStringLiteral("activityEvent")};
    // Nine kinds that get a copy and three that are recovered make twelve, the number that B's
    // outcome must report as needing attention.
    std::set<QString> expected = copied;
    expected.insert(recovered.begin(), recovered.end());
    std::set<QString> found;
    for (const auto &[kind, id] : byKind)
        found.insert(kind);
    ASSERT_EQ(found, expected) << "a conflict of every kind B edits";
    EXPECT_EQ(b.lastOutcome(), SyncOutcome::attention(static_cast<int>(expected.size())));

    // Goes through the kinds in the map's alphabetical order, so the card is settled before its
    // deck and its deck before the folder. The ids were gathered beforehand, so resolving one
    // conflict must not remove another of this list.
    for (const auto &[kind, id] : byKind) {
        SCOPED_TRACE(kind.toStdString());
        try {
            // A failed resolution is thrown out of the wait. Catching it here records the failure
            // under its kind and lets the remaining kinds be tried in the same run.
            tavrel::testing::waitForTask(conflicts->resolve(id, ConflictResolution::saveCopy));
        } catch (const std::exception &failure) {
            ADD_FAILURE() << "keeping both failed: " << failure.what();
        }
    }
    EXPECT_TRUE(conflicts->conflictSummaries().isEmpty());
    // B goes first, since the resolutions and the copies they made are on B and still have to
    // reach A.
    settle(b, a);
    expectSameHoldings(a, b);

    // The cloud's version in place, on both.
    const Holdings held = holdings(a);
    // A's texts are the cloud's because A synced first. Reading one device is enough here, as the
    // two were just found equal.
    EXPECT_EQ(held.folders.at(made.folder).first, QStringLiteral("Biology (A)"));
    EXPECT_EQ(std::get<0>(held.decks.at(made.deck)), QStringLiteral("Cells (A)"));
    EXPECT_EQ(held.dailyGoal, 40);
    EXPECT_EQ(held.events.at(made.event).title, QStringLiteral("Lab report (A)"));
    EXPECT_EQ(held.schedules.at(made.schedule).title, QStringLiteral("Cell biology (A)"));
    EXPECT_EQ(std::get<ClassScheduleException::Rescheduled>(held.exceptions.at(made.moved).kind).newDate,
              (LocalDate{2027, 1, 13}));
    EXPECT_EQ(held.origins.at(made.cards[2].id).blockID, made.titleBlock);
    EXPECT_EQ(held.activity.at(made.activity).detail, QStringLiteral("3 cards made (A)"));

    // B's version beside it: each copy once, under a new id.
    const QString copy = QStringLiteral(" \u2014 Local copy");
    // Counts the entries of a map that satisfy a test on key and value. The checks below ask for
    // exactly one, so they fail both when B's version was lost and when it was copied more than
    // once.
    const auto count = [](const auto &map, const auto &matches) {
        return std::count_if(map.begin(), map.end(),
                             [&](const auto &entry) { return matches(entry.first, entry.second); });
    };
    EXPECT_EQ(
        count(held.folders,
              [&](const QUuid &, const auto &folder) { return folder.first == QStringLiteral("Biology (B)") + copy; }),
        1);
    EXPECT_EQ(
        count(held.decks,
              [&](const QUuid &, const auto &deck) { return std::get<0>(deck) == QStringLiteral("Cells (B)") + copy; }),
        1);
    const CardContentDocument bNote = CardContentDocument::fromLegacySides(
        CardSide::withText(QStringLiteral("Ribosome (B)")), CardSide::withText(QStringLiteral("Proteins (B)")));
    // The copied note brings a card of its own, so the match must be on a card other than the one
    // edited. The original card has A's text by now.
    EXPECT_EQ(count(held.cards, [&](const QUuid &id,
                                    const auto &card) { return id != made.cards[1].id && std::get<2>(card) == bNote; }),
              1)
        << "the note's copy, with a copy of its card";
    // Here the copy shares the original's note and differs in card id: the conflict was about the
    // card, so the card alone is doubled and the note stays one. The tag shows that it is B's
    // version.
    EXPECT_EQ(count(held.cards,
                    [&](const QUuid &id, const auto &card) {
                        return id != made.cards[0].id && std::get<1>(card) == made.cards[0].noteID &&
                               !std::get<3>(card).isEmpty() && std::get<3>(card).front().name == u"tag (B)";
                    }),
              1)
        << "a second card of the tagged card's note";
    // Copies of events and schedules keep B's title as it was, without the suffix that marks the
    // copies of folders and decks.
    EXPECT_EQ(count(held.events, [&](const QUuid &, const auto &event) { return event.title == u"Lab report (B)"; }),
              1);
    EXPECT_EQ(count(held.schedules,
                    [&](const QUuid &, const auto &schedule) { return schedule.title == u"Cell biology (B)"; }),
              1);
    EXPECT_EQ(count(held.exceptions,
                    [&](const QUuid &, const auto &exception) {
                        // The holdings also contain the cancelled meeting of 6 January. For that
                        // one get_if gives null, and the entry is passed over and not
                        // dereferenced.
                        const auto *moved = std::get_if<ClassScheduleException::Rescheduled>(&exception.kind);
                        return moved && moved->newDate == LocalDate{2027, 1, 14};
                    }),
              1);
    EXPECT_EQ(count(held.notes,
                    [&](const QUuid &, const auto &note) {
                        return !note.second.isEmpty() && note.second.front().name == u"tag (B)";
                    }),
              1);
    const CardBlock bBlock = tavrel::testing::paragraphBlock(made.textBlock, QStringLiteral("ATP (B)"));
    std::int64_t bBlocks = 0;
    for (const auto &[noteID, blocks] : held.blocks) {
        // The copy has an id of its own, so a block can't be matched as a whole against bBlock,
        // which carries the old id. The kinds are compared instead, and the block that was edited
        // is left out by its id.
        for (const auto &[blockID, key, content] : blocks)
            bBlocks += blockID != made.textBlock && content.kind == bBlock.kind ? 1 : 0;
    }
    EXPECT_GE(bBlocks, 1) << "B's block kept as a further block";

    std::set<QString> recoveredKinds;
    // Recovery copies are not part of Holdings and don't take part in the comparison of the
    // devices, so B's rows are read directly. The set must hold the three kinds that got no copy
    // of their own, and no others.
    for (const PersistedSyncRecoveryCopy &row : scopeRows<PersistedSyncRecoveryCopy>(b))
        recoveredKinds.insert(row.kind());
    EXPECT_EQ(recoveredKinds, recovered);
}

// --- Deleting a folder or deck while the other device edits inside it ------------------------------

struct DeletionCase {
    // Becomes part of the test's name, so it must be unique within its suite and made of letters
    // and digits.
    const char *name;
    bool deletesFolder = false;     // else the deck
    bool deleterSyncsFirst = false; // else the device that edits
    bool madeByEditor = false;      // else by the device that deletes
};

// A deletes the folder, as the archive deletes one (archived, then purged with its decks), or the deck.
void deleteFolderOrDeck(LiveSyncDevice &device, const Library &made, bool folder)
{
    // Either way the deck and its cards are gone from this device; the first branch takes the
    // folder as well. Nothing is synced here, so the other device can go on editing without
    // knowing.
    if (folder) {
        device.container->deckRepository()->archiveFolder(made.folder, QDateTime::currentDateTimeUtc());
        (void)device.container->deckRepository()->purgeFolder(made.folder);
    } else
        device.container->deckRepository()->deleteDeck(made.deck);
}

// Two cycles each, in turn, the first device first: its first must end synced.
void syncInTurns(LiveSyncDevice &first, LiveSyncDevice &second)
{
    first.syncNowAndWait();
    // Only this cycle has a certain outcome, since nothing of the other device is in the cloud yet
    // to collide with. The later cycles may end with conflicts waiting, so their outcomes are left
    // to the callers, who check what each device holds.
    ASSERT_EQ(first.lastOutcome(), SyncOutcome::synced());
    second.syncNowAndWait();
    first.syncNowAndWait();
    second.syncNowAndWait();
}

// The fixture already derives from GoogleTest's Test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class TwoDeviceDeletionAgainstEdits : public TwoDeviceKinds, public ::testing::WithParamInterface<DeletionCase> {};

// A deletes the folder (or the deck) while B renames the deck, edits a card and adds one; the
// library was made on A or on B (a device that made a deck holds it filed in its folder's row, one
// that received it may not). Whichever syncs first, nothing of B's work is lost: until it is settled B keeps its deck,
// its edited card and its new card, and the conflicts they raise are settled for B's side (B keeping its version, or A
// taking the cloud's), after which both devices hold B's deck with all three.
TEST_P(TwoDeviceDeletionAgainstEdits, NothingTheOtherDeviceEditedIsLostAndBothEndAlike)
{
    const DeletionCase &param = GetParam();
    // The maker also syncs first in settle, so the library reaches the other device. Whoever made
    // it, A is the one that deletes and B the one that edits.
    const Library made = makeEveryKind(param.madeByEditor ? b : a, sync);
    settle(param.madeByEditor ? b : a, param.madeByEditor ? a : b);

    // The deletion and the edits that follow are made with no sync between them, so each device
    // works on the library as both last had it.
    deleteFolderOrDeck(a, made, param.deletesFolder);
    renameDeck(b, made.deck, QStringLiteral("Cells, edited"));
    editCardDocument(b, made.cards[0].id, QStringLiteral("Nucleus?"), QStringLiteral("Holds the DNA"));
    const Flashcard added =
        tavrel::testing::liveSyncCard(made.deck, QStringLiteral("Lysosome"), QStringLiteral("Digests"));
    b.container->deckRepository()->createCards({added});
    const CardContentDocument edited = CardContentDocument::fromLegacySides(
        CardSide::withText(QStringLiteral("Nucleus?")), CardSide::withText(QStringLiteral("Holds the DNA")));

    // A failed ASSERT leaves just this lambda, so the test goes on to its next check. The text in
    // when is added to each failure, since the same checks run three times: on B before the
    // settlement, then on B and on A after it.
    const auto expectBsWork = [&](const LiveSyncDevice &device, const char *when) {
        SCOPED_TRACE(when);
        const std::optional<Deck> deck = device.container->deckRepository()->fetchDeck(made.deck);
        ASSERT_TRUE(deck) << "the edited deck is there";
        EXPECT_EQ(deck->title, QStringLiteral("Cells, edited"));
        const std::optional<Flashcard> card = storedCard(device, made.cards[0].id);
        ASSERT_TRUE(card) << "the edited card is there";
        EXPECT_EQ(card->noteDocument(), edited);
        EXPECT_TRUE(storedCard(device, added.id)) << "the new card is there";
        // Finding the deck by id is not enough: if its folder was deleted, it must have been filed
        // somewhere the user can still reach it.
        EXPECT_TRUE(browsable(device, made.deck)) << "the deck is in a folder of the library or at its root";
    };

    LiveSyncDevice &first = param.deleterSyncsFirst ? a : b;
    LiveSyncDevice &second = param.deleterSyncsFirst ? b : a;
    // The macro is needed because a fatal failure inside syncInTurns ends that function alone.
    // Without it the test would go on as if the first device had synced.
    ASSERT_NO_FATAL_FAILURE(syncInTurns(first, second));
    expectBsWork(b, "before anything is settled");

    // The device that lost the race holds the conflicts; it settles each for B's work.
    const std::shared_ptr<SyncConflictRepository> &conflicts = second.container->conflictRepository();
    EXPECT_FALSE(conflicts->conflictSummaries().isEmpty()) << "the deletion and the edits meet as conflicts";
    // One at a time: settling a note's conflict settles the card conflicts listed behind it.
    for (int settled = 0; settled < 20 && !conflicts->conflictSummaries().isEmpty(); ++settled) {
        // The list is read anew each turn, so a conflict that went away with an earlier one isn't
        // resolved again. The limit of 20 turns ends the loop if a resolution leaves its conflict
        // listed, and the check after the loop then fails.
        const SyncConflictSummary summary = conflicts->conflictSummaries().front();
        SCOPED_TRACE(summary.kind.toStdString());
        try {
            // If A synced first, the cloud has the deletion and the conflicts are on B, whose own
            // version is the one to keep. If B synced first, the cloud has B's work and the
            // conflicts are on A, which must take the server's version.
            tavrel::testing::waitForTask(conflicts->resolve(
                summary.id, param.deleterSyncsFirst ? ConflictResolution::keepLocal : ConflictResolution::takeServer));
        } catch (const std::exception &failure) {
            ADD_FAILURE() << "the resolution failed: " << failure.what();
            // Without leaving the loop, the same conflict would come up at the front again and
            // fail in the same way until the limit is reached.
            break;
        }
    }
    EXPECT_TRUE(conflicts->conflictSummaries().isEmpty());
    // The device that resolved the conflicts goes first, because its decisions are what the other
    // has yet to receive.
    settle(second, first);
    expectBsWork(b, "B, after the settlement");
    expectBsWork(a, "A, after the settlement");
    expectSameHoldings(a, b);
}

// The values after the name are deletesFolder, deleterSyncsFirst and madeByEditor, in that order.
// FolderOfTheEditorDeletedLast, for example, is true, false, true: A deletes the folder, B syncs
// first, and the library was made on B.
INSTANTIATE_TEST_SUITE_P(Cases, TwoDeviceDeletionAgainstEdits,
                         ::testing::Values(DeletionCase{"FolderDeletedFirst", true, true, false},
                                           DeletionCase{"FolderDeletedLast", true, false, false},
                                           DeletionCase{"DeckDeletedFirst", false, true, false},
                                           DeletionCase{"DeckDeletedLast", false, false, false},
                                           DeletionCase{"FolderOfTheEditorDeletedFirst", true, true, true},
                                           DeletionCase{"FolderOfTheEditorDeletedLast", true, false, true},
                                           DeletionCase{"DeckOfTheEditorDeletedFirst", false, true, true}),
                         [](const ::testing::TestParamInfo<DeletionCase> &info) {
                             return std::string(info.param.name);
                         });

// A deletes the folder (or the deck) while B only adds a card to the deck. Nothing of the deck itself
// changed on B, so the deletion alone would take the new card on both devices without a word. B is
// asked instead (one conflict, on the deck). Keeping its deck brings the deck back on both with the new
// card; keeping both lets the deck go and keeps the new card in the deck's copy. Either way the cards A
// deleted stay deleted.
struct AddedCardCase {
    // The name the test runs under. The name inside deletion is left empty in the cases below and
    // isn't used.
    const char *name;
    DeletionCase deletion;
    // The cases that give no third value keep B's deck; those named KeepingBoth pass saveCopy.
    ConflictResolution resolution = ConflictResolution::keepLocal;
};

class TwoDeviceDeletionAgainstAnAddedCard : public TwoDeviceKinds, public ::testing::WithParamInterface<AddedCardCase> {};

TEST_P(TwoDeviceDeletionAgainstAnAddedCard, TheAddingDeviceIsAskedAndWhatItKeepsHoldsTheNewCard)
{
    const DeletionCase &param = GetParam().deletion;
    const ConflictResolution resolution = GetParam().resolution;
    const Library made = makeEveryKind(param.madeByEditor ? b : a, sync);
    settle(param.madeByEditor ? b : a, param.madeByEditor ? a : b);
    // Kept for its title, which the checks at the end compare with the deck that came back or,
    // with the suffix added, with the copy.
    const std::optional<Deck> before = b.container->deckRepository()->fetchDeck(made.deck);
    ASSERT_TRUE(before);

    deleteFolderOrDeck(a, made, param.deletesFolder);
    const Flashcard added =
        tavrel::testing::liveSyncCard(made.deck, QStringLiteral("Lysosome"), QStringLiteral("Digests"));
    b.container->deckRepository()->createCards({added});

    LiveSyncDevice &first = param.deleterSyncsFirst ? a : b;
    LiveSyncDevice &second = param.deleterSyncsFirst ? b : a;
    ASSERT_NO_FATAL_FAILURE(syncInTurns(first, second));

    ASSERT_TRUE(storedCard(b, added.id)) << "the new card waits on B for its decision";
    EXPECT_TRUE(b.container->deckRepository()->fetchDeck(made.deck));
    // Taken from B whichever device synced first, unlike the test above, where the conflicts are
    // on the second device. If A was the one to sync second, the question still belongs to B,
    // which added the card.
    const std::shared_ptr<SyncConflictRepository> &conflicts = b.container->conflictRepository();
    const QList<SyncConflictSummary> asked = conflicts->conflictSummaries();
    // Fatal, because front() below needs an entry.
    ASSERT_EQ(asked.size(), 1) << "one question, on the deck";
    EXPECT_EQ(asked.front().kind, QStringLiteral("deck"));
    EXPECT_TRUE(a.container->conflictRepository()->conflictSummaries().isEmpty());
    tavrel::testing::waitForTask(conflicts->resolve(asked.front().id, resolution));
    settle(b, a);

    const bool keepsBoth = resolution == ConflictResolution::saveCopy;
    for (const LiveSyncDevice *device : {&a, &b}) {
        SCOPED_TRACE(device == &a ? "A" : "B");
        const std::optional<Flashcard> card = storedCard(*device, added.id);
        ASSERT_TRUE(card) << "the new card is there";
        // Reached through the card and not through made.deck, since the copy has an id that the
        // test can't know beforehand. In both outcomes the new card leads to the deck that has to
        // hold it.
        const std::optional<Deck> deck = device->container->deckRepository()->fetchDeck(card->deckId);
        ASSERT_TRUE(deck) << "in a deck";
        if (keepsBoth) {
            EXPECT_FALSE(device->container->deckRepository()->fetchDeck(made.deck)) << "the deck went";
            // For the deck made here this is "Cells — Local copy". B didn't rename it, so the
            // title comes from before the deletion.
            EXPECT_EQ(deck->title, before->title + QStringLiteral(" \u2014 Local copy"));
        } else {
            EXPECT_EQ(card->deckId, made.deck) << "the deck is back";
            EXPECT_EQ(deck->title, before->title);
        }
        EXPECT_TRUE(browsable(*device, card->deckId));
        // made.cards are the three cards that existed when A deleted. Bringing the deck back must
        // not bring them back, or the decision about one new card would undo the rest of A's
        // deletion.
        for (const Flashcard &deleted : made.cards)
            EXPECT_FALSE(storedCard(*device, deleted.id)) << "a card the deletion named stays deleted";
        EXPECT_TRUE(device->container->conflictRepository()->conflictSummaries().isEmpty());
    }
    expectSameHoldings(a, b);
}

// Four cases keep the deck and two keep both versions. The values in braces are those of
// DeletionCase: an empty name, then deletesFolder, deleterSyncsFirst and madeByEditor.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoDeviceDeletionAgainstAnAddedCard,
    ::testing::Values(AddedCardCase{"DeckDeletedFirst", {"", false, true, false}},
                      AddedCardCase{"DeckDeletedLast", {"", false, false, false}},
                      AddedCardCase{"FolderDeletedFirst", {"", true, true, false}},
                      AddedCardCase{"FolderOfTheEditorDeletedLast", {"", true, false, true}},
                      AddedCardCase{"DeckDeletedFirstKeepingBoth", {"", false, true, false}, ConflictResolution::saveCopy},
                      AddedCardCase{"FolderDeletedLastKeepingBoth", {"", true, false, false}, ConflictResolution::saveCopy}),
    [](const ::testing::TestParamInfo<AddedCardCase> &info) { return std::string(info.param.name); });

// A deletes the deck and syncs; B had only edited one of its cards. B's edit (of the card's note) meets
// the note's deletion as a conflict, and the deck's deletion, which would take the card before anyone
// decided, waits beside it: keeping B's versions brings the deck back on both with the edited card alone.
TEST_F(TwoDeviceKinds, ADeckDeletedWhileACardInItWasEditedWaitsWithTheCardForTheUser)
{
    const Library made = makeEveryKind(a, sync);
    settle(a, b);
    a.container->deckRepository()->deleteDeck(made.deck);
    editCardDocument(b, made.cards[0].id, QStringLiteral("Nucleus?"), QStringLiteral("Holds the DNA"));
    // A has to sync before B, so that the cloud already has the deletion when B's edit arrives.
    // B's own cycle isn't expected to end as synced, since it is meant to raise conflicts.
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    b.syncNowAndWait();
    ASSERT_TRUE(storedCard(b, made.cards[0].id)) << "the edited card waits on B";

    const std::shared_ptr<SyncConflictRepository> &conflicts = b.container->conflictRepository();
    // Gathered before anything is resolved, because settling one conflict can take others off the
    // list. The order and number of the conflicts are left open; the test insists on one for the
    // deck.
    std::set<QString> kinds;
    for (const SyncConflictSummary &summary : conflicts->conflictSummaries())
        kinds.insert(summary.kind);
    EXPECT_TRUE(kinds.count(QStringLiteral("deck"))) << "the deck's deletion waits too";
    // Takes the front of a fresh list each turn and stops after ten at the latest. Any conflict
    // still open then would make B's next cycle end as attention, and settle would fail on it.
    for (int settled = 0; settled < 10 && !conflicts->conflictSummaries().isEmpty(); ++settled)
        tavrel::testing::waitForTask(
            conflicts->resolve(conflicts->conflictSummaries().front().id, ConflictResolution::keepLocal));
    settle(b, a);
    const CardContentDocument edited = CardContentDocument::fromLegacySides(
        CardSide::withText(QStringLiteral("Nucleus?")), CardSide::withText(QStringLiteral("Holds the DNA")));
    for (const LiveSyncDevice *device : {&a, &b}) {
        SCOPED_TRACE(device == &a ? "A" : "B");
        EXPECT_TRUE(device->container->deckRepository()->fetchDeck(made.deck));
        const std::optional<Flashcard> card = storedCard(*device, made.cards[0].id);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->noteDocument(), edited);
        // The deck returns without the cards nobody touched: keeping B's versions covers the deck
        // and the edited card, while A's deletion of card 1 stands on both devices.
        EXPECT_FALSE(storedCard(*device, made.cards[1].id)) << "an unedited card stays deleted";
    }
    expectSameHoldings(a, b);
}

} // namespace tavrel::two_device_kinds_test
