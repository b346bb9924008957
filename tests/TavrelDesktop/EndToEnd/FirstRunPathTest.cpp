// The application's main path from its very first run, as a person walks it: the XDG folders start
// empty, so the real bootstrap creates an empty library and the main window opens on Home; Folders
// makes a deck through its + menu, the card editor (over the real editor page) adds two cards, Home
// starts the review and both cards are rated from the keyboard. Started again on the same folders,
// the deck, its cards, the stored reviews and Home's figures are all still there.
//
// A second run takes a deck of every card kind (basic, basic and reverse, typed answer, cloze,
// multiple choice, image) through one review from the keyboard alone, in the default window. A third
// starts a Study and then a Test session from the deck page with each kind's card first, after the
// review sheet over a busy deck page (its background hides the page; only a real X server draws it
// as it is seen, so this one runs there too).
//
// Each step's window is saved as a PNG test artefact (test-artefacts/first-run/); with
// TAVREL_TEST_APPEARANCE=dark the run starts in the dark appearance.

#include "App/LibraryBootstrap.h"
#include "DesktopApplication.h"
#include "Shell/RootInstallation.h"

#include "App/AppContainer.h"
#include "CardContent/ImageStorage.h"
#include "Deck/RichCardEditorHost.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "Library/DeckRepository.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteRepository.h"
#include "KeyTyping.h"
#include "MainWindowDriving.h"
#include "StoredNoteBlocks.h"
#include "MediaDecodableImages.h"
#include "Notes/NoteEditorHost.h"
#include "Notes/NotePageModel.h"
#include "ReviewCardKinds.h"
#include "ReviewSessionFixture.h"
#include "ScreenshotArtefacts.h"
#include "WebEnginePageFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace tavrel {
namespace {

using tavrel::testing_support::evaluateInWebView;
using tavrel::testing_support::runEventsUntil;

constexpr int firstRunSlowStep = 30000;

struct FirstRunCardText {
    const char *front;
    const char *back;
};
constexpr FirstRunCardText firstRunCards[] = {{"Mitosis", "Cell division"}, {"Osmosis", "Water through a membrane"}};

// Keeps an environment variable for the test's life and puts the old value back.
class FirstRunVariable {
public:
    FirstRunVariable(const char *name, const QString &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~FirstRunVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    FirstRunVariable(const FirstRunVariable &) = delete;
    FirstRunVariable &operator=(const FirstRunVariable &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};


class FirstRunPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders.isValid());
        dataHome.emplace("XDG_DATA_HOME", folders.filePath(QStringLiteral("data")));
        configHome.emplace("XDG_CONFIG_HOME", folders.filePath(QStringLiteral("config")));
        appearance = qEnvironmentVariable("TAVREL_TEST_APPEARANCE", QStringLiteral("light"));
        if (appearance == QStringLiteral("dark")) {
            const QString settingsFolder = folders.filePath(QStringLiteral("config/Tavrel"));
            ASSERT_TRUE(QDir().mkpath(settingsFolder));
            QFile settings(QDir(settingsFolder).filePath(QStringLiteral("Tavrel.json")));
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            settings.write(R"({"settings.appearance.v1":"dark"})");
        }
        configureDesktopApplication();
    }
    void TearDown() override { quitApp(); }

    // As the application's entry point starts: the default library folder, the live container.
    void startApp(QSize size = QSize(1280, 800))
    {
        LibraryBootstrap::Environment environment;
        environment.quitApplication = [] {};
        testing_support::MainWindowOptions options;
        options.size = size;
        options.homeWait = firstRunSlowStep;
        app.open(std::move(environment), options);
    }
    void quitApp() { app.close(); }

    [[nodiscard]] QQuickWindow *window() const { return app.window; }
    [[nodiscard]] QQuickItem *findItem(const QString &name, QQuickItem *under = nullptr) const
    {
        return testing_support::findShownItem(window(), name, under);
    }
    [[nodiscard]] bool isShown(const QString &name) const { return findItem(name) != nullptr; }

    // Every visible text under the named item (the whole window without one).
    [[nodiscard]] QStringList textsUnder(const QString &name = QString()) const
    {
        return testing_support::shownTexts(name.isEmpty() ? (window() ? window()->contentItem() : nullptr) : findItem(name));
    }
    [[nodiscard]] bool showsText(const QString &text) const { return textsUnder().contains(text); }
    [[nodiscard]] QString seen() const { return textsUnder().join(QStringLiteral(" | ")); }

    void press(Qt::Key key) { QTest::keyClick(window(), key); }
    void typeKeys(const QString &text)
    {
        for (const QChar character : text)
            QTest::keyClick(window(), character.toLatin1());
    }
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(runEventsUntil([item] { return item->isVisible() && item->isEnabled(); }));
        // Pages and panes slide in: click only once the item has stopped moving, or the press and
        // the release can land on different spots.
        const auto centreOf = [item] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
        QPointF centre = centreOf();
        for (int settle = 0; settle < 60; ++settle) {
            QTest::qWait(80);
            const QPointF now = centreOf();
            if (now == centre)
                break;
            centre = now;
        }
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void clickNamed(const QString &name)
    {
        ASSERT_TRUE(runEventsUntil([&] { return isShown(name); })) << name.toStdString() << ": " << seen().toStdString();
        click(findItem(name));
    }

    void shoot(const char *step)
    {
        QTest::qWait(300);
        const QImage shot = window()->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QDir artefacts(testing_support::screenshotArtefactDirectory(QStringLiteral("first-run")));
        const QString path = artefacts.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(step), appearance));
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        std::printf("screenshot: %s\n", qPrintable(QFileInfo(path).absoluteFilePath()));
    }

    // Types into the editor page's active side: key events first; where the web view does not take
    // them (some offscreen set-ups), through the page's own editing command, which the editor
    // handles as typed text.
    void typeIntoEditor(QQuickItem *webView, const QString &text)
    {
        const QString editable = QStringLiteral("document.querySelector('#editor [contenteditable]')");
        const auto editorText = [&] {
            const std::optional<QVariant> value = evaluateInWebView(webView, editable + QStringLiteral(".innerText.trim()"));
            return value ? value->toString() : QString();
        };
        click(webView);
        typeKeys(text);
        if (runEventsUntil([&] { return editorText().contains(text); }, 3000))
            return;
        usedScriptTyping = true;
        evaluateInWebView(webView, editable + QStringLiteral(".focus(); document.execCommand('insertText', false, '%1'); true").arg(text));
        ASSERT_TRUE(runEventsUntil([&] { return editorText().contains(text); }, 10000)) << editorText().toStdString();
    }

    [[nodiscard]] std::shared_ptr<AppContainer> container() const { return app.bootstrap->container(); }

    QTemporaryDir folders;
    std::optional<FirstRunVariable> dataHome;
    std::optional<FirstRunVariable> configHome;
    QString appearance;
    testing_support::DesktopMainWindow app;
    bool usedScriptTyping = false;
};

