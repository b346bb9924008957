#pragma once

// The deck page's library for its screen tests: the real library view model over the in-memory
// deck repository, and page services over an in-memory note repository, without card readers.
// Deck "Bio": A new without a due date; B learning with 2 lapses, due yesterday, tagged "exam"; C
// mastered; one lecture note refers to it. Deck "Geo": a cloze card with a back, a cloze card
// without one, and a multiple-choice card. Dates are relative to the real clock, which the page
// reads.

#include "Deck/DeckPageServices.h"
#include "LibraryViewModelFixtures.h"
#include "Library/InMemoryDeckRepository.h"
#include "Notes/StudyNoteRepository.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Notes/DeckRelatedNotesViewModel.h"

#include <QDateTime>

#include <memory>

namespace tavrel::testing {

class DeckPageFixture {
public:
    DeckPageFixture()
    {
        using library_fixtures::textCard;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Flashcard a = textCard(bio.id, QStringLiteral("A"), QStringLiteral("alpha"));
        Flashcard b = textCard(bio.id, QStringLiteral("B"), QStringLiteral("beta"), CardType::basic,
                               {CardTag::make(QUuid::createUuid(), QStringLiteral("exam"))});
        Flashcard c = textCard(bio.id, QStringLiteral("C"), QStringLiteral("gamma"));
        b.reviewState = ReviewState::make(3, 2, 2.2, 2, now.addDays(-3), now.addDays(-1));
        c.reviewState = ReviewState::make(8, 40, 2.6, 0, now.addDays(-10), now.addDays(30));
        repository->createDeckWithCards(bio, {a, b, c});

        Flashcard capital = textCard(geo.id, QStringLiteral("{{c1::Paris}} is the capital"), QStringLiteral("of France"),
                                     CardType::cloze);
        Flashcard river = textCard(geo.id, QStringLiteral("The {{c1::Seine::river}} flows"), QString(), CardType::cloze);
        river.document.back.blocks.clear();
        Flashcard choice = textCard(geo.id, QStringLiteral("Largest ocean?"), QStringLiteral("Pacific"),
                                    CardType::multipleChoice);
        choice.options = {AnswerOption{QUuid::createUuid(), QStringLiteral("Pacific"), true},
                          AnswerOption{QUuid::createUuid(), QStringLiteral("Atlantic"), false}};
        repository->createDeckWithCards(geo, {capital, river, choice});

        StudyNoteSummary lecture;
        lecture.id = noteID;
        lecture.title = QStringLiteral("Cell lecture");
        lecture.updatedAt = now;
        lecture.linkedDeckIDs = {bio.id};
        lecture.properties.kind = StudyNoteKind::lecture;
        notes->setSummaries({lecture});

        folders = std::make_unique<FoldersViewModel>(
            FoldersViewModel::UseCases::over(repository, [] { return QDateTime::currentDateTimeUtc(); }), false);
        services = std::make_unique<DeckPageServices>(
            [notes = notes](const QUuid &deckID) { return std::make_unique<DeckRelatedNotesViewModel>(deckID, notes); },
            [](const QUuid &) { return std::optional<QByteArray>(); });
    }

    Deck bio = library_fixtures::deckTitled(QStringLiteral("Bio"));
    Deck geo = library_fixtures::deckTitled(QStringLiteral("Geo"));
    QUuid noteID = QUuid::createUuid();
    std::shared_ptr<InMemoryDeckRepository> repository = std::make_shared<InMemoryDeckRepository>();
    std::shared_ptr<InMemoryStudyNoteRepository> notes = std::make_shared<InMemoryStudyNoteRepository>();
    std::unique_ptr<FoldersViewModel> folders;
    std::unique_ptr<DeckPageServices> services;
};

} // namespace tavrel::testing
