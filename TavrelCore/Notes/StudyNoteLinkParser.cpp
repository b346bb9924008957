/*
 * Turns note text into link references and the text shown around them. The text is first split
 * into user-perceived characters, one forward scan then finds the bracket pairs, and each inner
 * part is cut into target, section and display text. Block and document lookups build on that scan
 * and add ids and context. Indices and ranges are positions in the split text, not QString
 * offsets, so a range makes sense only with the text it was measured on.
 */
#include "Notes/StudyNoteLinkParser.h"

#include "Foundation/LibraryText.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteText.h"

namespace tavrel::StudyNoteLinkParser {

namespace {

constexpr qint64 linkContextReach = 90;

// A text split into user-perceived characters, each tested as a whole.
class LinkParserCharacters {
public:
    // Keeps a reference to the text rather than a copy, so the string must outlive this object.
    // The bounds hold one entry more than there are characters, which is why count() subtracts
    // one.
    explicit LinkParserCharacters(const QString &text) : m_text(text), m_bounds(graphemeBoundaries(text)) {}

    [[nodiscard]] qint64 count() const { return m_bounds.size() - 1; }
    // The length test rejects a bracket that carries a combining mark: such a cluster spans
    // several code units and is a different character to the reader. The index must be below
    // count(), because the following bound is read too.
    [[nodiscard]] bool is(qint64 index, QChar character) const
    {
        return m_bounds[index + 1] - m_bounds[index] == 1 && m_text[m_bounds[index]] == character;
    }
    [[nodiscard]] QString slice(qint64 from, qint64 to) const
    {
        return m_text.mid(m_bounds[from], m_bounds[to] - m_bounds[from]);
    }
    [[nodiscard]] qint64 find(QChar character, qint64 from, qint64 to) const
    {
        for (qint64 index = from; index < to; ++index) {
            if (is(index, character))
                return index;
        }
        return -1;
    }

private:
    const QString &m_text;
    QList<qsizetype> m_bounds;
};

// For "Algebra#Groups|see here" the bar is at 14 and the hash at 7, giving target "Algebra",
// section "Groups" and display text "see here".
std::optional<StudyNoteLinkReference> parsedLinkInner(const LinkParserCharacters &characters, qint64 from, qint64 to,
                                                      StudyNoteLinkRange range)
{
    const qint64 bar = characters.find(QLatin1Char('|'), from, to);
    const qint64 targetEnd = bar < 0 ? to : bar;
    // The search stops at the bar, so a "#" in the display text stays there: "A|b#c" has no
    // section and shows "b#c".
    const qint64 hash = characters.find(QLatin1Char('#'), from, targetEnd);
    const auto presentText = [](const QString &text) -> std::optional<QString> {
        QString trimmed = text.trimmed(); // QChar::isSpace: the White_Space set, line breaks included
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(std::move(trimmed));
    };
    StudyNoteLinkReference reference;
    reference.target = characters.slice(from, hash < 0 ? targetEnd : hash).trimmed();
    if (reference.target.isEmpty())
        return std::nullopt;
    // A blank part counts as absent, so "A#" and "A" differ in range alone.
    if (hash >= 0)
        reference.section = presentText(characters.slice(hash + 1, targetEnd));
    if (bar >= 0)
        reference.displayText = presentText(characters.slice(bar + 1, to));
    reference.range = range;
    return reference;
}

// In "[[a]]" the opening is at 0 and the closing at 3, so the inner part is 2 to 3 and the range 0
// to 5. Each round either advances i or stops, which ends the loop.
QList<StudyNoteLinkReference> scannedLinkReferences(const LinkParserCharacters &characters)
{
    QList<StudyNoteLinkReference> found;
    const qint64 n = characters.count();
    qint64 i = 0;
    while (i + 1 < n) {
        if (!(characters.is(i, QLatin1Char('[')) && characters.is(i + 1, QLatin1Char('[')))) {
            ++i;
            continue;
        }
        if (i + 3 >= n)
            break;
        qint64 next = -1;
        for (qint64 k = i + 2; k <= n - 2; ++k) {
            if (characters.is(k, QLatin1Char(']')) && characters.is(k + 1, QLatin1Char(']'))) {
                if (auto reference = parsedLinkInner(characters, i + 2, k, {i, k + 2}))
                    found.append(std::move(*reference));
                // The scan moves past the marker even when its target was empty and nothing was
                // added.
                next = k + 2;
                break;
            }
            // In "[[a [[b]]" the scan restarts at 4 and finds "b" with range 4 to 9.
            if (characters.is(k, QLatin1Char('[')) && characters.is(k + 1, QLatin1Char('['))) {
                next = k; // the earlier opening is abandoned
                break;
            }
        }
        if (next < 0)
            break; // nothing closes this opening, so nothing later can be closed either
        i = next;
    }
    return found;
}

// A link at 100 to 110 in a text of 150 characters gives the slice 10 to 150, with an ellipsis in
// front and none behind. Trimming comes first, so the ellipsis touches the text.
QString linkContext(const LinkParserCharacters &characters, StudyNoteLinkRange range)
{
    const qint64 n = characters.count();
    const qint64 from = std::max<qint64>(0, range.lowerBound - linkContextReach);
    const qint64 to = std::min<qint64>(n, range.upperBound + linkContextReach);
    QString piece = characters.slice(from, to).trimmed();
    if (range.lowerBound > linkContextReach)
        piece.prepend(QChar(0x2026));
    if (range.upperBound + linkContextReach < n)
        piece.append(QChar(0x2026));
    return piece;
}

// A cheap test that spares most plain text the character split. It may pass text whose brackets
// are not whole characters, which the scan then rejects, but it cannot miss a real opening.
bool mayHoldLinks(const QString &text)
{
    return text.size() >= 2 && text.contains(QLatin1String("[["));
}

} // namespace

QList<StudyNoteLinkReference> references(const QString &text)
{
    if (!mayHoldLinks(text))
        return {};
    return scannedLinkReferences(LinkParserCharacters(text));
}

// The range is stored as given; it is neither checked nor derived from the inner text.
std::optional<StudyNoteLinkReference> reference(const QString &inner, StudyNoteLinkRange range)
{
    const LinkParserCharacters characters(inner);
    return parsedLinkInner(characters, 0, characters.count(), range);
}

QString context(StudyNoteLinkRange range, const QString &text)
{
    return linkContext(LinkParserCharacters(text), range);
}

QList<StudyNoteLinkOccurrence> occurrences(const CardBlock &block, const QUuid &noteID)
{
    const QString text = studyNoteBlockText(block);
    if (!mayHoldLinks(text))
        return {};
    // One split serves both the scan and every context of the block.
    const LinkParserCharacters characters(text);
    QList<StudyNoteLinkOccurrence> found;
    for (StudyNoteLinkReference &reference : scannedLinkReferences(characters)) {
        // Built before the reference is moved into the occurrence on the next line.
        QString around = linkContext(characters, reference.range);
        found.append(StudyNoteLinkOccurrence{noteID, block.id, std::move(reference), std::move(around)});
    }
    return found;
}

QList<StudyNoteLinkOccurrence> occurrences(const StudyNoteDocument &document)
{
    QList<StudyNoteLinkOccurrence> found;
    for (const StudyNoteBlock &block : document.blocks())
        found.append(occurrences(block.block, document.note().id));
    return found;
}

// Writes the title as a link and parses it back, so the answer follows the scanner's own rules.
// "C#" comes back as target "C" with no section, which is why the target is compared as well.
bool isLinkableTitle(const QString &title)
{
    const QString normalized = normalizedTitle(title);
    if (normalized.isEmpty())
        return false;
    const QList<StudyNoteLinkReference> found =
        references(QLatin1String("[[") + title.trimmed() + QLatin1String("]]"));
    return found.size() == 1 && !found.first().section && !found.first().displayText
        && found.first().normalizedTarget() == normalized;
}

} // namespace tavrel::StudyNoteLinkParser
