// The notes section end to end on the real bootstrap, container, stores and editor pages, from the
// keyboard alone: a note gets a heading, a formula, a table and an image through the "/" menu, a
// [[link]] and cloze markers; cards come from every marker and from a selected line through the
// note's actions menu; then more text and at once Ctrl+Q, which quits the application. Opened
// again, the library holds the note's every block and key and the deck holds the cards.
//
// The tab keys once more in a real X server (the xvfb entry), pressed through the X server itself:
// there a shifted bracket reaches the application's shortcuts as two key sequences at once, the
// shifted symbol and the bracket with Shift, which no synthetic key event reproduces.

#include "App/LibraryBootstrap.h"
#include "DesktopApplication.h"
#include "Shell/QuitCoordinator.h"

#include "App/AppContainer.h"
#include "CardContent/ImageStorage.h"
#include "Deck/RichCardEditorHost.h"
#include "KeyTyping.h"
#include "Library/DeckRepository.h"
#include "MainWindowDriving.h"
#include "MediaDecodableImages.h"
#include "Notes/NoteEditorHost.h"
#include "Notes/NotePageModel.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteRepository.h"
#include "ReviewSessionFixture.h"
#include "ScreenshotArtefacts.h"
#include "StoredNoteBlocks.h"
#include "StudyNoteFixtures.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"
#include "WebEnginePageFixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace tavrel {
namespace {

using tavrel::testing_support::evaluateInWebView;
using tavrel::testing_support::runEventsUntil;

constexpr int notesEndToEndSlowStep = 30000;

class NotesKeyboardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        root = folder.filePath(QStringLiteral("Tavrel"));
        configureDesktopApplication();
    }
    void TearDown() override { app.close(); }

    LibraryBootstrap::Environment environment() const
    {
        LibraryBootstrap::Environment environment;
        environment.libraryRoot = root;
        environment.quitApplication = [] {};
        return environment;
    }

    // A note titled by its heading, with the given paragraphs.
    static QUuid addNote(AppContainer &container, const QString &title, const QStringList &paragraphs = {})
    {
        const QUuid id = QUuid::createUuid();
        const StudyNote note = testing::studyNoteWithID(id);
        container.studyNoteRepository()->createNote(note);
        QList<CardBlock> blocks{testing::headingBlock(QUuid::createUuid(), 1, title)};
        for (const QString &text : paragraphs)
            blocks.append(testing::paragraphBlock(QUuid::createUuid(), text));
        QList<StudyNoteBlockOperation> inserts;
        const QList<FractionalOrderKey> keys = FractionalOrderKey::keys(blocks.size());
        for (qsizetype i = 0; i < blocks.size(); ++i)
            inserts.append(StudyNoteBlockOperation::insert(StudyNoteBlock{id, keys[i], blocks[i], note.createdAt}));
        container.studyNoteRepository()->applyBlockOperations(inserts, id);
        return id;
    }

    // As the application's entry point starts, with quitting waiting for the note editors.
    void openApp()
    {
        testing_support::MainWindowOptions options;
        options.noteEditors = std::make_shared<StudyNoteEditorQuitFlusher>(std::make_shared<StudyNoteEditorSessionRegistry>());
        app.open(environment(), options);
    }

    [[nodiscard]] QQuickWindow *window() const { return app.window; }
    [[nodiscard]] QQuickItem *findItem(const QString &name) const { return testing_support::findShownItem(window(), name); }
    [[nodiscard]] bool tabTo(const QString &name, bool backwards = false)
    {
        return testing_support::tabTo(window(), name, backwards);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(window(), key, modifiers); }
    void typeKeys(const QString &text, int pause = 5) { testing_support::typeKeys(window(), text, pause); }

    [[nodiscard]] QObject *workspace() const
    {
        QQuickItem *view = findItem(QStringLiteral("notesWorkspace"));
        return view ? view->property("workspace").value<QObject *>() : nullptr;
    }
    [[nodiscard]] QString activeNote() const
    {
        QObject *state = workspace();
        return state ? state->property("activeId").toString() : QString();
    }
    [[nodiscard]] QQuickItem *readyPage() const
    {
        QQuickItem *page = findItem(QStringLiteral("noteDocumentView"));
        return page && page->property("isReady").toBool() ? page : nullptr;
    }
    [[nodiscard]] QQuickItem *pageWebView() const
    {
        QQuickItem *holder = findItem(QStringLiteral("noteEditorHolder"));
        return holder ? holder->property("webView").value<QQuickItem *>() : nullptr;
    }
    [[nodiscard]] QVariant pageValue(const QString &script) const
    {
        QQuickItem *webView = pageWebView();
        const std::optional<QVariant> value = webView ? evaluateInWebView(webView, script) : std::nullopt;
        return value.value_or(QVariant());
    }
    [[nodiscard]] bool pageSays(const QString &script) const { return pageValue(script).toBool(); }
    [[nodiscard]] QString editorText() const
    {
        return pageValue(QStringLiteral("document.querySelector('#editor [contenteditable]').innerText")).toString();
    }

    // The sidebar's Notes, then the note's row: the keyboard alone.
    void openNotesSection()
    {
        ASSERT_TRUE(tabTo(QStringLiteral("sidebarItem_notes")));
        press(Qt::Key_Space);
        ASSERT_TRUE(runEventsUntil([this] { return workspace() != nullptr; }));
    }
    void openNoteRow(const QUuid &note)
    {
        const QString row = QStringLiteral("noteRow_") + note.toString(QUuid::WithoutBraces);
        ASSERT_TRUE(runEventsUntil([&] { return findItem(row) != nullptr; })) << row.toStdString();
        ASSERT_TRUE(tabTo(row)) << row.toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(runEventsUntil([&] { return QUuid::fromString(activeNote()) == note && readyPage(); },
                                   notesEndToEndSlowStep)) << activeNote().toStdString();
    }
    // Into the editor page, with the caret at the end of the note.
    void tabIntoEditor()
    {
        ASSERT_TRUE(runEventsUntil([this] { return readyPage() != nullptr; }, notesEndToEndSlowStep));
        ASSERT_TRUE(tabTo(QStringLiteral("noteEditorHolder")));
        const auto caretInEditor = [this] {
            return pageSays(QStringLiteral(
                "!!document.activeElement && document.activeElement.classList.contains('ProseMirror')"));
        };
        ASSERT_TRUE(runEventsUntil(caretInEditor, 10000));
        press(Qt::Key_End, Qt::ControlModifier);
    }

    // The "/" menu's highlighted entry ("heading", "formula", "image", "table"), empty without one.
    [[nodiscard]] QString slashMenuHighlight() const
    {
        return pageValue(QStringLiteral("document.querySelector('.slash-menu:not([hidden]) [aria-selected=true]')"
                                        "?.dataset.item ?? ''")).toString();
    }

    // The highlighted entry of the open menus walks down to the entry of that text.
    [[nodiscard]] bool highlightMenuEntry(const QString &text)
    {
        const auto highlighted = [this, &text] {
            const std::function<bool(QQuickItem *)> find = [&](QQuickItem *item) {
                // No menu lives inside a web view, whose own items the sanitizer cannot type-check.
                if (testing_support::isItemOfClass(item, "QQuickWebEngineView") || !item->isVisible())
                    return false;
                if (testing_support::isItemOfClass(item, "QQuickMenuItem") && item->property("highlighted").toBool()
                    && item->property("text").toString() == text)
                    return true;
                const QList<QQuickItem *> children = item->childItems();
                return std::any_of(children.begin(), children.end(), find);
            };
            return find(window()->contentItem());
        };
        for (int i = 0; i < 20 && !highlighted(); ++i) {
            press(Qt::Key_Down);
            QTest::qWait(30);
        }
        return highlighted();
    }
    // The note's actions menu, "Create flashcard", then the entry: the keyboard alone.
    void chooseCreateFlashcardEntry(const QString &entry)
    {
        ASSERT_TRUE(tabTo(QStringLiteral("note_actions_menu"), true));
        press(Qt::Key_Space);
        ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("noteActionsMenu*")) != nullptr
                                                     || findItem(QStringLiteral("renameNote")) != nullptr; }));
        ASSERT_TRUE(highlightMenuEntry(QStringLiteral("Create flashcard")));
        press(Qt::Key_Right);
        ASSERT_TRUE(highlightMenuEntry(entry)) << entry.toStdString();
        press(Qt::Key_Return);
    }
    // The card editor sheet, opened on the note's seeds, saves each from the keyboard until it closes.
    void saveEveryProposal(int cards)
    {
        for (int saved = 0; saved < cards; ++saved) {
            ASSERT_TRUE(runEventsUntil([this] {
                QQuickItem *save = findItem(QStringLiteral("saveButton"));
                return save && save->isEnabled();
            }, notesEndToEndSlowStep)) << "proposal " << saved;
            ASSERT_TRUE(tabTo(QStringLiteral("saveButton")));
            press(Qt::Key_Space);
            QTest::qWait(300);
        }
        ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("saveButton")) == nullptr; },
                                   notesEndToEndSlowStep)) << "no more proposals than " << cards;
    }

    // The window light and dark, as test artefacts (test-artefacts/notes-keyboard/<step>-<appearance>.png).
    void shoot(const char *step)
    {
        for (const char *appearance : {"dark", "light"}) {
            QQmlExpression(qmlContext(window()), window(),
                           QStringLiteral("Theme.appearance = \"%1\"").arg(QLatin1String(appearance))).evaluate();
            QTest::qWait(300);
            const QDir artefacts(testing_support::screenshotArtefactDirectory(QStringLiteral("notes-keyboard")));
            EXPECT_TRUE(window()->grabWindow().save(
                artefacts.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(step), QLatin1String(appearance)))));
        }
    }

    QTemporaryDir folder;
    QString root;
    testing_support::DesktopMainWindow app;
};

