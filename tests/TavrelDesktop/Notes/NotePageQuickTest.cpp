/*
 * Runs the note page's Quick tests with C++ support behind them. The setup object gives each QML
 * engine a support object, through which the QML functions fill an in-memory library, act as the
 * user inside the last editor page, and read back what was stored. The support object holds one
 * library at a time, and reset() replaces it whole, so notes, failures and flags do not pass from
 * one test to the next. Ids cross between QML and C++ as text. Calls that act on the editor page
 * need a page to have been opened since the last reset.
 */
#include "Deck/RichCardEditorHost.h"
#include "Notes/NotePageServices.h"

#include "NotePageFixture.h"
#include "QuickTestFolder.h"

#include <QFileInfo>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantList>

#include <gtest/gtest.h>

namespace {

using tavrel::notepagetest::NotePageLibrary;

// What the note page's Quick tests reach in C++: the page services over a fresh in-memory library
// for each test function, notes, decks and folders to put in it, the last editor page made (to
// announce it, type, select and choose its actions) and what the stores hold afterwards.
class NotePageQuickSupport : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *services READ services NOTIFY servicesChanged)
    Q_PROPERTY(bool pagesAnnounceThemselves READ pagesAnnounceThemselves WRITE setPagesAnnounceThemselves)

public:
    NotePageQuickSupport() : m_library(std::make_unique<NotePageLibrary>()) {}

    QObject *services() const { return m_library->services.get(); }
    bool pagesAnnounceThemselves() const { return m_library->pagesAnnounceThemselves; }
    // Affects pages made after the call; a page that is already open keeps the behaviour it was
    // made with. A reset puts the flag back to true.
    void setPagesAnnounceThemselves(bool announces) { m_library->pagesAnnounceThemselves = announces; }

    Q_INVOKABLE void reset()
    {
        // The old library's hosts close first, with the old page gone.
        m_library = std::make_unique<NotePageLibrary>();
        // Sent after the new library is in place, so a binding that reads `services` again gets
        // the new object.
        emit servicesChanged();
    }

    // A note of these paragraphs (the first is its title); its id.
    Q_INVOKABLE QString addNote(const QStringList &paragraphs)
    {
        const QUuid id = QUuid::createUuid();
        m_library->putNote(id, paragraphs);
        return tavrel::uuidUpperText(id);
    }
    Q_INVOKABLE QString addDeck(const QString &name) { return tavrel::uuidUpperText(m_library->addDeck(name)); }
    Q_INVOKABLE QString addFolder(const QString &name)
    {
        const QUuid id = QUuid::createUuid();
        // The page's view models share this directory, and it hands out its current list whenever
        // asked, so a folder can be added after the services were made.
        m_library->directory->folders.append({id, name});
        return tavrel::uuidUpperText(id);
    }
    // Replaces the note's links instead of adding to them: an empty folder id takes the note out
    // of its folder, and an empty list leaves it with no linked decks. The note must already be
    // stored.
    Q_INVOKABLE void linkNote(const QString &noteID, const QString &folderID, const QStringList &deckIDs)
    {
        tavrel::StudyNote note = m_library->notes->note(uuid(noteID)).value();
        note.folderID = folderID.isEmpty() ? std::nullopt : std::optional(uuid(folderID));
        note.linkedDeckIDs.clear();
        for (const QString &deck : deckIDs)
            note.linkedDeckIDs.append(uuid(deck));
        m_library->notes->saveNote(note, std::nullopt);
    }
    Q_INVOKABLE void failWrites(bool fails)
    {
        // Passing false clears the failure; a reset clears it too, since it brings a new store.
        m_library->notes->setWriteFailure(fails ? std::optional(tavrel::StudyNoteStoreError(
                                                      tavrel::StudyNoteStoreError::Kind::writeFailed))
                                                : std::nullopt);
    }

    // The editor page.
    Q_INVOKABLE void announce() { page().announce(); }
    // Gives an empty list before the first page is made, so a test may ask at any time.
    Q_INVOKABLE QStringList commands() const { return m_library->lastPage ? m_library->lastPage->commands : QStringList(); }
    // Every message type the page was sent, an editor command as "editorCommand <name>".
    Q_INVOKABLE QStringList received() const { return m_library->lastPage ? m_library->lastPage->received : QStringList(); }
    Q_INVOKABLE void setScrollTop(double offset) { page().scrollTop = offset; }
    // Keeps the page's captures unanswered until releaseFlushes(), which lets a test look at a
    // page that is closing.
    Q_INVOKABLE void holdFlushes() { page().holdsFlushes = true; }
    Q_INVOKABLE void releaseFlushes() { page().releaseFlushes(); }
    // The note's paragraphs as typed, keeping the stored blocks' ids in order; not reported.
    Q_INVOKABLE void typeUnreported(const QString &noteID, const QStringList &paragraphs)
    {
        page().typeUnreported(typed(noteID, paragraphs));
    }
    // The same, reported as the page reports typing.
    Q_INVOKABLE void type(const QString &noteID, const QStringList &paragraphs) { page().type(typed(noteID, paragraphs)); }
    Q_INVOKABLE void selectWholeNote(const QString &noteID)
    {
        std::vector<QUuid> ids;
        // Kept in a variable so that the document outlives the loop over its blocks. The ids are
        // those of the store, so a block that was typed but not yet saved is not selected.
        const tavrel::StudyNoteDocument stored = m_library->notes->document(uuid(noteID)).value();
        for (const tavrel::StudyNoteBlock &block : stored.blocks())
            ids.push_back(block.block.id);
        page().selectBlocks(ids);
    }
    Q_INVOKABLE void chooseSelectionAction(const QString &id) { page().chooseSelectionAction(id); }

    // What the stores hold.
    Q_INVOKABLE QStringList storedTexts(const QString &noteID) const
    {
        QStringList texts;
        const tavrel::StudyNoteDocument stored = m_library->notes->document(uuid(noteID)).value();
        // A block without preview text gives an empty string instead of being left out, so
        // positions in the list match positions in the note.
        for (const tavrel::StudyNoteBlock &block : stored.blocks())
            texts.append(block.block.kind.previewText().value_or(QString()));
        return texts;
    }
    Q_INVOKABLE bool hasLiveSessions() const { return m_library->registry->hasLiveSessions(); }
    Q_INVOKABLE int closingHostCount() const { return m_library->services->closingHostCount(); }
    // A composition's proposals as [{type, front, back}].
    Q_INVOKABLE QVariantList proposals(const QVariantMap &composition) const
    {
        QVariantList made;
        const auto editorComposition =
            composition.value(QStringLiteral("editorComposition")).value<tavrel::CardEditorComposition>();
        // Reduced to text values that QML can compare directly, in the order of the seeds.
        for (const tavrel::CardEditorSeed &seed : editorComposition.seeds)
            made.append(QVariantMap{{QStringLiteral("type"), tavrel::rawValue(seed.type)},
                                    {QStringLiteral("front"), seed.document.front.previewText()},
                                    {QStringLiteral("back"), seed.document.back.previewText()}});
        return made;
    }

