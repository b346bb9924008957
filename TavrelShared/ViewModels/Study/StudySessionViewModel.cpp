/*
 * Runs one review session over a deck: it builds the card list, shows one card at a time and turns
 * answers and ratings into stored results. Every start goes through begin(), which replaces the
 * session, sets the counters and plans the questions. A study session reveals a card and then
 * takes a rating through rate(); a practice session records the answer and moves on. With a commit
 * scheduler, ratings wait in m_pendingRatings while the next card already shows, so revealing a
 * card or replacing the session commits them first. A card whose rating can't be stored returns to
 * the screen.
 */
#include "ViewModels/Study/StudySessionViewModel.h"

#include "CardContent/CardContentDocument.h"
#include "CardContent/ImageStorage.h"
#include "Foundation/DateProvider.h"
#include "Foundation/PublishedValue.h"
#include "Foundation/TextEnum.h"
#include "Library/DeckRepository.h"
#include "Progress/ProgressRepository.h"
#include "Study/LearningEngine.h"
#include "Study/RatingIntervalHint.h"
#include "Study/ResumableSessionStore.h"
#include "Study/StudySettingsStore.h"
#include "ViewModels/Study/StudyCardText.h"

#include <QByteArray>
#include <QPointer>
#include <QSignalBlocker>
#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace tavrel {