TEST_F(FirstRunPath, AnEmptyLibraryGetsADeckTwoCardsAndTheirReviewsThatOutlastARestart)
{
    // The first run: an empty library in the data folder, Home on screen.
    startApp();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(QFileInfo(folders.filePath(QStringLiteral("data/Tavrel"))).isDir());
    EXPECT_TRUE(container()->deckRepository()->fetchDecks().isEmpty());
    EXPECT_TRUE(runEventsUntil([this] { return showsText(QStringLiteral("Your decks will appear here for one-click access.")); }))
        << seen().toStdString();
    shoot("1-home-first-run");

    // Folders: the empty library, whose + menu makes a deck.
    clickNamed(QStringLiteral("sidebarItem_folders"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runEventsUntil([this] { return textsUnder(QStringLiteral("libraryEmptyState")).contains(QStringLiteral("Your library is empty")); }))
        << seen().toStdString();
    clickNamed(QStringLiteral("addMenuButton"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("addNewDeck")); }));
    EXPECT_EQ(findItem(QStringLiteral("addNewDeck"))->property("text").toString(), QStringLiteral("New Deck"));
    shoot("2-folders-empty-add-menu");
    clickNamed(QStringLiteral("addNewDeck"));
    clickNamed(QStringLiteral("nameField"));
    ASSERT_FALSE(HasFatalFailure());
    typeKeys(QStringLiteral("Biology"));
    shoot("3-new-deck-sheet");
    press(Qt::Key_Return);
    ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("deckTile-*")); })) << seen().toStdString();
    ASSERT_EQ(container()->deckRepository()->fetchDecks().size(), 1);
    shoot("4-folders-with-deck");

    // The deck page's new-card button opens the card editor over the real editor page.
    clickNamed(QStringLiteral("deckTile-*"));
    ASSERT_FALSE(HasFatalFailure());
    QObject *sheet = window()->findChild<QObject *>(QStringLiteral("cardEditorSheet"));
    ASSERT_NE(sheet, nullptr);
    if (runEventsUntil([this] { return isShown(QStringLiteral("newCardButton")); })) {
        clickNamed(QStringLiteral("newCardButton"));
        ASSERT_FALSE(HasFatalFailure());
    } else {
        // Without the deck page the rest of the path still runs, over the sheet the page would open.
        ADD_FAILURE() << "the deck page with its new-card button: " << seen().toStdString();
        QVariant opened;
        QMetaObject::invokeMethod(sheet, "openEditor", Q_RETURN_ARG(QVariant, opened),
                                  Q_ARG(QVariant, container()->deckRepository()->fetchDecks().front().id.toString(QUuid::WithoutBraces)),
                                  Q_ARG(QVariant, QString()));
        ASSERT_TRUE(opened.toBool());
    }
    ASSERT_TRUE(runEventsUntil([sheet] { return sheet->property("isReady").toBool(); }, firstRunSlowStep))
        << "opened " << sheet->property("opened").toBool() << " host " << (sheet->property("host").value<QObject *>() != nullptr);
    auto *host = sheet->property("host").value<RichCardEditorHost *>();
    ASSERT_NE(host, nullptr);
    QQuickItem *webView = host->webView();
    ASSERT_NE(webView, nullptr);
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const FirstRunCardText &card = firstRunCards[index];
        QObject *session = sheet->property("controller").value<QObject *>();
        ASSERT_NE(session, nullptr);
        clickNamed(QStringLiteral("side_front"));
        ASSERT_TRUE(runEventsUntil([session] { return session->property("activeSide").toString() == QStringLiteral("front"); }));
        typeIntoEditor(webView, QString::fromUtf8(card.front));
        ASSERT_FALSE(HasFatalFailure());
        clickNamed(QStringLiteral("side_back"));
        ASSERT_TRUE(runEventsUntil([session] { return session->property("activeSide").toString() == QStringLiteral("back"); }));
        typeIntoEditor(webView, QString::fromUtf8(card.back));
        ASSERT_FALSE(HasFatalFailure());
        if (index == 0)
            shoot("5-card-editor");
        clickNamed(QStringLiteral("saveButton"));
        ASSERT_FALSE(HasFatalFailure());
        const QString added = index == 0 ? QStringLiteral("1 card added") : QStringLiteral("2 cards added");
        ASSERT_TRUE(runEventsUntil([&] { return host->subtitle().contains(added); }, firstRunSlowStep))
            << host->subtitle().toStdString() << " / " << host->message().toStdString();
    }
    std::printf("typing went %s\n", usedScriptTyping ? "through the page's editing command" : "through key events");
    clickNamed(QStringLiteral("closeButton"));
    ASSERT_TRUE(runEventsUntil([sheet] { return !sheet->property("visible").toBool(); }));
    const QList<Deck> made = container()->deckRepository()->fetchDecks();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.front().title, QStringLiteral("Biology"));
    ASSERT_EQ(made.front().cards.size(), 2);
    shoot("6-deck-page-two-cards");

    // Home offers the study button; Tab reaches it, Space starts, each card is shown and rated Good.
    clickNamed(QStringLiteral("sidebarItem_home"));
    ASSERT_FALSE(HasFatalFailure());
    QQuickItem *studyButton = nullptr;
    ASSERT_TRUE(runEventsUntil([&] {
        studyButton = findItem(QStringLiteral("studyButton"));
        return studyButton && studyButton->isVisible()
               && textsUnder(QStringLiteral("studyButton")).join(QLatin1Char(' ')).contains(QStringLiteral("Start studying"));
    })) << seen().toStdString();
    shoot("7-home-start-studying");
    for (int tabs = 0; tabs < 40 && !studyButton->hasActiveFocus(); ++tabs)
        press(Qt::Key_Tab);
    ASSERT_TRUE(studyButton->hasActiveFocus());
    press(Qt::Key_Space);
    ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("positionText")) != nullptr; }, firstRunSlowStep));
    for (int card = 1; card <= 2; ++card) {
        SCOPED_TRACE(card);
        ASSERT_TRUE(runEventsUntil([&] {
            QQuickItem *position = findItem(QStringLiteral("positionText"));
            return position && position->property("text").toString() == QStringLiteral("%1 / 2").arg(card);
        })) << seen().toStdString();
        // The session asks some cards to be shown (Space) and some to be typed: the typed answer is
        // reached with Tab and checked with Space on "Check Answer".
        ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("showAnswerButton")) || isShown(QStringLiteral("typedAnswerField")); }))
            << seen().toStdString();
        if (card == 1)
            shoot("8-review-question");
        if (isShown(QStringLiteral("showAnswerButton"))) {
            press(Qt::Key_Space);
        } else {
            QQuickItem *field = findItem(QStringLiteral("typedAnswerField"));
            QStringList visited;
            for (int tabs = 0; tabs < 30 && !field->hasActiveFocus(); ++tabs) {
                press(Qt::Key_Tab);
                QQuickItem *focused = window()->activeFocusItem();
                QString named = QStringLiteral("none");
                for (QQuickItem *ancestor = focused; ancestor; ancestor = ancestor->parentItem())
                    if (!ancestor->objectName().isEmpty()) {
                        named = ancestor->objectName();
                        break;
                    }
                visited << named;
            }
            if (!field->hasActiveFocus()) {
                ADD_FAILURE() << "Tab reaches the answer field: " << visited.join(QStringLiteral(", ")).toStdString();
                click(field);
            }
            // The card asked is one not rated yet; its stored back is the answer.
            const QList<Flashcard> cards = container()->deckRepository()->fetchDecks().front().cards;
            const auto asked = std::find_if(cards.begin(), cards.end(), [](const Flashcard &stored) {
                return !stored.reviewState.dueDate.has_value();
            });
            ASSERT_NE(asked, cards.end());
            const QString answer = asked->noteDocument().back.previewText();
            ASSERT_FALSE(answer.isEmpty());
            typeKeys(answer);
            ASSERT_EQ(field->property("text").toString(), answer);
            QQuickItem *check = findItem(QStringLiteral("checkAnswerButton"));
            for (int tabs = 0; tabs < 30 && !check->hasActiveFocus(); ++tabs)
                press(Qt::Key_Tab);
            if (check->hasActiveFocus()) {
                press(Qt::Key_Space);
            } else {
                ADD_FAILURE() << "Tab reaches Check Answer";
                click(check);
            }
        }
        ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("ratingBar")); }));
        if (card == 1)
            shoot("9-review-answer");
        press(Qt::Key_3);
    }
    ASSERT_TRUE(runEventsUntil([this] { return showsText(QStringLiteral("Session complete!")); })) << seen().toStdString();
    QQuickItem *reviewed = findItem(QStringLiteral("reviewedTile"));
    ASSERT_NE(reviewed, nullptr);
    EXPECT_EQ(reviewed->property("value").toString(), QStringLiteral("2"));
    shoot("10-session-complete");
    press(Qt::Key_Escape);
    ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("reviewSessionSheet")) == nullptr; }));

    const QStringList homeCards = {QStringLiteral("streakCard"), QStringLiteral("goalCard"), QStringLiteral("masteredCard")};
    const auto homeFigures = [&] {
        QStringList figures;
        for (const QString &name : homeCards)
            figures << textsUnder(name);
        return figures;
    };
    ASSERT_TRUE(runEventsUntil([&] {
        return showsText(QStringLiteral("You're all caught up")) && homeFigures().join(QLatin1Char(' ')).contains(QStringLiteral("1-day streak"));
    })) << seen().toStdString();
    const QStringList figuresBefore = homeFigures();
    shoot("11-home-after-review");
    EXPECT_EQ(container()->learningHistoryStore()->reviewEvents(std::nullopt).size(), 2u);

    // Quit and start again on the same folders: everything is still there.
    quitApp();
    startApp();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(runEventsUntil([&] { return showsText(QStringLiteral("You're all caught up")) && homeFigures() == figuresBefore; }))
        << homeFigures().join(QStringLiteral(" | ")).toStdString() << "\nbefore: " << figuresBefore.join(QStringLiteral(" | ")).toStdString();
    shoot("12-home-after-restart");
    const QList<Deck> kept = container()->deckRepository()->fetchDecks();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.front().title, QStringLiteral("Biology"));
    ASSERT_EQ(kept.front().cards.size(), 2);
    for (const Flashcard &card : kept.front().cards) {
        ASSERT_TRUE(card.reviewState.dueDate.has_value());
        EXPECT_GT(*card.reviewState.dueDate, QDateTime::currentDateTimeUtc());
    }
    EXPECT_EQ(container()->learningHistoryStore()->reviewEvents(std::nullopt).size(), 2u);
}

