// The review card drawn natively over the in-memory container's real session and sheet models: every
// card kind in every question type its kind may be asked as, its Quick tests offscreen.

#include "Review/ReviewLaunch.h"
#include "Review/ReviewPresenter.h"
#include "Review/ReviewSheetModel.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include "QuickTestFolder.h"
#include "ReviewCardKinds.h"
#include "ReviewSessionFixture.h"

#include <QFileInfo>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace tavrel::testing {
namespace {

// What the card's tests reach from QML: one sheet at a time over a deck of four cards of a kind,
// moved on to a question type, and the kind's table row.
class ReviewCardQuickSource : public QObject, public ReviewSessionFixture {
    Q_OBJECT
public:
    ReviewCardQuickSource() { start(); }

    // The kind's name, its question types, what the question and the answer show, and what to type.
    Q_INVOKABLE QVariantList kinds() const
    {
        QVariantList rows;
        for (const ReviewCardKind &kind : reviewCardKinds()) {
            QStringList types;
            for (const StudyQuestionType type : kind.questionTypes)
                types << rawValue(type);
            rows << QVariantMap{{QStringLiteral("name"), QString::fromLatin1(kind.name)},
                                {QStringLiteral("questionTypes"), types},
                                {QStringLiteral("questionShows"), kind.questionShows},
                                {QStringLiteral("questionHides"), kind.questionHides},
                                {QStringLiteral("answerShows"), kind.answerShows},
                                {QStringLiteral("revealedFront"), kind.revealedFront},
                                {QStringLiteral("isCloze"), kind.type == CardType::cloze},
                                {QStringLiteral("typedAnswer"), kind.typedAnswer},
                                {QStringLiteral("options"), static_cast<int>(kind.options.size())}};
        }
        return rows;
    }

    // The sheet of a new session of the kind, moved on (shown and rated) to its first question of
    // the type; null when the session never asks it.
    Q_INVOKABLE tavrel::ReviewSheetModel *open(const QString &kindName, const QString &questionType)
    {
        for (const ReviewCardKind &kind : reviewCardKinds()) {
            if (QString::fromLatin1(kind.name) != kindName)
                continue;
            ReviewPresenter::Dependencies deps;
            deps.makeSession = [this](const ReviewLaunch &launch) {
                return container->makeStudySessionViewModel(launch.deckId, launch.filters, launch.resume, false,
                                                            launch.cardIDs);
            };
            presenter = std::make_unique<ReviewPresenter>(std::move(deps));
            if (!presenter->present(ReviewLaunch::forHome(addReviewCardKindDeck(*container, kind), false), false))
                return nullptr;
            StudySessionViewModel *session = presenter->sheet()->viewModel();
            for (int guard = 0; guard < 8 && !session->isFinished()
                                && rawValue(session->currentQuestionType()) != questionType;
                 ++guard) {
                // A multiple-choice question reveals only once an answer is chosen.
                if (session->isMultipleChoiceQuestion())
                    session->selectOption(kind.options.front());
                else
                    session->reveal();
                session->rate(ReviewRating::good);
            }
            if (session->isFinished() || rawValue(session->currentQuestionType()) != questionType)
                return nullptr;
            return presenter->sheet();
        }
        return nullptr;
    }

private:
    std::unique_ptr<ReviewPresenter> presenter;
};

class ReviewCardQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("reviewCards"), &source);
    }

public:
    ReviewCardQuickSource source;
};

} // namespace

TEST(ReviewCardQuick, EveryCardKindDrawsInEveryQuestionTypeItIsAskedAs)
{
    ReviewCardQuickSetup setup;
    const QByteArray folder = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("cardquick")).toUtf8();
    EXPECT_EQ(runQuickTestFolder("ReviewCard", folder, &setup), 0);
}

} // namespace tavrel::testing

#include "ReviewCardQuickTest.moc"
