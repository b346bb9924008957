/*
 * Checks what incoming sync envelopes for folders, decks, notes and cards do to the local store:
 * which kinds are applied, what each column becomes, and what is refused. A test builds an
 * envelope with upsert or tombstone, hands it to apply, and reads the rows back through
 * appliers(), so the store itself is compared. Images take a second route: their owners are staged
 * while an envelope is applied and reach the media store after the save. A card needs its deck and
 * its note, so parents are inserted first unless their absence is the point. Table-driven tests
 * run their cases against one store, so a case starts from what the former ones left.
 */
#include "IncomingJournalFixture.h"
#include "TestValues.h"
#include "ThrownError.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/DecodingError.h"
#include "Media/MediaStore.h"
#include "Persistence/Models/PendingImports.h"
#include "Repositories/LocalDeckRepository.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncErrors.h"

#include <sstream>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::testing;

namespace {

JSONValue libraryJSON(const char *text)
{
    return JSONValue::fromJSONText(text);
}

// The second argument is a different error from the decoding() that callers compare with, so an
// operation that throws no SyncError is not mistaken for one that failed to decode.
SyncError libraryDecodingOf(const std::function<void()> &operation)
{
    return errorThrownBy<SyncError>(operation, SyncError::localApplicationFailed());
}

} // namespace

// Records every attach; fails the attach of `failing` (once reached, later ids are not attached).
class LibraryRecordingMediaStore final : public MediaStore {
public:
    // Kept in call order and with repeats, so a test can tell one registration from two of the
    // same image.
    std::vector<std::pair<QUuid, MediaOwner>> attached;
    // While empty it equals no id, so attach never throws; a test sets it to one id and resets it
    // later.
    std::optional<QUuid> failing;

    // The throwing overrides are calls the appliers have no need of here; reaching one surfaces as
    // an exception instead of passing with made-up data.
    MediaAttachment importImage(const QByteArray &, const std::optional<QString> &) override { throw std::logic_error("unused"); }
    std::optional<MediaAttachment> attachment(const QUuid &) override { return std::nullopt; }
    QByteArray imageData(const QUuid &) override { throw std::logic_error("unused"); }
    QByteArray thumbnail(const QUuid &, int) override { throw std::logic_error("unused"); }
    MediaAttachment storeDownloaded(const QByteArray &, const QUuid &, const std::optional<QString> &, const QString &,
                                    const QString &) override
    {
        throw std::logic_error("unused");
    }
    // The check comes before the recording, so `attached` holds successful registrations and
    // nothing of a failed one.
    void attach(const QUuid &attachmentID, const MediaOwner &owner) override
    {
        if (failing == attachmentID)
            throw std::runtime_error("media index unavailable");
        attached.emplace_back(attachmentID, owner);
    }
    void detach(const QUuid &, const MediaOwner &) override {}
    void markOrphaned(const QUuid &) override {}
    void purgeOrphans(const QDateTime &) override {}
};

// Runs the appliers with a recording media store behind them. Overriding appliers() is what sends
// the tests' calls to the set built with that store, so a registration made by apply() shows up in
// `media`.
class IncomingDispatchTest : public IncomingJournalFixture {
protected:
    LibraryRecordingMediaStore media;
    // Takes the address of `media`, so it has to be declared after it: members are built in this
    // order and destroyed in reverse, which keeps the store alive as long as the appliers that
    // point to it.
    StoredPersonalSync withMedia{context, provider, incomingCollaborators(&media)};
    StoredIncomingAppliers &appliers() override { return withMedia.incoming().appliers(); }
};

class IncomingLibraryAppliersTest : public IncomingJournalFixture {};


// Dispatch

TEST_F(IncomingDispatchTest, ReviewStateAppliesNothingWhenOptionalAndUnknownKindsFailWhateverTheirCompatibility)
{
    // `applies` means accepted without an error; even then the envelope writes no row, as the
    // checks after each case show.
    struct Case {
        const char *kind;
        SyncCompatibilityClass compatibility;
        bool applies;
    };
    // The same kind appears with both compatibilities because the two differ in effect for one
    // kind alone: an optional reviewState is let through and a required one is a decoding error,
    // whereas lessonPlan fails either way.
    const Case cases[] = {
        {"reviewState", SyncCompatibilityClass::optional, true},
        {"reviewState", SyncCompatibilityClass::required, false},
        {"lessonPlan", SyncCompatibilityClass::optional, false},
        {"lessonPlan", SyncCompatibilityClass::required, false},
        {"Card", SyncCompatibilityClass::optional, false}, // kinds compare with letter case
        {"FOLDER", SyncCompatibilityClass::required, false},
        {"", SyncCompatibilityClass::optional, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // The payload has both a folder-like name and an attachment id, so an envelope sent to the
        // wrong applier would have something to write or to register.
        auto envelope = upsert(QString::fromLatin1(c.kind), idOf(1),
                               libraryJSON(R"({"name":"n","attachmentID":"00000009-0000-0000-0000-000000000000"})"));
        // Set after building, since upsert takes no compatibility here.
        envelope.compatibility = c.compatibility;
        if (c.applies)
            EXPECT_NO_THROW(apply(envelope));
        else
            EXPECT_EQ(libraryDecodingOf([&] { apply(envelope); }), SyncError::decoding());
        // Counted inside the loop so that a stray row is reported under the case that wrote it.
        EXPECT_EQ(countOf<PersistedFolder>(), 0);
        EXPECT_EQ(countOf<PersistedFlashcard>(), 0);
    }
    EXPECT_TRUE(media.attached.empty());
}

TEST_F(IncomingDispatchTest, MediaOwnersFollowTheKindAndDeletionsOrOtherKindsRegisterNothing)
{
    // idOf puts its number in the first group of the id, in hexadecimal: 0x90 is the image written
    // as 00000090-... in the payload below.
    const QUuid image = idOf(0x90);
    const QUuid inlineImage = idOf(0x91);
    // One image block and one inline image deep in the payload.
    const JSONValue payload = libraryJSON(R"({"document":{"blocks":[{"type":"image","attachmentID":"00000090-0000-0000-0000-000000000000"},
        {"runs":[{"attachmentID":"00000091-0000-0000-0000-000000000000"}]}]}})");
    struct Case {
        const char *name;
        RawSyncEnvelope envelope;
        std::optional<MediaOwner> owner;
    };
    // The parent is what decides the owner of a block: with parent 30 its images belong to study
    // note 30, while the block with id 5 and no parent falls back to its own id.
    auto withParent = upsert(QStringLiteral("studyNoteBlock"), idOf(3), payload, idOf(30));
    auto deletedNote = upsert(QStringLiteral("note"), idOf(4), payload);
    // The payload with both images stays in place, so it is the deletion instant, not a lack of
    // images, that keeps anything from being registered.
    deletedNote.deletedAt = now;
    // A note's images are owned under MediaOwner::card with the note's id, just as a card's are
    // under the card's id. The card's parent, deck 20, plays no part in it.
    const Case cases[] = {
        {"note", upsert(QStringLiteral("note"), idOf(1), payload), MediaOwner::card(idOf(1))},
        {"card", upsert(QStringLiteral("card"), idOf(2), payload, idOf(20)), MediaOwner::card(idOf(2))},
        {"block with its note", withParent, MediaOwner::studyNote(idOf(30))},
        {"block without a note", upsert(QStringLiteral("studyNoteBlock"), idOf(5), payload), MediaOwner::studyNote(idOf(5))},
        {"deleted note", deletedNote, std::nullopt},
        {"folder", upsert(QStringLiteral("folder"), idOf(6), payload), std::nullopt},
        {"study note", upsert(QStringLiteral("studyNote"), idOf(7), payload), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The store outlives the loop round; without the clearing, the count of two would include
        // the former case's images.
        media.attached.clear();
        // Staging and attaching are called directly, without applying, so none of the rows or
        // parents named by these envelopes have to exist.
        appliers().stageEnvelopeMedia(c.envelope);
        appliers().attachStagedMedia();
        if (!c.owner) {
            EXPECT_TRUE(media.attached.empty());
            continue;
        }
        // Stops the test on a wrong count. Together with the set compared below it proves that
        // each image was registered exactly once, since a set alone would hide a repeat.
        ASSERT_EQ(media.attached.size(), 2u);
        // A set, because the order in which the payload is searched for images is no part of the
        // rule.
        QSet<QUuid> ids;
        for (const auto &[id, owner] : media.attached) {
            ids.insert(id);
            EXPECT_EQ(owner, *c.owner);
        }
        EXPECT_EQ(ids, (QSet<QUuid>{image, inlineImage}));
    }
}

