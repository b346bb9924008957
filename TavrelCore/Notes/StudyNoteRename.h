#pragma once
// Giving a note a new title (its first block) and rewriting the links of other notes that name the old
// one, and opening the note a link names, creating it first when no note has that title.

#include "Foundation/Error.h"
#include "Notes/StudyNoteLinks.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrel {

struct CardBlock;
struct ListItem;
class StudyNoteRepository;

namespace StudyNoteLinkRewriter {

// The block with its links to the old title naming the new one, or none when nothing changes. Each
// span run and code text is rewritten on its own, so marks stay and a link split across runs is left.
[[nodiscard]] std::optional<CardBlock> rewrite(const CardBlock &block, const QString &oldTitle, const QString &newTitle);
// The text with the links whose normalised target is `normalizedOldTitle` naming `newTitle`; section
// and display text are kept in their trimmed form.
[[nodiscard]] QString rewriteText(const QString &text, const QString &normalizedOldTitle, const QString &newTitle);
// The item with its runs and those of all its descendants rewritten, and whether anything changed.
[[nodiscard]] std::pair<ListItem, bool> rewriteListItem(const ListItem &item, const QString &normalizedOldTitle,
                                                        const QString &newTitle);

} // namespace StudyNoteLinkRewriter

// A title that links could not name: a link written with it would point at another title (see
// StudyNoteLinkParser::isLinkableTitle). Nothing was written.
class StudyNoteTitleNotLinkable : public Error {
public:
    explicit StudyNoteTitleNotLinkable(const QString &title);
    [[nodiscard]] const QString &title() const noexcept { return m_title; }

private:
    QString m_title;
};

class RenameStudyNoteUseCase {
public:
    RenameStudyNoteUseCase(std::shared_ptr<StudyNoteRepository> repository, std::function<QDateTime()> now)
        : repository(std::move(repository)), now(std::move(now))
    {
    }

    // Writes the new title into the note and rewrites the links of the other notes; returns how many
    // other notes changed. A blank title or a missing note writes nothing. Throws
    // StudyNoteTitleNotLinkable, before anything is written, for a title links could not name, and
    // the store's or the order key's error; notes rewritten before a failure stay rewritten.
    int execute(const QUuid &noteID, const QString &newTitle) const;

    // The first block with only the new title, when that block is a paragraph, heading or quote whose
    // text is the whole title (so replacing it drops nothing but the old title); none otherwise.
    [[nodiscard]] static std::optional<CardBlock> retitledBlock(const CardBlock &block, const QString &title);

    std::shared_ptr<StudyNoteRepository> repository;
    std::function<QDateTime()> now;
};

class CreateNoteFromLinkUseCase {
public:
    CreateNoteFromLinkUseCase(std::shared_ptr<StudyNoteRepository> repository, std::function<QDateTime()> now)
        : repository(std::move(repository)), now(std::move(now))
    {
    }

    // The id of the note the target names; otherwise a new note in the folder whose only block is a
    // level-1 heading with the target as written. Throws StudyNoteTitleNotLinkable, before anything
    // is written, when a new note would need a title links could not name, and the store's error.
    QUuid execute(const QString &target, const std::optional<QUuid> &folderID) const;

    std::shared_ptr<StudyNoteRepository> repository;
    std::function<QDateTime()> now;
};

} // namespace tavrel
