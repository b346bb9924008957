#pragma once

// What one note page shows and does, over the page's editor host and the note's card view model:
// the toolbar's word count and edit time, the place chips, the empty-note hints' condition, the
// actions menu's entries, the page's notices ("No card made", the rename report), making cards
// from the selection or the note's cloze markers, renaming with link updates and studying the
// note's cards. The page's QML binds to it and forwards clicks; the page's callbacks hear about it
// through the signals. Main thread only.

#include "Library/LibraryEnumerations.h"
#include "Notes/NoteRelativeDate.h"
#include "Notes/StudyNoteDocument.h"
#include "ViewModels/CardEditor/CardEditorRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class NoteCardsViewModel;
class NoteEditorHost;
class NotePageServices;
class StudyNoteEditorSessionController;

// What a note page's texts are made of; every function answers for the values given.
struct NotePageTexts {
    // Runs of characters that are neither white space nor line breaks over every block's plain
    // text, the blocks joined with one space.
    [[nodiscard]] static int wordCount(const StudyNoteDocument &document);
    // "1 word" or "{n} words", " · ", "Edited " and the edit time (inline day word).
    [[nodiscard]] static QString statusText(int wordCount, const QDateTime &lastEdited, const NoteDateContext &dates);
    // The later of the note's metadata change and its latest block change.
    [[nodiscard]] static QDateTime lastEditedAt(const StudyNoteDocument &document);
    // At most one block, whose plain text has fewer than 40 characters as the user sees them.
    [[nodiscard]] static bool isNearlyEmpty(const StudyNoteDocument &document);
    // The "Renamed" report for the number of other notes rewritten.
    [[nodiscard]] static QString renameReport(int rewritten);
    // "Created " and the abbreviated date without a time.
    [[nodiscard]] static QString createdText(const QDateTime &createdAt, const NoteDateContext &dates);

    static inline const QString noDeckNotice = QStringLiteral("Create a deck first — a card has to live somewhere.");
    static inline const QString untitledStudyTitle = QStringLiteral("Untitled note");
};

class NotePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for one note page by NotePageServices.")
    Q_MOC_INCLUDE("Notes/NoteEditorHost.h")
    Q_MOC_INCLUDE("ViewModels/Notes/NoteCardsViewModel.h")
    Q_MOC_INCLUDE("ViewModels/Notes/StudyNoteEditorSessionController.h")
    Q_PROPERTY(QString noteId READ noteIdText CONSTANT)
    Q_PROPERTY(tavrel::NoteEditorHost *host READ host CONSTANT)
    Q_PROPERTY(tavrel::StudyNoteEditorSessionController *session READ session CONSTANT)
    Q_PROPERTY(tavrel::NoteCardsViewModel *cards READ cards CONSTANT)
    Q_PROPERTY(bool isReady READ isReady NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // These three follow typing (blocksChanged, which every `changed` brings too).
    Q_PROPERTY(int wordCount READ wordCount NOTIFY blocksChanged)
    // "2 words · Edited today at 3:45 PM".
    Q_PROPERTY(QString statusText READ statusText NOTIFY blocksChanged)
    // Ready and nearly empty: the page lays its hints over the editor.
    Q_PROPERTY(bool showsHints READ showsHints NOTIFY blocksChanged)
    // [{symbol, name}]: the note's folder, then its linked decks in their order.
    Q_PROPERTY(QVariantList placeChips READ placeChips NOTIFY changed)
    Q_PROPERTY(QString createdText READ createdText NOTIFY changed)
    // [{id, name, isLinked}] in the directory's order; empty shows "No decks yet".
    Q_PROPERTY(QVariantList deckEntries READ deckEntries NOTIFY changed)
    // [{id, name}] after "None" (the empty id).
    Q_PROPERTY(QVariantList folderEntries READ folderEntries NOTIFY changed)
    // The session's status line and image failure; empty while there is none.
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    Q_PROPERTY(QString mediaErrorMessage READ mediaErrorMessage NOTIFY changed)
    // The "No card made" alert's text; up while not empty.
    Q_PROPERTY(QString cardNotice READ cardNotice NOTIFY cardNoticeChanged)
    // The rename report alert's title ("Renamed", or "Not renamed" for a failure) and text; up
    // while the text is not empty.
    Q_PROPERTY(QString renameReportTitle READ renameReportTitle NOTIFY renameReportChanged)
    Q_PROPERTY(QString renameReport READ renameReport NOTIFY renameReportChanged)
    // From a create entry until the card editor of its composition has closed: further create
    // entries and the editor's "Create card" do nothing meanwhile.
    Q_PROPERTY(bool isComposing READ isComposing NOTIFY isComposingChanged)
    Q_PROPERTY(bool isRenaming READ isRenaming NOTIFY isRenamingChanged)

public:
    // The host is the page's until release() (or the model's end) hands it to the services, which
    // keep it until it has closed.
    NotePageModel(NotePageServices &services, std::unique_ptr<NoteEditorHost> host, std::unique_ptr<NoteCardsViewModel> cards,
                  std::function<NoteDateContext()> dates = {}, QObject *parent = nullptr);
    ~NotePageModel() override;

    [[nodiscard]] QString noteIdText() const;
    [[nodiscard]] NoteEditorHost *host() const;
    [[nodiscard]] StudyNoteEditorSessionController *session() const;
    [[nodiscard]] NoteCardsViewModel *cards() const { return m_cards.get(); }
    [[nodiscard]] bool isReady() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] int wordCount() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool showsHints() const;
    [[nodiscard]] QVariantList placeChips() const;
    [[nodiscard]] QString createdText() const;
    [[nodiscard]] QVariantList deckEntries() const;
    [[nodiscard]] QVariantList folderEntries() const;
    [[nodiscard]] QString statusMessage() const;
    [[nodiscard]] QString mediaErrorMessage() const;
    [[nodiscard]] const QString &cardNotice() const { return m_cardNotice; }
    [[nodiscard]] const QString &renameReportTitle() const { return m_renameReportTitle; }
    [[nodiscard]] const QString &renameReport() const { return m_renameReport; }
    [[nodiscard]] bool isComposing() const { return m_isComposing; }
    [[nodiscard]] bool isRenaming() const { return m_isRenaming; }

    // The page appeared: the note's cards and their deck.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void applyTheme(bool dark);
    // A new note's page: the editor's caret goes to the end of the title (the page gives the web view
    // the keyboard).
    Q_INVOKABLE void focusEditor();
    // The window left the active state.
    Q_INVOKABLE void windowDeactivated();
    // The editor's formula at the caret (its field takes the keys) and its image request (the page's
    // open panel), as the card editor binds them.
    Q_INVOKABLE void insertFormula();
    Q_INVOKABLE void insertImage();

    // Menu entries.
    Q_INVOKABLE void toggleDeck(const QString &deckID);
    // The empty id for "None".
    Q_INVOKABLE void moveToFolder(const QString &folderID);
    // "basic", "multipleChoice" or "cloze": seeds from the selection, after a capture.
    Q_INVOKABLE void createCard(const QString &cardType);
    Q_INVOKABLE void createClozeCards();
    // The rename alert's "Rename" with its draft: nothing for a blank draft; otherwise the editor is
    // captured first, then the note renamed, and the report follows.
    Q_INVOKABLE void commitRename(const QString &draft);
    // The whole note's cards, or those made from the blocks given (an outline section's).
    Q_INVOKABLE void study(const QStringList &blockIDs = {});

    // The workspace's side of a composition: the card editor saved cards (from the proposal with
    // that id, empty for none) into the deck; its sheet closed.
    Q_INVOKABLE void recordCreatedCards(const QString &compositionID, const QStringList &cardIDs, const QString &deckID,
                                        const QString &proposalID);
    Q_INVOKABLE void compositionClosed(const QString &compositionID);

    Q_INVOKABLE void clearCardNotice();
    Q_INVOKABLE void clearRenameReport();
    Q_INVOKABLE void clearMediaError();

    // The page is going: the host takes its last capture and closes on, kept by the services, which
    // report the editor's last scroll offset once it has closed.
    Q_INVOKABLE void release();

    QCoro::Task<void> runCreateCard(CardType type);
    QCoro::Task<void> runCreateClozeCards();
    QCoro::Task<void> runRename(QString title);

signals:
    void changed();
    // The note's blocks changed: the word count, the edit time and the hints.
    void blocksChanged();
    // The note's title changed.
    void contentChanged();
    // {id, deckId, decks: [{id, name}], editorComposition}: the workspace opens the card editor
    // with `editorComposition` (for RichCardEditorHostMaker::openComposition).
    void composeRequested(const QVariantMap &composition);
    // A StudySession of the note's cards.
    void studyRequested(const QVariant &session);
    // {data, caption}: an image of the note to show in the image viewer.
    void imageTapped(const QVariantMap &tap);
    void cardNoticeChanged();
    void renameReportChanged();
    void isComposingChanged();
    void isRenamingChanged();

private:
    [[nodiscard]] const StudyNoteDocument &document() const;
    // False when the editor was ready and its capture failed: the live selection no longer matches
    // the stored note, so nothing may be cut from it.
    [[nodiscard]] bool captureFailed(bool wasReady, bool captured);
    void composeCards(const QList<CardEditorSeed> &seeds);
    void handleSelectionAction();
    void handleImagePreview();
    void noteMayHaveChanged();
    void setCardNotice(const QString &notice);
    void setRenameReport(const QString &title, const QString &report);
    void setComposing(bool composing);
    void setRenaming(bool renaming);

    // Hands the host over to close; once.
    void handOverHost();

    NotePageServices &m_services;
    std::unique_ptr<NoteEditorHost> m_ownedHost;
    QPointer<NoteEditorHost> m_host;
    std::unique_ptr<NoteCardsViewModel> m_cards;
    std::function<NoteDateContext()> m_dates;
    QString m_lastTitle;
    QString m_cardNotice;
    QString m_renameReportTitle;
    QString m_renameReport;
    bool m_isComposing = false;
    bool m_isRenaming = false;
    // The composition the workspace shows, and its seeds by proposal id.
    QUuid m_compositionID;
    QList<CardEditorSeed> m_compositionSeeds;
};

} // namespace tavrel
