#pragma once

// The study plan and session settings sheets over the in-memory container: a folder "Biology" holding
// the deck "Cell biology" (six new cards), a deck "Loose" outside any folder (three new cards), and
// plan sheets built by the container's factory or over a plan store that can be made to refuse saves
// and removals, as a store that cannot write would.

#include "App/AppContainer.h"
#include "Engine/BridgedLearningEngine.h"
#include "Library/DeckRepository.h"
#include "Progress/ProgressRepository.h"
#include "Review/ReviewSettingsForm.h"
#include "Review/StudyPlanSheetModel.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/StudySettingsStore.h"
#include "Study/UseCases/StudyPlanEvaluation.h"
#include "Study/UseCases/StudyPlanResolution.h"
#include "ViewModels/Study/StudyPlanViewModel.h"

#include "InMemoryAppContainer.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace tavrel::testing {

class StudyPlanStoreRefused : public std::runtime_error {
public:
    StudyPlanStoreRefused() : std::runtime_error("the plan store cannot write") {}
};

// The container's plan store, refusing writes while `refuses` is set.
class StudyPlanRefusableStore final : public DeckStudyPlanStore {
public:
    using DeckStudyPlanStore::load;
    using DeckStudyPlanStore::remove;

    explicit StudyPlanRefusableStore(std::shared_ptr<DeckStudyPlanStore> inner) : inner(std::move(inner)) {}

    [[nodiscard]] std::optional<DeckStudyPlan> plan(const StudyPlanScope &scope) const override
    {
        return inner->plan(scope);
    }
    [[nodiscard]] QList<DeckStudyPlan> allPlans() const override { return inner->allPlans(); }
    void save(const DeckStudyPlan &plan) override
    {
        ++writes;
        if (refuses)
            throw StudyPlanStoreRefused();
        inner->save(plan);
    }
    void remove(const StudyPlanScope &scope) override
    {
        ++writes;
        if (refuses)
            throw StudyPlanStoreRefused();
        inner->remove(scope);
    }

    std::shared_ptr<DeckStudyPlanStore> inner;
    bool refuses = false;
    int writes = 0;
};

// The session settings store refusing saves while `refuses` is set.
class ReviewSettingsRefusableStore final : public StudySettingsStore {
public:
    [[nodiscard]] StudySessionSettings loadStudySettings() const override { return stored; }
    void saveStudySettings(const StudySessionSettings &settings) override
    {
        ++saves;
        if (refuses)
            throw StudyPlanStoreRefused();
        stored = settings.normalized();
    }

    StudySessionSettings stored;
    bool refuses = false;
    int saves = 0;
};

class StudyPlanSheetFixture {
public:
    StudyPlanSheetFixture()
    {
        AppContainer &app = container.start();
        biology = Folder{QUuid::createUuid(), std::nullopt, QStringLiteral("Biology"), QStringLiteral("folder"),
                         DeckAccent::green, std::nullopt, {}};
        app.deckRepository()->createFolder(biology);
        cells = addDeck(QStringLiteral("Cell biology"), biology.id, 6);
        loose = addDeck(QStringLiteral("Loose"), std::nullopt, 3);
        plans = std::make_shared<StudyPlanRefusableStore>(app.studyPlanStore());
        settings = std::make_shared<ReviewSettingsRefusableStore>();
    }

    [[nodiscard]] AppContainer &app() const { return *container.container; }

    Deck addDeck(const QString &title, std::optional<QUuid> folderID, int cardCount)
    {
        Deck deck = Deck::full(QUuid::createUuid(), folderID, title, QString(), QStringLiteral("book"), DeckAccent::blue,
                               SchedulerDescriptor::fsrs6(), std::nullopt, {});
        QList<Flashcard> cards;
        for (int c = 0; c < cardCount; ++c) {
            const QString question = QStringLiteral("%1 %2").arg(title).arg(c);
            cards.append(Flashcard::make(QUuid::createUuid(), deck.id, std::nullopt, c, CardDirection::forward, {},
                                         std::nullopt, CardType::basic,
                                         CardContentDocument::fromLegacySides(CardSide::withText(question),
                                                                              CardSide::withText(question + u'!')),
                                         {}, ReviewState::newState()));
        }
        app().deckRepository()->createDeckWithCards(deck, cards);
        return deck;
    }

    // A sheet's view model wired as the container wires it, but over the refusable plan store.
    [[nodiscard]] std::unique_ptr<StudyPlanSheetModel> refusableSheet(const StudyPlanTarget &target,
                                                                      const QString &subtitle = QString()) const
    {
        const AppContainer &a = app();
        StudyPlanViewModel::Dependencies with;
        with.store = plans;
        with.dateProvider = a.dateProvider();
        with.evaluate.emplace(plans, a.deckRepository(), a.progressRepository(), a.learningEngine(), a.dateProvider());
        with.resolve.emplace(plans, a.deckRepository());
        auto viewModel = std::make_unique<StudyPlanViewModel>(target, SchedulerDescriptor::fsrs6(), std::move(with));
        viewModel->reload();
        return std::make_unique<StudyPlanSheetModel>(std::move(viewModel), subtitle, a.dateProvider());
    }

    InMemoryAppContainerFixture container;
    Folder biology;
    Deck cells;
    Deck loose;
    std::shared_ptr<StudyPlanRefusableStore> plans;
    std::shared_ptr<ReviewSettingsRefusableStore> settings;
};

} // namespace tavrel::testing
