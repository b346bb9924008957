// The notes section end to end on the real bootstrap, container, stores and editor pages, from the
// keyboard: a note typed with a [[link]] and a cloze marker, a card from the marker and one from a
// selected line through the note's actions menu, then more text and at once Ctrl+Q, which quits the
// application; opened again, the library holds the note's every key and the cards.
//
// The tab keys once more in a real X server (the xvfb entry), pressed through the X server itself:
// there a shifted bracket reaches the application's shortcuts as two key sequences at once, the
// shifted symbol and the bracket with Shift, which no synthetic key event reproduces.

#include "App/LibraryBootstrap.h"
#include "DesktopApplication.h"
#include "Shell/QuitCoordinator.h"
#include "Shell/RootInstallation.h"

#include "App/AppContainer.h"
#include "Library/DeckRepository.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteRepository.h"
#include "ReviewSessionFixture.h"
#include "ScreenshotArtefacts.h"
#include "StudyNoteFixtures.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"
#include "WebEnginePageFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>

namespace tavrel {
namespace {

using tavrel::testing_support::evaluateInWebView;
using tavrel::testing_support::runEventsUntil;

constexpr int notesEndToEndSlowStep = 30000;

// Key presses sent through the X server's test extension, as a keyboard sends them; unavailable
// outside an X server.
class XServerKeys {
public:
    XServerKeys()
    {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst)
            return;
        openDisplay = reinterpret_cast<void *(*)(const char *)>(dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*)(void *)>(dlsym(x11, "XCloseDisplay"));
        stringToKeysym = reinterpret_cast<unsigned long (*)(const char *)>(dlsym(x11, "XStringToKeysym"));
        keysymToKeycode = reinterpret_cast<unsigned char (*)(void *, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
        flush = reinterpret_cast<int (*)(void *)>(dlsym(x11, "XFlush"));
        fakeKey = reinterpret_cast<int (*)(void *, unsigned int, int, unsigned long)>(dlsym(xtst, "XTestFakeKeyEvent"));
        if (openDisplay && closeDisplay && stringToKeysym && keysymToKeycode && flush && fakeKey)
            display = openDisplay(nullptr);
    }
    ~XServerKeys()
    {
        if (display)
            closeDisplay(display);
        if (xtst)
            dlclose(xtst);
        if (x11)
            dlclose(x11);
    }
    XServerKeys(const XServerKeys &) = delete;
    XServerKeys &operator=(const XServerKeys &) = delete;

    [[nodiscard]] bool isAvailable() const { return display != nullptr; }

    // Presses the keys in order and lets them go in reverse ("Control_L", "Shift_L", "bracketleft").
    void press(const QStringList &keysyms)
    {
        QList<unsigned int> codes;
        for (const QString &name : keysyms)
            codes.append(keysymToKeycode(display, stringToKeysym(name.toLatin1().constData())));
        for (unsigned int code : codes) {
            fakeKey(display, code, 1, 0);
            flush(display);
            QTest::qWait(20);
        }
        for (auto code = codes.crbegin(); code != codes.crend(); ++code) {
            fakeKey(display, *code, 0, 0);
            flush(display);
            QTest::qWait(20);
        }
    }

private:
    void *x11 = nullptr;
    void *xtst = nullptr;
    void *display = nullptr;
    void *(*openDisplay)(const char *) = nullptr;
    int (*closeDisplay)(void *) = nullptr;
    unsigned long (*stringToKeysym)(const char *) = nullptr;
    unsigned char (*keysymToKeycode)(void *, unsigned long) = nullptr;
    int (*flush)(void *) = nullptr;
    int (*fakeKey)(void *, unsigned int, int, unsigned long) = nullptr;
};

class NotesKeyboardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        root = folder.filePath(QStringLiteral("Tavrel"));
        configureDesktopApplication();
    }
    void TearDown() override { closeApp(); }

    LibraryBootstrap::Environment environment() const
    {
        LibraryBootstrap::Environment environment;
        environment.libraryRoot = root;
        environment.quitApplication = [] {};
        return environment;
    }

