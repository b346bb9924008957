#pragma once

// The notes section's view state over its list model: the open tabs and their titles, the scroll
// offset remembered per open note, the focus stage, the note waiting for delete confirmation, the
// one card composition waiting for its sheet, and the list column's sort order, grouping, collapsed
// groups, rows and count line. The screen is built anew each time the section is chosen, and so is
// this controller: nothing here outlives it.

#include "Notes/NoteNavigatorRows.h"
#include "Notes/NoteTabSet.h"
#include "Notes/StudyNoteSummary.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class AppContainer;
class NotesListViewModel;
class StudyNoteLinkDirectory;

// Standard shows the list beside the note, document hides the list, immersive hides the
// application's sidebar too; stepped through in this order and round again.
enum class NoteFocusStage { standard, document, immersive };

[[nodiscard]] QString rawValue(NoteFocusStage stage);
[[nodiscard]] std::optional<NoteFocusStage> noteFocusStageFromRawValue(QStringView text);
[[nodiscard]] NoteFocusStage nextStage(NoteFocusStage stage);

// What a tab shows: titles of 25 or more user-perceived characters become their first 23, without
// spaces or tabs at either end, and "…".
[[nodiscard]] QString noteTabTitle(const QString &fullTitle);

class NoteWorkspaceController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the notes section by the root controller.")
    Q_MOC_INCLUDE("ViewModels/Notes/NotesListViewModel.h")
    Q_PROPERTY(tavrel::NotesListViewModel *list READ list CONSTANT)
    // [{id, title, fullTitle}] in tab order.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    // Empty while no tab is active.
    Q_PROPERTY(QString activeId READ activeIdText NOTIFY tabsChanged)
    Q_PROPERTY(QStringList openIds READ openIdTexts NOTIFY tabsChanged)
    // "standard", "document" or "immersive".
    Q_PROPERTY(QString focusStage READ focusStageText WRITE setFocusStageText NOTIFY focusStageChanged)
    Q_PROPERTY(bool showsNavigator READ showsNavigator NOTIFY focusStageChanged)
    Q_PROPERTY(bool hidesAppSidebar READ hidesAppSidebar NOTIFY focusStageChanged)
    // 78 while immersive, where the window's own controls sit beside the tabs; else 0.
    Q_PROPERTY(int tabLeadingInset READ tabLeadingInset NOTIFY focusStageChanged)
    Q_PROPERTY(bool hasPendingDeletion READ hasPendingDeletion NOTIFY pendingDeletionChanged)
    // "\"<title>\" and everything in it will be removed."; empty without a pending deletion.
    Q_PROPERTY(QString deletionMessage READ deletionMessage NOTIFY pendingDeletionChanged)
    // The page's state object for the active note; null without an active tab or when its note cannot
    // be loaded (the page area then shows the empty state, the tab stays).
    Q_PROPERTY(QObject *activePage READ activePage NOTIFY activePageChanged)
    // The active note was just made here (the new-note buttons, a template): its page takes the
    // keyboard once ready, since the user is about to type. Off once another note is shown.
    Q_PROPERTY(bool activeNoteIsNew READ activeNoteIsNew NOTIFY activePageChanged)
    // "Create a note to begin." without any note, else "Open a note, or create one.".
    Q_PROPERTY(QString emptyPageText READ emptyPageText NOTIFY notesChanged)
    Q_PROPERTY(bool hasPendingComposition READ hasPendingComposition NOTIFY pendingCompositionChanged)
    Q_PROPERTY(QVariant pendingComposition READ pendingComposition NOTIFY pendingCompositionChanged)

    // The list column.
    Q_PROPERTY(QString sortOrder READ sortOrderText WRITE setSortOrderText NOTIFY rowsChanged)
    // [{id, title}] in menu order.
    Q_PROPERTY(QVariantList sortOrders READ sortOrders CONSTANT)
    Q_PROPERTY(bool groupsByFolder READ groupsByFolder WRITE setGroupsByFolder NOTIFY rowsChanged)
    // The column's rows for its list (role "row", a noteNavigatorRowRecord map), made lazily.
    Q_PROPERTY(QAbstractListModel *rowModel READ rowModel CONSTANT)
    // Every row's map at once, for whoever needs them all.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY listStateChanged)
    // "No notes yet" or "Nothing matches that" while the filtered list is empty; else empty.
    Q_PROPERTY(QString navigatorEmptyText READ navigatorEmptyText NOTIFY listStateChanged)
    // [{id, name, symbolName, summary}] of the built-in templates.
    Q_PROPERTY(QVariantList templates READ templates CONSTANT)
    // The filter menu's checkable entries, each [{title, value, isChecked}]; tags and courses are empty
    // lists when there are none.
    Q_PROPERTY(QVariantList tagChoices READ tagChoices NOTIFY listStateChanged)
    Q_PROPERTY(QVariantList kindChoices READ kindChoices NOTIFY listStateChanged)
    Q_PROPERTY(QVariantList statusChoices READ statusChoices NOTIFY listStateChanged)
    Q_PROPERTY(QVariantList courseChoices READ courseChoices NOTIFY listStateChanged)

