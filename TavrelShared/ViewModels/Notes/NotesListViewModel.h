#pragma once

// The notes workspace's list: the summaries of every note or of one folder, the subset that passes the
// search text and the tag, kind, status and course filters, the filter menus' choices, the listed notes
// grouped by folder, and the creation and deletion of notes. Loads synchronously, or through an
// off-main loader whose results are dropped once a newer load or a reload made them stale.

#include "Notes/StudyNoteProperties.h"
#include "Notes/StudyNoteSummary.h"
#include "Notes/StudyNoteTag.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tavrel {

class StudyNoteLinkDirectory;
class StudyNoteRepository;
struct StudyNote;
struct StudyNoteBlockOperation;
struct StudyNoteTemplate;

// The notes of one folder's group in the navigator; the group without id holds the unfiled notes.
struct NoteFolderGroup {
    std::optional<QUuid> id;
    QString name;
    QList<StudyNoteSummary> notes; // in the order of the filtered list

    friend bool operator==(const NoteFolderGroup &, const NoteFolderGroup &) = default;
};

class NotesListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")
    // StudyNoteSummaryRecord rows of the filtered list.
    Q_PROPERTY(QVariantList notes READ noteRecords NOTIFY notesChanged)
    Q_PROPERTY(bool hasLoadedNotes READ hasLoadedNotes NOTIFY hasLoadedNotesChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString statusMessage READ statusMessageText NOTIFY statusMessageChanged)
    Q_PROPERTY(QString searchTerm READ searchTerm WRITE setSearchTerm NOTIFY searchTermChanged)
    Q_PROPERTY(bool hasActiveFilters READ hasActiveFilters NOTIFY filtersChanged)