// Goes through three fates of a staged image: the envelope is refused, the change is rolled back,
// or the change is saved and the media store then fails. The last step repeats the apply with a
// working store.
TEST_F(IncomingDispatchTest, ImagesAreOwnedOnlyOnceTheirChangeIsSavedAndAFailingAttachLeavesTheSavedChange)
{
    const JSONValue payload = libraryJSON(R"({"noteID":"00000030-0000-0000-0000-000000000000",
        "document":{"blocks":[{"type":"image","attachmentID":"00000090-0000-0000-0000-000000000000"}]}})");
    // The card's deck is not here: the applier refuses it and no image is staged or registered.
    EXPECT_THROW(apply(upsert(QStringLiteral("card"), idOf(1), payload, idOf(20))), AwaitingParent);
    // A refused envelope must leave no stage behind, or the next successful save would register an
    // image for a card that does not exist.
    EXPECT_TRUE(appliers().stagedMedia().empty());
    EXPECT_TRUE(media.attached.empty());

    // Applied but not saved: the owner waits, and a rollback drops it.
    (void)insertDeck(idOf(20));
    // Commits the deck before the note is applied, so that the rollback below undoes the note
    // alone and the deck is still there for the later applies.
    context.save();
    CardContentDocument document = CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Q")),
                                                                        CardSide::withText(QStringLiteral("A")));
    ImageBlock image;
    // The same attachment id as in the refused card, now inside a note whose payload is made by
    // the mapper from a real document.
    image.attachmentID = idOf(0x90);
    document.front.blocks.push_back({idOf(0x50), BlockKind::image(image)});
    const JSONValue note = ContentSyncMapper::notePayload(idOf(3), idOf(20), QStringLiteral("basic"), document);
    // Calls the applier itself instead of apply(), which would go on to save and attach. This
    // stops at the moment when the row is changed but not committed.
    appliers().applyEnvelope(upsert(QStringLiteral("note"), idOf(3), note, idOf(20)));
    EXPECT_TRUE(media.attached.empty()) << "nothing reaches the media index inside the unit of work";
    EXPECT_EQ(appliers().stagedMedia().size(), 1u);
    // Rolling back the context undoes rows, but the staged owners are held by the appliers and
    // have to be discarded separately. The attach that follows then finds nothing to register.
    context.rollback();
    appliers().discardStagedMedia();
    appliers().attachStagedMedia();
    EXPECT_TRUE(media.attached.empty());

    // A store that cannot record the owner after the save leaves the stored note as it is.
    media.failing = idOf(0x90);
    // The media index is secondary to the stored note: the exception from attach is not passed on,
    // the note stays, and the stage is emptied, so the owner is not kept there for a later
    // attempt.
    EXPECT_NO_THROW(apply(upsert(QStringLiteral("note"), idOf(3), note, idOf(20))));
    EXPECT_TRUE(media.attached.empty());
    EXPECT_TRUE(appliers().stagedMedia().empty());
    EXPECT_EQ(countOf<PersistedNote>(), 1);

    media.failing.reset();
    // Applying the same envelope again stages the image anew, which is how the owner gets
    // registered after the earlier failure. The note row is updated, not doubled.
    EXPECT_NO_THROW(apply(upsert(QStringLiteral("note"), idOf(3), note, idOf(20))));
    // Compares the whole list: one registration, owned by the id of note 3, with nothing left over
    // from the failed attempt.
    EXPECT_EQ(media.attached, (std::vector<std::pair<QUuid, MediaOwner>>{{idOf(0x90), MediaOwner::card(idOf(3))}}));
}

// Lookups and positions