public:
    // Makes the page's state object for a note at a remembered scroll offset; none when the note
    // cannot be loaded.
    using PageMaker = std::function<std::unique_ptr<QObject>(const QUuid &noteID, double scrollOffset)>;

    NoteWorkspaceController(std::unique_ptr<NotesListViewModel> list, std::shared_ptr<StudyNoteLinkDirectory> directory,
                            PageMaker makePage, NoteRowDateText dateText, QObject *parent = nullptr);
    ~NoteWorkspaceController() override;
    // Over the container's list of every note (read off the main thread where the container can) and
    // its folder directory; a note's page is made where its note is stored (its editor by the page).
    [[nodiscard]] static std::unique_ptr<NoteWorkspaceController> make(const AppContainer &container);

    [[nodiscard]] NotesListViewModel *list() const { return m_list.get(); }
    [[nodiscard]] const NoteTabSet &tabSet() const { return m_tabs; }
    [[nodiscard]] QVariantList tabs() const;
    [[nodiscard]] QString activeIdText() const;
    [[nodiscard]] QStringList openIdTexts() const;
    [[nodiscard]] NoteFocusStage focusStage() const { return m_focus; }
    void setFocusStage(NoteFocusStage stage);
    [[nodiscard]] QString focusStageText() const { return rawValue(m_focus); }
    void setFocusStageText(const QString &text);
    [[nodiscard]] bool showsNavigator() const { return m_focus == NoteFocusStage::standard; }
    [[nodiscard]] bool hidesAppSidebar() const { return m_focus == NoteFocusStage::immersive; }
    [[nodiscard]] int tabLeadingInset() const { return m_focus == NoteFocusStage::immersive ? 78 : 0; }
    [[nodiscard]] const std::optional<StudyNoteSummary> &pendingDeletion() const { return m_pendingDeletion; }
    [[nodiscard]] bool hasPendingDeletion() const { return m_pendingDeletion.has_value(); }
    [[nodiscard]] QString deletionMessage() const;
    [[nodiscard]] QObject *activePage() const { return m_activePage.get(); }
    [[nodiscard]] bool activeNoteIsNew() const { return m_newNote && m_newNote == m_tabs.activeID; }
    [[nodiscard]] QString emptyPageText() const;
    [[nodiscard]] bool hasPendingComposition() const { return m_pendingComposition.isValid(); }
    [[nodiscard]] QVariant pendingComposition() const { return m_pendingComposition; }
    [[nodiscard]] std::optional<double> viewportOffset(const QUuid &noteID) const;

    [[nodiscard]] NoteSortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(NoteSortOrder order);
    [[nodiscard]] QString sortOrderText() const { return rawValue(m_sortOrder); }
    void setSortOrderText(const QString &text);
    [[nodiscard]] QVariantList sortOrders() const;
    [[nodiscard]] bool groupsByFolder() const { return m_groupsByFolder; }
    void setGroupsByFolder(bool grouped);
    [[nodiscard]] const QSet<QString> &collapsedFolders() const { return m_collapsedFolders; }
    [[nodiscard]] QAbstractListModel *rowModel() const { return m_rowModel; }
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QString countText() const;
    [[nodiscard]] QString navigatorEmptyText() const;
    [[nodiscard]] QVariantList templates() const;
    [[nodiscard]] QVariantList tagChoices() const;
    [[nodiscard]] QVariantList kindChoices() const;
    [[nodiscard]] QVariantList statusChoices() const;
    [[nodiscard]] QVariantList courseChoices() const;

    // Once on screen: reloads the list, then serves the shell's pending note (empty: none).
    Q_INVOKABLE void appeared(const QString &pendingNoteId);
    // A request from another screen: reloads the list, then opens the note. Empty or no id: nothing.
    Q_INVOKABLE void openPendingNote(const QString &noteId);
    // Off the main thread when the list reads there (the tabs' titles follow once it has read), else
    // at once.
    Q_INVOKABLE void reload();

    void openNote(const QUuid &noteID);
    void selectTab(const QUuid &noteID);
    void closeTab(const QUuid &noteID);
    void reloadAndOpen(const QUuid &noteID);
    void requestDeletion(const QUuid &noteID);
    // A page's report of its scroll position; a note whose tab is closed keeps none (its page may
    // report once more while it closes).
    void setViewportOffset(const QUuid &noteID, double offset);
    Q_INVOKABLE void openNote(const QString &noteId);
    Q_INVOKABLE void selectTab(const QString &noteId);
    Q_INVOKABLE void closeTab(const QString &noteId);
    Q_INVOKABLE void reloadAndOpen(const QString &noteId);
    Q_INVOKABLE void requestDeletion(const QString &noteId);
    Q_INVOKABLE void setViewportOffset(const QString &noteId, double offset);
    // The remembered offset of an open note, 0 when none.
    Q_INVOKABLE double viewportOffsetOf(const QString &noteId) const;
    // The review launch of a study session a page hands on (a StudySession): its cards in order, no
    // filters; an invalid value for anything else.
    Q_INVOKABLE QVariant reviewLaunchFor(const QVariant &session) const;
    // A created note opens in a tab; a failed creation opens none (the list says why).
    Q_INVOKABLE void createNote();
    Q_INVOKABLE void createNoteFromTemplate(const QString &templateId);
    Q_INVOKABLE void cancelDeletion();
    // Closes the note's tab, forgets its offset, deletes it, then closes every tab whose note is gone.
    Q_INVOKABLE void confirmDeletion();
    Q_INVOKABLE void cycleFocus() { setFocusStage(nextStage(m_focus)); }
    Q_INVOKABLE void previousTab() { moveActive(-1); }
    Q_INVOKABLE void nextTab() { moveActive(1); }
    // The one composition the card sheet shows; a new one replaces a waiting one.
    Q_INVOKABLE void setPendingComposition(const QVariant &composition);
    Q_INVOKABLE void clearPendingComposition();

    // The list column's controls.
    Q_INVOKABLE void toggleFolderCollapsed(const QString &key);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void toggleTag(const QString &normalizedName);
    // The entry's raw value, or "" for "Any"; choosing the checked entry again clears the filter.
    Q_INVOKABLE void chooseKind(const QString &rawValue);
    Q_INVOKABLE void chooseStatus(const QString &rawValue);
    Q_INVOKABLE void chooseCourse(const QString &course);