    // A note titled by its heading, with the given paragraphs.
    static QUuid addNote(AppContainer &app, const QString &title, const QStringList &paragraphs = {})
    {
        const QUuid id = QUuid::createUuid();
        const StudyNote note = testing::studyNoteWithID(id);
        app.studyNoteRepository()->createNote(note);
        QList<CardBlock> blocks{testing::headingBlock(QUuid::createUuid(), 1, title)};
        for (const QString &text : paragraphs)
            blocks.append(testing::paragraphBlock(QUuid::createUuid(), text));
        QList<StudyNoteBlockOperation> inserts;
        const QList<FractionalOrderKey> keys = FractionalOrderKey::keys(blocks.size());
        for (qsizetype i = 0; i < blocks.size(); ++i)
            inserts.append(StudyNoteBlockOperation::insert(StudyNoteBlock{id, keys[i], blocks[i], note.createdAt}));
        app.studyNoteRepository()->applyBlockOperations(inserts, id);
        return id;
    }

    // As the application's entry point starts, with quitting waiting for the note editors.
    void openApp()
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        LibraryBootstrap::Environment withPages = environment();
        withPages.makeContainer = desktopContainerMaker(*engine);
        bootstrap = std::make_unique<LibraryBootstrap>(std::move(withPages));
        window = loadMainWindow(*engine, bootstrap.get());
        ASSERT_NE(window, nullptr);
        installRootController(window, *bootstrap,
                              std::make_shared<StudyNoteEditorQuitFlusher>(std::make_shared<StudyNoteEditorSessionRegistry>()));
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("homeDashboard")) != nullptr; },
                                   notesEndToEndSlowStep));
    }

    void closeApp()
    {
        if (bootstrap)
            releaseContainerWebViews(*bootstrap);
        window = nullptr;
        engine.reset();
        bootstrap.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The first visible item of that name (a trailing * matches a prefix), popups included.
    [[nodiscard]] QQuickItem *findItem(const QString &name) const
    {
        const std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
            if (item->inherits("QQuickWebEngineView") || !item->isVisible())
                return nullptr;
            if (item->objectName() == name
                || (name.endsWith(QLatin1Char('*')) && item->objectName().startsWith(name.chopped(1))))
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = find(child))
                    return found;
            return nullptr;
        };
        return window ? find(window->contentItem()) : nullptr;
    }

    // Whether the keyboard is in the named item or inside it.
    [[nodiscard]] bool focusIsIn(const QString &name) const
    {
        for (QQuickItem *item = window ? window->activeFocusItem() : nullptr; item; item = item->parentItem())
            if (item->objectName() == name)
                return true;
        return false;
    }
    [[nodiscard]] bool focusIsInWebView() const
    {
        for (QQuickItem *item = window ? window->activeFocusItem() : nullptr; item; item = item->parentItem())
            if (item->inherits("QQuickWebEngineView"))
                return true;
        return false;
    }
    // Tab (Shift+Tab backwards) until the keyboard is in the named item. A web page answers a Tab in
    // its own time, and passes the keyboard on once it has none of its own to take it.
    [[nodiscard]] bool tabTo(const QString &name, bool backwards = false, int most = 80)
    {
        for (int i = 0; i < most && !focusIsIn(name); ++i) {
            QQuickItem *before = window->activeFocusItem();
            const bool inPage = focusIsInWebView();
            QTest::keyClick(window, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            if (inPage)
                runEventsUntil([&] { return window->activeFocusItem() != before; }, 300);
        }
        return focusIsIn(name);
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window, key, modifiers);
    }
    void typeKeys(const QString &text)
    {
        for (const QChar character : text)
            QTest::keyClick(window, character.toLatin1(), Qt::NoModifier, 5);
    }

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
    [[nodiscard]] QString editorText() const
    {
        QQuickItem *webView = pageWebView();
        const std::optional<QVariant> text = webView ? evaluateInWebView(webView,
            QStringLiteral("document.querySelector('#editor [contenteditable]').innerText")) : std::nullopt;
        return text ? text->toString() : QString();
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
            const std::optional<QVariant> inside = evaluateInWebView(pageWebView(), QStringLiteral(
                "!!document.activeElement && document.activeElement.classList.contains('ProseMirror')"));
            return inside && inside->toBool();
        };
        ASSERT_TRUE(runEventsUntil(caretInEditor, 10000));
        press(Qt::Key_End, Qt::ControlModifier);
    }

    // The highlighted entry of the open menus walks down to the entry of that text.
    [[nodiscard]] bool highlightMenuEntry(const QString &text)
    {
        const auto highlighted = [this, &text] {
            const std::function<bool(QQuickItem *)> find = [&](QQuickItem *item) {
                if (!item->isVisible())
                    return false;
                if (item->inherits("QQuickMenuItem") && item->property("highlighted").toBool()
                    && item->property("text").toString() == text)
                    return true;
                const QList<QQuickItem *> children = item->childItems();
                return std::any_of(children.begin(), children.end(), find);
            };
            return find(window->contentItem());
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
                                   notesEndToEndSlowStep));
    }

    // The window light and dark, as test artefacts (test-artefacts/notes-keyboard/<step>-<appearance>.png).
    void shoot(const char *step)
    {
        for (const char *appearance : {"dark", "light"}) {
            QQmlExpression(qmlContext(window), window,
                           QStringLiteral("Theme.appearance = \"%1\"").arg(QLatin1String(appearance))).evaluate();
            QTest::qWait(300);
            const QDir artefacts(testing_support::screenshotArtefactDirectory(QStringLiteral("notes-keyboard")));
            EXPECT_TRUE(window->grabWindow().save(
                artefacts.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(step), QLatin1String(appearance)))));
        }
    }

    [[nodiscard]] static QString storedNoteText(const AppContainer &app, const QUuid &note)
    {
        const std::optional<StudyNoteDocument> stored = app.studyNoteRepository()->document(note);
        CardSideDocument side;
        if (stored)
            for (const StudyNoteBlock &block : stored->blocks())
                side.blocks.append(block.block);
        return side.plainText();
    }

    QTemporaryDir folder;
    QString root;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<LibraryBootstrap> bootstrap;
    QQuickWindow *window = nullptr;
};

