/*
 * Turns typed text into tags and keeps lists of them free of duplicates. Text is stripped once for
 * display and then lower-cased into the key that the list operations compare. The overall tag list
 * is built by counting uses per key across the notes and sorting by that count.
 */
#include "Notes/StudyNoteTag.h"

#include "Foundation/LibraryText.h"
#include "Foundation/UnicodeText.h"
#include "Notes/StudyNoteSummary.h"

#include <QHash>
#include <QHashFunctions>

#include <algorithm>

namespace tavrel {

namespace {

// Only one "#" is taken off: "# Math" gives "Math", while "##math" gives "#math", which isValid()
// then refuses.
QString strippedTagText(const QString &text)
{
    QString result = trimmedLibraryText(text);
    if (result.startsWith(QLatin1Char('#')))
        result = trimmedLibraryText(result.mid(1));
    return result;
}

} // namespace

StudyNoteTag StudyNoteTag::make(const QString &text)
{
    QString name = strippedTagText(text);
    // Must be derived before the next line moves name away.
    QString normalizedName = lowercasedText(name);
    return StudyNoteTag{std::move(name), std::move(normalizedName)};
}

QString StudyNoteTag::normalized(const QString &text)
{
    return lowercasedText(strippedTagText(text));
}

bool StudyNoteTag::isValid() const
{
    return !normalizedName.isEmpty() && !normalizedName.contains(QLatin1String("::"))
        && !normalizedName.contains(QLatin1Char('#'));
}

QString StudyNoteTag::displayName() const
{
    return QLatin1Char('#') + name;
}

void StudyNoteTag::appendUnique(const StudyNoteTag &tag, QList<StudyNoteTag> &tags)
{
    if (tag.isValid() && !contains(tag.normalizedName, tags))
        tags.append(tag);
}

bool StudyNoteTag::contains(const QString &normalizedName, const QList<StudyNoteTag> &tags)
{
    return std::any_of(tags.cbegin(), tags.cend(),
                       [&](const StudyNoteTag &tag) { return tag.normalizedName == normalizedName; });
}

void StudyNoteTag::remove(const QString &normalizedName, QList<StudyNoteTag> &tags)
{
    tags.removeIf([&](const StudyNoteTag &tag) { return tag.normalizedName == normalizedName; });
}

QList<StudyNoteTag> StudyNoteTag::allTags(const QList<StudyNoteSummary> &notes)
{
    struct Usage {
        StudyNoteTag tag;
        qsizetype count = 0;
    };
    // Maps a normalised name to its index in usages; an index stays valid when append()
    // reallocates the list, a pointer would not.
    QHash<QString, qsizetype> indexByName;
    QList<Usage> usages;
    for (const StudyNoteSummary &note : notes) {
        for (const StudyNoteTag &tag : note.tags) {
            auto it = indexByName.constFind(tag.normalizedName);
            if (it == indexByName.cend()) {
                // The size is read before the append, so it is the index the new entry is about to
                // get.
                it = indexByName.insert(tag.normalizedName, usages.size());
                usages.append({tag, 0});
            }
            // Counts occurrences: "Math" in one note and "math" in another give one entry, shown
            // as "Math", with count 2.
            ++usages[*it].count;
        }
    }
    std::sort(usages.begin(), usages.end(), [](const Usage &lhs, const Usage &rhs) {
        if (lhs.count != rhs.count)
            return lhs.count > rhs.count;
        // Normalised names are distinct here, so no two entries tie and the unstable sort still
        // gives one fixed order.
        return lhs.tag.normalizedName < rhs.tag.normalizedName;
    });
    QList<StudyNoteTag> result;
    result.reserve(usages.size());
    for (Usage &usage : usages)
        result.append(std::move(usage.tag));
    return result;
}

std::size_t qHash(const StudyNoteTag &tag, std::size_t seed) noexcept
{
    return qHashMulti(seed, tag.name, tag.normalizedName);
}

} // namespace tavrel