// One card of each kind, with the answer typed for it and, for multiple choice, the correct answer.
struct EveryKindCard {
    CardType type;
    const char *badge;
    const char *front;
    const char *back;
    const char *typed;
};
constexpr EveryKindCard everyKindCards[] = {
    {CardType::basic, "Basic", "Mitosis", "Cell division", "Cell division"},
    {CardType::typedAnswer, "Typed Answer", "Powerhouse of the cell", "Mitochondrion", "Mitochondrion"},
    {CardType::multipleChoice, "Multiple choice", "Which organelle makes most of the ATP?", "Mitochondrion", ""},
    {CardType::cloze, "Cloze", "{{c1::Osmosis}} moves water through a membrane", "Osmosis", "Osmosis"},
    {CardType::imageBased, "Image", "Which cell is shown?", "A plant cell", "A plant cell"},
    {CardType::basicReverse, "Basic + Reverse", "Chlorophyll", "Green pigment", "Green pigment"},
};

TEST_F(FirstRunPath, EveryCardKindIsReviewedFromTheKeyboardAlone)
{
    // The first run makes the library; a deck of every kind is put into it while the app is closed.
    // The session asks each card by its memory unit's place among the new cards: these ascending units
    // make it ask, in turn, to show, type, choose, fill the cloze, show the image and type again.
    startApp(QSize(1180, 760));
    ASSERT_FALSE(HasFatalFailure());
    quitApp();
    {
        LibraryBootstrap::Environment environment;
        environment.quitApplication = [] {};
        LibraryBootstrap seeding(std::move(environment));
        ASSERT_EQ(seeding.phase(), QStringLiteral("ready"));
        const QString image = seeding.container()->imageStorage()->saveImage(mediatest::decodablePng(480, 320));
        QList<Flashcard> cards;
        int position = 0;
        for (const EveryKindCard &kind : everyKindCards) {
            CardContentDocument document = CardContentDocument::fromLegacySides(
                CardSide::withText(QString::fromUtf8(kind.front)), CardSide::withText(QString::fromUtf8(kind.back)));
            if (kind.type == CardType::imageBased)
                document.front.blocks.append(CardBlock{QUuid::createUuid(), BlockKind::image(ImageBlock{
                                                           QUuid(image), std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt})});
            QList<AnswerOption> options;
            if (kind.type == CardType::multipleChoice)
                options = {AnswerOption{QUuid::createUuid(), QStringLiteral("Mitochondrion"), true},
                           AnswerOption{QUuid::createUuid(), QStringLiteral("Ribosome"), false},
                           AnswerOption{QUuid::createUuid(), QStringLiteral("Nucleus"), false},
                           AnswerOption{QUuid::createUuid(), QStringLiteral("Golgi body"), false}};
            ++position;
            cards.append(Flashcard::make(QUuid::createUuid(), {}, std::nullopt, 0, CardDirection::forward, {},
                                         QUuid(static_cast<uint>(position), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0),
                                         kind.type, document, options, ReviewState::newState()));
        }
        testing::ReviewSessionFixture::addReviewDeck(*seeding.container(), QStringLiteral("Cells"), cards);
    }
    startApp(QSize(1180, 760));
    ASSERT_FALSE(HasFatalFailure());

    QQuickItem *studyButton = nullptr;
    ASSERT_TRUE(runEventsUntil([&] {
        studyButton = findItem(QStringLiteral("studyButton"));
        return studyButton && textsUnder(QStringLiteral("studyButton")).join(QLatin1Char(' ')).contains(QStringLiteral("Start studying"));
    })) << seen().toStdString();
    for (int tabs = 0; tabs < 40 && !studyButton->hasActiveFocus(); ++tabs)
        press(Qt::Key_Tab);
    ASSERT_TRUE(studyButton->hasActiveFocus());
    press(Qt::Key_Space);

    // The pictures show the sides once both pages have drawn them, where pages draw at all.
    const auto waitForCardPages = [this] {
        const auto readersDrawn = [this] {
            QQuickItem *cardView = findItem(QStringLiteral("reviewCard"));
            auto *sheetModel = cardView ? cardView->property("cardModel").value<QObject *>() : nullptr;
            if (!sheetModel)
                return false;
            for (const char *reader : {"frontReader", "backReader"}) {
                auto *host = sheetModel->property(reader).value<QObject *>();
                if (!host || !host->property("isRendered").toBool())
                    return false;
            }
            return true;
        };
        if (!runEventsUntil(readersDrawn, 10000))
            std::printf("the card pages did not draw in time\n");
    };
    const int count = static_cast<int>(std::size(everyKindCards));
    QStringList badges;
    QStringList asked;
    for (int card = 1; card <= count; ++card) {
        SCOPED_TRACE(card);
        ASSERT_TRUE(runEventsUntil([&] {
            QQuickItem *position = findItem(QStringLiteral("positionText"));
            return position && position->property("text").toString() == QStringLiteral("%1 / %2").arg(card).arg(count);
        }, firstRunSlowStep)) << seen().toStdString();
        ASSERT_TRUE(runEventsUntil([this] {
            return isShown(QStringLiteral("showAnswerButton")) || isShown(QStringLiteral("typedAnswerField"))
                   || isShown(QStringLiteral("option_*"));
        })) << seen().toStdString();
        QQuickItem *badge = findItem(QStringLiteral("typeBadge"));
        ASSERT_NE(badge, nullptr);
        const QString badgeText = badge->property("text").toString();
        badges << badgeText;
        const auto kind = std::find_if(std::begin(everyKindCards), std::end(everyKindCards),
                                       [&](const EveryKindCard &k) { return badgeText == QString::fromUtf8(k.badge); });
        ASSERT_NE(kind, std::end(everyKindCards)) << badgeText.toStdString();

        if (isShown(QStringLiteral("option_*"))) {
            // The answers as they stand on screen, top to bottom: the digit of the correct one picks it.
            asked << QStringLiteral("choice");
            QQuickItem *answers = findItem(QStringLiteral("answerOptions"));
            ASSERT_NE(answers, nullptr);
            ASSERT_TRUE(runEventsUntil([answers] { return answers->hasActiveFocus(); }))
                << "the answers have the keyboard without a click";
            QList<QQuickItem *> rows;
            const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
                if (item->objectName().startsWith(QStringLiteral("option_")) && item->isVisible())
                    rows.append(item);
                for (QQuickItem *child : item->childItems())
                    collect(child);
            };
            collect(answers);
            ASSERT_EQ(rows.size(), 4);
            std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
            const auto correct = std::find_if(rows.begin(), rows.end(), [](QQuickItem *row) {
                return row->objectName() == QStringLiteral("option_Mitochondrion");
            });
            ASSERT_NE(correct, rows.end());
            // The arrows ring the rows one by one down to the correct one; Return picks it (the digits
            // pick at once, as the sheet's own tests show).
            for (auto row = rows.begin(); row <= correct; ++row)
                press(Qt::Key_Down);
            QQuickItem *ring = findItem(QStringLiteral("focusRing"), *correct);
            ASSERT_TRUE(ring && runEventsUntil([ring] { return ring->isVisible(); })) << "the ring marks the correct row";
            waitForCardPages();
            shoot("13-review-multiple-choice-ring");
            press(Qt::Key_Return);
        } else if (isShown(QStringLiteral("typedAnswerField"))) {
            // The caret is in the field: type, Return checks.
            asked << (badgeText == QStringLiteral("Cloze") ? QStringLiteral("cloze") : QStringLiteral("typed"));
            QQuickItem *field = findItem(QStringLiteral("typedAnswerField"));
            ASSERT_TRUE(runEventsUntil([field] { return field->hasActiveFocus(); }, 3000)) << "the answer field has the keyboard";
            typeKeys(QString::fromUtf8(kind->typed));
            ASSERT_EQ(field->property("text").toString(), QString::fromUtf8(kind->typed));
            press(Qt::Key_Return);
            ASSERT_TRUE(runEventsUntil([this] { return showsText(QStringLiteral("Your answer matches")); })) << seen().toStdString();
        } else {
            asked << QStringLiteral("shown");
            press(Qt::Key_Space);
        }
        ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("ratingBar")); })) << seen().toStdString();
        // However tall the card, the rating bar stays whole inside the window, once laid out.
        QQuickItem *bar = findItem(QStringLiteral("ratingBar"));
        const auto barInView = [&] {
            const QPointF top = bar->mapToScene(QPointF(0, 0));
            return top.y() >= 0 && top.y() + bar->height() <= window()->height();
        };
        EXPECT_TRUE(runEventsUntil(barInView, 3000))
            << badgeText.toStdString() << ": " << bar->mapToScene(QPointF(0, 0)).y() << " + " << bar->height()
            << " in " << window()->height();
        if (badgeText == QStringLiteral("Multiple choice") || badgeText == QStringLiteral("Image"))
            waitForCardPages();
        if (badgeText == QStringLiteral("Multiple choice"))
            shoot("14-review-multiple-choice-answer");
        else if (badgeText == QStringLiteral("Image"))
            shoot("15-review-image-answer");
        press(Qt::Key_3);
    }
    ASSERT_TRUE(runEventsUntil([this] { return showsText(QStringLiteral("Session complete!")); })) << seen().toStdString();
    QStringList kinds;
    for (const EveryKindCard &kind : everyKindCards)
        kinds << QString::fromUtf8(kind.badge);
    QStringList sortedBadges = badges;
    sortedBadges.sort();
    kinds.sort();
    EXPECT_EQ(sortedBadges, kinds) << "every kind once";
    EXPECT_TRUE(asked.contains(QStringLiteral("shown")) && asked.contains(QStringLiteral("typed"))
                && asked.contains(QStringLiteral("cloze")) && asked.contains(QStringLiteral("choice")))
        << asked.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(findItem(QStringLiteral("reviewedTile"))->property("value").toString(), QString::number(count));
    press(Qt::Key_Escape);
    ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("reviewSessionSheet")) == nullptr; }));
    EXPECT_EQ(container()->learningHistoryStore()->reviewEvents(std::nullopt).size(), static_cast<std::size_t>(count));
}