signals:
    void servicesChanged();

private:
    // Matches paragraphs to stored blocks by position. With two stored blocks and three
    // paragraphs, the first two keep their ids and the third gets a new one; with fewer
    // paragraphs, the trailing blocks are missing from the result, as if deleted. Each block
    // becomes a paragraph, whatever kind was stored.
    tavrel::CardSideDocument typed(const QString &noteID, const QStringList &paragraphs) const
    {
        const QList<tavrel::StudyNoteBlock> stored = m_library->notes->document(uuid(noteID))->blocks();
        tavrel::CardSideDocument document;
        for (qsizetype i = 0; i < paragraphs.size(); ++i)
            document.blocks.append(tavrel::testing::paragraphBlock(
                i < stored.size() ? stored[i].block.id : QUuid::createUuid(), paragraphs[i]));
        return document;
    }
    // Text that is not a UUID becomes the null id, which then matches no note made here.
    static QUuid uuid(const QString &text) { return tavrel::parseUuidText(QStringView(text)).value_or(QUuid()); }
    // Needs an open editor page: the pointer is set when a page is made and does not own it.
    tavrel::notepagetest::NoteEditorTestPage &page() const { return *m_library->lastPage; }

    // Held by pointer so that reset() can exchange the stores, the services and the page pointer
    // in one step.
    std::unique_ptr<NotePageLibrary> m_library;
};

// Qt Quick Test finds the slot by its name and calls it with the engine before the QML tests run,
// which is why the import path and the context property are set there.
class NotePageQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("notePageSupport"), &support);
    }

public:
    // The context property does not own the object, so it lives in the setup object, which stays
    // on the stack for the whole run.
    NotePageQuickSupport support;
};

} // namespace

// The whole folder of QML tests counts as one test here; a result of 0 means that none of its
// functions failed.
TEST(NotePageQuick, PageToolbarAlertsRenameCardsAndTeardown)
{
    NotePageQuickSetup setup;
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("NotePage", tavrel::testing::quickFolderBeside(__FILE__), &setup), 0);
}

#include "NotePageQuickTest.moc"