TEST_F(IncomingLibraryAppliersTest, LookupsFindRowsOfTheSelectedScopeOnly)
{
    const auto folder = insertFolder(idOf(1));
    const auto deck = insertDeck(idOf(2), folder);
    const auto note = insertNote(idOf(3), deck.id());
    // The last argument is the memory unit, so card 4 can be found both by its own id and by unit
    // 5.
    insertCard(idOf(4), deck, note, idOf(5));

    EXPECT_EQ(appliers().folderRow(idOf(1)), folder);
    EXPECT_EQ(appliers().deckRow(idOf(2)), deck);
    EXPECT_EQ(appliers().noteRow(idOf(3)), note);
    EXPECT_EQ(appliers().flashcardRow(idOf(4)).id(), idOf(4));
    EXPECT_EQ(appliers().memoryUnitCardRow(idOf(5)).id(), idOf(4));
    // The scope object and the appliers must agree on the row, as both look up within the selected
    // scope.
    EXPECT_EQ(persistence.scope().flashcardRow(idOf(4)).id(), idOf(4));
    EXPECT_EQ(persistence.scope().noteRow(idOf(3)), note);

    // The same rows moved to another scope are none of this scope's.
    for (auto row : fetchAll<PersistedFolder>(context))
        row.setScopeId(QStringLiteral("other"));
    for (auto row : fetchAll<PersistedDeck>(context))
        row.setScopeId(QStringLiteral("other"));
    for (auto row : fetchAll<PersistedFlashcard>(context))
        row.setScopeId(QStringLiteral("other"));
    // The note is moved by its scoped key, while the rows above keep their key and change the
    // scope id alone. Between them the lookups are shown to respect whichever column marks the
    // scope.
    auto moved = fetchFirst<PersistedNote>(context, {});
    moved.setScopedKey(ScopedKeys::scopedKey(QStringLiteral("other"), idOf(3)));
    // Saved so that the lookups below meet the moved rows as stored ones.
    context.save();
    EXPECT_FALSE(appliers().folderRow(idOf(1)));
    EXPECT_FALSE(appliers().deckRow(idOf(2)));
    EXPECT_FALSE(appliers().noteRow(idOf(3)));
    EXPECT_FALSE(appliers().flashcardRow(idOf(4)));
    EXPECT_FALSE(appliers().memoryUnitCardRow(idOf(5)));
}

// A position is text from the wire and the order a signed 64-bit integer. Unreadable text gives 0
// instead of an error, so a bad position never stops the rest of an envelope from being applied.
TEST(IncomingOrderFromPosition, ReadsSignedDecimalIntegersAndEverythingElseAsZero)
{
    // The limits matter on both sides: 9223372036854775807 is the largest value that fits and is
    // kept, and one more gives 0, neither wrapping round nor stopping at the maximum. One sign is
    // allowed, leading zeros are fine, and spaces, fractions or trailing letters spoil the whole
    // text.
    const std::pair<std::optional<QString>, std::int64_t> cases[] = {
        {QStringLiteral("+12"), 12},
        {QStringLiteral("-3"), -3},
        {QStringLiteral("007"), 7},
        {QStringLiteral("0"), 0},
        {QStringLiteral("9223372036854775807"), INT64_MAX},
        {QStringLiteral("-9223372036854775808"), INT64_MIN},
        {QStringLiteral("9223372036854775808"), 0},
        {QStringLiteral("-9223372036854775809"), 0},
        {QStringLiteral("99999999999999999999999"), 0},
        {QStringLiteral("1.5"), 0},
        {QStringLiteral("12a"), 0},
        {QStringLiteral(" 12"), 0},
        {QStringLiteral("+"), 0},
        {QStringLiteral("-"), 0},
        {QStringLiteral("+-1"), 0},
        {QString::fromUtf8("\u0663"), 0}, // an Arabic-Indic digit is no decimal digit here
        {QString(), 0},
        {std::nullopt, 0},
    };
    for (const auto &[position, expected] : cases) {
        // The absent position is given a name in the trace, since it expects the same 0 as the
        // empty one and would otherwise look alike in a failure.
        SCOPED_TRACE(position.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(StoredIncomingAppliers::orderFromPosition(position), expected);
    }
}

// Folders

TEST_F(IncomingLibraryAppliersTest, FolderUpsertsCreateThenOverwriteEveryColumn)
{
    // The arguments after the payload are the parent and the position. The payload names no
    // symbol, which is why the default is expected below.
    apply(upsert(QStringLiteral("folder"), idOf(1),
                 libraryJSON(R"({"name":"Biology","accent":"warm","archivedAt":1700000000})"), idOf(1),
                 QStringLiteral("+12")));
    auto row = appliers().folderRow(idOf(1));
    ASSERT_TRUE(row);
    EXPECT_EQ(row.scopeId(), scope());
    EXPECT_EQ(row.scopedKey(), ScopedKeys::scopedKey(scope(), idOf(1)));
    EXPECT_EQ(row.parentId(), idOf(1)); // a folder naming itself is stored as it came
    EXPECT_EQ(row.order(), 12);
    EXPECT_EQ(row.name(), QStringLiteral("Biology"));
    // The default for a payload without symbolName; a null or empty symbol is not stored.
    EXPECT_EQ(row.symbolName(), QStringLiteral("folder.fill"));
    EXPECT_EQ(row.accentRaw(), QStringLiteral("warm"));
    EXPECT_EQ(row.archivedAt(), QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));

    // Without a parent or an archive instant the folder moves to the top and is restored.
    apply(upsert(QStringLiteral("folder"), idOf(1), libraryJSON(R"({"name":"Bio","symbolName":"leaf","accent":"orange"})"),
                 std::nullopt, QStringLiteral("1.5")));
    // Fetched again so that the checks are made on what a lookup finds after the second apply.
    row = appliers().folderRow(idOf(1));
    // An absent parent is a value of its own, not a field to be left alone: the old parent is
    // cleared. The same goes for the archive instant below.
    EXPECT_EQ(row.parentId(), std::nullopt);
    // The position "1.5" is no integer, so the order falls to 0 and the former 12 is not kept.
    EXPECT_EQ(row.order(), 0);
    EXPECT_EQ(row.name(), QStringLiteral("Bio"));
    EXPECT_EQ(row.symbolName(), QStringLiteral("leaf"));
    EXPECT_EQ(row.accentRaw(), QStringLiteral("blue")); // "orange" is no stored text
    EXPECT_EQ(row.archivedAt(), std::nullopt);
    EXPECT_EQ(countOf<PersistedFolder>(), 1);
}

