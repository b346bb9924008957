#pragma once

// One review session sheet's state beside its session view model: what the card on screen needs from
// the current card (its type badge, answers, the sides the readers draw, the typed answer's result
// line), the position text, the card's source note (looked up once per card) and the prefetch of the
// current and next card's images on every move. Made by the review presenter for one launch, at once,
// while its session may still be being built (`isPreparing`); owns the session view model, once it is
// handed over, the full-screen player and nothing else. Main thread.

#include "Notes/NoteCardUseCases.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class ReviewFullScreenPlayer;
class RichCardReaderHost;
class SessionEndAdvertising;
class StudyRendererPool;
class StudySessionViewModel;
struct Flashcard;

class ReviewSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The review presenter makes one sheet model per launch.")
    Q_MOC_INCLUDE("ViewModels/Study/StudySessionViewModel.h")
    Q_MOC_INCLUDE("Review/ReviewFullScreenPlayer.h")
    Q_MOC_INCLUDE("Editor/RichCardReaderHost.h")
    Q_PROPERTY(QString launchId READ launchId CONSTANT)
    // Null while the session is being prepared.
    Q_PROPERTY(tavrel::StudySessionViewModel *viewModel READ viewModel NOTIFY viewModelChanged)
    Q_PROPERTY(bool isPreparing READ isPreparing NOTIFY viewModelChanged)
    Q_PROPERTY(tavrel::ReviewFullScreenPlayer *player READ player CONSTANT)
    // Null without a renderer pool: the card then draws its sides natively. `frontReader` is the one
    // of the two question readers that holds the current question.
    Q_PROPERTY(tavrel::RichCardReaderHost *frontReader READ frontReader NOTIFY frontReaderChanged)
    Q_PROPERTY(tavrel::RichCardReaderHost *backReader READ backReader CONSTANT)
    // The question readers: the pool's front reader and, when the next question is drawn ahead, its
    // spare (else null). The one not holding the question draws the next card's question meanwhile,
    // so moving on to that card only swaps them; each is asked for its side below.
    Q_PROPERTY(tavrel::RichCardReaderHost *primaryFrontReader READ primaryFrontReader CONSTANT)
    Q_PROPERTY(tavrel::RichCardReaderHost *spareFrontReader READ spareFrontReader CONSTANT)
    Q_PROPERTY(QJsonObject primaryFrontSide READ primaryFrontSide NOTIFY frontReaderSidesChanged)
    Q_PROPERTY(QJsonObject spareFrontSide READ spareFrontSide NOTIFY frontReaderSidesChanged)
    Q_PROPERTY(bool questionOnSpare READ questionOnSpare NOTIFY frontReaderChanged)
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY cardChanged)
    Q_PROPERTY(QString cardID READ cardIDText NOTIFY cardChanged)
    Q_PROPERTY(QString cardTypeTitle READ cardTypeTitle NOTIFY cardChanged)
    Q_PROPERTY(QString cardTypeSymbol READ cardTypeSymbol NOTIFY cardChanged)
    // {id, text, isCorrect} per answer, in the order the session shuffled them for this presentation.
    Q_PROPERTY(QVariantList options READ options NOTIFY optionsChanged)
    // The sides as the readers take them: a cloze card's front masked until the answer shows and
    // filled in after, whatever question it is asked as; its back with any markers filled in.
    Q_PROPERTY(QJsonObject frontSide READ frontSide NOTIFY frontSideChanged)
    Q_PROPERTY(QJsonObject backSide READ backSide NOTIFY cardChanged)
    // What a typed question asks beyond its placeholder (a cloze card's several blanks); "" otherwise.
    Q_PROPERTY(QString typedAnswerPrompt READ typedAnswerPrompt NOTIFY typedAnswerPromptChanged)
    // "" (no line), "match" or "differ".
    Q_PROPERTY(QString typedAnswerResult READ typedAnswerResult NOTIFY typedAnswerResultChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(bool hasSourceNote READ hasSourceNote NOTIFY sourceNoteChanged)
    Q_PROPERTY(QString sourceNoteTitle READ sourceNoteTitle NOTIFY sourceNoteChanged)

public:
    struct Dependencies {
        StudyRendererPool *rendererPool = nullptr;
        // None: the source-note button never shows.
        std::function<std::optional<CardSourceNote>(const QUuid &cardID)> loadSourceNote;
        std::function<void(const CardSourceNote &note)> openSourceNote;
        // The current moment, for the summary's next-review text; the system clock when empty.
        std::function<QDateTime()> now;
        // What comes before the summary; none: the summary shows at once.
        SessionEndAdvertising *sessionEnd = nullptr;
        // Whether the pool's spare front reader draws the next question ahead; off: one reader draws
        // every question after the move to it.
        bool drawsNextQuestionAhead = false;
    };

    // `viewModel` null: the session is still being prepared and comes through setViewModel().
    ReviewSheetModel(QUuid launchID, std::unique_ptr<StudySessionViewModel> viewModel,
                     std::unique_ptr<ReviewFullScreenPlayer> player, Dependencies dependencies,
                     QObject *parent = nullptr);
    ~ReviewSheetModel() override;

    // Hands over the prepared session; only the first one counts.
    void setViewModel(std::unique_ptr<StudySessionViewModel> viewModel);
    [[nodiscard]] bool isPreparing() const { return !m_viewModel; }
    [[nodiscard]] const QUuid &launchID() const { return m_launchID; }

    [[nodiscard]] QString launchId() const;
    [[nodiscard]] StudySessionViewModel *viewModel() const { return m_viewModel.get(); }
    [[nodiscard]] ReviewFullScreenPlayer *player() const { return m_player.get(); }
    [[nodiscard]] RichCardReaderHost *frontReader() const;
    [[nodiscard]] RichCardReaderHost *backReader() const;
    [[nodiscard]] RichCardReaderHost *primaryFrontReader() const;
    [[nodiscard]] RichCardReaderHost *spareFrontReader() const;
    [[nodiscard]] const QJsonObject &primaryFrontSide() const { return m_primaryFrontSide; }
    [[nodiscard]] const QJsonObject &spareFrontSide() const { return m_spareFrontSide; }
    [[nodiscard]] bool questionOnSpare() const { return m_questionOnSpare; }
    // The question of the card after the current one as its reader takes it; none at the last card.
    [[nodiscard]] std::optional<QJsonObject> upcomingFrontSide() const;
    [[nodiscard]] bool hasCard() const { return m_card != nullptr; }
    [[nodiscard]] QString cardIDText() const;
    [[nodiscard]] QString cardTypeTitle() const;
    [[nodiscard]] QString cardTypeSymbol() const;
    [[nodiscard]] QVariantList options() const;
    [[nodiscard]] QJsonObject frontSide() const;
    [[nodiscard]] QJsonObject backSide() const;
    [[nodiscard]] QString typedAnswerResult() const;
    [[nodiscard]] QString typedAnswerPrompt() const;
    [[nodiscard]] QString positionText() const;
    [[nodiscard]] bool hasSourceNote() const { return m_sourceNote.has_value(); }
    [[nodiscard]] QString sourceNoteTitle() const;
    [[nodiscard]] const std::optional<CardSourceNote> &sourceNote() const { return m_sourceNote; }

    // "Some cards return in 4 days." for the summary; empty for an invalid date.
    Q_INVOKABLE QString nextReviewText(const QDateTime &nextDueDate) const;

    // Asks the session-end hook, once the finished session's pause is over, what comes before the
    // summary; true: the summary shows now, which is the only answer here (and the answer without a
    // hook).
    Q_INVOKABLE bool sessionEndShowsSummary() const;

    // Hands the source note to the presenting screen; the presenter then closes the sheet.
    Q_INVOKABLE void openSourceNote();

signals:
    void viewModelChanged();
    void cardChanged();
    void optionsChanged();
    void frontSideChanged();
    void frontReaderChanged();
    void frontReaderSidesChanged();
    void typedAnswerResultChanged();
    void typedAnswerPromptChanged();
    void positionChanged();
    void sourceNoteChanged();
    void sourceNoteOpened();

private:
    void followViewModel();
    // True when it took a new card (and said so, its answers included).
    bool currentCardMayHaveChanged();
    void prefetchImages();
    // Gives the current question to its reader: after a move, to the spare when it already holds it
    // (the two then swap), and the next card's question to the reader not holding the current one.
    void assignFrontReaders(bool moved);

    QUuid m_launchID;
    std::unique_ptr<StudySessionViewModel> m_viewModel;
    std::unique_ptr<ReviewFullScreenPlayer> m_player;
    Dependencies m_deps;
    // The card on screen, copied once per move.
    std::unique_ptr<Flashcard> m_card;
    std::optional<CardSourceNote> m_sourceNote;
    bool m_questionOnSpare = false;
    QJsonObject m_primaryFrontSide;
    QJsonObject m_spareFrontSide;
};

} // namespace tavrel
