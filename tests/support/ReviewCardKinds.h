#pragma once

// One card of every kind as the review screens' drawing tests ask it: what its front and back hold,
// the question types its kind may be asked as, what the question must show and what the answer must
// show once revealed. Both cloze cards have two blanks, one with a hint: one's back repeats the cloze
// text with its markers, as imported decks often have it, the other's back adds a note.

#include "Library/LibraryEntities.h"
#include "ReviewSessionFixture.h"
#include "Study/StudyPreset.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <set>

namespace tavrel::testing {

struct ReviewCardKind {
    const char *name; // also the screenshot's name
    CardType type;
    QString front;
    QString back;
    QList<AnswerOption> options;
    std::set<StudyQuestionType> questionTypes; // the kind's row of the supported types
    QStringList questionShows;                 // texts of the front before the reveal
    QStringList questionHides;                 // texts the question never shows
    QStringList answerShows;                   // texts of the front or back once revealed
    QString revealedFront;                     // what the front reads once revealed
    QString typedAnswer;                       // an answer that matches, for typed questions

    [[nodiscard]] Flashcard card() const { return ReviewSessionFixture::reviewCard({}, front, back, type, options); }
};

inline QList<ReviewCardKind> reviewCardKinds()
{
    const std::set<StudyQuestionType> typedOrShown{StudyQuestionType::typedAnswer, StudyQuestionType::revealAndRate};
    const QString cloze = QStringLiteral(
        "Pulmonary oedema follows {{c1::left heart failure}}, when the {{c2::ventricles::chamber}} cannot empty.");
    return {
        {"basic", CardType::basic, QStringLiteral("Which organelle makes most of a cell's ATP?"),
         QStringLiteral("The mitochondrion"), {}, typedOrShown,
         {QStringLiteral("Which organelle makes most of a cell's ATP?")}, {}, {QStringLiteral("The mitochondrion")},
         QStringLiteral("Which organelle makes most of a cell's ATP?"), QStringLiteral("the mitochondrion")},
        {"basicReverse", CardType::basicReverse, QStringLiteral("Mitochondrion"),
         QStringLiteral("Makes most of a cell's ATP"), {}, typedOrShown, {QStringLiteral("Mitochondrion")}, {},
         {QStringLiteral("Makes most of a cell's ATP")}, QStringLiteral("Mitochondrion"),
         QStringLiteral("makes most of a cell's atp")},
        {"typedAnswer", CardType::typedAnswer, QStringLiteral("Capital of France?"), QStringLiteral("Paris"), {},
         typedOrShown, {QStringLiteral("Capital of France?")}, {}, {QStringLiteral("Paris")},
         QStringLiteral("Capital of France?"), QStringLiteral("paris")},
        {"cloze", CardType::cloze, cloze, cloze, {},
         {StudyQuestionType::cloze, StudyQuestionType::typedAnswer, StudyQuestionType::revealAndRate},
         {QStringLiteral("Pulmonary oedema follows [\u2026], when the [chamber] cannot empty.")},
         {QStringLiteral("{{"), QStringLiteral("left heart failure"), QStringLiteral("ventricles")},
         {QStringLiteral("Pulmonary oedema follows left heart failure, when the ventricles cannot empty.")},
         // The back says it all: the question keeps its blanks above it.
         QStringLiteral("Pulmonary oedema follows [\u2026], when the [chamber] cannot empty."),
         QStringLiteral("Left heart failure,ventricles")},
        {"clozeWithNote", CardType::cloze, cloze, QStringLiteral("Blood backs up into the pulmonary veins."), {},
         {StudyQuestionType::cloze, StudyQuestionType::typedAnswer, StudyQuestionType::revealAndRate},
         {QStringLiteral("Pulmonary oedema follows [\u2026], when the [chamber] cannot empty.")},
         {QStringLiteral("{{"), QStringLiteral("left heart failure"), QStringLiteral("ventricles")},
         {QStringLiteral("Pulmonary oedema follows left heart failure, when the ventricles cannot empty."),
          QStringLiteral("Blood backs up into the pulmonary veins.")},
         QStringLiteral("Pulmonary oedema follows left heart failure, when the ventricles cannot empty."),
         QStringLiteral("left heart failure, Ventricles")},
        {"multipleChoice", CardType::multipleChoice, QStringLiteral("Which gas do plants take in for photosynthesis?"),
         QStringLiteral("Leaves take in carbon dioxide through their stomata."),
         {AnswerOption{QUuid::createUuid(), QStringLiteral("Carbon dioxide"), true},
          AnswerOption{QUuid::createUuid(), QStringLiteral("Oxygen"), false},
          AnswerOption{QUuid::createUuid(), QStringLiteral("Nitrogen"), false}},
         {StudyQuestionType::multipleChoice, StudyQuestionType::revealAndRate},
         {QStringLiteral("Which gas do plants take in for photosynthesis?")}, {},
         {QStringLiteral("Leaves take in carbon dioxide through their stomata.")},
         QStringLiteral("Which gas do plants take in for photosynthesis?"), QString()},
        {"imageBased", CardType::imageBased, QStringLiteral("Name the vessel leaving the left ventricle"),
         QStringLiteral("The aorta"), {}, typedOrShown, {QStringLiteral("Name the vessel leaving the left ventricle")},
         {}, {QStringLiteral("The aorta")}, QStringLiteral("Name the vessel leaving the left ventricle"),
         QStringLiteral("the aorta")},
    };
}

// A deck of four copies of the kind's card: the study preset asks the four positions in turn as
// reveal-and-rate, typed answer, multiple choice and cloze, each card taking the nearest its kind
// supports, so one session meets every question type of the kind's row.
inline QUuid addReviewCardKindDeck(AppContainer &app, const ReviewCardKind &kind)
{
    QList<Flashcard> cards;
    for (int copy = 0; copy < 4; ++copy)
        cards.append(kind.card());
    return ReviewSessionFixture::addReviewDeck(app, QString::fromLatin1(kind.name), cards);
}

} // namespace tavrel::testing