// A received archive date that reads as an unpublished import's mark (the year 1) is stored a second
// later: the folder and the deck stay in the archive list and the next open keeps them.
TEST_F(IncomingLibraryAppliersTest, AnArchiveDateReadingAsAnImportsMarkIsStoredASecondLater)
{
    // The number is the first second of the year 1 in Unix time, the very instant
    // pendingImportMark() stands for, so the stored value becomes -62135596799.
    apply(upsert(QStringLiteral("folder"), idOf(1), libraryJSON(R"({"name":"Old","archivedAt":-62135596800})")));
    apply(upsert(QStringLiteral("deck"), idOf(10), libraryJSON(R"({"title":"Cells","archivedAt":-62135596800})")));
    const QDateTime later = persistence::pendingImportMark().addSecs(1);
    EXPECT_EQ(appliers().folderRow(idOf(1)).archivedAt(), later);
    EXPECT_EQ(appliers().deckRow(idOf(10)).archivedAt(), later);
    // An unshifted date would make this scope look as if it held an import that was never
    // finished.
    EXPECT_TRUE(persistence::scopesWithPendingImports(context).isEmpty());
}

// Each deck goes by a deletion of its own: one edited here since, or one whose deletion the cloud
// refused, outlives its folder, still naming it.
TEST_F(IncomingLibraryAppliersTest, FolderTombstoneTakesTheFolderAloneAndUnlinksItsDecks)
{
    const auto folder = insertFolder(idOf(1));
    insertFolder(idOf(2), idOf(1)); // a sub-folder
    const auto linked = insertDeck(idOf(10), folder);
    // Has the folder's id in its column but no link to the row, so the two decks test both ways a
    // deck can refer to the folder.
    auto naming = insertDeck(idOf(11)); // names the folder without the link
    naming.setFolderId(idOf(1));
    context.save();
    const auto note = insertNote(idOf(20), linked.id());
    insertCard(idOf(30), linked, note, idOf(40));
    insertCard(idOf(31), naming, note);

    apply(tombstone(QStringLiteral("folder"), idOf(99))); // not here: nothing changes
    EXPECT_EQ(countOf<PersistedFolder>(), 2);

    apply(tombstone(QStringLiteral("folder"), idOf(1)));
    EXPECT_FALSE(appliers().folderRow(idOf(1)));
    // Deletion does not go down the tree: the sub-folder stays, though its parent is gone.
    EXPECT_TRUE(appliers().folderRow(idOf(2)));
    // Both decks must end alike: the link is cleared, as its target no longer exists, and the
    // folder id is kept, so that the deck can be linked again if the folder comes back and the
    // deck is applied.
    for (const QUuid &deckID : {idOf(10), idOf(11)}) {
        const auto deck = appliers().deckRow(deckID);
        ASSERT_TRUE(deck);
        EXPECT_FALSE(deck.folder());
        EXPECT_EQ(deck.folderId(), idOf(1));
    }
    EXPECT_TRUE(appliers().flashcardRow(idOf(30)));
    EXPECT_TRUE(appliers().flashcardRow(idOf(31)));
    // One state for each of the two cards; a cascade through the decks would have taken them.
    EXPECT_EQ(countOf<PersistedReviewState>(), 2);
    EXPECT_TRUE(appliers().noteRow(idOf(20)));
    EXPECT_EQ(countOf<PersistedRetiredMemoryUnit>(), 0);
}

// Decks