TEST_F(NotesKeyboardEndToEnd, ANoteOfEveryKindOfBlockGivesCardsFromItsMarkersAndCtrlQRightAfterTypingKeepsItAll)
{
    const QString imagePath = folder.filePath(QStringLiteral("ventricle.png"));
    {
        QFile file(imagePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mediatest::encodedImage(mediatest::gradientImage(96, 64), "PNG"));
    }
    QUuid heart;
    QUuid deck;
    {
        LibraryBootstrap seeding(environment());
        ASSERT_EQ(seeding.phase(), QStringLiteral("ready"));
        deck = testing::ReviewSessionFixture::addBasicDeck(*seeding.container(), QStringLiteral("Physiology"), 1);
        addNote(*seeding.container(), QStringLiteral("Kidney"), {QStringLiteral("Filters the blood.")});
        heart = addNote(*seeding.container(), QStringLiteral("Heart"));
    }
    openApp();
    ASSERT_FALSE(HasFatalFailure());
    openNotesSection();
    ASSERT_FALSE(HasFatalFailure());
    openNoteRow(heart);
    ASSERT_FALSE(HasFatalFailure());
    // The image panel is answered here with the file, as a person choosing it would.
    QQuickItem *page = readyPage();
    ASSERT_NE(page, nullptr);
    page->setProperty("showsImageDialog", false);
    auto *pageModel = qobject_cast<NotePageModel *>(page->property("pageModel").value<QObject *>());
    ASSERT_NE(pageModel, nullptr);
    RichCardEditorImagePicker *picker = pageModel->host()->picker();
    int pickerAsked = 0;
    QObject::connect(picker, &RichCardEditorImagePicker::pickRequested, picker, [&] {
        ++pickerAsked;
        QTimer::singleShot(50, picker, [&] { picker->choose(QUrl::fromLocalFile(imagePath)); });
    });
    // "/" and the letters typed after it, or the arrows, highlight the entry; Return takes it.
    const auto takeFromSlashMenu = [this](const QString &filter, int downs, const QString &entry) {
        typeKeys(QStringLiteral("/") + filter, 15);
        for (int down = 0; down < downs; ++down) {
            ASSERT_TRUE(runEventsUntil([this] { return !slashMenuHighlight().isEmpty(); })) << "the menu opens";
            press(Qt::Key_Down);
        }
        ASSERT_TRUE(runEventsUntil([&] { return slashMenuHighlight() == entry; }))
            << entry.toStdString() << " highlighted: " << slashMenuHighlight().toStdString();
        press(Qt::Key_Return);
    };

    // Through the "/" menu: a heading, a line with a formula, a table walked with Tab, an image.
    tabIntoEditor();
    ASSERT_FALSE(HasFatalFailure());
    press(Qt::Key_Return);
    takeFromSlashMenu(QStringLiteral("he"), 0, QStringLiteral("heading"));
    ASSERT_FALSE(HasFatalFailure());
    typeKeys(QStringLiteral("Chambers"), 15);
    press(Qt::Key_Return);
    typeKeys(QStringLiteral("Output "), 15);
    takeFromSlashMenu(QString(), 1, QStringLiteral("formula"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runEventsUntil([this] { return pageSays(QStringLiteral("document.activeElement.classList.contains('formula-source')")); }));
    typeKeys(QStringLiteral("HR*SV"), 15);
    press(Qt::Key_Return);
    typeKeys(QStringLiteral(" per minute."), 15);
    press(Qt::Key_Return);
    takeFromSlashMenu(QStringLiteral("tab"), 0, QStringLiteral("table"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runEventsUntil([this] { return pageSays(QStringLiteral("!!document.querySelector('#editor table.table-block')")); }));
    for (const char *cell : {"Chamber", "Wall", "Left ventricle", "Thick"}) {
        typeKeys(QString::fromLatin1(cell), 15);
        press(Qt::Key_Tab);
    }
    takeFromSlashMenu(QStringLiteral("im"), 0, QStringLiteral("image"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runEventsUntil([this] { return pageSays(QStringLiteral("!!document.querySelector('#editor figure.image-block img')")); },
                               notesEndToEndSlowStep)) << "picker asked " << pickerAsked << " times";
    EXPECT_EQ(pickerAsked, 1);

    // Below the image, lines with a link and cloze markers, and a line of a term and its explanation.
    const QString linkLine = QStringLiteral("The [[Kidney]] filters what the {{c1::heart}} pumps.");
    const QString clozeLine = QStringLiteral("A beat moves {{c1::seventy}} millilitres at {{c2::rest}}.");
    typeKeys(linkLine);
    press(Qt::Key_Return);
    typeKeys(clozeLine);
    press(Qt::Key_Return);
    typeKeys(QStringLiteral("Stroke volume: the blood pumped per beat."));
    ASSERT_TRUE(runEventsUntil([this] { return editorText().contains(QStringLiteral("per beat.")); }, 10000))
        << editorText().toStdString();
    shoot("note-typed");

    // A card from every marked line: two lines, two proposals.
    chooseCreateFlashcardEntry(QStringLiteral("From every {{c1::…}} in this note"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("saveButton")) != nullptr; }, notesEndToEndSlowStep));
    shoot("cloze-card-sheet");
    saveEveryProposal(2);
    ASSERT_FALSE(HasFatalFailure());

    // A basic card from the selected last line.
    tabIntoEditor();
    ASSERT_FALSE(HasFatalFailure());
    press(Qt::Key_Home, Qt::ShiftModifier);
    QTest::qWait(200);
    chooseCreateFlashcardEntry(QStringLiteral("Basic card"));
    ASSERT_FALSE(HasFatalFailure());
    saveEveryProposal(1);
    ASSERT_FALSE(HasFatalFailure());

    // More text, and Ctrl+Q on the next key: the application quits on its own.
    tabIntoEditor();
    ASSERT_FALSE(HasFatalFailure());
    QTimer::singleShot(0, window(), [this] {
        typeKeys(QStringLiteral(" Sixty beats."));
        press(Qt::Key_Q, Qt::ControlModifier);
    });
    // A bound of its own, so a quit that never comes fails the test instead of hanging it.
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
    const int status = QGuiApplication::exec();
    EXPECT_EQ(status, 0) << "Ctrl+Q did not quit";
    app.close();

    LibraryBootstrap reopened(environment());
    ASSERT_EQ(reopened.phase(), QStringLiteral("ready"));
    const CardSideDocument side = testing_support::storedNoteSide(*reopened.container()->studyNoteRepository(), heart);
    const QString text = side.plainText();
    EXPECT_TRUE(text.contains(linkLine)) << text.toStdString();
    EXPECT_TRUE(text.contains(clozeLine)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Stroke volume: the blood pumped per beat. Sixty beats."))) << text.toStdString();
    const nlohmann::json blocks = testing_support::storedNoteBlocks(*reopened.container()->studyNoteRepository(), heart);
    // The seeded title and its empty first line, then what the keyboard put in.
    const std::vector<std::string> expectedTypes{"heading", "paragraph", "heading", "paragraph", "table", "image",
                                                 "paragraph", "paragraph", "paragraph"};
    ASSERT_EQ(testing_support::blockTypes(blocks), expectedTypes) << blocks.dump();
    EXPECT_EQ(blocks[2].at("payload").at("content").at("text").at("runs")[0].at("text"), "Chambers");
    EXPECT_EQ(testing_support::runTexts(blocks[3].at("payload").at("text").at("runs")),
              (std::vector<std::string>{"Output ", "formula:HR*SV", " per minute."}));
    const std::vector<std::vector<std::string>> cells = testing_support::tableCellTexts(blocks[4]);
    EXPECT_EQ(cells, (std::vector<std::vector<std::string>>{{"Chamber", "Wall"}, {"Left ventricle", "Thick"}}));
    const QString attachment = QString::fromStdString(blocks[5].at("payload").at("attachmentID").get<std::string>());
    EXPECT_TRUE(reopened.container()->imageStorage()->imageExists(attachment)) << "the image is in the media store";

    const std::optional<Deck> stored = reopened.container()->deckRepository()->fetchDeck(deck);
    ASSERT_TRUE(stored.has_value());
    QStringList fronts;
    for (const Flashcard &card : stored->cards)
        fronts.append(card.noteDocument().front.plainText());
    ASSERT_EQ(stored->cards.size(), 4) << "the seeded card, two cloze cards and the basic card: " << fronts.join(u'|').toStdString();
    EXPECT_TRUE(fronts.contains(linkLine)) << fronts.join(u'|').toStdString();
    EXPECT_TRUE(fronts.contains(clozeLine)) << fronts.join(u'|').toStdString();
    EXPECT_TRUE(fronts.contains(QStringLiteral("Stroke volume"))) << fronts.join(u'|').toStdString();
}

// Ctrl+Shift+[ and ] from a keyboard, with the keyboard in the editor page and then in the list.
TEST_F(NotesKeyboardEndToEnd, TheTabKeysFromTheKeyboardSwitchTabsWhereverTheFocusIs)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs a real X server";
    testing_support::XServerInput keyboard;
    if (!keyboard.isAvailable())
        GTEST_SKIP() << "no X test extension";
    QUuid kidney;
    QUuid heart;
    {
        LibraryBootstrap seeding(environment());
        ASSERT_EQ(seeding.phase(), QStringLiteral("ready"));
        kidney = addNote(*seeding.container(), QStringLiteral("Kidney"), {QStringLiteral("Filters the blood.")});
        heart = addNote(*seeding.container(), QStringLiteral("Heart"), {QStringLiteral("Pumps it.")});
    }
    openApp();
    ASSERT_FALSE(HasFatalFailure());
    openNotesSection();
    ASSERT_FALSE(HasFatalFailure());
    openNoteRow(kidney);
    ASSERT_FALSE(HasFatalFailure());
    openNoteRow(heart);
    ASSERT_FALSE(HasFatalFailure());
    const auto isActive = [this](const QUuid &note) { return QUuid::fromString(activeNote()) == note; };

    tabIntoEditor();
    ASSERT_FALSE(HasFatalFailure());
    keyboard.press({QStringLiteral("Control_L"), QStringLiteral("Shift_L"), QStringLiteral("bracketleft")});
    ASSERT_TRUE(runEventsUntil([&] { return isActive(kidney); }, 5000)) << "Ctrl+Shift+[ in the editor page";
    tabIntoEditor();
    ASSERT_FALSE(HasFatalFailure());
    keyboard.press({QStringLiteral("Control_L"), QStringLiteral("Shift_L"), QStringLiteral("bracketright")});
    ASSERT_TRUE(runEventsUntil([&] { return isActive(heart); }, 5000)) << "Ctrl+Shift+] in the editor page";

    ASSERT_TRUE(tabTo(QStringLiteral("noteRow_") + kidney.toString(QUuid::WithoutBraces)));
    keyboard.press({QStringLiteral("Control_L"), QStringLiteral("Shift_L"), QStringLiteral("bracketright")});
    ASSERT_TRUE(runEventsUntil([&] { return isActive(kidney); }, 5000)) << "Ctrl+Shift+] in the list";
    keyboard.press({QStringLiteral("Control_L"), QStringLiteral("Shift_L"), QStringLiteral("bracketleft")});
    ASSERT_TRUE(runEventsUntil([&] { return isActive(heart); }, 5000)) << "Ctrl+Shift+[ in the list";
}

} // namespace
} // namespace tavrel