// Every kind first: a deck of its own per kind (the reverse pair twice, once in each order) walked in
// a Study and then in a Test session from the deck page, keyboard only, each session's first card the
// kind's, its session prepared off the window's thread while the sheet opens. A question shows what
// it asks for at once: a multiple-choice one its answers, which take a digit; a typed or cloze one
// the caret in its field, which takes the typed keys and Return; a shown one takes Space. A test
// keeps only the kinds that can be answered (typed, cloze, multiple choice) and says so for the rest.
// Before the sessions, the sheet over a deck page of many cards, question and answer.
struct FirstCardDeck {
    const char *title;
    const char *kind; // a ReviewCardKinds name
    bool reversedPair;
};
constexpr FirstCardDeck firstCardDecks[] = {
    {"First basic", "basic", false},
    {"First forward", "basicReverse", false},
    {"First reverse", "basicReverse", true},
    // A right-to-left name, which the sheet's header keeps beside its close button.
    {"\u05d4\u05e7\u05dc\u05d3\u05d4 \u05e8\u05d0\u05e9\u05d5\u05e0\u05d4", "typedAnswer", false},
    {"First cloze", "cloze", false},
    {"First choice", "multipleChoice", false},
    {"First image", "imageBased", false},
};

TEST_F(FirstRunPath, EveryCardKindComesFirstInAStudyAndATestSessionAnsweredFromTheKeyboard)
{
    startApp(QSize(1180, 760));
    ASSERT_FALSE(HasFatalFailure());
    quitApp();
    // What each card takes as its typed answer and, for a choice, the correct answer's text; by id.
    QHash<QString, QString> typedAnswers;
    QHash<QString, QString> correctChoices;
    QList<QUuid> deckIDs;
    QUuid busyDeck;
    {
        LibraryBootstrap::Environment environment;
        environment.quitApplication = [] {};
        LibraryBootstrap seeding(std::move(environment));
        ASSERT_EQ(seeding.phase(), QStringLiteral("ready"));
        AppContainer &app = *seeding.container();
        const QString image = app.imageStorage()->saveImage(mediatest::decodablePng(480, 320));
        const QList<testing::ReviewCardKind> kinds = testing::reviewCardKinds();
        // The kind's card (an image card with its image), its answers remembered.
        const auto cardOf = [&](const testing::ReviewCardKind &kind) {
            Flashcard card = kind.card();
            if (kind.type == CardType::imageBased)
                card.document.front.blocks.append(CardBlock{QUuid::createUuid(), BlockKind::image(ImageBlock{
                    QUuid(image), std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt})});
            return card;
        };
        const auto remember = [&](const Flashcard &card, const testing::ReviewCardKind &kind) {
            const QString id = card.id.toString(QUuid::WithoutBraces);
            typedAnswers.insert(id, kind.type == CardType::cloze ? kind.typedAnswer : card.document.back.plainText().trimmed());
            for (const AnswerOption &option : card.options)
                if (option.isCorrect)
                    correctChoices.insert(id, option.text);
        };
        for (const FirstCardDeck &deck : firstCardDecks) {
            const testing::ReviewCardKind kind = *std::find_if(kinds.begin(), kinds.end(), [&](const testing::ReviewCardKind &k) {
                return qstrcmp(k.name, deck.kind) == 0;
            });
            Flashcard card = cardOf(kind);
            QList<Flashcard> cards{card};
            if (kind.type == CardType::basicReverse) {
                // The pair as the card editor saves it: one note, the reverse card's sides swapped.
                card.noteID = QUuid::createUuid();
                CardContentDocument reversed = card.document;
                std::swap(reversed.front, reversed.back);
                const Flashcard reverse = Flashcard::make(QUuid::createUuid(), {}, card.noteID, 1, CardDirection::reverse,
                                                          {}, std::nullopt, CardType::basicReverse, reversed);
                cards = deck.reversedPair ? QList<Flashcard>{reverse, card} : QList<Flashcard>{card, reverse};
            }
            for (const Flashcard &made : cards)
                remember(made, kind);
            deckIDs.append(testing::ReviewSessionFixture::addReviewDeck(app, QString::fromUtf8(deck.title), cards));
        }
        // A deck page full of cards, answers and all, for the sheet to cover.
        QList<Flashcard> many;
        for (int round = 0; round < 3; ++round)
            for (const testing::ReviewCardKind &kind : kinds) {
                many.append(cardOf(kind));
                remember(many.back(), kind);
            }
        busyDeck = testing::ReviewSessionFixture::addReviewDeck(app, QStringLiteral("Cardiology"), many);
    }
    startApp(QSize(1180, 760));
    ASSERT_FALSE(HasFatalFailure());

    const auto openDeckPage = [&](const QUuid &deck) {
        if (isShown(QStringLiteral("deckPage")) && isShown(QStringLiteral("headerBackButton")))
            clickNamed(QStringLiteral("headerBackButton"));
        if (!isShown(QStringLiteral("deckTile-*")))
            clickNamed(QStringLiteral("sidebarItem_folders"));
        clickNamed(QStringLiteral("deckTile-") + deck.toString(QUuid::WithoutBraces));
        ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("startReviewButton")); })) << seen().toStdString();
    };
    const auto closeSheet = [this] {
        press(Qt::Key_Escape);
        ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("reviewSessionSheet")) == nullptr; }));
    };
    // Answers the question on screen from the keyboard alone, as it is asked, and rates it in a study
    // session; `shot` names a picture of the question, or none.
    const auto answerQuestion = [&](bool isTest, const char *shot) {
        ASSERT_TRUE(runEventsUntil([this] {
            return isShown(QStringLiteral("showAnswerButton")) || isShown(QStringLiteral("checkAnswerButton"))
                   || isShown(QStringLiteral("selectAnswerHint"));
        })) << seen().toStdString();
        QQuickItem *cardView = findItem(QStringLiteral("reviewCard"));
        ASSERT_NE(cardView, nullptr);
        auto *model = cardView->property("cardModel").value<QObject *>();
        ASSERT_NE(model, nullptr);
        const QString cardID = model->property("cardID").toString();
        if (isShown(QStringLiteral("selectAnswerHint"))) {
            // The answers show with the question and take a digit at once.
            QQuickItem *answers = findItem(QStringLiteral("answerOptions"));
            ASSERT_NE(answers, nullptr);
            QList<QQuickItem *> rows;
            const auto collectRows = [&] {
                rows.clear();
                const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
                    if (item->objectName().startsWith(QStringLiteral("option_")) && item->isVisible() && item->height() > 0)
                        rows.append(item);
                    for (QQuickItem *child : item->childItems())
                        collect(child);
                };
                collect(answers);
                return rows.size() == 3;
            };
            ASSERT_TRUE(runEventsUntil(collectRows, 3000)) << "the answers show with the question: " << rows.size();
            EXPECT_TRUE(runEventsUntil([answers] { return answers->hasActiveFocus(); }, 3000))
                << "the answers have the keyboard without a click";
            std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
            const QString correct = QStringLiteral("option_") + correctChoices.value(cardID);
            const auto row = std::find_if(rows.begin(), rows.end(), [&](QQuickItem *r) { return r->objectName() == correct; });
            ASSERT_NE(row, rows.end());
            if (shot)
                shoot(shot);
            press(static_cast<Qt::Key>(Qt::Key_1 + (row - rows.begin())));
        } else if (isShown(QStringLiteral("checkAnswerButton"))) {
            // The caret is in the field: the keys go there and Return checks.
            QQuickItem *field = findItem(QStringLiteral("typedAnswerField"));
            ASSERT_NE(field, nullptr);
            if (!runEventsUntil([field] { return field->hasActiveFocus(); }, 3000)) {
                ADD_FAILURE() << "the answer field has the keyboard without a Tab";
                click(field);
            }
            const QString answer = typedAnswers.value(cardID);
            ASSERT_FALSE(answer.isEmpty());
            typeKeys(answer);
            ASSERT_EQ(field->property("text").toString(), answer);
            if (shot)
                shoot(shot);
            press(Qt::Key_Return);
            if (!isTest) {
                ASSERT_TRUE(runEventsUntil([this] { return showsText(QStringLiteral("Your answer matches")); }))
                    << seen().toStdString();
            }
        } else {
            EXPECT_FALSE(isTest) << "a test asks every card by typing or choosing";
            if (shot)
                shoot(shot);
            press(Qt::Key_Space);
        }
        if (!isTest) {
            ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("ratingBar")); })) << seen().toStdString();
            press(Qt::Key_3);
        }
    };
    const auto waitForPosition = [this](int card, int count) {
        ASSERT_TRUE(runEventsUntil([&] {
            QQuickItem *position = findItem(QStringLiteral("positionText"));
            return position && position->property("text").toString() == QStringLiteral("%1 / %2").arg(card).arg(count);
        }, firstRunSlowStep)) << seen().toStdString();
    };

    // The sheet over a busy deck page: nothing of the page reads through it.
    openDeckPage(busyDeck);
    ASSERT_FALSE(HasFatalFailure());
    clickNamed(QStringLiteral("rowFront"));
    ASSERT_FALSE(HasFatalFailure());
    shoot("busy-1-deck-page");
    const QImage page = window()->grabWindow();
    clickNamed(QStringLiteral("startReviewButton"));
    ASSERT_FALSE(HasFatalFailure());
    waitForPosition(1, 20);
    ASSERT_FALSE(HasFatalFailure());
    answerQuestion(false, "busy-2-review-question");
    ASSERT_FALSE(HasFatalFailure());
    waitForPosition(2, 20);
    ASSERT_FALSE(HasFatalFailure());
    // The next question, revealed from the keyboard to the rating bar, over the page.
    ASSERT_TRUE(runEventsUntil([this] {
        return isShown(QStringLiteral("showAnswerButton")) || isShown(QStringLiteral("checkAnswerButton"))
               || isShown(QStringLiteral("selectAnswerHint"));
    })) << seen().toStdString();
    if (isShown(QStringLiteral("showAnswerButton")))
        press(Qt::Key_Space);
    {
        // The sheet's background between the card and the controls: its colour changes only from
        // top to bottom, so every row of it is one colour, where the page behind had text.
        QQuickItem *cardView = findItem(QStringLiteral("reviewCard"));
        QQuickItem *controls = findItem(QStringLiteral("sessionControls"));
        ASSERT_TRUE(cardView && controls);
        QTest::qWait(600);
        const QRectF cardArea = cardView->mapRectToScene(QRectF(0, 0, cardView->width(), cardView->height()));
        const qreal controlsTop = controls->mapToScene(QPointF(0, 0)).y();
        const QImage sheet = window()->grabWindow();
        if (isShown(QStringLiteral("ratingBar")))
            shoot("busy-3-review-answer");
        const qreal scale = sheet.devicePixelRatio();
        const QRect between = QRectF(QPointF(cardArea.left() + 30, cardArea.bottom() + 30),
                                     QPointF(cardArea.right() - 30, controlsTop - 20)).toAlignedRect();
        ASSERT_GT(between.height(), 40) << "room below the card";
        const auto unevenRows = [&](const QImage &shot) {
            int uneven = 0;
            for (int y = between.top(); y <= between.bottom(); ++y) {
                const QRgb first = shot.pixel(int(between.left() * scale), int(y * scale));
                for (int x = between.left(); x <= between.right(); ++x) {
                    if (shot.pixel(int(x * scale), int(y * scale)) != first) {
                        ++uneven;
                        break;
                    }
                }
            }
            return uneven;
        };
        ASSERT_GT(unevenRows(page), 10) << "the deck page has rows of text behind the sheet there";
        EXPECT_EQ(unevenRows(sheet), 0) << "nothing of the page shows through the sheet";
    }
    closeSheet();
    ASSERT_FALSE(HasFatalFailure());

    for (const char *preset : {"study", "test"}) {
        SCOPED_TRACE(preset);
        const bool isTest = qstrcmp(preset, "test") == 0;
        // The preset is chosen as a person does, in the deck page's session settings.
        openDeckPage(deckIDs.front());
        ASSERT_FALSE(HasFatalFailure());
        clickNamed(QStringLiteral("reviewSettingsButton"));
        clickNamed(QStringLiteral("preset-") + QLatin1String(preset));
        clickNamed(QStringLiteral("confirmButton"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(runEventsUntil([this] { return !isShown(QStringLiteral("reviewSettingsSheet")); }));

        for (qsizetype at = 0; at < deckIDs.size(); ++at) {
            const FirstCardDeck &deck = firstCardDecks[at];
            SCOPED_TRACE(deck.title);
            openDeckPage(deckIDs.at(at));
            ASSERT_FALSE(HasFatalFailure());
            clickNamed(QStringLiteral("startReviewButton"));
            ASSERT_FALSE(HasFatalFailure());
            const QString kind = QString::fromLatin1(deck.kind);
            const bool answerable = kind == u"typedAnswer" || kind == u"cloze" || kind == u"multipleChoice";
            if (isTest && !answerable) {
                ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("noMatchesState")); }, firstRunSlowStep))
                    << seen().toStdString();
                closeSheet();
                ASSERT_FALSE(HasFatalFailure());
                continue;
            }
            const int count = kind == u"basicReverse" ? 2 : 1;
            for (int card = 1; card <= count; ++card) {
                SCOPED_TRACE(card);
                waitForPosition(card, count);
                ASSERT_FALSE(HasFatalFailure());
                const QString shot = QStringLiteral("first-%1-%2").arg(kind, QLatin1String(preset));
                const bool shoots = card == 1 && (isTest || kind == u"multipleChoice");
                answerQuestion(isTest, shoots ? qPrintable(shot) : nullptr);
                ASSERT_FALSE(HasFatalFailure());
            }
            ASSERT_TRUE(runEventsUntil([this] { return showsText(QStringLiteral("Session complete!")); }, firstRunSlowStep))
                << seen().toStdString();
            closeSheet();
            ASSERT_FALSE(HasFatalFailure());
        }
    }
}