TEST_F(IncomingLibraryAppliersTest, DeckUpsertOverwritesItsColumnsAndLinksOnlyAFolderThatIsHere)
{
    const auto folder = insertFolder(idOf(1));
    // The deck starts linked to folder 1, so the first case, which names a folder that is not
    // here, also has to remove a link and not merely avoid making one.
    insertDeck(idOf(10), folder);

    // `linked` is separate from `parent` because the folder id is stored as received, while the
    // link needs a row to point to.
    struct Case {
        const char *name;
        const char *payload;
        std::optional<QUuid> parent;
        const char *algorithm;
        std::int64_t version;
        bool linked;
    };
    // The cases run on one deck, so each overwrites the last: the second stores fsrs with version
    // 6, and the third, which gives no version, must return it to 1. When both spellings are
    // present algorithmID wins. An unknown name becomes sm2, yet its version 3 is kept.
    const Case cases[] = {
        {"no scheduler, folder not here", R"({"title":"T","accent":"teal"})", idOf(2), "sm2", 1, false},
        {"algorithmId alone", R"({"title":"T","scheduler":{"algorithmId":"fsrs","algorithmVersion":6}})", idOf(1), "fsrs", 6, true},
        {"algorithmID first", R"({"scheduler":{"algorithmID":"sm2","algorithmId":"fsrs"}})", idOf(1), "sm2", 1, true},
        {"unknown algorithm, top level", R"({"scheduler":{"algorithmID":"leitner","algorithmVersion":3}})", std::nullopt, "sm2", 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        apply(upsert(QStringLiteral("deck"), idOf(10), libraryJSON(c.payload), c.parent, QStringLiteral("-3")));
        const auto row = appliers().deckRow(idOf(10));
        EXPECT_EQ(row.folderId(), c.parent);
        EXPECT_EQ(bool(row.folder()), c.linked);
        EXPECT_EQ(row.order(), -3);
        EXPECT_EQ(row.schedulerAlgorithmRaw(), QString::fromLatin1(c.algorithm));
        EXPECT_EQ(row.schedulerAlgorithmVersion(), c.version);
        EXPECT_EQ(row.domainContractVersion(), 1);
        EXPECT_EQ(row.symbolName(), QStringLiteral("square.stack.3d.up.fill"));
        EXPECT_EQ(row.archivedAt(), std::nullopt);
    }
    // The later payloads have no accent, so the column has gone to its default and holds nothing
    // of the first case's teal.
    EXPECT_EQ(appliers().deckRow(idOf(10)).accentRaw(), QStringLiteral("blue"));
    EXPECT_EQ(countOf<PersistedDeck>(), 1);
}

TEST_F(IncomingLibraryAppliersTest, DeckTombstoneTakesItsCardsAndReviewStatesButKeepsNotes)
{
    const auto deck = insertDeck(idOf(10));
    const auto note = insertNote(idOf(20), deck.id());
    insertCard(idOf(30), deck, note, idOf(40));
    insertCard(idOf(31), deck, note);

    // A deletion of a deck that is not here is accepted and does nothing, so a tombstone can
    // safely arrive twice or for a deck this device never had.
    apply(tombstone(QStringLiteral("deck"), idOf(99)));
    EXPECT_EQ(countOf<PersistedDeck>(), 1);

    apply(tombstone(QStringLiteral("deck"), idOf(10)));
    EXPECT_EQ(countOf<PersistedDeck>(), 0);
    EXPECT_EQ(countOf<PersistedFlashcard>(), 0);
    EXPECT_EQ(countOf<PersistedReviewState>(), 0);
    // The note names the deck by id and is not part of its cascade; like a folder's deck, it waits
    // for a deletion of its own.
    EXPECT_TRUE(appliers().noteRow(idOf(20)));
    // Unit 40 is lost with its card, but a received deletion records no retired unit for it.
    EXPECT_EQ(countOf<PersistedRetiredMemoryUnit>(), 0);
}

// Cards

TEST_F(IncomingLibraryAppliersTest, CardWithoutItsParentsIsRefusedAndWritesNothing)
{
    const auto deck = insertDeck(idOf(10));
    insertNote(idOf(20), deck.id());
    const JSONValue withNote = libraryJSON(R"({"noteID":"00000020-0000-0000-0000-000000000000"})");
    const JSONValue withOtherNote = libraryJSON(R"({"noteID":"00000021-0000-0000-0000-000000000000"})");

    // The two refusals differ in kind. An envelope without a parent can never be placed, so it is
    // a decoding error; one that names a deck or note not yet here may succeed later, so it raises
    // AwaitingParent.
    EXPECT_EQ(libraryDecodingOf([&] { apply(upsert(QStringLiteral("card"), idOf(30), withNote)); }), SyncError::decoding());
    EXPECT_THROW(apply(upsert(QStringLiteral("card"), idOf(30), withNote, idOf(11))), AwaitingParent);
    EXPECT_THROW(apply(upsert(QStringLiteral("card"), idOf(30), withOtherNote, idOf(10))), AwaitingParent);
    // No note named: the card is its own note, which is not here either.
    EXPECT_THROW(apply(upsert(QStringLiteral("card"), idOf(30), JSONValue::object({}), idOf(10))), AwaitingParent);
    EXPECT_EQ(countOf<PersistedFlashcard>(), 0);
    // A card and its review state are made together, so a refusal must leave neither.
    EXPECT_EQ(countOf<PersistedReviewState>(), 0);
}

TEST_F(IncomingLibraryAppliersTest, CardTombstoneTakesTheCardAndItsStateButNotItsNoteOrUnit)
{
    const auto deck = insertDeck(idOf(10));
    const auto note = insertNote(idOf(20), deck.id());
    insertCard(idOf(30), deck, note, idOf(40));

    apply(tombstone(QStringLiteral("card"), idOf(99)));
    EXPECT_EQ(countOf<PersistedFlashcard>(), 1);

    // The review state belongs to the card and goes with it, whereas the note may have other cards
    // and stays.
    apply(tombstone(QStringLiteral("card"), idOf(30)));
    EXPECT_EQ(countOf<PersistedFlashcard>(), 0);
    EXPECT_EQ(countOf<PersistedReviewState>(), 0);
    EXPECT_TRUE(appliers().noteRow(idOf(20)));
    EXPECT_EQ(countOf<PersistedRetiredMemoryUnit>(), 0);
}

// New decks and card upserts refold or refresh from the learning history.

class IncomingLibraryWithHistoryTest : public IncomingJournalFixture {
protected:
    // Puts a row straight into the journal with the wanted status, bypassing the normal receiving
    // path. The content is an empty object, as the tests read nothing but the status.
    void journalRow(const char *deliveryKey, IncomingApplyStatus status, const QString &inScope)
    {
        context.insert(initIncomingSyncEnvelope(schema, inScope, QString::fromLatin1(deliveryKey), 1, QByteArray("{}"),
                                                QStringLiteral("card"), QStringLiteral("required"), rawValue(status), now)
                           .record());
        context.save();
    }

    // The key joins scope and delivery key, so the same delivery key in two scopes means two rows.
    // The row has to exist: its status is read without a check.
    QString statusOf(const char *deliveryKey, const QString &inScope)
    {
        using Row = PersistedIncomingSyncEnvelope;
        return fetchFirst<Row>(context, where<Row>(Row::Property::scopedDeliveryKey,
                                                   ScopedKeys::scopedDeliveryKey(inScope, QString::fromLatin1(deliveryKey))))
            .statusRaw();
    }

    // Leaves a record that a unit was retired, so that a test can see whether a card carrying that
    // unit again removes it.
    void retire(const QUuid &memoryUnit, const QUuid &card)
    {
        auto row = PersistedRetiredMemoryUnit::create(schema);
        row.setScopedMemoryUnitKey(ScopedKeys::scopedMemoryUnitKey(scope(), memoryUnit));
        row.setScopeId(scope());
        row.setMemoryUnitId(memoryUnit);
        row.setCardId(card);
        row.setRetiredAt(now);
        context.insert(row.record());
        context.save();
    }

    // Builds the payload of a card with the members the tests vary. The ids are written without
    // braces, since QUuid::toString adds them by default and the wire form has none.
    static JSONValue cardPayload(const QUuid &note, const QUuid &memoryUnit, const char *type = "basic")
    {
        JSONValue::Object members;
        members.insert_or_assign(QStringLiteral("noteID"), JSONValue::string(note.toString(QUuid::WithoutBraces)));
        members.insert_or_assign(QStringLiteral("memoryUnitId"), JSONValue::string(memoryUnit.toString(QUuid::WithoutBraces)));
        members.insert_or_assign(QStringLiteral("cardType"), JSONValue::string(QString::fromLatin1(type)));
        return JSONValue::object(std::move(members));
    }
};

TEST_F(IncomingLibraryWithHistoryTest, ANewDeckIsCreatedLinkedWhenItsFolderIsHereAndReleasesWaitingRows)
{
    // One row that should be released and two that should not: a parked one in this scope, and a
    // waiting one in another scope.
    journalRow("delta:1", IncomingApplyStatus::awaitingParent, scope());
    journalRow("delta:2", IncomingApplyStatus::parked, scope());
    journalRow("delta:3", IncomingApplyStatus::awaitingParent, QStringLiteral("anonymous:other"));

    apply(upsert(QStringLiteral("deck"), idOf(10), libraryJSON(R"({"title":"Cells","scheduler":{"algorithmID":"fsrs","algorithmVersion":6}})"),
                 idOf(1), QStringLiteral("4")));
    auto deck = appliers().deckRow(idOf(10));
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck.scopedKey(), ScopedKeys::scopedKey(scope(), idOf(10)));
    EXPECT_EQ(deck.title(), QStringLiteral("Cells"));
    EXPECT_EQ(deck.order(), 4);
    EXPECT_EQ(deck.domainContractVersion(), 1);
    EXPECT_EQ(deck.schedulerAlgorithmRaw(), QStringLiteral("fsrs"));
    EXPECT_EQ(deck.folderId(), idOf(1));
    EXPECT_FALSE(deck.folder()); // the folder comes later
    // The waiting rows are released by the apply loop once it runs dry; the insert only notes it.
    EXPECT_TRUE(appliers().takeParentInserted());
    // Returns the number of rows released: one of the three. The takeParentInserted() before it
    // has read the note and cleared it too, which is why the same call at the end of the test can
    // return false.
    EXPECT_EQ(appliers().releaseAwaitingParentRows(), 1);
    context.save();
    EXPECT_EQ(statusOf("delta:1", scope()), QStringLiteral("pending"));
    EXPECT_EQ(statusOf("delta:2", scope()), QStringLiteral("parked"));
    // The new deck belongs to the selected scope, so a row waiting in another scope cannot be
    // waiting for it.
    EXPECT_EQ(statusOf("delta:3", QStringLiteral("anonymous:other")), QStringLiteral("awaitingParent"));

    // A folder that arrives later links the deck only when the deck is applied again.
    apply(upsert(QStringLiteral("folder"), idOf(1), libraryJSON(R"({"name":"Bio"})")));
    // The insert of a folder does not look for decks that name it; the deck still has the folder's
    // id, which lets the next apply make the link.
    EXPECT_FALSE(appliers().deckRow(idOf(10)).folder());
    apply(upsert(QStringLiteral("deck"), idOf(10), libraryJSON(R"({"title":"Cells"})"), idOf(1)));
    EXPECT_EQ(appliers().deckRow(idOf(10)).folder(), appliers().folderRow(idOf(1)));
    // Updating a deck that is here lets nothing go.
    EXPECT_FALSE(appliers().takeParentInserted());
}

