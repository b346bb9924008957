/*
 * Runs the card editor's Qt Quick tests from a GoogleTest and gives their QML code one C++ object,
 * cardEditorSupport, to drive and inspect. QML gets hosts from its maker property, whose two
 * factories build a view model over the in-memory harness and a CardEditorTestPage in place of a
 * web page. The newest page is remembered in lastPage, which the invokable methods use to type,
 * hold flushes or read back commands, so a host must exist before most of them are called. Between
 * test functions, reset() empties the stored cards and replaces the journal and the maker.
 */
#include "CardEditorFixture.h"
#include "LibraryViewModelFixtures.h"
#include "CardEditorTestPage.h"
#include "QuickTestFolder.h"

#include "Deck/RichCardEditorHost.h"

#include "MediaDecodableImages.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using tavrel::cardeditortest::CardEditorHarness;
using tavrel::testing_support::CardEditorTestPage;

// What the card editor's and the image viewer's Quick tests reach in C++: the host maker over the
// in-memory card editor parts with the small bridge page, the last page made, the stored cards and
// media, files to pick and image bytes to show.
class CardEditorQuickSupport : public QObject {
    Q_OBJECT
    // A new maker for each test function, so that no page prepared by one is left for the next.
    Q_PROPERTY(QObject *maker READ maker NOTIFY makerChanged)
    Q_PROPERTY(QString deckId READ deckId CONSTANT)
    Q_PROPERTY(bool pagesAnnounceThemselves MEMBER pagesAnnounceThemselves)
    Q_PROPERTY(double pageLoadMilliseconds MEMBER pageLoadMilliseconds)

public:
    // The maker is built in the body, when harness and the page settings are already initialised;
    // its factories run later, when a host is asked for.
    CardEditorQuickSupport() { m_maker = makeMaker(); }

    QObject *maker() { return m_maker.get(); }
    QString deckId() const { return tavrel::uuidUpperText(harness.deckID); }

    // Gives an empty list while no page has been made, so a test can ask for commands before it
    // opens an editor.
    Q_INVOKABLE QStringList commands() const { return lastPage ? lastPage->commands : QStringList(); }
    Q_INVOKABLE void clearCommands()
    {
        if (lastPage)
            lastPage->commands.clear();
    }
    // This and the page methods below use lastPage without a check: QML must first have had a host
    // make its page, and that page must still be alive.
    Q_INVOKABLE void type(const QString &text) { lastPage->type(text); }
    Q_INVOKABLE void typeUnreported(const QString &text) { lastPage->typeUnreported(text); }
    Q_INVOKABLE void announce() { lastPage->announce(); }
    Q_INVOKABLE void requestImage() { lastPage->requestImage(); }
    // Stays on for this page until the test calls releaseFlushes(), which lets a test look at the
    // editor while a flush is still unanswered.
    Q_INVOKABLE void holdFlushes() { lastPage->holdsFlushes = true; }
    Q_INVOKABLE void releaseFlushes() { lastPage->releaseFlushes(); }
    Q_INVOKABLE QString pageSide(const QString &side) const { return lastPage->text(side.toStdString()); }

    Q_INVOKABLE QStringList storedFronts() const
    {
        QStringList fronts;
        for (const tavrel::Flashcard &card : harness.storedCards())
            fronts.append(card.document.front.previewText());
        return fronts;
    }
    // Each stored card as {front, back, type, options: [texts]}.
    Q_INVOKABLE QVariantList storedCards() const
    {
        QVariantList cards;
        for (const tavrel::Flashcard &card : harness.storedCards()) {
            QStringList options;
            for (const tavrel::AnswerOption &option : card.options)
                options.append(option.text);
            cards.append(QVariantMap{{QStringLiteral("front"), card.document.front.previewText()},
                                     {QStringLiteral("back"), card.document.back.previewText()},
                                     {QStringLiteral("type"), tavrel::rawValue(card.type)},
                                     {QStringLiteral("options"), options}});
        }
        return cards;
    }
    // Stores a card of the type (its raw value) with these sides and answer options, the first
    // correct; its id.
    Q_INVOKABLE QString storeCard(const QString &type, const QString &front, const QString &back, const QStringList &options)
    {
        // A raw value that matches no card type leaves the card basic, with no error reported to
        // the QML test.
        tavrel::CardType cardType = tavrel::CardType::basic;
        for (const tavrel::CardType each : tavrel::allCases<tavrel::CardType>()) {
            if (tavrel::rawValue(each) == type)
                cardType = each;
        }
        QList<tavrel::AnswerOption> answers;
        // The list is still empty when the first option is built and no longer after that, so
        // options A and B become A with true and B with false.
        for (const QString &text : options)
            answers.append(tavrel::AnswerOption{QUuid::createUuid(), text, answers.isEmpty()});
        const tavrel::Flashcard card = tavrel::Flashcard::make(
            QUuid::createUuid(), harness.deckID, std::nullopt, 0, tavrel::CardDirection::forward, {}, std::nullopt,
            cardType, tavrel::library_fixtures::textDocument(front, back), answers);
        // The id is made anew in each call, so storing the same texts twice gives two separate
        // cards.
        harness.repository->createFlashcard(card);
        return tavrel::uuidUpperText(card.id);
    }
    // A new card's composition with proposals "Proposal 1" … "Proposal n" (fronts and backs) and
    // both harness decks as choices; proposalId(k) names the k-th.
    Q_INVOKABLE QVariant composition(int proposals, bool closesAfterSeeds)
    {
        tavrel::CardEditorComposition made;
        made.deckID = harness.deckID;
        made.closesAfterSeeds = closesAfterSeeds;
        made.deckChoices = {{harness.deckID, QStringLiteral("Biology")}, {harness.otherDeckID, QStringLiteral("Chemistry")}};
        // Ids from an earlier composition are dropped, so proposalId() refers to the latest one;
        // with proposals at 0 the list stays empty.
        m_proposalIDs.clear();
        for (int k = 1; k <= proposals; ++k) {
            const QString text = QStringLiteral("Proposal %1").arg(k);
            tavrel::CardEditorSeed seed{QUuid::createUuid(), tavrel::CardType::basic,
                                        tavrel::library_fixtures::textDocument(text, text + QStringLiteral(" answer")), {}};
            // Noted before the seed is moved into the composition, in the upper-case text form
            // that the other ids here also have when they reach QML.
            m_proposalIDs.append(tavrel::uuidUpperText(seed.id));
            made.seeds.append(std::move(seed));
        }
        return QVariant::fromValue(made);
    }
    // Counts from 1 like the proposal texts: proposalId(1) reads entry 0. An index outside the
    // list gives an empty string, because value() falls back to a default instead of asserting.
    Q_INVOKABLE QString proposalId(int index) const { return m_proposalIDs.value(index - 1); }
    Q_INVOKABLE QString otherDeckId() const { return tavrel::uuidUpperText(harness.otherDeckID); }