// Notes: a note from the template menu of the new-note button, typed into on its real editor page;
// a second note and back again (the switch closes the first page, which saves what it holds); then a
// restart, after which the note is listed and still holds the text.
TEST_F(FirstRunPath, ANoteFromATemplateKeepsWhatWasTypedAcrossANoteSwitchAndARestart)
{
    const QString typed = QStringLiteral("Typed words survive");
    startApp(QSize(1180, 760));
    ASSERT_FALSE(HasFatalFailure());
    clickNamed(QStringLiteral("sidebarItem_notes"));
    ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("notesWorkspace")); })) << seen().toStdString();
    QObject *workspace = findItem(QStringLiteral("notesWorkspace"))->property("workspace").value<QObject *>();
    ASSERT_NE(workspace, nullptr);
    const auto openIds = [workspace] { return workspace->property("openIds").toStringList(); };

    QQuickItem *newNote = findItem(QStringLiteral("newNoteButton"));
    ASSERT_NE(newNote, nullptr);
    QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier,
                      newNote->mapToScene(QPointF(newNote->width() / 2, newNote->height() / 2)).toPoint());
    clickNamed(QStringLiteral("templateItem_*"));
    ASSERT_TRUE(runEventsUntil([&] { return openIds().size() == 1; })) << seen().toStdString();
    const QString noteId = openIds().first();
    const auto readyPage = [this] {
        QQuickItem *page = findItem(QStringLiteral("noteDocumentView"));
        return page && page->property("isReady").toBool() ? page : nullptr;
    };
    ASSERT_TRUE(runEventsUntil([&] { return readyPage() != nullptr; }, firstRunSlowStep)) << seen().toStdString();
    auto *webView = findItem(QStringLiteral("noteEditorHolder"))->property("webView").value<QQuickItem *>();
    ASSERT_NE(webView, nullptr);
    typeIntoEditor(webView, typed);
    ASSERT_FALSE(HasFatalFailure());
    shoot("notes-1-typed");

    click(newNote);
    ASSERT_TRUE(runEventsUntil([&] { return openIds().size() == 2; })) << seen().toStdString();
    clickNamed(QStringLiteral("noteTab_") + noteId);
    ASSERT_TRUE(runEventsUntil([&] { return workspace->property("activeId").toString() == noteId && readyPage(); },
                               firstRunSlowStep));
    // The note's stored blocks, as plain text.
    const auto storedText = [this, &noteId] {
        return testing_support::storedNoteSide(*container()->studyNoteRepository(), QUuid::fromString(noteId)).plainText();
    };
    ASSERT_TRUE(runEventsUntil([&] { return storedText().contains(typed); }, firstRunSlowStep))
        << storedText().toStdString();
    shoot("notes-2-switched-back");

    quitApp();
    startApp(QSize(1180, 760));
    ASSERT_FALSE(HasFatalFailure());
    clickNamed(QStringLiteral("sidebarItem_notes"));
    ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("noteRow_*")); })) << seen().toStdString();
    EXPECT_TRUE(storedText().contains(typed)) << storedText().toStdString();
    shoot("notes-3-restarted");
}