TEST_F(IncomingLibraryWithHistoryTest, ACardThatCameBeforeItsParentsIsAppliedOnceTheyAreHereWithTheInitialState)
{
    // The same envelope is applied three times, and each time one more parent is here. A refusal
    // must leave nothing behind that would disturb the next try.
    const RawSyncEnvelope card = upsert(QStringLiteral("card"), idOf(30), cardPayload(idOf(20), idOf(40), "cloze"), idOf(10),
                                        QStringLiteral("2"));
    EXPECT_THROW(apply(card), AwaitingParent);
    apply(upsert(QStringLiteral("deck"), idOf(10), libraryJSON(R"({"title":"D"})")));
    // The deck alone is not enough: the note is looked up as well, and its absence also makes the
    // card wait.
    EXPECT_THROW(apply(card), AwaitingParent);
    insertNote(idOf(20), idOf(10));
    apply(card);

    const auto row = appliers().flashcardRow(idOf(30));
    ASSERT_TRUE(row);
    EXPECT_EQ(row.scopedKey(), ScopedKeys::scopedKey(scope(), idOf(30)));
    EXPECT_EQ(row.deck(), appliers().deckRow(idOf(10)));
    EXPECT_EQ(row.note(), appliers().noteRow(idOf(20)));
    EXPECT_EQ(row.order(), 2);
    EXPECT_EQ(row.typeRaw(), QStringLiteral("cloze"));
    EXPECT_EQ(row.memoryUnitId(), idOf(40));
    // The payload has no review state, so a new card gets the starting values: no repetitions,
    // interval 0, ease 2.5.
    const auto state = row.reviewState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state.repetitions(), 0);
    EXPECT_EQ(state.intervalDays(), 0);
    EXPECT_DOUBLE_EQ(state.easeFactor(), 2.5);
    EXPECT_EQ(state.lapses(), 0);
    // The link must hold from both sides, because deletion of the card is expected to take the
    // state with it.
    EXPECT_EQ(state.card(), row);
}

TEST_F(IncomingLibraryWithHistoryTest, ACardUpdateMovesItAndRewritesItsFieldsButKeepsContentAndReviewState)
{
    const auto first = insertDeck(idOf(10));
    insertDeck(idOf(11));
    const auto note = insertNote(idOf(20), first.id());
    // The note the card moves to. It belongs to the first deck while the card goes to the second,
    // so the note is found by its own id and not through the card's new deck.
    insertNote(idOf(21), first.id());
    auto existing = insertCard(idOf(30), first, note, idOf(40));
    // Content that the payload does not mention, so the test can tell whether an update leaves it
    // alone.
    existing.setDocumentData(QByteArray(R"({"kept":true})"));
    context.save();
    retire(idOf(41), idOf(30));

    // The members are taken out within one expression, while the temporary payload they come from
    // still exists.
    JSONValue::Object members = *cardPayload(idOf(21), idOf(41), "typedAnswer").objectValue();
    members.insert_or_assign(QStringLiteral("direction"), JSONValue::string(QStringLiteral("reverse")));
    members.insert_or_assign(QStringLiteral("templateOrdinal"), JSONValue::integer(1));
    apply(upsert(QStringLiteral("card"), idOf(30), JSONValue::object(std::move(members)), idOf(11), QStringLiteral("-1")));

    const auto row = appliers().flashcardRow(idOf(30));
    // The deck id column and the link to the deck row are stored separately and must change
    // together; the note's pair is checked in the same way.
    EXPECT_EQ(row.deckId(), idOf(11));
    EXPECT_EQ(row.deck(), appliers().deckRow(idOf(11)));
    EXPECT_EQ(row.note(), appliers().noteRow(idOf(21)));
    EXPECT_EQ(row.noteId(), idOf(21));
    EXPECT_EQ(row.order(), -1);
    EXPECT_EQ(row.typeRaw(), QStringLiteral("typedAnswer"));
    EXPECT_EQ(row.directionRaw(), QStringLiteral("reverse"));
    EXPECT_EQ(row.templateOrdinal(), 1);
    EXPECT_EQ(row.memoryUnitId(), idOf(41));
    EXPECT_EQ(row.documentData(), QByteArray(R"({"kept":true})"));
    EXPECT_EQ(countOf<PersistedFlashcard>(), 1);
    // The existing state is kept; a second one made by the update would show up here.
    EXPECT_EQ(countOf<PersistedReviewState>(), 1);
    // The unit carried again is live: its retired record goes.
    EXPECT_FALSE(appliers().retiredMemoryUnitRow(idOf(41)));
    // Moving the card takes it out of the old deck's list, so a later deletion of that deck cannot
    // take the card along.
    EXPECT_TRUE(appliers().deckRow(idOf(10)).cards().empty());
}

