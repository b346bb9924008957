#include "Review/ReviewSheetModel.h"

#include "App/SessionEndAdvertising.h"
#include "Deck/DeckCardRecord.h"
#include "Editor/StudyRendererPool.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryRecords.h"
#include "Review/ReviewFullScreenPlayer.h"
#include "ViewModels/Study/StudyCardText.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <QVariantMap>

#include <algorithm>

namespace tavrel {

namespace {

// A side as the question reader takes it: a cloze card's blanks masked until its answer shows, then
// filled in where its question fills them.
QJsonObject reviewQuestionSide(const Flashcard &card, bool revealed)
{
    if (card.type == CardType::cloze)
        return DeckCardRecord::sideObject(card.document.front.renderingCloze(revealed && clozeFrontFillsOnReveal(card)));
    return DeckCardRecord::sideObject(card.document.front);
}

} // namespace

ReviewSheetModel::ReviewSheetModel(QUuid launchID, std::unique_ptr<StudySessionViewModel> viewModel,
                                   std::unique_ptr<ReviewFullScreenPlayer> player, Dependencies dependencies,
                                   QObject *parent)
    : QObject(parent), m_launchID(launchID), m_viewModel(std::move(viewModel)), m_player(std::move(player)),
      m_deps(std::move(dependencies))
{
    if (m_viewModel)
        followViewModel();
}

void ReviewSheetModel::setViewModel(std::unique_ptr<StudySessionViewModel> viewModel)
{
    if (m_viewModel || !viewModel)
        return;
    m_viewModel = std::move(viewModel);
    // The card first, then the session: the card view reads the answers as soon as it sees the
    // session, and a sheet model still without its card would give it none.
    followViewModel();
    emit viewModelChanged();
    emit optionsChanged();
    emit positionChanged();
}

void ReviewSheetModel::followViewModel()
{
    StudySessionViewModel *vm = m_viewModel.get();
    // The answers' order belongs to the presentation, so it may change with the same card (asked
    // again next, or in a new session).
    connect(vm, &StudySessionViewModel::indexChanged, this, [this] {
        const bool newCard = currentCardMayHaveChanged();
        assignFrontReaders(true);
        // The same card may come back asked another way.
        emit typedAnswerPromptChanged();
        prefetchImages();
        if (!newCard)
            emit optionsChanged();
        emit positionChanged();
    });
    connect(vm, &StudySessionViewModel::sessionChanged, this, [this] {
        const bool newCard = currentCardMayHaveChanged();
        assignFrontReaders(true);
        emit typedAnswerPromptChanged();
        prefetchImages();
        if (!newCard)
            emit optionsChanged();
        emit positionChanged();
    });
    connect(vm, &StudySessionViewModel::isFinishedChanged, this, &ReviewSheetModel::positionChanged);
    connect(vm, &StudySessionViewModel::isRevealedChanged, this, [this] {
        assignFrontReaders(false);
        emit frontSideChanged();
        emit typedAnswerResultChanged();
    });
    connect(vm, &StudySessionViewModel::typedAnswerChanged, this, &ReviewSheetModel::typedAnswerResultChanged);
    currentCardMayHaveChanged();
    assignFrontReaders(true);
    prefetchImages();
}

ReviewSheetModel::~ReviewSheetModel() = default;

QString ReviewSheetModel::launchId() const { return m_launchID.toString(QUuid::WithoutBraces); }

RichCardReaderHost *ReviewSheetModel::frontReader() const
{
    return m_questionOnSpare ? spareFrontReader() : primaryFrontReader();
}

RichCardReaderHost *ReviewSheetModel::primaryFrontReader() const
{
    return m_deps.rendererPool ? m_deps.rendererPool->frontReader() : nullptr;
}

RichCardReaderHost *ReviewSheetModel::spareFrontReader() const
{
    return m_deps.rendererPool && m_deps.drawsNextQuestionAhead ? m_deps.rendererPool->spareFrontReader() : nullptr;
}

std::optional<QJsonObject> ReviewSheetModel::upcomingFrontSide() const
{
    if (!m_viewModel || m_viewModel->isFinished() || !m_viewModel->session())
        return std::nullopt;
    const QList<Flashcard> &cards = m_viewModel->session()->cards;
    const qsizetype next = qsizetype(m_viewModel->index()) + 1;
    if (next < 1 || next >= cards.size())
        return std::nullopt;
    return reviewQuestionSide(cards.at(next), false);
}

void ReviewSheetModel::assignFrontReaders(bool moved)
{
    const QJsonObject question = frontSide();
    const bool hasSpare = spareFrontReader() != nullptr;
    const bool wasOnSpare = m_questionOnSpare;
    if (hasSpare && moved) {
        const QJsonObject &held = m_questionOnSpare ? m_spareFrontSide : m_primaryFrontSide;
        const QJsonObject &ahead = m_questionOnSpare ? m_primaryFrontSide : m_spareFrontSide;
        if (question != held && question == ahead)
            m_questionOnSpare = !m_questionOnSpare;
    }
    (m_questionOnSpare ? m_spareFrontSide : m_primaryFrontSide) = question;
    // At the last card the other reader keeps what it holds: a card brought back finds it there.
    if (hasSpare && moved) {
        if (std::optional<QJsonObject> upcoming = upcomingFrontSide())
            (m_questionOnSpare ? m_primaryFrontSide : m_spareFrontSide) = std::move(*upcoming);
    }
    // The swap first: the reader that takes the question is shown before the other is given a side.
    if (wasOnSpare != m_questionOnSpare)
        emit frontReaderChanged();
    emit frontReaderSidesChanged();
}

RichCardReaderHost *ReviewSheetModel::backReader() const
{
    return m_deps.rendererPool ? m_deps.rendererPool->backReader() : nullptr;
}

QString ReviewSheetModel::cardIDText() const
{
    return m_card ? m_card->id.toString(QUuid::WithoutBraces) : QString();
}

QString ReviewSheetModel::cardTypeTitle() const { return m_card ? title(m_card->type) : QString(); }

QString ReviewSheetModel::cardTypeSymbol() const { return m_card ? systemImage(m_card->type) : QString(); }

QVariantList ReviewSheetModel::options() const
{
    QVariantList items;
    if (!m_card)
        return items;
    for (const AnswerOption &option : m_viewModel->presentedOptions()) {
        items.append(QVariantMap{{QStringLiteral("id"), option.id.toString(QUuid::WithoutBraces)},
                                 {QStringLiteral("text"), option.text},
                                 {QStringLiteral("isCorrect"), option.isCorrect}});
    }
    return items;
}

QJsonObject ReviewSheetModel::frontSide() const
{
    if (!m_card || !m_viewModel)
        return DeckCardRecord::sideObject({});
    // Asked as reveal-and-rate or typed, a cloze card still hides its blanks until the answer shows.
    return reviewQuestionSide(*m_card, m_viewModel->isRevealed());
}

QJsonObject ReviewSheetModel::backSide() const
{
    if (!m_card)
        return DeckCardRecord::sideObject({});
    // A cloze card's back may repeat the cloze text with its markers: it reads as the filled answer.
    if (m_card->type == CardType::cloze)
        return DeckCardRecord::sideObject(m_card->document.back.renderingCloze(true));
    return DeckCardRecord::sideObject(m_card->document.back);
}

QString ReviewSheetModel::typedAnswerResult() const
{
    if (!m_card || !m_viewModel || !m_viewModel->isRevealed() || m_viewModel->typedAnswer().trimmed().isEmpty())
        return {};
    // The same judgement the session makes (a cloze card's blanks, else the back), so the line on
    // screen and the recorded result never disagree.
    return typedAnswerMatches(m_viewModel->typedAnswer(), *m_card) ? QStringLiteral("match") : QStringLiteral("differ");
}

QString ReviewSheetModel::typedAnswerPrompt() const
{
    if (!m_card || !m_viewModel->isTypedAnswerQuestion())
        return {};
    return tavrel::typedAnswerPrompt(*m_card);
}

QString ReviewSheetModel::positionText() const
{
    if (!m_viewModel)
        return {};
    const int count = m_viewModel->cardCount();
    return QStringLiteral("%1 / %2").arg(std::min(m_viewModel->index() + 1, count)).arg(count);
}

QString ReviewSheetModel::sourceNoteTitle() const
{
    if (!m_sourceNote)
        return {};
    return m_sourceNote->title.isEmpty() ? QStringLiteral("Source note") : m_sourceNote->title;
}

QString ReviewSheetModel::nextReviewText(const QDateTime &nextDueDate) const
{
    if (!nextDueDate.isValid())
        return {};
    const QDateTime now = m_deps.now ? m_deps.now() : QDateTime::currentDateTimeUtc();
    return QStringLiteral("Some cards return %1.").arg(relativeFullUnitsText(nextDueDate, now));
}

bool ReviewSheetModel::sessionEndShowsSummary() const
{
    if (!m_deps.sessionEnd)
        return true;
    switch (m_deps.sessionEnd->sessionEndAction()) {
    case SessionEndAdvertising::SessionEndAction::showSummary:
        return true;
    }
    return true;
}

void ReviewSheetModel::openSourceNote()
{
    if (!m_sourceNote || !m_deps.openSourceNote)
        return;
    m_deps.openSourceNote(*m_sourceNote);
    emit sourceNoteOpened();
}

bool ReviewSheetModel::currentCardMayHaveChanged()
{
    const std::optional<Flashcard> card = m_viewModel ? m_viewModel->currentCard() : std::nullopt;
    const bool sameCard = card && m_card && *card == *m_card;
    if (sameCard)
        return false;
    const bool sameID = card && m_card && card->id == m_card->id;
    m_card = card ? std::make_unique<Flashcard>(*card) : nullptr;
    emit cardChanged();
    // The answers are the card's: whoever read them before it came read none.
    emit optionsChanged();
    emit frontSideChanged();
    emit typedAnswerResultChanged();
    emit typedAnswerPromptChanged();
    if (sameID)
        return true;
    // Looked up once per card, never while drawing.
    std::optional<CardSourceNote> note;
    if (m_card && m_deps.loadSourceNote && m_deps.openSourceNote)
        note = m_deps.loadSourceNote(m_card->id);
    if (note != m_sourceNote) {
        m_sourceNote = std::move(note);
        emit sourceNoteChanged();
    }
    return true;
}

void ReviewSheetModel::prefetchImages()
{
    if (!m_deps.rendererPool || !m_viewModel)
        return;
    const QList<QUuid> ids = m_viewModel->prefetchAttachmentIDs();
    if (!ids.isEmpty())
        m_deps.rendererPool->prefetchMedia(std::vector<QUuid>(ids.begin(), ids.end()));
}

} // namespace tavrel