public:
    // Which notes are loaded, and where a created note is filed.
    struct Scope {
        struct AllNotes {
            friend bool operator==(const AllNotes &, const AllNotes &) = default;
        };
        struct Folder {
            QUuid id;
            friend bool operator==(const Folder &, const Folder &) = default;
        };
        std::variant<AllNotes, Folder> value;

        [[nodiscard]] static Scope allNotes() { return {AllNotes{}}; }
        [[nodiscard]] static Scope folder(const QUuid &id) { return {Folder{id}}; }
        // The folder's id for a folder scope; none for all notes.
        [[nodiscard]] std::optional<QUuid> folderID() const;
        friend bool operator==(const Scope &, const Scope &) = default;
    };

    // One loaded snapshot of a list with the tag choices of the whole data scope.
    struct LoadedNotes {
        QList<StudyNoteSummary> summaries;
        QList<StudyNoteTag> tags;

        // The part of a snapshot of all notes that belongs to the scope; the tags stay whole.
        [[nodiscard]] LoadedNotes restricted(const Scope &scope) const;
        friend bool operator==(const LoadedNotes &, const LoadedNotes &) = default;
    };

    // Loads elsewhere; nothing when the load was abandoned.
    using Loader = std::function<QCoro::Task<std::optional<LoadedNotes>>()>;

    // Loads nothing yet. Without a loader every load reads the repository on the spot.
    NotesListViewModel(std::shared_ptr<StudyNoteRepository> repository, Scope scope, std::function<QDateTime()> now,
                       Loader loadNotesOffMain = {}, QObject *parent = nullptr);

    [[nodiscard]] const QList<StudyNoteSummary> &notes() const { return m_notes; }
    [[nodiscard]] bool hasLoadedNotes() const { return m_hasLoadedNotes; }
    [[nodiscard]] const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    [[nodiscard]] const QString &searchTerm() const { return m_searchTerm; }
    void setSearchTerm(const QString &term);
    // The unfiltered summaries of the scope as last loaded.
    [[nodiscard]] const QList<StudyNoteSummary> &allNotes() const { return m_allNotes; }
    [[nodiscard]] const QSet<QString> &selectedTags() const { return m_selectedTags; }
    void setSelectedTags(QSet<QString> tags);
    [[nodiscard]] const std::optional<StudyNoteKind> &kindFilter() const { return m_kindFilter; }
    void setKindFilter(std::optional<StudyNoteKind> kind);
    [[nodiscard]] const std::optional<StudyNoteStatus> &statusFilter() const { return m_statusFilter; }
    void setStatusFilter(std::optional<StudyNoteStatus> status);
    [[nodiscard]] const std::optional<QString> &courseFilter() const { return m_courseFilter; }
    void setCourseFilter(std::optional<QString> course);
    [[nodiscard]] const Scope &scope() const { return m_scope; }
    [[nodiscard]] const std::optional<QUuid> &reloadID() const { return m_reloadID; }

    // Loading
    Q_INVOKABLE void reload();
    // Through the loader, applied unless a newer load or a reload came meanwhile; reload() without one.
    QCoro::Task<void> refresh();
    // The first load, run once however often it is asked for; a dropped first result is not retried.
    QCoro::Task<void> loadIfNeeded();
    QCoro::Task<void> load();
    // Starts a refresh and returns at once; reload() without a loader.
    Q_INVOKABLE void scheduleReload();
    void applyLoadedNotes(const LoadedNotes &loaded);

    // Filtering and choices
    void applyFilters();
    // The search text does not count.
    [[nodiscard]] bool hasActiveFilters() const;
    // Leaves the search text alone.
    Q_INVOKABLE void clearFilters();
    // Takes a normalised tag name, as it is.
    Q_INVOKABLE void toggleTag(const QString &normalizedName);
    // Of every note of the data scope, most used first.
    [[nodiscard]] QList<StudyNoteTag> availableTags() const;
    // The distinct courses of the loaded notes, in the user's name order.
    [[nodiscard]] QList<QString> availableCourses() const;
    // The filtered list by the directory's folders, the unfiled notes last.
    [[nodiscard]] QList<NoteFolderGroup> folderGroups(const StudyNoteLinkDirectory &directory) const;

    // Changing notes; each failure is shown in statusMessage and leaves the list as it was.
    std::optional<QUuid> createNote();
    std::optional<QUuid> createNoteFromTemplate(const StudyNoteTemplate &noteTemplate);
    Q_INVOKABLE void deleteNote(const QUuid &id);

signals:
    void notesChanged();
    void hasLoadedNotesChanged();
    void statusMessageChanged();
    void searchTermChanged();
    void filtersChanged();
    // Internal: the first load has finished.
    void initialLoadFinished();

private:
    [[nodiscard]] QVariantList noteRecords() const;
    [[nodiscard]] QString statusMessageText() const { return m_statusMessage.value_or(QString()); }
    [[nodiscard]] StudyNote newNote(const QDateTime &createdAt) const;
    // Saves the note, then its first blocks; the note's id, or none (with the status said) on failure.
    std::optional<QUuid> storeNewNote(const StudyNote &note, const QList<StudyNoteBlockOperation> &blocks);
    void setStatusMessage(std::optional<QString> message);
    void markLoaded();
    QCoro::Task<void> runInitialLoad();

    QList<StudyNoteSummary> m_notes;
    bool m_hasLoadedNotes = false;
    std::optional<QString> m_statusMessage;
    QString m_searchTerm;
    QList<StudyNoteSummary> m_allNotes;
    QSet<QString> m_selectedTags;
    std::optional<StudyNoteKind> m_kindFilter;
    std::optional<StudyNoteStatus> m_statusFilter;
    std::optional<QString> m_courseFilter;
    Scope m_scope;
    std::shared_ptr<StudyNoteRepository> m_repository;
    std::function<QDateTime()> m_now;
    bool m_initialLoadStarted = false;
    bool m_initialLoadRunning = false;
    Loader m_loadNotesOffMain;
    std::optional<QUuid> m_reloadID;
    QList<StudyNoteTag> m_loadedTags;
};

} // namespace tavrel