// A note written from the keyboard alone in its real editor page: a heading, an inline formula, a
// table walked with Tab, bold words and an image, each from the "/" menu (filtered by the letters
// typed after it, taken with Return or after the arrows) or Ctrl+B; the image from a file through
// the media store. After a restart the stored note holds every one of them and its page shows them.
TEST_F(FirstRunPath, ANoteWrittenThroughTheSlashMenuKeepsItsHeadingFormulaTableAndImageAcrossARestart)
{
    const QString imagePath = folders.filePath(QStringLiteral("nephron.png"));
    {
        QFile file(imagePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mediatest::encodedImage(mediatest::gradientImage(96, 64), "PNG"));
    }
    startApp(QSize(1180, 760));
    ASSERT_FALSE(HasFatalFailure());
    clickNamed(QStringLiteral("sidebarItem_notes"));
    ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("notesWorkspace")); })) << seen().toStdString();
    QObject *workspace = findItem(QStringLiteral("notesWorkspace"))->property("workspace").value<QObject *>();
    ASSERT_NE(workspace, nullptr);
    clickNamed(QStringLiteral("newNoteButton"));
    ASSERT_TRUE(runEventsUntil([&] { return workspace->property("openIds").toStringList().size() == 1; })) << seen().toStdString();
    const QString noteId = workspace->property("openIds").toStringList().first();
    const auto readyPage = [this] {
        QQuickItem *page = findItem(QStringLiteral("noteDocumentView"));
        return page && page->property("isReady").toBool() ? page : nullptr;
    };
    ASSERT_TRUE(runEventsUntil([&] { return readyPage() != nullptr; }, firstRunSlowStep)) << seen().toStdString();
    QQuickItem *page = readyPage();
    auto *webView = findItem(QStringLiteral("noteEditorHolder"))->property("webView").value<QQuickItem *>();
    ASSERT_NE(webView, nullptr);
    const auto pageSays = [&](const QString &script) {
        const std::optional<QVariant> value = evaluateInWebView(webView, script);
        return value && value->toBool();
    };
    ASSERT_TRUE(runEventsUntil([&] {
        return webView->hasActiveFocus() && pageSays(QStringLiteral("document.activeElement.classList.contains('ProseMirror')"));
    }, firstRunSlowStep)) << "a new note's page takes the keyboard";
    // The image panel is answered here with the file, as a person choosing it would.
    page->setProperty("showsImageDialog", false);
    auto *pageModel = qobject_cast<NotePageModel *>(page->property("pageModel").value<QObject *>());
    ASSERT_NE(pageModel, nullptr);
    RichCardEditorImagePicker *picker = pageModel->host()->picker();
    int pickerAsked = 0;
    QObject::connect(picker, &RichCardEditorImagePicker::pickRequested, picker, [&] {
        ++pickerAsked;
        QTimer::singleShot(50, picker, [&] { picker->choose(QUrl::fromLocalFile(imagePath)); });
    });
    const auto type = [this](const QString &text) { testing_support::typeKeys(window(), text, 15); };
    const QString menuShown = QStringLiteral("!document.querySelector('.slash-menu').hidden");
    const auto highlighted = [&] {
        const std::optional<QVariant> value = evaluateInWebView(webView,
            QStringLiteral("document.querySelector('.slash-menu [aria-selected=true]')?.dataset.item ?? ''"));
        return value ? value->toString() : QString();
    };

    type(QStringLiteral("Renal physiology"));
    if (!runEventsUntil([&] { return pageSays(QStringLiteral("document.querySelector('#editor').innerText.includes('Renal physiology')")); }, 5000))
        GTEST_SKIP() << "the web view takes no key events on this platform";
    press(Qt::Key_Return);
    type(QStringLiteral("/"));
    ASSERT_TRUE(runEventsUntil([&] { return pageSays(menuShown); })) << "a \"/\" on an empty line opens the menu";
    shoot("notes-slash-menu");
    type(QStringLiteral("he"));
    ASSERT_TRUE(runEventsUntil([&] { return highlighted() == QStringLiteral("heading"); }));
    press(Qt::Key_Return);
    type(QStringLiteral("Filtration"));
    press(Qt::Key_Return);
    type(QStringLiteral("Clearance "));
    // Typed after a space, "/" opens the menu; the arrows reach Formula.
    type(QStringLiteral("/"));
    ASSERT_TRUE(runEventsUntil([&] { return pageSays(menuShown); }));
    press(Qt::Key_Down);
    ASSERT_TRUE(runEventsUntil([&] { return highlighted() == QStringLiteral("formula"); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(runEventsUntil([&] { return pageSays(QStringLiteral("document.activeElement.classList.contains('formula-source')")); }));
    type(QStringLiteral("U*V/P"));
    press(Qt::Key_Return);
    // Mid-word, a slash is a slash.
    type(QStringLiteral(" and/or"));
    EXPECT_FALSE(pageSays(menuShown));
    press(Qt::Key_Return);
    type(QStringLiteral("/tab"));
    ASSERT_TRUE(runEventsUntil([&] { return highlighted() == QStringLiteral("table"); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(runEventsUntil([&] { return pageSays(QStringLiteral("!!document.querySelector('#editor table.table-block')")); }));
    for (const char *cell : {"Substance", "Clearance", "Inulin", "125 mL/min"}) {
        type(QString::fromLatin1(cell));
        press(Qt::Key_Tab);
    }
    QTest::keyClick(window(), Qt::Key_B, Qt::ControlModifier);
    type(QStringLiteral("Bold words"));
    QTest::keyClick(window(), Qt::Key_B, Qt::ControlModifier);
    press(Qt::Key_Return);
    type(QStringLiteral("/im"));
    ASSERT_TRUE(runEventsUntil([&] { return highlighted() == QStringLiteral("image"); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(runEventsUntil([&] { return pageSays(QStringLiteral("!!document.querySelector('#editor figure.image-block img')")); },
                               firstRunSlowStep)) << "picker asked " << pickerAsked << " times";
    EXPECT_EQ(pickerAsked, 1);
    // Beside the inspector, in the default window, the note keeps a readable column.
    clickNamed(QStringLiteral("note_inspector_button"));
    ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("noteInspectorSlot")); })) << seen().toStdString();
    EXPECT_GE(findItem(QStringLiteral("noteMainColumn"))->width(), 360);
    shoot("notes-slash-inserted-with-inspector");

    // The stored note, as the card model's JSON of its blocks.
    const auto storedBlocks = [this, &noteId] {
        return testing_support::storedNoteBlocks(*container()->studyNoteRepository(), QUuid::fromString(noteId));
    };
    using testing_support::blockTypes;
    // The image goes in the line the menu was typed in; the caret stays on an empty line after it.
    const std::vector<std::string> expectedTypes{"paragraph", "heading", "paragraph", "table", "paragraph", "image", "paragraph"};
    ASSERT_TRUE(runEventsUntil([&] { return blockTypes(storedBlocks()) == expectedTypes; }, firstRunSlowStep))
        << storedBlocks().dump();

    quitApp();
    startApp(QSize(1180, 760));
    ASSERT_FALSE(HasFatalFailure());
    const nlohmann::json blocks = storedBlocks();
    ASSERT_EQ(blockTypes(blocks), expectedTypes) << blocks.dump();
    EXPECT_EQ(blocks[1].at("payload").at("level"), 2);
    EXPECT_EQ(blocks[1].at("payload").at("content").at("text").at("runs")[0].at("text"), "Filtration");
    EXPECT_EQ(testing_support::runTexts(blocks[2].at("payload").at("text").at("runs")),
              (std::vector<std::string>{"Clearance ", "formula:U*V/P", " and/or"}));
    const std::vector<std::vector<std::string>> cells = testing_support::tableCellTexts(blocks[3]);
    EXPECT_EQ(cells, (std::vector<std::vector<std::string>>{{"Substance", "Clearance"}, {"Inulin", "125 mL/min"}}));
    EXPECT_EQ(blocks[3].at("payload").at("rows")[0].at("cells")[0].value("header", false), true);
    const nlohmann::json &boldRun = blocks[4].at("payload").at("text").at("runs")[0];
    EXPECT_EQ(boldRun.at("text"), "Bold words");
    EXPECT_EQ(boldRun.at("marks"), nlohmann::json::parse(R"([{"type":"bold"}])"));
    const QString attachment = QString::fromStdString(blocks[5].at("payload").at("attachmentID").get<std::string>());
    EXPECT_TRUE(container()->imageStorage()->imageExists(attachment)) << "the image is in the media store";

    // Opened again, the page shows them all.
    clickNamed(QStringLiteral("sidebarItem_notes"));
    clickNamed(QStringLiteral("noteRow_") + noteId);
    ASSERT_TRUE(runEventsUntil([&] { return readyPage() != nullptr; }, firstRunSlowStep)) << seen().toStdString();
    webView = findItem(QStringLiteral("noteEditorHolder"))->property("webView").value<QQuickItem *>();
    ASSERT_NE(webView, nullptr);
    EXPECT_TRUE(runEventsUntil([&] {
        return pageSays(QStringLiteral("document.querySelectorAll('#editor table.table-block td, #editor table.table-block th').length === 4"
                                       " && !!document.querySelector('#editor h2') && !!document.querySelector('#editor .inline-formula')"
                                       " && !!document.querySelector('#editor figure.image-block img')"));
    }, firstRunSlowStep));
    shoot("notes-slash-restarted");
}

// A right click from the mouse, through the X server, on a note row or a tab opens only its menu:
// no note is opened or switched to.
TEST_F(FirstRunPath, ARightClickOnANoteRowOrTabOpensOnlyItsMenu)
{
    testing_support::XServerInput mouse;
    startApp(QSize(1180, 760));
    ASSERT_FALSE(HasFatalFailure());
    clickNamed(QStringLiteral("sidebarItem_notes"));
    ASSERT_TRUE(runEventsUntil([this] { return isShown(QStringLiteral("notesWorkspace")); })) << seen().toStdString();
    QObject *workspace = findItem(QStringLiteral("notesWorkspace"))->property("workspace").value<QObject *>();
    ASSERT_NE(workspace, nullptr);
    const auto openIds = [workspace] { return workspace->property("openIds").toStringList(); };
    for (int made = 1; made <= 3; ++made) {
        clickNamed(QStringLiteral("newNoteButton"));
        ASSERT_TRUE(runEventsUntil([&] { return openIds().size() == made; })) << seen().toStdString();
    }
    const QStringList notes = openIds();
    // The last note made is the active one.
    const QString active = workspace->property("activeId").toString();
    ASSERT_EQ(active, notes.last());
    for (const QString &name : {QStringLiteral("noteRow_") + notes.first(), QStringLiteral("noteTab_") + notes.first()}) {
        QQuickItem *target = nullptr;
        ASSERT_TRUE(runEventsUntil([&] { return (target = findItem(name)) != nullptr; })) << name.toStdString();
        QTest::qWait(300);
        if (!mouse.isAvailable())
            GTEST_SKIP() << "no X server to click through";
        mouse.click(window(), target->mapToScene(QPointF(target->width() / 2, target->height() / 2)), 3);
        ASSERT_TRUE(runEventsUntil([&] { return isShown(QStringLiteral("rowOpen")) || isShown(QStringLiteral("closeTabItem")); }))
            << name.toStdString() << ": " << seen().toStdString();
        EXPECT_EQ(workspace->property("activeId").toString(), active) << name.toStdString();
        EXPECT_EQ(openIds(), notes) << name.toStdString();
        press(Qt::Key_Escape);
        ASSERT_TRUE(runEventsUntil([&] { return !isShown(QStringLiteral("rowOpen")) && !isShown(QStringLiteral("closeTabItem")); }));
    }
}

} // namespace
} // namespace tavrel
