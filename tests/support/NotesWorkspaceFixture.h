#pragma once

// The notes workspace over the in-memory note store, for the workspace's Quick and screenshot tests:
// notes titled by their first heading at chosen times and folders, and new workspaces over the same
// store whose pages are plain objects (none for the notes marked unloadable).

#include "Notes/NoteWorkspaceController.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteRepository.h"
#include "StudyNoteFixtures.h"
#include "TestValues.h"
#include "ViewModels/Notes/NotesListViewModel.h"

#include <QSet>

#include <memory>

namespace tavrel::testing {

class NotesWorkspaceFolders final : public StudyNoteLinkDirectory {
public:
    QList<StudyNoteLinkTarget> folders;
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override { return folders; }
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override { return {}; }
};

struct NotesWorkspaceStore {
    std::shared_ptr<InMemoryStudyNoteRepository> repository = std::make_shared<InMemoryStudyNoteRepository>();
    std::shared_ptr<NotesWorkspaceFolders> folders = std::make_shared<NotesWorkspaceFolders>();
    QSet<QUuid> unloadable;

    // Owned by the caller; a page object is named after its note and holds its offset as "offset".
    [[nodiscard]] NoteWorkspaceController *makeWorkspace()
    {
        auto list = std::make_unique<NotesListViewModel>(repository, NotesListViewModel::Scope::allNotes(),
                                                         [] { return kReferenceNow; });
        const std::shared_ptr<NotesWorkspaceFolders> directory = folders;
        return new NoteWorkspaceController(
            std::move(list), directory,
            [this](const QUuid &noteID, double offset) -> std::unique_ptr<QObject> {
                if (unloadable.contains(noteID))
                    return nullptr;
                auto page = std::make_unique<QObject>();
                page->setObjectName(noteID.toString(QUuid::WithoutBraces));
                page->setProperty("offset", offset);
                return page;
            },
            [](const QDateTime &when) { return when.toString(QStringLiteral("yyyy-MM-dd")); });
    }

    void clear()
    {
        repository = std::make_shared<InMemoryStudyNoteRepository>();
        folders->folders.clear();
        unloadable.clear();
    }

    // A note titled by its first heading with a paragraph below it, edited `minutesAgo` before now, in
    // the named folder ("": unfiled), with the given tags.
    QUuid storeNote(const QString &title, int minutesAgo, const QString &folderName, const QString &text = QString(),
                    const QStringList &tags = {})
    {
        const QUuid id = QUuid::createUuid();
        QList<CardBlock> blocks{headingBlock(QUuid::createUuid(), 1, title)};
        if (!text.isEmpty())
            blocks.append(paragraphBlock(QUuid::createUuid(), text));
        const StudyNoteDocument document = studyNoteDocument(id, blocks);
        StudyNote note = document.note();
        const QDateTime when = kReferenceNow.addSecs(-60 * minutesAgo);
        note.createdAt = when;
        note.metadataUpdatedAt = when;
        if (!folderName.isEmpty())
            note.folderID = folderNamed(folderName);
        for (const QString &tag : tags)
            note.tags.append(StudyNoteTag::make(tag));
        QList<StudyNoteBlock> stored = document.blocks();
        for (StudyNoteBlock &block : stored)
            block.updatedAt = when;
        repository->putDocument(StudyNoteDocument(note, stored));
        return id;
    }

    QUuid folderNamed(const QString &name)
    {
        for (const StudyNoteLinkTarget &folder : folders->folders)
            if (folder.name == name)
                return folder.id;
        folders->folders.append({QUuid::createUuid(), name});
        return folders->folders.constLast().id;
    }
};

} // namespace tavrel::testing