namespace {

Q_LOGGING_CATEGORY(studySessionLog, "study.session")

// FNV-1a over the bytes, then SplitMix64: the same shuffle on every machine and in every run, which
// neither qHash (seeded per process) nor the standard distributions (left to each library) promise.
std::uint64_t presentationSeed(const QUuid &sessionID, const QUuid &cardID, qsizetype position)
{
    // Each id gives 16 bytes in a fixed order and the position adds eight, lowest byte first, so
    // the input doesn't depend on the machine's byte order. Position 1 appends 01 and seven zero
    // bytes.
    QByteArray bytes = sessionID.toRfc4122() + cardID.toRfc4122();
    const auto at = static_cast<std::uint64_t>(position);
    for (int shift = 0; shift < 64; shift += 8)
        bytes.append(static_cast<char>((at >> shift) & 0xffU));
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        // char may be signed: without the cast a byte 0xff would be widened to a value with all 64
        // bits set and give another hash on such platforms.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::uint64_t nextPresentationRandom(std::uint64_t &state)
{
    // The state is advanced in place, so each call continues the sequence; the sums and products
    // rely on wrapping at 64 bits.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::int64_t sessionRatedCount(const ResumableSession::Stats &stats)
{
    std::int64_t total = 0;
    for (const auto &[rating, count] : stats.ratingCounts)
        total += count;
    return total;
}

} // namespace

// The order follows from the session, the card and the position, so asking again for the same
// question gives the same order, and a card repeated later is shuffled from another seed.
QList<AnswerOption> answerOptionsInPresentationOrder(QList<AnswerOption> options, const QUuid &sessionID,
                                                    const QUuid &cardID, qsizetype position)
{
    std::uint64_t state = presentationSeed(sessionID, cardID, position);
    // Fisher-Yates from the end; the modulo's bias is far below anything a person could notice.
    for (qsizetype last = options.size() - 1; last > 0; --last) {
        // The range shrinks with each step: four options draw from 0 to 3, then 0 to 2, then 0 to
        // 1. A list of one or none is returned as it came.
        const auto pick = static_cast<qsizetype>(nextPresentationRandom(state) % static_cast<std::uint64_t>(last + 1));
        options.swapItemsAt(last, pick);
    }
    return options;
}

// The override is read from m_launch because the parameter has already been moved from. Signals
// sent by start() reach no one yet, so the screens read the first state from the properties.
StudySessionViewModel::StudySessionViewModel(Launch launch, Dependencies dependencies, QObject *parent)
    : QObject(parent), m_launch(std::move(launch)), m_deps(std::move(dependencies)),
      m_presetOverride(m_launch.presetOverride)
{
    start(open(m_launch, openingSources(m_launch.resume)));
}

StudySessionViewModel::StudySessionViewModel(Launch launch, Opening opening, Dependencies dependencies,
                                             QObject *parent)
    : QObject(parent), m_launch(std::move(launch)), m_deps(std::move(dependencies)),
      m_presetOverride(m_launch.presetOverride)
{
    start(std::move(opening));
}

StudySessionViewModel::~StudySessionViewModel()
{
    // Whoever listened may be going away too: the commit tells no one.
    const QSignalBlocker quiet(this);
    // A scheduled commit finds its QPointer empty once this object is gone, so ratings still
    // waiting must be stored now.
    if (!commitPendingRatings())
        qCWarning(studySessionLog) << "A rating given just before the session closed could not be saved";
}

void StudySessionViewModel::setRatingCommitScheduler(CommitScheduler scheduler)
{
    // Without a scheduler rate() stores each rating before it moves on.
    m_commitScheduler = std::move(scheduler);
}

QDateTime StudySessionViewModel::now() const
{
    return m_deps.dateProvider->now();
}

// The pointer leads into the session's card list and holds only until that list grows or is
// replaced. Storing a pending rating can append a card, so callers that commit or move on first
// copy the card or fetch it again. Null means no session, or an index past the last card.
const Flashcard *StudySessionViewModel::current() const
{
    if (!m_session || m_index < 0 || m_index >= m_session->cards.size())
        return nullptr;
    return &m_session->cards.at(m_index);
}

std::optional<Flashcard> StudySessionViewModel::currentCard() const
{
    const Flashcard *card = current();
    return card ? std::optional<Flashcard>(*card) : std::nullopt;
}

QList<AnswerOption> StudySessionViewModel::presentedOptions() const
{
    const Flashcard *card = current();
    if (!card)
        return {};
    return answerOptionsInPresentationOrder(card->options, m_sessionID, card->id, m_index);
}

int StudySessionViewModel::cardCount() const
{
    return m_session ? static_cast<int>(m_session->cards.size()) : 0;
}

double StudySessionViewModel::progressFraction() const
{
    const int count = cardCount();
    // A repeated card lengthens the session, so the fraction can drop: 5 of 10 is 0.5, and with
    // one card appended 5 of 11 is about 0.45.
    return count > 0 ? static_cast<double>(m_index) / count : 0.0;
}

StudyPreset StudySessionViewModel::activePreset() const
{
    // The plan keeps the preset the session was begun with, so a changed override or setting
    // counts only when no plan exists or a new session begins.
    if (m_plan)
        return m_plan->preset;
    return m_presetOverride.value_or(m_settings.preset);
}

bool StudySessionViewModel::isPracticeOnly() const
{
    if (m_plan)
        return m_plan->schedulingPolicy == SchedulingPolicy::practiceOnly;
    return activePreset() != StudyPreset::study;
}

StudyQuestionType StudySessionViewModel::currentQuestionType() const
{
    const Flashcard *card = current();
    if (!card)
        return StudyQuestionType::revealAndRate;
    // Types are kept by memory unit, so cards that share one are asked the same way. A unit the
    // engine left out falls back to reveal and rate.
    return m_questionTypes.value(card->memoryUnitID, StudyQuestionType::revealAndRate);
}

bool StudySessionViewModel::isMultipleChoiceQuestion() const
{
    const Flashcard *card = current();
    // The options are checked because reveal() refuses multiple choice questions: a card planned
    // that way but without options could otherwise be neither answered nor revealed.
    return card && currentQuestionType() == StudyQuestionType::multipleChoice && !card->options.isEmpty();
}

bool StudySessionViewModel::isTypedAnswerQuestion() const
{
    const StudyQuestionType type = currentQuestionType();
    return current() && (type == StudyQuestionType::typedAnswer || type == StudyQuestionType::cloze);
}

bool StudySessionViewModel::isEmptyBecauseOfFilters() const
{
    if (!isEmpty())
        return false;
    const bool filtered = m_launch.filters && !m_launch.filters->empty();
    return filtered || !m_settings.selectedTagIDs.empty() || activePreset() == StudyPreset::test;
}

QString StudySessionViewModel::emptyFilterMessage() const
{
    QString message = QStringLiteral("There are no ");
    if (m_launch.filters && !m_launch.filters->empty()) {
        QStringList names;
        for (ReviewFilter filter : *m_launch.filters)
            names.push_back(title(filter));
        // Each group brings its own trailing space, so a missing group leaves no gap; with neither
        // group the text is "There are no cards in this deck."
        message += names.join(QStringLiteral(" / ")) + u' ';
    }
    if (!m_settings.selectedCardTypes.empty()) {
        QStringList names;
        for (StudyCardTypeFilter type : m_settings.selectedCardTypes)
            names.push_back(title(type));
        message += names.join(QStringLiteral(" / ")) + u' ';
    }
    return message + QStringLiteral("cards in this deck.");
}

std::optional<QString> StudySessionViewModel::failureMessage() const
{
    switch (m_failure) {
    case Failure::none: return std::nullopt;
    case Failure::rating: return ratingFailureMessage;
    case Failure::practiceAnswer: return practiceFailureMessage;
    }
    return std::nullopt;
}

QList<QUuid> StudySessionViewModel::prefetchAttachmentIDs() const
{
    QList<QUuid> ids;
    if (!m_session)
        return ids;
    // Covers the shown card and the next, the shown card's images first. After the last card the
    // index equals the count and the list stays empty.
    for (int position = m_index; position <= m_index + 1 && position < m_session->cards.size(); ++position) {
        if (position < 0)
            continue;
        const Flashcard &card = m_session->cards.at(position);
        appendImageAttachmentIDs(card.document.front, ids);
        appendImageAttachmentIDs(card.document.back, ids);
    }
    return ids;
}

StudySessionSettings StudySessionViewModel::sessionSettings() const
{
    StudySessionSettings settings = m_deps.settingsStore->loadStudySettings();
    if (m_presetOverride)
        settings.preset = *m_presetOverride;
    return settings;
}

// Building sessions

StudySessionViewModel::OpeningSources StudySessionViewModel::openingSources(bool readsPausedSession) const
{
    OpeningSources sources;
    sources.deckRepository = m_deps.deckRepository;
    sources.dateProvider = m_deps.dateProvider;
    sources.settings = m_deps.settingsStore->loadStudySettings();
    if (readsPausedSession && m_deps.resumableSessionStore)
        sources.pausedSession = m_deps.resumableSessionStore->load();
    sources.classifyStatuses = m_deps.classifyStatuses;
    sources.todayPlanQueue = m_deps.todayPlanQueue;
    return sources;
}

StudySessionViewModel::Opening StudySessionViewModel::open(const Launch &launch, const OpeningSources &sources)
{
    // An empty card list restricts nothing: such a launch resumes like one without a list.
    const bool restrictsCards = launch.cardIDs && !launch.cardIDs->isEmpty();
    if (launch.resume && !restrictsCards) {
        if (std::optional<Opening> resumed = resumedOpening(launch, sources))
            return *std::move(resumed);
    }
    return freshOpening(launch, sources, launch.presetOverride);
}

std::optional<StudySessionViewModel::Opening> StudySessionViewModel::resumedOpening(const Launch &launch,
                                                                                   const OpeningSources &sources)
{
    const std::optional<ResumableSession> &saved = sources.pausedSession;
    if (!saved || saved->deckId != launch.deckId)
        return std::nullopt;
    const BuildStudySessionUseCase build(sources.deckRepository, sources.dateProvider);
    std::optional<StudySession> rebuilt = build.sessionForCards(launch.deckId, saved->cardIds);
    // At least one card must be left: three rebuilt cards with five completed give no session to
    // resume, and neither do five with five. The negative check guards the index taken from stored
    // data.
    if (!rebuilt || rebuilt->count() <= saved->completedCount || saved->completedCount < 0)
        return std::nullopt;
    Opening opening;
    opening.session = std::move(rebuilt);
    opening.preset = saved->resumedPreset();
    // Keeping the stored id keeps the option order, which is seeded with it, and ties later
    // ratings to the same session.
    opening.sessionID = saved->sessionID.value_or(QUuid::createUuid());
    opening.startIndex = saved->completedCount;
    opening.resumedStats = saved->stats;
    opening.settings = sources.settings;
    return opening;
}

std::optional<StudySession> StudySessionViewModel::buildFreshSession(const Launch &launch,
                                                                     const OpeningSources &sources, StudyPreset preset)
{
    const BuildStudySessionUseCase build(sources.deckRepository, sources.dateProvider);
    const bool unfiltered = !launch.filters || launch.filters->empty();
    // Today's plan queue replaces the normal selection only for an unfiltered study session. An
    // empty queue, or one no session can be built from, falls through to the normal selection
    // below.
    if (preset == StudyPreset::study && unfiltered && sources.todayPlanQueue) {
        if (const std::optional<StudyPlanDay> day = sources.todayPlanQueue(launch.deckId); day && !day->items.empty()) {
            QList<QUuid> memoryUnitIDs;
            for (const StudyPlanItem &item : day->items)
                memoryUnitIDs.push_back(item.memoryUnitID);
            if (auto planned = build.sessionForPlanItems(launch.deckId, memoryUnitIDs, sources.settings))
                return planned;
        }
    }
    StudySessionSettings withPreset = sources.settings;
    withPreset.preset = preset;
    return build.execute(launch.deckId, withPreset, launch.filters, sources.classifyStatuses);
}

StudySessionViewModel::Opening StudySessionViewModel::freshOpening(const Launch &launch, const OpeningSources &sources,
                                                                   const std::optional<StudyPreset> &presetOverride)
{
    Opening opening;
    opening.settings = sources.settings;
    opening.preset = presetOverride.value_or(sources.settings.preset);
    opening.sessionID = QUuid::createUuid();
    if (launch.cardIDs && !launch.cardIDs->isEmpty()) {
        const BuildStudySessionUseCase build(sources.deckRepository, sources.dateProvider);
        opening.session = build.sessionForCards(launch.deckId, *launch.cardIDs);
    } else {
        opening.session = buildFreshSession(launch, sources, opening.preset);
    }
    return opening;
}

void StudySessionViewModel::startFresh()
{
    // m_presetOverride is passed and not the launch's preset, since applySessionSettings() may
    // have dropped the override after the launch. The paused session isn't read.
    start(freshOpening(m_launch, openingSources(false), m_presetOverride));
}

void StudySessionViewModel::start(Opening opening)
{
    m_settings = std::move(opening.settings);
    Tally tally;
    tally.stats = std::move(opening.resumedStats);
    // Not stored with a paused session but summed from its rating counts: 2, 1 and 4 give 7.
    tally.reviewedCount = sessionRatedCount(tally.stats);
    begin(std::move(opening.session), opening.preset, opening.sessionID, opening.startIndex, std::move(tally));
}

void StudySessionViewModel::startWithCards(const QList<QUuid> &cardIDs)
{
    // Read before begin() replaces m_plan, so the new session keeps the preset of the one it
    // follows.
    const StudyPreset preset = activePreset();
    m_settings = m_deps.settingsStore->loadStudySettings();
    const BuildStudySessionUseCase build(m_deps.deckRepository, m_deps.dateProvider);
    begin(build.sessionForCards(m_launch.deckId, cardIDs), preset, QUuid::createUuid(), 0, {});
}

void StudySessionViewModel::begin(std::optional<StudySession> session, StudyPreset preset, const QUuid &sessionID,
                                  qsizetype startIndex, Tally tally)
{
    const bool wasFinished = m_isFinished;
    m_session = std::move(session);
    m_sessionID = sessionID;
    // The upper bound is the count itself, at which current() is null; an empty or missing session
    // therefore starts at 0.
    m_index = static_cast<int>(std::clamp<qsizetype>(startIndex, 0, m_session ? m_session->count() : 0));
    m_tally = std::move(tally);
    m_incorrectCardIDs.clear();
    m_summary.reset();
    m_isFinished = false;
    // Read before this session stores a rating, so its own reviews don't count as earlier ones in
    // finish().
    m_hadReviewsTodayBefore = m_deps.progressRepository && m_deps.progressRepository->reviewCount(now()) > 0;
    m_plan = m_session ? std::optional<SessionPlan>(SessionPlan::make(
                             m_launch.deckId, preset, std::max<std::int64_t>(1, m_session->count())))
                       : std::nullopt;
    planQuestions();

    setRevealed(false);
    setSelectedOption(std::nullopt);
    setTypedAnswer(QString());
    setFailure(Failure::none);
    loadBlocks();
    updateRatingHints();
    emit sessionChanged();
    emit indexChanged();
    if (wasFinished)
        emit isFinishedChanged();
}

void StudySessionViewModel::planQuestions()
{
    m_questionTypes.clear();
    if (!m_deps.engine || !m_session || m_session->cards.isEmpty() || !m_plan)
        return;
    try {
        const PlannedLearningSession planned = m_deps.engine->planSession(
            *m_plan, BuildStudySessionUseCase::sessionCandidates(m_session->cards), now());
        for (const PlannedQuestion &question : planned.questions) {
            // The first planned question for a unit decides its type; later ones for the same unit
            // are ignored here but stay in the plan.
            if (!m_questionTypes.contains(question.memoryUnitID))
                m_questionTypes.insert(question.memoryUnitID, question.questionType);
        }
        m_plan->questions = planned.questions;
    } catch (const std::exception &error) {
        // Without a plan every card is shown and rated, which still records everything.
        qCWarning(studySessionLog) << "Planning the session's questions failed:" << error.what();
    }
}

// Moving through the session

void StudySessionViewModel::loadBlocks()
{
    QList<StudyBlock> front;
    QList<StudyBlock> back;
    if (const Flashcard *card = current()) {
        StudyImageLoader loader;
        if (m_launch.resolvesImageData && m_deps.imageStorage) {
            // A storage error becomes an empty result, so one unreadable image marks its own block
            // failed and the rest of the card still shows.
            loader = [storage = m_deps.imageStorage](const QString &reference) -> std::optional<QByteArray> {
                try {
                    return storage->loadImage(reference);
                } catch (const std::exception &) {
                    return std::nullopt;
                }
            };
        }
        // A cloze card keeps its blanks hidden until the answer shows, whatever it is asked as, and
        // never shows its markers: a back with markers reads filled in.
        const bool cloze = card->type == CardType::cloze;
        const bool filled = m_isRevealed && clozeFrontFillsOnReveal(*card);
        front = studyBlocks(cloze ? card->document.front.renderingCloze(filled) : card->document.front, loader);
        back = studyBlocks(cloze ? card->document.back.renderingCloze(true) : card->document.back, loader);
    }
    // setRevealed() and its callers may both load the blocks for one change; comparing first keeps
    // that to a single blocksChanged().
    if (front == m_frontBlocks && back == m_backBlocks)
        return;
    m_frontBlocks = std::move(front);
    m_backBlocks = std::move(back);
    emit blocksChanged();
}

QStringList StudySessionViewModel::fixedRatingHints()
{
    QStringList hints;
    for (ReviewRating rating : allCases<ReviewRating>())
        hints.push_back(intervalHint(rating));
    return hints;
}

void StudySessionViewModel::updateRatingHints()
{
    // The fixed hints stay for practice, a finished session and a preview without a result. Both
    // lists follow allCases(), so a hint's place tells its rating.
    QStringList hints = fixedRatingHints();
    const Flashcard *card = current();
    if (card && !m_isFinished && !isPracticeOnly() && m_deps.submitRating) {
        if (const std::optional<RatingOutcomes> outcomes = m_deps.submitRating->preview(m_launch.deckId, card->id)) {
            hints.clear();
            for (ReviewRating rating : allCases<ReviewRating>())
                hints.push_back(ratingIntervalHint(outcomes->reviewedAt, outcomes->state(rating).dueDate));
        }
    }
    publishValue(this, m_ratingHints, std::move(hints), &StudySessionViewModel::ratingHintsChanged);
}

void StudySessionViewModel::moveToNext(bool ratingPending)
{
    // The index moves first, so the setters below already see the next card; setRevealed() may
    // load its blocks.
    ++m_index;
    setRevealed(false);
    setSelectedOption(std::nullopt);
    setTypedAnswer(QString());
    setFailure(Failure::none);
    if (m_index >= cardCount())
        finish();
    else if (!ratingPending)
        saveResumableSession();
    loadBlocks();
    // With a rating still to be stored, the paused session and the hints wait for its commit.
    if (!ratingPending)
        updateRatingHints();
    emit indexChanged();
}

void StudySessionViewModel::finish()
{
    m_isFinished = true;
    const QDateTime finishedAt = now();
    if (m_deps.recordStudyActivity) {
        try {
            m_deps.recordStudyActivity->execute(deckTitle(), m_tally.reviewedCount);
        } catch (const std::exception &error) {
            // The reviews themselves are recorded; only the feed entry is missing.
            qCWarning(studySessionLog) << "Recording the study activity failed:" << error.what();
        }
    }
    const std::int64_t streak = m_deps.progressRepository ? m_deps.progressRepository->dayStreak(finishedAt) : 0;
    // Only this deck's paused session is this session's; another deck's stays to be continued.
    if (m_deps.resumableSessionStore) {
        const std::optional<ResumableSession> saved = m_deps.resumableSessionStore->load();
        if (saved && saved->deckId == m_launch.deckId)
            m_deps.resumableSessionStore->clear();
    }

    StudySummary summary;
    summary.deckTitle = deckTitle();
    summary.preset = activePreset();
    summary.reviewedCount = m_tally.reviewedCount;
    summary.multipleChoiceTotal = m_tally.stats.multipleChoiceTotal;
    summary.multipleChoiceCorrect = m_tally.stats.multipleChoiceCorrect;
    for (ReviewRating rating : allCases<ReviewRating>()) {
        // Ratings never given are listed with 0, so the summary has an entry for each rating in a
        // fixed order.
        const auto found = m_tally.stats.ratingCounts.find(rawValue(rating));
        summary.ratingCounts.push_back({rating, found == m_tally.stats.ratingCounts.end() ? 0 : found->second});
    }
    summary.dueNextCount = m_tally.stats.dueNextCount;
    summary.nextDueDate = m_tally.stats.earliestFutureDue;
    summary.answeredCount = m_tally.answeredCount;
    summary.correctCount = m_tally.correctCount;
    // Counts cards, not answers, and includes cards rated "again". One card answered wrong twice
    // gives an answered count of 2 and an incorrect count of 1.
    summary.incorrectCount = m_incorrectCardIDs.size();
    summary.isFirstSessionOfDay = !m_hadReviewsTodayBefore && m_tally.reviewedCount > 0;
    summary.dayStreak = streak;
    m_summary = std::move(summary);

    if (m_deps.onSessionEnded)
        m_deps.onSessionEnded();
    emit isFinishedChanged();
}

void StudySessionViewModel::saveResumableSession()
{
    if (!m_deps.resumableSessionStore || !m_session)
        return;
    ResumableSession saved;
    saved.deckId = m_launch.deckId;
    saved.deckTitle = m_session->deckTitle;
    // The list is saved as it stands, with repeats appended during the session, so the saved index
    // still points at the right card. Index 4 means cards 0 to 3 are done.
    for (const Flashcard &card : m_session->cards)
        saved.cardIds.push_back(card.id);
    saved.completedCount = m_index;
    saved.updatedAt = now();
    saved.stats = m_tally.stats;
    saved.sessionID = m_sessionID;
    saved.preset = activePreset();
    m_deps.resumableSessionStore->save(saved);
}

// Must run before moveToNext(), because m_index is taken as the position of the judged card.
void StudySessionViewModel::markAnswered(bool correct, const Flashcard &card)
{
    ++m_tally.answeredCount;
    if (correct)
        ++m_tally.correctCount;
    else
        noteIncorrect(card, m_index);
}

void StudySessionViewModel::countMultipleChoice(bool correct)
{
    ++m_tally.stats.multipleChoiceTotal;
    if (correct)
        ++m_tally.stats.multipleChoiceCorrect;
}

void StudySessionViewModel::noteIncorrect(const Flashcard &card, qsizetype position)
{
    if (!m_incorrectCardIDs.contains(card.id))
        m_incorrectCardIDs.push_back(card.id);
    // With repeats on, a wrong answer comes back at the end unless the card is already waiting there.
    if (!m_settings.repeatIncorrect || !m_session)
        return;
    // Only cards after the judged position count as waiting. With A, B, C a wrong A is appended at
    // 3; rating it "again" afterwards finds it there and adds nothing, while a wrong answer at 3
    // appends it at 4.
    for (qsizetype later = position + 1; later < m_session->cards.size(); ++later) {
        if (m_session->cards.at(later).id == card.id)
            return;
    }
    m_session->cards.push_back(card);
    emit sessionChanged();
}

// Answer state

void StudySessionViewModel::setRevealed(bool revealed)
{
    // Compared before publishing, which overwrites m_isRevealed. Only a front that fills its
    // blanks needs its blocks rebuilt, since the reveal changes no other block.
    const bool changes = revealed != m_isRevealed;
    publishValue(this, m_isRevealed, revealed, &StudySessionViewModel::isRevealedChanged);
    if (const Flashcard *card = current(); changes && card && clozeFrontFillsOnReveal(*card))
        loadBlocks();
}

void StudySessionViewModel::setSelectedOption(std::optional<QUuid> optionID)
{
    publishValue(this, m_selectedOptionID, std::move(optionID), &StudySessionViewModel::selectedOptionIDChanged);
}

void StudySessionViewModel::setTypedAnswer(const QString &answer)
{
    publishValue(this, m_typedAnswer, answer, &StudySessionViewModel::typedAnswerChanged);
}

void StudySessionViewModel::setFailure(Failure failure)
{
    publishValue(this, m_failure, failure, &StudySessionViewModel::failureChanged);
}

// Actions

void StudySessionViewModel::reveal()
{
    if (!current() || m_isFinished || isMultipleChoiceQuestion())
        return;
    // The rating bar that shows next reads the stored state; a card brought back is shown instead.
    if (!commitPendingRatings())
        return;
    setRevealed(true);
}

// False tells the caller to stop before counting or moving on, so the card stays and the answer
// can be given again.
bool StudySessionViewModel::recordPractice(const Flashcard &card, std::optional<bool> isCorrect)
{
    if (!m_deps.recordPracticeAnswer || !m_plan) {
        setFailure(Failure::practiceAnswer);
        return false;
    }
    LearningInteraction interaction;
    interaction.plan = *m_plan;
    interaction.memoryUnitID = card.memoryUnitID;
    interaction.sessionID = m_sessionID;
    interaction.questionType = currentQuestionType();
    interaction.isCorrect = isCorrect;
    interaction.occurredAt = now();
    try {
        (void)m_deps.recordPracticeAnswer->execute(interaction);
    } catch (const std::exception &error) {
        qCWarning(studySessionLog) << "Recording a practice answer failed:" << error.what();
        setFailure(Failure::practiceAnswer);
        return false;
    }
    setFailure(Failure::none);
    return true;
}

void StudySessionViewModel::checkTypedAnswer()
{
    const Flashcard *card = current();
    if (!card || m_isFinished || m_isRevealed || !isTypedAnswerQuestion())
        return;
    const QString answer = m_typedAnswer.trimmed();
    if (answer.isEmpty())
        return;
    // A copy, because the commit below can append to the card list and moving on changes the
    // current card.
    const Flashcard judged = *card;
    const bool correct = typedAnswerMatches(answer, judged);
    // Practice has no rating step: the answer is recorded, counted and left behind at once. In
    // study the answer is only counted and revealed, and rate() stores the result.
    if (isPracticeOnly()) {
        if (!recordPractice(judged, correct))
            return;
        markAnswered(correct, judged);
        moveToNext();
        return;
    }
    if (!commitPendingRatings())
        return;
    markAnswered(correct, judged);
    setRevealed(true);
}

void StudySessionViewModel::continueAfterAnswer()
{
    const Flashcard *card = current();
    if (!card || m_isFinished || !m_isRevealed || activePreset() == StudyPreset::study)
        return;
    const Flashcard answered = *card;
    std::optional<bool> isCorrect;
    const bool choseOption = !isTypedAnswerQuestion() && m_selectedOptionID;
    if (isTypedAnswerQuestion()) {
        // When the card was revealed without typing, the empty text is judged too and counts as
        // wrong unless the expected answer folds to nothing.
        isCorrect = typedAnswerMatches(m_typedAnswer, answered);
    } else if (choseOption) {
        const auto option = std::find_if(answered.options.cbegin(), answered.options.cend(),
                                         [&](const AnswerOption &candidate) { return candidate.id == *m_selectedOptionID; });
        isCorrect = option != answered.options.cend() && option->isCorrect;
    }
    if (!recordPractice(answered, isCorrect))
        return;
    // A judged answer counts like one checked or chosen; a plain card shown and continued is no answer.
    if (isCorrect) {
        if (choseOption)
            countMultipleChoice(*isCorrect);
        markAnswered(*isCorrect, answered);
    }
    moveToNext();
}

void StudySessionViewModel::selectOption(const AnswerOption &option)
{
    if (!current() || m_isFinished || m_isRevealed || !isMultipleChoiceQuestion())
        return;
    // Choosing reveals, so the rating before is stored first (a card brought back is shown instead).
    if (!commitPendingRatings())
        return;
    // Fetched after the commit, which may have changed the card list. The verdict comes from the
    // card's own option, not from the one passed in.
    const Flashcard *card = current();
    const auto known = std::find_if(card->options.cbegin(), card->options.cend(),
                                    [&](const AnswerOption &candidate) { return candidate.id == option.id; });
    if (known == card->options.cend())
        return;
    const Flashcard answered = *card;
    const bool correct = known->isCorrect;
    // Selected before recording: if that fails, the choice stays marked but uncounted, and since
    // nothing was revealed an option can be chosen again.
    setSelectedOption(option.id);
    if (isPracticeOnly()) {
        if (!recordPractice(answered, correct))
            return;
    }
    countMultipleChoice(correct);
    markAnswered(correct, answered);
    if (isPracticeOnly())
        moveToNext();
    else
        setRevealed(true);
}

void StudySessionViewModel::selectOption(const QString &optionID)
{
    const Flashcard *card = current();
    if (!card)
        return;
    const QUuid id(optionID);
    for (const AnswerOption &option : card->options) {
        if (option.id == id) {
            selectOption(option);
            return;
        }
    }
}

void StudySessionViewModel::rate(ReviewRating rating)
{
    const Flashcard *card = current();
    if (!card || m_isFinished || !m_isRevealed || isPracticeOnly() || !m_deps.submitRating)
        return;
    // Holds all that is needed to apply the rating later or bring the card back, since moving on
    // clears the selection and the typed text. The time is kept because due dates are judged
    // against it.
    PendingRating given{*card, rating, now(), m_index, m_selectedOptionID, m_typedAnswer};
    // The last card's rating is stored before the summary counts it.
    if (m_commitScheduler && m_index + 1 < cardCount()) {
        m_pendingRatings.push_back(std::move(given));
        // The index must have moved before a commit can run, because bringBackUnstoredRating()
        // compares it with the rated position.
        moveToNext(true);
        scheduleCommit();
        return;
    }
    // Earlier ratings are stored first, in the order given. The commit can append a repeat, so the
    // card that was last may no longer be.
    if (!commitPendingRatings())
        return;
    const std::optional<ReviewState> recorded =
        m_deps.submitRating->execute(m_launch.deckId, given.card.id, rating, m_sessionID);
    if (!recorded) {
        setFailure(Failure::rating);
        return;
    }
    applyRecordedRating(given, *recorded);
    moveToNext();
}

void StudySessionViewModel::applyRecordedRating(const PendingRating &rating, const ReviewState &recorded)
{
    if (rating.position < m_session->cards.size() && m_session->cards.at(rating.position).id == rating.card.id)
        m_session->cards[rating.position].reviewState = recorded;
    ++m_tally.stats.ratingCounts[rawValue(rating.rating)];
    ++m_tally.reviewedCount;
    // Due at or before the rating time counts as due next. Rated at 10:00, a card due 10:00 raises
    // the count; one due 10:10 sets the earliest date, and another due 10:05 replaces it.
    if (!recorded.dueDate || *recorded.dueDate <= rating.ratedAt) {
        ++m_tally.stats.dueNextCount;
    } else if (!m_tally.stats.earliestFutureDue || *recorded.dueDate < *m_tally.stats.earliestFutureDue) {
        m_tally.stats.earliestFutureDue = recorded.dueDate;
    }
    // "Again" counts as a mistake for the mistakes session and the repeats, not as an answer.
    if (rating.rating == ReviewRating::again)
        noteIncorrect(rating.card, rating.position);
}

void StudySessionViewModel::scheduleCommit()
{
    // One callback serves several ratings, as the commit empties the whole queue.
    if (m_commitScheduled)
        return;
    // Set before the call: a scheduler that runs the callback at once would otherwise have its
    // reset overwritten, and no further commit would be scheduled.
    m_commitScheduled = true;
    m_commitScheduler([self = QPointer<StudySessionViewModel>(this)] {
        if (!self)
            return;
        self->m_commitScheduled = false;
        (void)self->commitPendingRatings();
    });
}

bool StudySessionViewModel::commitPendingRatings()
{
    if (m_pendingRatings.isEmpty())
        return true;
    bool allStored = true;
    while (!m_pendingRatings.isEmpty()) {
        // Taken off the queue before storing, so a commit started by a listener meanwhile can't
        // store it twice. A failure doesn't stop the ones after it.
        const PendingRating rating = m_pendingRatings.takeFirst();
        const std::optional<ReviewState> recorded =
            m_deps.submitRating->execute(m_launch.deckId, rating.card.id, rating.rating, m_sessionID);
        if (recorded) {
            applyRecordedRating(rating, *recorded);
        } else {
            bringBackUnstoredRating(rating);
            allStored = false;
        }
    }
    // The paused session resumes at the first card not stored; the hints are the shown card's.
    saveResumableSession();
    updateRatingHints();
    // False means the shown card has changed, so revealing, answering and rating stop there
    // instead of acting on the wrong card.
    return allStored;
}

void StudySessionViewModel::bringBackUnstoredRating(const PendingRating &rating)
{
    // With cards 0 and 1 rated and 2 shown: if only rating 1 fails, the index steps back to 1. If
    // rating 0 fails, its card is inserted at 2 and shown there, and card 1 keeps its position for
    // the rating still to be stored.
    if (rating.position + 1 == m_index && m_session->cards.at(rating.position).id == rating.card.id) {
        --m_index;
    } else {
        // Cards came and went since: the card is put back in front of the one shown.
        m_session->cards.insert(m_index, rating.card);
        emit sessionChanged();
    }
    // moveToNext() had cleared these. With them and the reveal restored, the card can be rated
    // again at once.
    setTypedAnswer(rating.typedAnswer);
    setSelectedOption(rating.selectedOptionID);
    setRevealed(true);
    setFailure(Failure::rating);
    loadBlocks();
    emit indexChanged();
}

void StudySessionViewModel::rate(const QString &rating)
{
    if (const auto value = fromRawValue<ReviewRating>(rating))
        rate(*value);
}

bool StudySessionViewModel::applySessionSettings(const StudySessionSettings &settings)
{
    // Whether a card was reviewed decides below; a rating not stored yet counts once it is.
    (void)commitPendingRatings();
    StudySessionSettings toSave = settings;
    // A preset chosen only for this session is not made the stored one.
    if (m_presetOverride && *m_presetOverride == settings.preset)
        toSave.preset = m_deps.settingsStore->loadStudySettings().preset;
    try {
        m_deps.settingsStore->saveStudySettings(toSave);
    } catch (const std::exception &) {
        publishValue(this, m_settingsPersistenceErrorMessage, std::optional<QString>(settingsSaveFailureMessage),
                     &StudySessionViewModel::settingsPersistenceErrorMessageChanged);
        return false;
    }
    // Choosing another preset ends the override. With an override of test, saving test keeps both
    // it and the stored preset; saving study stores study and drops the override.
    if (m_presetOverride && *m_presetOverride != settings.preset)
        m_presetOverride.reset();
    publishValue(this, m_settingsPersistenceErrorMessage, std::optional<QString>(),
                 &StudySessionViewModel::settingsPersistenceErrorMessageChanged);
    // Once a card was rated or answered the session goes on with the settings it was built with;
    // the saved ones apply from the next start.
    if (!m_isFinished && m_tally.reviewedCount == 0 && m_tally.answeredCount == 0)
        startFresh();
    return true;
}

// Pending ratings carry positions in this session and are stored under its id, so the commit must
// come before both are replaced.
void StudySessionViewModel::restart()
{
    (void)commitPendingRatings();
    startFresh();
}

void StudySessionViewModel::repeatSession()
{
    if (!m_session)
        return;
    (void)commitPendingRatings();
    QList<QUuid> ids;
    // Repeats put a card in the list more than once; A, B, A gives A, B.
    for (const Flashcard &card : m_session->cards) {
        if (!ids.contains(card.id))
            ids.push_back(card.id);
    }
    startWithCards(ids);
}

void StudySessionViewModel::studyIncorrectCards()
{
    (void)commitPendingRatings();
    // Checked after the commit, since a pending "again" may add the first mistake.
    if (m_incorrectCardIDs.isEmpty())
        return;
    startWithCards(QList<QUuid>(m_incorrectCardIDs));
}

// Values for the screens

QString StudySessionViewModel::selectedOptionText() const
{
    return m_selectedOptionID ? m_selectedOptionID->toString(QUuid::WithoutBraces) : QString();
}

QVariantList StudySessionViewModel::frontBlockValues() const
{
    // Each block is wrapped as a QVariant so QML can read its gadget properties.
    QVariantList values;
    for (const StudyBlock &block : m_frontBlocks)
        values.push_back(QVariant::fromValue(block));
    return values;
}

QVariantList StudySessionViewModel::backBlockValues() const
{
    QVariantList values;
    for (const StudyBlock &block : m_backBlocks)
        values.push_back(QVariant::fromValue(block));
    return values;
}

QVariant StudySessionViewModel::summaryValue() const
{
    // Invalid until finish() has filled the summary, and again after begin() resets it.
    return m_summary ? QVariant::fromValue(*m_summary) : QVariant();
}

} // namespace tavrel
