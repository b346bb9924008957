#pragma once

#include "Shell/DesktopSection.h"

#include <QObject>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class AccountSession;
class AppContainer;
class ArchiveBoard;
class CalendarViewModel;
class ArchiveViewModel;
class FoldersViewModel;
class InterchangeImportController;
class HomeViewModel;
class NoteEditorFlushing;
class NotePageServices;
class NoteWorkspaceController;
class StudyNoteEditorQuitFlusher;
class PomodoroController;
class ProfileViewModel;
class ProgressSheets;
class ProgressViewModel;
class QuitCoordinator;
class ReviewPresenter;
class RichCardEditorHostMaker;
class DeckPageServices;
class ReviewSettingsFormFactory;
class StudyPlanSheetFactory;
class SettingsAbout;
class SyncStatusSource;
class UniversalSearchViewModel;

// What changing section does to the shared view models; the real one calls them, tests record.
class RootEffects {
public:
    virtual ~RootEffects() = default;
    virtual void reloadFolders() = 0;
    virtual void reloadHome() = 0;
    virtual void refreshProgress(const ProgressRefresh &refresh) = 0;
};

// The account session and the sync controller as the window's start-up sees them.
class ShellStartup {
public:
    virtual ~ShellStartup() = default;
    // Puts the account session into the stored session's state; reports no failure.
    virtual QCoro::Task<void> restoreSession() = 0;
    // Starts the sync lifecycle (idempotent), then sends the first trigger of the run.
    virtual void startSyncLifecycle() = 0;
    virtual void triggerAppActivated() = 0;
};

// For tests: always signed out, sync off; it only counts what it was asked.
class SignedOutShellStartup final : public ShellStartup {
public:
    QCoro::Task<void> restoreSession() override;
    void startSyncLifecycle() override { ++syncLifecycleStarts; }
    void triggerAppActivated() override { ++appActivatedTriggers; }

    int sessionRestores = 0;
    int syncLifecycleStarts = 0;
    int appActivatedTriggers = 0;
};

