/*
 * Tests whether a note row belongs under a search term and hashes rows, comparing lower-cased text
 * from the cheapest fields to the property text and folding into the hash the same fields that
 * equality compares.
 */
#include "Notes/StudyNoteSummary.h"

#include "Foundation/LibraryText.h"
#include "Foundation/UnicodeText.h"

#include <QHashFunctions>

namespace tavrel {

bool StudyNoteSummary::matches(const QString &searchTerm) const
{
    const QString term = lowercasedText(trimmedLibraryText(searchTerm));
    if (term.isEmpty())
        return true;
    if (term.startsWith(QLatin1Char('#'))) {
        // A lone "#" leaves an empty prefix, which every string starts with, so it matches the
        // notes that have at least one tag.
        const QString prefix = StudyNoteTag::normalized(term);
        for (const StudyNoteTag &tag : tags) {
            if (tag.normalizedName.startsWith(prefix))
                return true;
        }
        return false;
    }
    if (lowercasedText(title).contains(term) || lowercasedText(preview).contains(term))
        return true;
    for (const StudyNoteTag &tag : tags) {
        if (tag.normalizedName.contains(term))
            return true;
    }
    return lowercasedText(properties.searchText()).contains(term);
}

std::size_t qHash(const StudyNoteSummary &summary, std::size_t seed) noexcept
{
    // Hashing has_value() as well keeps a note without a folder apart from one whose folder id is
    // a null QUuid.
    std::size_t hash = qHashMulti(seed, summary.id, summary.title, summary.preview, summary.folderID.value_or(QUuid()),
                                  summary.folderID.has_value(), summary.updatedAt, summary.blockCount);
    for (const QUuid &deckID : summary.linkedDeckIDs)
        hash = qHashMulti(hash, deckID);
    for (const StudyNoteTag &tag : summary.tags)
        hash = qHash(tag, hash);
    return qHash(summary.properties, hash);
}

} // namespace tavrel