    Q_INVOKABLE int mediaCount() const { return harness.media->index().records.size(); }
    // Writes the text as UTF-8 into the temporary folder, replacing a file of the same name. A
    // file that can't be opened gives an empty URL. The local QFile closes on return, so the
    // contents are written out by the time QML uses the URL.
    Q_INVOKABLE QUrl file(const QString &name, const QString &text)
    {
        QFile out(m_folder.filePath(name));
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(text.toUtf8());
        return QUrl::fromLocalFile(out.fileName());
    }
    Q_INVOKABLE QByteArray pngBytes(int width, int height) const
    {
        return tavrel::mediatest::decodablePng(width, height);
    }
    // A fresh library and journal for the next test function.
    Q_INVOKABLE void reset()
    {
        for (const tavrel::Flashcard &card : harness.storedCards())
            harness.repository->deleteFlashcard(card.id);
        harness.journal = std::make_shared<tavrel::InMemoryEditorDraftJournal>();
        pagesAnnounceThemselves = true;
        pageLoadMilliseconds = 40;
        // The page belongs to whoever received it from the factory, so the pointer is dropped here
        // before it can outlast that page.
        lastPage = nullptr;
        // The new maker has to be in place before makerChanged is emitted, since QML bindings read
        // the property again in answer to that signal.
        m_maker = makeMaker();
        emit makerChanged();
    }

signals:
    void makerChanged();

public:

    CardEditorHarness harness;
    // Not owned. It points at the page made last, so a second editor takes over all the methods
    // above that act on a page.
    CardEditorTestPage *lastPage = nullptr;
    // This and the load time are read when a page is made; changing them affects the next page and
    // leaves an open one as it is.
    bool pagesAnnounceThemselves = true;
    double pageLoadMilliseconds = 40;

private:
    // Both factories capture this and read harness and the page settings at the time of the call.
    // The support must therefore outlive the maker, which holds because m_maker is a member
    // declared after harness and so is destroyed before it.
    std::unique_ptr<tavrel::RichCardEditorHostMaker> makeMaker()
    {
        return std::make_unique<tavrel::RichCardEditorHostMaker>(
            [this](const QUuid &deckID, const std::optional<QUuid> &cardID, const QList<tavrel::CardEditorSeed> &seeds) {
                return std::make_unique<tavrel::CardEditorViewModel>(deckID, cardID, harness.dependencies(), seeds);
            },
            [this](const tavrel::EditorMediaSchemeHandler::ImageLoader &) -> std::unique_ptr<tavrel::EditorWebView> {
                // The image loader that the host passes is ignored, as the test page stands in for
                // the web view.
                auto page = std::make_unique<CardEditorTestPage>(pagesAnnounceThemselves);
                page->loadMilliseconds = pageLoadMilliseconds;
                // Taken before the unique_ptr is handed over, after which the host side owns the
                // page.
                lastPage = page.get();
                return page;
            });
    }

    std::unique_ptr<tavrel::RichCardEditorHostMaker> m_maker;
    QTemporaryDir m_folder;
    QStringList m_proposalIDs;
};

// Qt Quick Test calls qmlEngineAvailable() by its name on this object before it loads the QML
// tests, so the import path and context property are there when they are compiled. The engine
// doesn't own the support, which has to live as long as the run.
class CardEditorQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("cardEditorSupport"), &support);
    }

public:
    CardEditorQuickSupport support;
};

} // namespace

TEST(CardEditorQuick, SheetToolbarDraftsAnswersLinksAndImageViewer)
{
    CardEditorQuickSetup setup;
    // Its own folder: the deck page's Quick tests beside it need another context.
    const QByteArray folder = tavrel::testing::quickFolderBeside(__FILE__, QStringLiteral("cardeditorquick"));
    // The setup lives on this test's stack for the whole run. A failing QML test function shows up
    // here as a result other than 0.
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("CardEditorScreens", folder, &setup), 0);
}

#include "RichCardEditorQuickTest.moc"