signals:
    void tabsChanged();
    void focusStageChanged();
    void pendingDeletionChanged();
    void activePageChanged();
    void notesChanged();
    void pendingCompositionChanged();
    void rowsChanged();
    // The count line, the empty text and the filter menu's entries.
    void listStateChanged();

private:
    void changeTabs(const std::function<void(NoteTabSet &)> &change);
    void moveActive(int offset);
    void rebuildRows();
    void updateActivePage();
    void setPendingDeletion(std::optional<StudyNoteSummary> note);
    void openCreated(const std::optional<QUuid> &noteID);

    std::unique_ptr<NotesListViewModel> m_list;
    std::shared_ptr<StudyNoteLinkDirectory> m_directory;
    PageMaker m_makePage;
    NoteTabSet m_tabs;
    QHash<QUuid, double> m_viewportOffsets;
    NoteFocusStage m_focus = NoteFocusStage::standard;
    std::optional<StudyNoteSummary> m_pendingDeletion;
    QVariant m_pendingComposition;
    // Made for the active note; deleted later, so the page still showing it goes first.
    std::unique_ptr<QObject, void (*)(QObject *)> m_activePage{nullptr, [](QObject *page) { page->deleteLater(); }};
    std::optional<QUuid> m_activePageNote;
    // The note made last, while it stays the active one.
    std::optional<QUuid> m_newNote;
    NoteSortOrder m_sortOrder = NoteSortOrder::lastEdited;
    bool m_groupsByFolder = false;
    QSet<QString> m_collapsedFolders;
    NoteNavigatorRowModel *m_rowModel = nullptr; // a child
};

} // namespace tavrel