// A card's answer options come in its payload. A multiple-choice card's payload without them is one
// from a version that sent none: it still applies, and leaves the options the card holds here.
TEST_F(IncomingLibraryWithHistoryTest, ACardsAnswerOptionsAreAppliedAndAPayloadWithoutThemKeepsAMultipleChoiceCardsOwn)
{
    const auto deck = insertDeck(idOf(10));
    // The held and the sent options share no id, so a result mixed from both lists could not pass
    // for either.
    const QList<AnswerOption> held{{idOf(0x71), QStringLiteral("Mitosis"), true},
                                   {idOf(0x72), QStringLiteral("Meiosis"), false}};
    const QList<AnswerOption> sent{{idOf(0x73), QStringLiteral("Osmosis"), false},
                                   {idOf(0x74), QStringLiteral("Diffusion"), true}};
    struct Case {
        const char *name;
        bool stored; // the card is here already, with `held`
        CardType type;
        QList<AnswerOption> given;
        QList<AnswerOption> expected;
    };
    // An empty list means two things by type. For a multiple-choice card it says nothing about the
    // options, so the stored ones stay; for a basic card it means there are none, so the stored
    // ones go.
    const Case cases[] = {
        {"the options sent replace the stored ones", true, CardType::multipleChoice, sent, sent},
        {"a multiple-choice payload without options keeps the stored ones", true, CardType::multipleChoice, {}, held},
        {"a card of another type sent without options holds none", true, CardType::basic, {}, {}},
        {"a new card takes the options sent", false, CardType::multipleChoice, sent, sent},
        {"a new card from a payload without options is applied with none", false, CardType::multipleChoice, {}, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a card and note of its own, for instance 0x102 and 0x202 in the third, so
        // options left by one case cannot serve another.
        const QUuid cardID = idOf(0x100 + n);
        const auto note = insertNote(idOf(0x200 + n), deck.id());
        ++n;
        if (c.stored) {
            auto row = insertCard(cardID, deck, note, cardID);
            // Stored as multiple choice even where the case sends a basic card, so that the case
            // also covers a change of type with options left to drop.
            row.setTypeRaw(QStringLiteral("multipleChoice"));
            row.setOptionsData(encodeCardOptions(held));
            context.save();
        }
        const Flashcard card = Flashcard::make(cardID, deck.id(), note.id(), 0, CardDirection::forward, {}, std::nullopt,
                                               c.type, CardContentDocument(), c.given);
        const JSONValue payload = ContentSyncMapper::cardPayload(card);
        // Without options the payload is exactly the one a version that sent none would send.
        EXPECT_EQ(payload.member(QStringLiteral("options")) != nullptr, !c.given.isEmpty());
        apply(upsert(QStringLiteral("card"), cardID, payload, deck.id(), QStringLiteral("0")));

        const auto row = appliers().flashcardRow(cardID);
        ASSERT_TRUE(row);
        EXPECT_EQ(row.typeRaw(), rawValue(c.type));
        // Compared after decoding, which checks the ids, texts, correctness and order of the
        // options and not merely that the column is filled.
        EXPECT_EQ(toDomain(row).options, c.expected);
    }
}

// A card's row: an incoming change writes what a local edit of the same card writes.

namespace {

// Keeps an absent column apart from an empty one. The distinction counts below, where an empty
// scheduler state must stay empty while an absent one is filled in.
std::string cardRowsBytes(const std::optional<QByteArray> &data)
{
    if (!data)
        return "<none>";
    return data->isEmpty() ? std::string("<empty>") : data->toStdString();
}

// Every column of a card row but its identity (id, key, note and memory unit), with its review state.
std::string cardRowsColumns(const PersistedFlashcard &row)
{
    // The columns go into one text, a line each, so a single comparison covers the row and a
    // failure shows which column differs. A missing ordinal is printed as -1.
    std::ostringstream text;
    text << "deck " << row.deckId().toString().toStdString() << "\norder " << row.order() << "\ntype "
         << row.typeRaw().toStdString() << "\noptions " << cardRowsBytes(row.optionsData()) << "\ncontract "
         << (row.domainContractVersion() ? std::to_string(*row.domainContractVersion()) : "<none>") << "\nordinal "
         << row.templateOrdinal().value_or(-1) << "\ndirection " << row.directionRaw().value_or(QString()).toStdString()
         << "\ntags " << cardRowsBytes(row.tagsData()) << "\nscheduler " << cardRowsBytes(row.schedulerStateData())
         << "\nfront " << cardRowsBytes(row.frontData()) << "\nback " << cardRowsBytes(row.backData())
         << "\ndocument " << cardRowsBytes(row.documentData());
    // A card without a review state gets no review line at all, so it differs from a card whose
    // state has starting values.
    if (const auto state = row.reviewState())
        text << "\nreview " << state.repetitions() << " " << state.intervalDays() << " " << state.easeFactor() << " "
             << state.lapses() << " " << state.lastReviewedAt().value_or(QDateTime()).toString(Qt::ISODate).toStdString()
             << " " << state.dueDate().value_or(QDateTime()).toString(Qt::ISODate).toStdString();
    return text.str();
}

} // namespace

TEST_F(IncomingLibraryWithHistoryTest, ACardUpdateWritesTheRowALocalEditOfTheSameCardWrites)
{
    const ReviewState reviewed = ReviewState::make(3, 6, 2.6, 0, now.addDays(-6), now);
    // Made from a review state unlike `reviewed`, so a state that was kept cannot be confused with
    // one newly derived from the card's reviews.
    const QByteArray ownState = encodeSchedulerState(
        SchedulerState::legacySM2(ReviewState::make(5, 20, 2.2, 1, now.addDays(-20), now.addDays(1))));
    struct Case {
        const char *name;
        std::optional<QByteArray> storedState;
        ReviewState review;
        std::optional<QByteArray> written;
    };
    // Absent and empty are different inputs. With no state the update derives one from the review
    // state; an empty one is a value already decided on and stays as it is.
    const Case cases[] = {
        {"a state of its own is kept", ownState, reviewed, ownState},
        {"none takes the one its review state gives", std::nullopt, reviewed,
         encodeSchedulerState(SchedulerState::legacySM2(reviewed))},
        {"a new card kept without one keeps none", QByteArray(""), ReviewState::newState(), QByteArray("")},
    };
    const auto deck = insertDeck(idOf(10));
    // Works on the same context and provider as the appliers, so both edits are seen by the
    // lookups that follow.
    LocalDeckRepository local(context, provider);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two cards stored alike, the one edited here and the other changed the same way by the server
        // (whose payloads carry no memory unit: a card's own id stands for it).
        const QUuid edited = idOf(0x100 + n);
        const QUuid incoming = idOf(0x200 + n);
        for (const QUuid &id : {edited, incoming}) {
            // The note's id is derived from the card's: card 0x101 gets note 0x401 and card 0x201
            // gets note 0x501, so no two cards share a note in any round.
            const auto note = insertNote(idOf(0x300 + id.data1), deck.id());
            auto row = insertCard(id, deck, note, id, c.review);
            row.setSchedulerStateData(c.storedState);
            // Both sides are expected to bring the version up to 1, which a row stored with 1
            // could not show.
            row.setDomainContractVersion(std::nullopt); // as an earlier version stored it
            context.save();
        }
        ++n;

        // The edit starts from the card as the repository reads it, as a local edit would, and not
        // from values put together by the test.
        std::optional<Flashcard> card = local.deckCard(deck.id(), edited);
        ASSERT_TRUE(card);
        card->type = CardType::multipleChoice;
        card->templateOrdinal = 2;
        card->direction = CardDirection::reverse;
        card->tags = {CardTag::make(idOf(0x70), QStringLiteral("Cells"))};
        local.updateFlashcard(*card);

        // Copies the edited card and replaces its identity alone, so any difference between the
        // two rows comes from the way they were written.
        Flashcard sent = *card;
        sent.id = incoming;
        sent.noteID = idOf(0x300 + incoming.data1);
        sent.memoryUnitID = incoming;
        // The position becomes the order, one of the columns compared, so it has to match the
        // order the locally edited card has.
        apply(upsert(QStringLiteral("card"), incoming, ContentSyncMapper::cardPayload(sent), deck.id(),
                     QStringLiteral("0")));

        const auto incomingRow = appliers().flashcardRow(incoming);
        // Checked against the expected bytes first: the comparison of the two rows below would
        // also pass if both sides were wrong in the same way.
        EXPECT_EQ(cardRowsBytes(incomingRow.schedulerStateData()), cardRowsBytes(c.written));
        EXPECT_EQ(incomingRow.domainContractVersion(), 1);
        EXPECT_EQ(incomingRow.noteId(), sent.noteID);
        EXPECT_EQ(incomingRow.memoryUnitId(), sent.memoryUnitID);
        EXPECT_EQ(cardRowsColumns(incomingRow), cardRowsColumns(appliers().flashcardRow(edited)));
    }
}