TEST_F(NotesKeyboardEndToEnd, ANoteWithALinkAndAClozeGivesCardsAndCtrlQRightAfterTypingQuitsWithEveryKeyStored)
{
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

    // A line with a link and a cloze marker, and a line of a term and its explanation.
    tabIntoEditor();
    ASSERT_FALSE(HasFatalFailure());
    press(Qt::Key_Return);
    typeKeys(QStringLiteral("The [[Kidney]] filters what the {{c1::heart}} pumps."));
    press(Qt::Key_Return);
    typeKeys(QStringLiteral("Stroke volume: the blood pumped per beat."));
    ASSERT_TRUE(runEventsUntil([this] { return editorText().contains(QStringLiteral("per beat.")); }, 10000))
        << editorText().toStdString();

    shoot("note-typed");
    // A card from every cloze marker: one marked line, one proposal.
    chooseCreateFlashcardEntry(QStringLiteral("From every {{c1::…}} in this note"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("saveButton")) != nullptr; }, notesEndToEndSlowStep));
    shoot("cloze-card-sheet");
    saveEveryProposal(1);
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
    int status = -1;
    QTimer::singleShot(0, window, [this] {
        typeKeys(QStringLiteral(" Sixty beats."));
        press(Qt::Key_Q, Qt::ControlModifier);
    });
    // A bound of its own, so a quit that never comes fails the test instead of hanging it.
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
    status = QGuiApplication::exec();
    EXPECT_EQ(status, 0) << "Ctrl+Q did not quit";
    closeApp();

    LibraryBootstrap reopened(environment());
    ASSERT_EQ(reopened.phase(), QStringLiteral("ready"));
    const QString text = storedNoteText(*reopened.container(), heart);
    EXPECT_TRUE(text.contains(QStringLiteral("The [[Kidney]] filters what the {{c1::heart}} pumps."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Stroke volume: the blood pumped per beat. Sixty beats."))) << text.toStdString();
    const std::optional<Deck> stored = reopened.container()->deckRepository()->fetchDeck(deck);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->cards.size(), 3) << "the seeded card, the cloze card and the basic card";
    QStringList fronts;
    for (const Flashcard &card : stored->cards)
        fronts.append(card.noteDocument().front.plainText());
    EXPECT_TRUE(fronts.contains(QStringLiteral("The [[Kidney]] filters what the {{c1::heart}} pumps."))) << fronts.join(u'|').toStdString();
    EXPECT_TRUE(fronts.contains(QStringLiteral("Stroke volume"))) << fronts.join(u'|').toStdString();
}

// Ctrl+Shift+[ and ] from a keyboard, with the keyboard in the editor page and then in the list.
TEST_F(NotesKeyboardEndToEnd, TheTabKeysFromTheKeyboardSwitchTabsWhereverTheFocusIs)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs a real X server";
    XServerKeys keyboard;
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
