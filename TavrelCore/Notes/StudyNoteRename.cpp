/*
 * Gives a note its new title by writing its first block, then carries that title into the links
 * held in other notes' blocks. The title is checked before any write, and the note's own title
 * block is written before the other notes are walked, each of them getting its changed blocks as
 * one batch. The rewriter functions work on copies and report whether anything changed, so an
 * untouched block causes no write. Opening a link looks its target up in an index of normalised
 * titles and creates a note only when the lookup finds nothing.
 */
#include "Notes/StudyNoteRename.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/LibraryText.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteLinkIndex.h"
#include "Notes/StudyNoteLinkParser.h"
#include "Notes/StudyNoteRepository.h"
#include "Notes/StudyNoteText.h"

#include <QList>

namespace tavrel {

namespace {

// Rewrites every span of the rich text; inline formulas and images stay.
bool rewriteRichTextSpans(RichText &text, const QString &normalizedOldTitle, const QString &newTitle)
{
    bool changed = false;
    // Runs are edited in place, so the callers pass a copy they can drop when the result is false.
    for (InlineRun &run : text.runs) {
        auto *span = std::get_if<InlineRun::Span>(&run.value);
        if (span == nullptr || !span->text.contains(QLatin1String("[[")))
            continue;
        QString rewritten = StudyNoteLinkRewriter::rewriteText(span->text, normalizedOldTitle, newTitle);
        // Text without a matching link comes back equal, so brackets alone do not count as a
        // change.
        if (rewritten != span->text) {
            span->text = std::move(rewritten);
            changed = true;
        }
    }
    return changed;
}

// The result points into the given kind: writing through it changes that block, and it lasts no
// longer than the block does. On null, rewrite goes on to try lists and code, while retitledBlock
// gives up.
ParagraphContent *renameParagraphContent(BlockKind &kind)
{
    if (auto *paragraph = kind.as<BlockKind::Paragraph>())
        return &paragraph->content;
    if (auto *heading = kind.as<BlockKind::Heading>())
        return &heading->content;
    if (auto *quote = kind.as<BlockKind::Quote>())
        return &quote->content;
    return nullptr;
}

// The in-memory store replaces a block when one is inserted under an id it already holds, so the
// heading needs an id of its own.
CardBlock renameTitleHeading(const QString &title)
{
    return CardBlock{QUuid::createUuid(), BlockKind::heading(1, ParagraphContent::plain(title))};
}

} // namespace

namespace StudyNoteLinkRewriter {

QString rewriteText(const QString &text, const QString &normalizedOldTitle, const QString &newTitle)
{
    if (!text.contains(QLatin1String("[[")))
        return text;
    QList<StudyNoteLinkReference> matching;
    for (StudyNoteLinkReference &reference : StudyNoteLinkParser::references(text)) {
        // The old title is compared as given, so the caller must have normalised it already.
        if (reference.normalizedTarget() == normalizedOldTitle)
            matching.append(std::move(reference));
    }
    if (matching.isEmpty())
        return text;
    // Ranges count user-perceived characters; replaced from the last so earlier ranges stay valid.
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    QString rewritten = text;
    // With links at 0 to 5 and 6 to 11, growing the first by 3 would push the second to 9 while
    // its range still said 6. Going backwards, only text behind the next replacement has moved.
    for (auto reference = matching.crbegin(); reference != matching.crend(); ++reference) {
        // Turns character positions into QString offsets: after one emoji of two UTF-16 units,
        // character 1 is at offset 2.
        const qsizetype from = bounds[reference->range.lowerBound];
        const qsizetype to = bounds[reference->range.upperBound];
        rewritten.replace(from, to - from, reference->markup(newTitle));
    }
    return rewritten;
}

// Depth first: the item's own runs, then each child through the same function. A change in a
// grandchild makes every level above it report true, which is what gets the rewritten copy stored
// back up to the block's list.
std::pair<ListItem, bool> rewriteListItem(const ListItem &item, const QString &normalizedOldTitle, const QString &newTitle)
{
    ListItem rewritten = item;
    bool changed = rewriteRichTextSpans(rewritten.content, normalizedOldTitle, newTitle);
    for (ListItem &child : rewritten.children) {
        auto [childRewritten, childChanged] = rewriteListItem(child, normalizedOldTitle, newTitle);
        if (childChanged) {
            child = std::move(childRewritten);
            changed = true;
        }
    }
    return {std::move(rewritten), changed};
}

std::optional<CardBlock> rewrite(const CardBlock &block, const QString &oldTitle, const QString &newTitle)
{
    const QString normalizedOld = StudyNoteLinkParser::normalizedTitle(oldTitle);
    const QString title = newTitle.trimmed();
    // An empty old title names no link, a blank new one would leave links without a target, and
    // titles equal once normalised already resolve alike.
    if (normalizedOld.isEmpty() || title.isEmpty() || StudyNoteLinkParser::normalizedTitle(title) == normalizedOld)
        return std::nullopt;
    // The copy keeps the block's id, so the result can be sent as an update of the same block.
    // Kinds handled by none of the branches leave changed false and give none.
    CardBlock rewritten = block;
    bool changed = false;
    if (ParagraphContent *content = renameParagraphContent(rewritten.kind)) {
        changed = rewriteRichTextSpans(content->text, normalizedOld, title);
    } else if (auto *list = rewritten.kind.as<BlockKind::List>()) {
        for (ListItem &item : list->list.items) {
            auto [itemRewritten, itemChanged] = rewriteListItem(item, normalizedOld, title);
            if (itemChanged) {
                item = std::move(itemRewritten);
                changed = true;
            }
        }
    } else if (auto *code = rewritten.kind.as<BlockKind::CodeBlock>()) {
        QString text = rewriteText(code->code, normalizedOld, title);
        // Compared before the move, which leaves text without a dependable value.
        changed = text != code->code;
        code->code = std::move(text);
    }
    return changed ? std::optional<CardBlock>(std::move(rewritten)) : std::nullopt;
}

} // namespace StudyNoteLinkRewriter

StudyNoteTitleNotLinkable::StudyNoteTitleNotLinkable(const QString &title)
    : Error("study note title cannot be a link target: " + title.toStdString()), m_title(title)
{
}

// Only the rich text of the copy is replaced, so the block keeps its id and its kind: a quote that
// served as the title stays a quote.
std::optional<CardBlock> RenameStudyNoteUseCase::retitledBlock(const CardBlock &block, const QString &title)
{
    CardBlock retitled = block;
    ParagraphContent *content = renameParagraphContent(retitled.kind);
    if (content == nullptr)
        return std::nullopt;
    // Replacing the block drops everything in it; only when the old title is all it holds is nothing
    // but the old title lost. Images, text beyond the title's length or a second line stay, under a new
    // heading instead.
    for (const InlineRun &run : content->text.runs) {
        if (run.asInlineImage())
            return std::nullopt;
    }
    const QString blockText = studyNoteBlockText(block).trimmed();
    if (blockText != StudyNoteTitle::fromFirstBlock(block))
        return std::nullopt;
    content->text = RichText{{InlineRun::span(title)}};
    return retitled;
}

// Returns the number of notes, not links: three links spread over two other notes give 2. Each
// note is written on its own, the renamed one first.
int RenameStudyNoteUseCase::execute(const QUuid &noteID, const QString &newTitle) const
{
    const QString title = newTitle.trimmed();
    if (title.isEmpty())
        return 0;
    const std::optional<StudyNoteDocument> document = repository->document(noteID);
    if (!document)
        return 0;
    // Rewritten links naming such a title would name another one: every link to the note would break.
    if (!StudyNoteLinkParser::isLinkableTitle(title))
        throw StudyNoteTitleNotLinkable(title);
    const QList<StudyNoteBlock> &blocks = document->blocks();
    // Taken from the document read before the write, so it still holds the old title when the
    // links are searched for.
    const QString oldTitle = document->title();
    // One instant dates every edit of the rename, across all notes.
    const QDateTime changedAt = now();

    std::optional<CardBlock> retitled = blocks.isEmpty() ? std::nullopt : retitledBlock(blocks.first().block, title);
    if (retitled) {
        repository->applyBlockOperations({StudyNoteBlockOperation::update(retitled->id, *retitled, changedAt)}, noteID);
    } else {
        // A key below the first block's key makes the heading the new first block, and so the
        // source of the title; the former first block follows it unchanged. An empty note has no
        // key to go below and starts with the first one.
        const FractionalOrderKey key = blocks.isEmpty() ? FractionalOrderKey::first()
                                                        : FractionalOrderKey::between(std::nullopt, blocks.first().orderKey);
        repository->applyBlockOperations(
            {StudyNoteBlockOperation::insert(StudyNoteBlock{noteID, key, renameTitleHeading(title), changedAt})}, noteID);
    }

    // The note itself is already written here. Links to a title that normalises the same still
    // find it, so no other note needs a change.
    if (oldTitle.isEmpty()
        || StudyNoteLinkParser::normalizedTitle(oldTitle) == StudyNoteLinkParser::normalizedTitle(title))
        return 0;
    int rewrittenNotes = 0;
    // The list is a value fetched once, so the writes inside the loop do not disturb the walk.
    for (const StudyNoteSummary &summary : repository->noteSummaries()) {
        if (summary.id == noteID)
            continue;
        const std::optional<StudyNoteDocument> other = repository->document(summary.id);
        if (!other)
            continue;
        // Collected per note, so that its blocks change together and its observers hear of one
        // change instead of one per block.
        QList<StudyNoteBlockOperation> operations;
        for (const StudyNoteBlock &block : other->blocks()) {
            if (std::optional<CardBlock> rewritten = StudyNoteLinkRewriter::rewrite(block.block, oldTitle, title))
                operations.append(StudyNoteBlockOperation::update(block.id(), std::move(*rewritten), changedAt));
        }
        if (!operations.isEmpty()) {
            repository->applyBlockOperations(operations, summary.id);
            ++rewrittenNotes;
        }
    }
    return rewrittenNotes;
}

QUuid CreateNoteFromLinkUseCase::execute(const QString &target, const std::optional<QUuid> &folderID) const
{
    const QString normalized = StudyNoteLinkParser::normalizedTitle(target);
    const StudyNoteTitleIndex index = StudyNoteLinkIndex::titleIndex(repository->noteSummaries());
    // An existing note is returned where it is: the folder asked for counts only for a new one.
    if (const auto existing = index.constFind(normalized); existing != index.cend())
        return *existing;
    // Links are parsed targets and never blank; a blank one is left to the caller as before.
    if (!normalized.isEmpty() && !StudyNoteLinkParser::isLinkableTitle(target))
        throw StudyNoteTitleNotLinkable(target);
    const QDateTime createdAt = now();
    // The title field stays unset because a note's title is computed from its first block, the
    // heading inserted below.
    StudyNote note;
    note.id = QUuid::createUuid();
    note.folderID = folderID;
    note.createdAt = createdAt;
    note.metadataUpdatedAt = createdAt;
    // Must come before the block edit: block operations for a note the store does not hold do
    // nothing.
    repository->createNote(note);
    repository->applyBlockOperations(
        {StudyNoteBlockOperation::insert(
            StudyNoteBlock{note.id, FractionalOrderKey::first(), renameTitleHeading(target), createdAt})},
        note.id);
    return note.id;
}

} // namespace tavrel