TEST_F(IncomingLibraryWithHistoryTest, ACardUpdateWhoseColumnCannotBeEncodedFailsWithItsReasonAndKeepsTheRow)
{
    const auto deck = insertDeck(idOf(10));
    const auto note = insertNote(idOf(20), deck.id());
    // The card has reviews, tags and options, so a change that emptied or rewrote one of those
    // columns would be visible.
    auto row = insertCard(idOf(30), deck, note, idOf(40), ReviewState::make(2, 3, 2.5, 0, now.addDays(-3), now));
    row.setTagsData(encodeCardTags({CardTag::make(idOf(0x70), QStringLiteral("Cells"))}));
    row.setOptionsData(encodeCardOptions({AnswerOption{idOf(0x71), QStringLiteral("Mitosis"), true}}));
    context.save();
    // A text copy taken before the applies. A row object would go on reflecting the store and
    // could not serve as the former state.
    const std::string stored = cardRowsColumns(appliers().flashcardRow(idOf(30)));

    // An unpaired surrogate has no UTF-8 form, so neither column can hold it.
    const JSONValue unwritable = JSONValue::string(QString(QChar(0xD800)) + QStringLiteral("x"));
    const auto member = [](const char *key, JSONValue value) {
        JSONValue::Object members;
        members.insert_or_assign(QString::fromLatin1(key), std::move(value));
        return members;
    };
    // Well formed except for its text, so the envelope gets past decoding and fails where the
    // column is encoded. The tag below is built on the same principle.
    const auto option = [&] {
        JSONValue::Object members = member("id", JSONValue::string(idOf(0x72).toString(QUuid::WithoutBraces)));
        members.insert_or_assign(QStringLiteral("text"), unwritable);
        members.insert_or_assign(QStringLiteral("isCorrect"), JSONValue::boolean(true));
        return JSONValue::object(std::move(members));
    };
    const auto tag = [&] {
        JSONValue::Object members = member("id", JSONValue::string(idOf(0x73).toString(QUuid::WithoutBraces)));
        members.insert_or_assign(QStringLiteral("name"), unwritable);
        members.insert_or_assign(QStringLiteral("normalizedName"), unwritable);
        return JSONValue::object(std::move(members));
    };
    // One column per case, so each encoding is seen to fail by itself and not behind the other.
    const std::pair<const char *, JSONValue> cases[] = {
        {"options", JSONValue::array({option()})},
        {"tags", JSONValue::array({tag()})},
    };
    for (const auto &[column, value] : cases) {
        SCOPED_TRACE(column);
        // The type and the position "5" differ from what is stored. Had any column been written
        // before the failure and not undone, the snapshot would no longer match.
        JSONValue::Object payload = *cardPayload(idOf(20), idOf(40), "multipleChoice").objectValue();
        payload.insert_or_assign(QString::fromLatin1(column), value);
        const auto envelope = upsert(QStringLiteral("card"), idOf(30), JSONValue::object(std::move(payload)), idOf(10),
                                     QStringLiteral("5"));
        // The second argument has an empty reason, so if it came back in place of a thrown error,
        // the search for the UTF-8 text would not succeed on it.
        const EncodingError error = errorThrownBy<EncodingError>([&] { apply(envelope); },
                                                                 EncodingError(EncodingError::Kind::invalidValue, ""));
        EXPECT_NE(error.description().find("not valid UTF-8"), std::string::npos) << error.what();
        // Nothing of the change stays: no empty column, not even the type or the order.
        EXPECT_EQ(cardRowsColumns(appliers().flashcardRow(idOf(30))), stored);
    }
}

