#pragma once

// The durable learning history: reviews, practice attempts and scheduler-policy changes kept in the
// object store, each mirrored into the learning outbox in the same save. It ends the road of a card
// rating: the card's new states, the review's record and its outbox row become durable in one save,
// or not at all. Every operation reads the selected scope once and keys all its rows with it.
//
// Main thread only (the thread of its context). The outbox must work on the same context, so that
// its rows and clock advance are saved or rolled back together with this store's rows.

#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/SchedulerPolicyStaging.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/SelectedScope.h"
#include "Stores/StoreCommit.h"

namespace tavrel {

class StoredLearningOutbox;

class StoredLearningHistoryStore final : public LearningHistoryStore,
                                         public ReviewEventCommitting,
                                         public LearningFoldInputProviding {
public:
    // The fault points of each commit and the callback after every successful save.
    using Collaborators = StoreCommitHooks;

    // The scope provider and the outbox outlive the store.
    StoredLearningHistoryStore(store::ModelContext context, const persistence::SelectedScope &scopeProvider,
                               StoredLearningOutbox &outbox, Collaborators collaborators = {});
    ~StoredLearningHistoryStore() override;

    // Each append: an event already recorded in the scope changes nothing; otherwise its record and
    // outbox row are saved together. A failure rolls the shared context back and is thrown.
    void appendReviewEvent(const ReviewEvent &event) override;
    void appendPracticeAttempt(const PracticeAttempt &attempt) override;
    void appendSchedulerPolicyEvent(const SchedulerPolicyEvent &event) override;

    // Ascending occurredAt. A failed fetch reads as no events; a row whose payload does not decode is
    // left out and stays as stored. Policy events come in their order-key order, those without a
    // readable envelope after them by occurredAt.
    [[nodiscard]] std::vector<ReviewEvent> reviewEvents(const std::optional<QUuid> &memoryUnitID) const override;
    [[nodiscard]] std::vector<PracticeAttempt> practiceAttempts(const std::optional<QUuid> &memoryUnitID) const override;
    [[nodiscard]] std::vector<SchedulerPolicyEvent> schedulerPolicyEvents(const std::optional<QUuid> &deckID) const override;
    // Read from the review summary table, not from the payloads: a row whose payload has no readable
    // rating or session is left out. A failed read gives no summaries.
    [[nodiscard]] std::vector<ReviewEventSummary> reviewSummaries() const override;
    // Streams the same rows as they are read; a failed read visits nothing more.
    void forEachReviewSummary(const std::function<void(const ReviewEventSummary &)> &visit) const override;
    // Read from the tallies kept beside the summaries, over the same rows, with a few grouped reads; the
    // summaries themselves are read only in the quarter hours a window's edge falls into. A failed read
    // gives empty tallies.
    [[nodiscard]] ReviewTallies reviewTallies(const ReviewTallyWindows &windows) const override;

    // True when the event is durable (newly, or already: then nothing is touched), false when
    // nothing was written: the card is not in the scope under that deck, or a step failed and the
    // context was rolled back. An empty time zone lets the outbox use its calendar's.
    [[nodiscard]] bool commitReview(const ReviewEvent &event, const SchedulerState &state,
                                    const ReviewState &reviewState, const Flashcard &card, const QUuid &deckID,
                                    const QString &timezoneID) override;

    // Throws the object store's error when the history cannot be read.
    [[nodiscard]] LearningFoldInput foldInput(const QUuid &memoryUnitID, const QUuid &deckID) const override;

    // Inserts the policy event's record and outbox row without saving; the caller saves or rolls
    // back. An event already recorded in the scope is left alone. Throws when it cannot be staged.
    void stageSchedulerPolicyEvent(const SchedulerPolicyEvent &event);
    // The staging view the deck repository holds: its appends stage, they never save.
    [[nodiscard]] SchedulerPolicyStaging &policyStager() { return m_policyStager; }

private:
    class PolicyStager final : public SchedulerPolicyStaging {
    public:
        explicit PolicyStager(StoredLearningHistoryStore &store) : m_store(store) {}
        void appendSchedulerPolicyEvent(const SchedulerPolicyEvent &event) override
        {
            m_store.stageSchedulerPolicyEvent(event);
        }

    private:
        StoredLearningHistoryStore &m_store;
    };

    // Reads the summary rows in time order into `visit`; throws the object store's error.
    void readReviewSummaries(const std::function<void(const ReviewEventSummary &)> &visit) const;
    // The tallies over the windows; throws the object store's error.
    [[nodiscard]] ReviewTallies readReviewTallies(const ReviewTallyWindows &windows) const;
    // Stages the event; false when the scope already records it.
    bool stagePolicy(const SchedulerPolicyEvent &event);
    // Runs the write, then commits; any failure rolls the context back and is thrown.
    template <typename Write>
    void writeThenCommit(Write &&write);

    mutable store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
    StoredLearningOutbox &m_outbox;
    Collaborators m_with;
    PolicyStager m_policyStager{*this};
};

} // namespace tavrel
