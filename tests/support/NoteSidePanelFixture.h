#pragma once

// One open study note as the note inspector's tests and benchmark see it: the real editor view
// model and session over the in-memory note store (the page replaced by a recording bridge, never
// ready unless a test makes it so), and the real cards view model over the in-memory deck and origin
// stores with the real learning engine. The clock is fixed at the reference instant.
//
// The library holds the deck "Biology" and, besides the notes a test stores, nothing. Cards are made
// from a note's blocks with a chosen learning state: new, mastered (a 40-day interval), due (past
// due, reviewed without lapses) or weak (lapsed twice, due).

#include "CardContent/ImageStorage.h"
#include "Editor/EditorMediaCoordinator.h"
#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Media/LocalMediaStore.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteRepository.h"
#include "ViewModels/Notes/NoteCardsViewModel.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include "LibraryViewModelFixtures.h"
#include "MediaStoreFixtures.h"
#include "RecordingEditorBridge.h"
#include "StudyNoteFixtures.h"
#include "TestValues.h"

#include <QCoreApplication>

#include <memory>

namespace tavrel::testing {

enum class NoteSidePanelCardState { fresh, mastered, due, weak };

class NoteSidePanelFixture {
public:
    // The parts of one open note, made together and let go in reverse.
    struct OpenNote {
        std::unique_ptr<StudyNoteEditorViewModel> viewModel;
        std::unique_ptr<testing_support::RecordingEditorBridge> bridge =
            std::make_unique<testing_support::RecordingEditorBridge>();
        std::unique_ptr<EditorMediaCoordinator> media;
        std::unique_ptr<StudyNoteEditorSessionController> session;
        std::unique_ptr<NoteCardsViewModel> cards;
    };

    NoteSidePanelFixture()
    {
        decks->createDeck(library_fixtures::deckTitled(QStringLiteral("Biology")));
        biologyDeckID = decks->fetchDecks().first().id;
    }

    // Stores a note whose first block is a level-1 heading with the title, followed by the blocks.
    QUuid storeNote(const QString &title, const QList<CardBlock> &blocks = {}, const QList<StudyNoteTag> &tags = {},
                    const StudyNoteProperties &properties = StudyNoteProperties::empty())
    {
        const QUuid id = QUuid::createUuid();
        QList<CardBlock> all{headingBlock(QUuid::createUuid(), 1, title)};
        all.append(blocks);
        StudyNoteDocument document = studyNoteDocument(id, all);
        StudyNote note = document.note();
        note.title = title;
        note.tags = tags;
        note.properties = properties;
        notes->putDocument(StudyNoteDocument(note, document.blocks()));
        return id;
    }

    OpenNote open(const QUuid &noteID)
    {
        OpenNote opened;
        opened.viewModel = StudyNoteEditorViewModel::create(noteID, notes, mediaStore, directory,
                                                            [clock = clock] { return clock->now(); });
        opened.media = std::make_unique<EditorMediaCoordinator>(*opened.bridge, *opened.viewModel,
                                                                std::weak_ptr<EditorMediaPicking>());
        opened.session = std::make_unique<StudyNoteEditorSessionController>(*opened.viewModel, *opened.bridge,
                                                                            *opened.media, registry);
        opened.cards = std::make_unique<NoteCardsViewModel>(
            noteID, LoadNoteCardsUseCase{decks, origins, ClassifyCardStatusUseCase{engine, 0.9}, clock},
            CreateCardsFromNoteUseCase{CreateFlashcardUseCase{decks}, origins, [clock = clock] { return clock->now(); }},
            BuildNoteStudySessionUseCase{decks, origins, clock}, directory, notes);
        return opened;
    }

    // A card in "Biology" recorded as made from the block of the note.
    QUuid addCard(const QUuid &noteID, const std::optional<QUuid> &blockID, NoteSidePanelCardState state)
    {
        const QDateTime now = clock->now();
        Flashcard card = library_fixtures::textCard(biologyDeckID, QStringLiteral("Question"), QStringLiteral("Answer"));
        switch (state) {
        case NoteSidePanelCardState::fresh: break;
        case NoteSidePanelCardState::mastered:
            card.reviewState = ReviewState::make(8, 40, 2.6, 0, now.addDays(-10), now.addDays(30));
            break;
        case NoteSidePanelCardState::due:
            card.reviewState = ReviewState::make(2, 3, 2.5, 0, now.addDays(-4), now.addDays(-1));
            break;
        case NoteSidePanelCardState::weak:
            card.reviewState = ReviewState::make(3, 1, 2.2, 2, now.addDays(-2), now.addDays(-1));
            break;
        }
        decks->createCards({card});
        origins->recordOrigins(QList<StudyNoteCardOrigin>{{card.id, noteID, blockID, now}});
        return card.id;
    }