// The main window's content once the library is open: owns the view models that several sections
// share for the whole run, the selected section, the identifiers handed from one section to another,
// the palette and sidebar flags and the quit path, so that each section's screen can be built anew.
class RootController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built for the opened library by the application.")
    Q_MOC_INCLUDE("Shell/QuitCoordinator.h")
    Q_MOC_INCLUDE("Library/ArchiveBoard.h")
    Q_MOC_INCLUDE("Notes/NoteWorkspaceController.h")
    Q_PROPERTY(QString selection READ selectionRawValue WRITE select NOTIFY selectionChanged)
    Q_PROPERTY(QString pendingDeck READ pendingDeckText NOTIFY pendingDeckChanged)
    Q_PROPERTY(QString pendingFolder READ pendingFolderText NOTIFY pendingFolderChanged)
    Q_PROPERTY(QString pendingNote READ pendingNoteText NOTIFY pendingNoteChanged)
    Q_PROPERTY(bool isSearching READ isSearching WRITE setSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(bool isSidebarHidden READ isSidebarHidden WRITE setSidebarHidden NOTIFY isSidebarHiddenChanged)
    // [{id, title, sections: [section raw values]}], in sidebar order.
    Q_PROPERTY(QVariantList sidebarGroups READ sidebarGroups CONSTANT)
    Q_PROPERTY(QObject *home READ homeObject CONSTANT)
    Q_PROPERTY(QObject *progress READ progressObject CONSTANT)
    // The calendar section's view model, kept for the whole run.
    Q_PROPERTY(QObject *calendar READ calendarObject CONSTANT)
    Q_PROPERTY(QObject *folders READ foldersObject CONSTANT)
    Q_PROPERTY(QObject *profile READ profileObject CONSTANT)
    Q_PROPERTY(QObject *universalSearch READ universalSearchObject CONSTANT)
    Q_PROPERTY(QObject *pomodoro READ pomodoroObject CONSTANT)
    // Opens the review session sheet for the screens' review launches.
    Q_PROPERTY(QObject *reviews READ reviewsObject CONSTANT)
    // Makes the card editor sheet's session host for each opening.
    Q_PROPERTY(QObject *cardEditors READ cardEditorsObject CONSTANT)
    // The deck page's related notes and card readers.
    Q_PROPERTY(QObject *deckServices READ deckServicesObject CONSTANT)
    // The note pages' editors and card models, registered with the quit path's note sessions.
    Q_PROPERTY(QObject *notePages READ notePagesObject CONSTANT)
    // Builders of the study plan sheet's and the session settings sheet's state, for their presenters.
    Q_PROPERTY(QObject *studyPlanSheets READ studyPlanSheetsObject CONSTANT)
    Q_PROPERTY(QObject *reviewSettingsForms READ reviewSettingsFormsObject CONSTANT)
    // Builders of the mastery card list sheet's and the sync conflicts sheet's state.
    Q_PROPERTY(QObject *progressSheets READ progressSheetsObject CONSTANT)
    // The settings panel's account session, sync status and about data.
    Q_PROPERTY(QObject *accountSession READ accountSessionObject CONSTANT)
    Q_PROPERTY(QObject *syncStatus READ syncStatusObject CONSTANT)
    Q_PROPERTY(QObject *about READ aboutObject CONSTANT)
    // The library's file import over the window's interchange service; null only in tests built without
    // one, where the import entries hide.
    Q_PROPERTY(QObject *importController READ importControllerObject CONSTANT)
    Q_PROPERTY(tavrel::QuitCoordinator *quit READ quit CONSTANT)

public:
    // The view models shared by the sections. Any may be missing in tests.
    struct SharedObjects {
        SharedObjects();
        SharedObjects(SharedObjects &&) noexcept;
        SharedObjects &operator=(SharedObjects &&) noexcept;
        ~SharedObjects();

        std::unique_ptr<HomeViewModel> home;
        std::unique_ptr<ProgressViewModel> progress;
        std::unique_ptr<CalendarViewModel> calendar;
        std::unique_ptr<FoldersViewModel> folders;
        std::unique_ptr<ProfileViewModel> profile;
        std::unique_ptr<UniversalSearchViewModel> universalSearch;
        std::unique_ptr<AccountSession> accountSession;
        std::unique_ptr<SyncStatusSource> syncStatus;
        std::unique_ptr<SettingsAbout> about;
        std::unique_ptr<InterchangeImportController> importController;
        // Owned by the container.
        PomodoroController *pomodoro = nullptr;
        std::unique_ptr<ReviewPresenter> reviews;
        std::unique_ptr<RichCardEditorHostMaker> cardEditors;
        std::unique_ptr<DeckPageServices> deckServices;
        std::unique_ptr<NotePageServices> notePages;
        std::unique_ptr<StudyPlanSheetFactory> studyPlanSheets;
        std::unique_ptr<ReviewSettingsFormFactory> reviewSettingsForms;
        std::unique_ptr<ProgressSheets> progressSheets;
        // A new archive view model per archive screen, with its library-changed callback.
        std::function<std::unique_ptr<ArchiveViewModel>(std::function<void()>)> makeArchiveViewModel;
        // A new notes workspace per notes screen.
        std::function<std::unique_ptr<NoteWorkspaceController>()> makeNotesWorkspace;
    };

    // The shared objects made by the container's factories, the effects that call them, and the
    // quit path over `noteEditors` (none: quitting never waits), whose sessions the note pages join.
    static std::unique_ptr<RootController> make(AppContainer &container,
                                                std::shared_ptr<StudyNoteEditorQuitFlusher> noteEditors,
                                                std::shared_ptr<ShellStartup> startup, QObject *parent = nullptr);

    RootController(SharedObjects shared, std::unique_ptr<RootEffects> effects, std::unique_ptr<QuitCoordinator> quit,
                   std::shared_ptr<ShellStartup> startup, QObject *parent = nullptr);
    ~RootController() override;

    [[nodiscard]] DesktopSection selection() const { return m_selection; }
    [[nodiscard]] QString selectionRawValue() const { return rawValue(m_selection); }
    [[nodiscard]] const std::optional<QUuid> &pendingDeck() const { return m_pendingDeck; }
    [[nodiscard]] const std::optional<QUuid> &pendingFolder() const { return m_pendingFolder; }
    [[nodiscard]] const std::optional<QUuid> &pendingNote() const { return m_pendingNote; }
    [[nodiscard]] QString pendingDeckText() const;
    [[nodiscard]] QString pendingFolderText() const;
    [[nodiscard]] QString pendingNoteText() const;
    [[nodiscard]] bool isSearching() const { return m_isSearching; }
    [[nodiscard]] bool isSidebarHidden() const { return m_isSidebarHidden; }
    [[nodiscard]] QVariantList sidebarGroups() const;
    [[nodiscard]] QObject *homeObject() const;
    [[nodiscard]] QObject *progressObject() const;
    [[nodiscard]] QObject *calendarObject() const;
    [[nodiscard]] QObject *foldersObject() const;
    [[nodiscard]] QObject *profileObject() const;
    [[nodiscard]] QObject *universalSearchObject() const;
    [[nodiscard]] QObject *pomodoroObject() const;
    [[nodiscard]] QObject *reviewsObject() const;
    [[nodiscard]] QObject *cardEditorsObject() const;
    [[nodiscard]] QObject *deckServicesObject() const;
    [[nodiscard]] QObject *notePagesObject() const;
    [[nodiscard]] QObject *studyPlanSheetsObject() const;
    [[nodiscard]] QObject *reviewSettingsFormsObject() const;
    [[nodiscard]] QObject *progressSheetsObject() const;
    [[nodiscard]] QObject *accountSessionObject() const;
    [[nodiscard]] QObject *syncStatusObject() const;
    [[nodiscard]] QObject *aboutObject() const;
    [[nodiscard]] QObject *importControllerObject() const;
    [[nodiscard]] QuitCoordinator *quit() const { return m_quit.get(); }

    // Chooses a section; an unknown raw value or the current section changes nothing.
    void select(DesktopSection section);
    Q_INVOKABLE void select(const QString &rawValue);
    // The sidebar's choice: selects the section, except that choosing Folders while it is on screen
    // asks for its screen anew (rootRequested), at the library's root.
    Q_INVOKABLE void choose(const QString &rawValue);
    void setSearching(bool searching);
    void setSidebarHidden(bool hidden);

    // Once the root view is on screen: tells the progress view models what is showing (unforced) and
    // runs the start-up (session restore, then the sync lifecycle and its first trigger).
    Q_INVOKABLE void rootShown();

    // Requests from one section to show something in another: the identifier waits as pending until
    // the target screen takes it. A text that is no identifier is ignored.
    void openDeck(const QUuid &deckID);
    void openFolder(const QUuid &folderID);
    void openNote(const QUuid &noteID);
    Q_INVOKABLE void openDeck(const QString &deckId);
    Q_INVOKABLE void openFolder(const QString &folderId);
    Q_INVOKABLE void openNote(const QString &noteId);
    Q_INVOKABLE void openCalendar();
    // The target screens take their pending identifier (empty when none) and so clear it.
    Q_INVOKABLE QString takePendingDeck();
    Q_INVOKABLE QString takePendingFolder();
    Q_INVOKABLE QString takePendingNote();

    // After an import or a restore: folders, then home, whatever is on screen.
    Q_INVOKABLE void reloadLibrary();
    Q_INVOKABLE void reloadFolders();
    // The board of one archive screen (QML owns it), whose successful changes reload the library
    // view model; null without an archive source.
    Q_INVOKABLE tavrel::ArchiveBoard *makeArchiveBoard();
    // The state of one notes screen (QML owns it); null without a notes source.
    Q_INVOKABLE tavrel::NoteWorkspaceController *makeNotesWorkspace();
    Q_INVOKABLE void openSearch() { setSearching(true); }
    Q_INVOKABLE void closeSearch() { setSearching(false); }
    // The back shortcut: the section on screen steps back within itself.
    Q_INVOKABLE void goBack() { emit backRequested(); }

    Q_INVOKABLE QString sectionTitle(const QString &rawValue) const;
    Q_INVOKABLE QString sectionSymbol(const QString &rawValue, bool isSelected) const;

signals:
    void selectionChanged();
    void pendingDeckChanged();
    void pendingFolderChanged();
    void pendingNoteChanged();
    void isSearchingChanged();
    void isSidebarHiddenChanged();
    void backRequested();
    // Folders was chosen while on screen: its screen is built anew, at the library's root.
    void rootRequested();

private:
    void updateVisibleSection(DesktopSection section, bool force);
    QCoro::Task<void> runStartup();

    SharedObjects m_shared;
    std::unique_ptr<RootEffects> m_effects;
    std::unique_ptr<QuitCoordinator> m_quit;
    std::shared_ptr<ShellStartup> m_startup;
    DesktopSection m_selection = DesktopSection::home;
    std::optional<QUuid> m_pendingDeck;
    std::optional<QUuid> m_pendingFolder;
    std::optional<QUuid> m_pendingNote;
    bool m_isSearching = false;
    bool m_isSidebarHidden = false;
    bool m_startupRan = false;
};

} // namespace tavrel