    // The note "Algebra" with everything the inspector shows: three cards (one mastered, one due,
    // one weak) from the sections "Groups" and its sub-section "Subgroups", an untitled section, the
    // tags Maths and Exam prep, nine tags of other notes to suggest, a link to "Geometry" (a note),
    // to "Rings" (none) and to a section of "Fields" under a text of its own. `full` adds properties
    // and two notes linking to Algebra, one of them untitled.
    QUuid storeAlgebra(bool full)
    {
        const QUuid groupsBody = QUuid::createUuid();
        const QUuid subgroupsBody = QUuid::createUuid();
        StudyNoteProperties properties;
        if (full) {
            properties = StudyNoteProperties::make(QStringLiteral("Linear algebra"), QStringLiteral("Spring 2026"),
                                                   std::nullopt, StudyNoteKind::lecture, StudyNoteStatus::inProgress,
                                                   StudyNoteExamRelevance::high);
        }
        const QUuid algebra = storeNote(
            QStringLiteral("Algebra"),
            {paragraphBlock(QUuid::createUuid(), QStringLiteral("Structures with operations: see [[Geometry]] and [[Rings]].")),
             headingBlock(QUuid::createUuid(), 2, QStringLiteral("Groups")),
             paragraphBlock(groupsBody, QStringLiteral("A set with an associative operation, a unit and inverses.")),
             headingBlock(QUuid::createUuid(), 3, QStringLiteral("Subgroups")),
             paragraphBlock(subgroupsBody, QStringLiteral("A subset closed under the operation.")),
             headingBlock(QUuid::createUuid(), 2, QString()),
             paragraphBlock(QUuid::createUuid(), QStringLiteral("Next: [[Fields#Axioms|the field axioms]]."))},
            {StudyNoteTag::make(QStringLiteral("Maths")), StudyNoteTag::make(QStringLiteral("Exam prep"))}, properties);
        addCard(algebra, groupsBody, NoteSidePanelCardState::mastered);
        addCard(algebra, subgroupsBody, NoteSidePanelCardState::due);
        addCard(algebra, subgroupsBody, NoteSidePanelCardState::weak);

        storeNote(QStringLiteral("Geometry"));
        // Suggested in this order: each tag is carried by one note fewer than the one before it.
        const QStringList suggested{"physics", "chemistry", "calculus", "statistics", "history",
                                    "proofs",  "lecture",   "revision", "week 3"};
        for (qsizetype tag = 0; tag < suggested.size(); ++tag)
            for (qsizetype carrier = 0; carrier < suggested.size() - tag; ++carrier)
                storeNote(QStringLiteral("Notes %1 %2").arg(tag).arg(carrier), {}, {StudyNoteTag::make(suggested[tag])});
        if (full) {
            storeNote(QStringLiteral("Vector spaces"),
                      {paragraphBlock(QUuid::createUuid(),
                                      QStringLiteral("Builds on [[Algebra]]: a vector space is an abelian group under "
                                                     "addition, with a field acting on it by scalar multiplication, "
                                                     "which distributes over both additions and agrees with the "
                                                     "field's own multiplication."))});
            const QUuid untitled = QUuid::createUuid();
            notes->putDocument(studyNoteDocument(
                untitled, {paragraphBlock(QUuid::createUuid(), QString()),
                           paragraphBlock(QUuid::createUuid(), QStringLiteral("Rings extend [[Algebra]]."))}));
        }
        return algebra;
    }

    // The note "Organic chemistry" of `headings` sections (every fifth a level-3 sub-section), each
    // with a paragraph linking to the next section's note, `tags` tags, and `cards` cards spread over
    // the paragraphs (mastered, due and new in turn).
    QUuid storeSectionedNote(int headings, int tags, int cards)
    {
        QList<CardBlock> blocks;
        QList<QUuid> paragraphs;
        for (int heading = 0; heading < headings; ++heading) {
            blocks.append(headingBlock(QUuid::createUuid(), heading % 5 == 4 ? 3 : 2, QStringLiteral("Section %1").arg(heading)));
            const QUuid paragraph = QUuid::createUuid();
            paragraphs.append(paragraph);
            blocks.append(paragraphBlock(
                paragraph,
                QStringLiteral("What section %1 says, with a link to [[Topic %2]].").arg(heading).arg(heading + 1)));
        }
        QList<StudyNoteTag> noteTags;
        for (int tag = 0; tag < tags; ++tag)
            noteTags.append(StudyNoteTag::make(QStringLiteral("tag %1").arg(tag)));
        const QUuid noteID = storeNote(QStringLiteral("Organic chemistry"), blocks, noteTags);
        for (int card = 0; card < cards; ++card) {
            const NoteSidePanelCardState state = card % 3 == 0   ? NoteSidePanelCardState::mastered
                                                 : card % 3 == 1 ? NoteSidePanelCardState::due
                                                                 : NoteSidePanelCardState::fresh;
            addCard(noteID, paragraphs.isEmpty() ? std::nullopt : std::optional(paragraphs[card % paragraphs.size()]),
                    state);
        }
        return noteID;
    }

    // Lets the store's change notices and the sessions' follow-ups run.
    static void settle()
    {
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(kReferenceNow);
    std::shared_ptr<InMemoryDeckRepository> decks =
        std::make_shared<InMemoryDeckRepository>([clock = clock] { return clock->now(); });
    std::shared_ptr<InMemoryStudyNoteCardOriginStore> origins = std::make_shared<InMemoryStudyNoteCardOriginStore>();
    std::shared_ptr<InMemoryStudyNoteRepository> notes = std::make_shared<InMemoryStudyNoteRepository>();
    std::shared_ptr<StudyNoteLinkDirectory> directory = std::make_shared<DeckBackedStudyNoteLinkDirectory>(decks);
    std::shared_ptr<BridgedLearningEngine> engine = std::make_shared<BridgedLearningEngine>();
    std::shared_ptr<InMemoryImageStorage> images = std::make_shared<InMemoryImageStorage>();
    std::shared_ptr<LocalMediaStore> mediaStore = std::make_shared<LocalMediaStore>(
        images, std::make_unique<mediatest::ControlledIndex>(), [clock = clock] { return clock->now(); });
    StudyNoteEditorSessionRegistry registry;
    QUuid biologyDeckID;
};

} // namespace tavrel::testing
