/*
 * Rewrites AlgoApp deck XML as text before it is parsed, in two passes that are called separately.
 * One finds named elements, pairs them with their end tags and unwraps or decodes content that
 * holds HTML; the other replaces blob markers and then media elements by what the media map has
 * for their names. Both walk forward over an unchanging input view, look up delimiters in position
 * lists built beforehand, and hand ascending ranges to a splicer that builds the result. Warnings
 * gather in the import context passed by the caller.
 */
#include "Interchange/AlgoApp/AlgoAppMarkup.h"

#include "Interchange/InterchangeAssets.h"
#include "Interchange/InterchangeHTML.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <vector>

namespace tavrel {

namespace {

// A word character as a regular expression's \b sees it.
bool algoIsWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

// True when exactly one side of the position is a word character. Both ends of the text count as
// non-word, so any position from 0 to the text's size may be asked.
bool algoBoundaryAt(QStringView text, qsizetype position)
{
    const bool before = position > 0 && algoIsWordCharacter(text[position - 1]);
    const bool after = position < text.size() && algoIsWordCharacter(text[position]);
    return before != after;
}

bool algoIsSpace(QChar c)
{
    return c.isSpace();
}

bool algoIsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// ASCII only, unlike the word test above, so the two can disagree: an accented letter ends a name
// run without making a word boundary there.
bool algoIsNameCharacter(QChar c)
{
    return algoIsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u':' || c == u'.' || c == u'-';
}

qsizetype algoSkipSpaces(QStringView text, qsizetype position)
{
    while (position < text.size() && algoIsSpace(text[position]))
        ++position;
    return position;
}

// The ascending positions of one character, so "the next one from here" costs a binary search
// however often it is asked.
class AlgoCharacterPositions {
public:
    // Scanning left to right leaves the list sorted, which both binary searches depend on.
    AlgoCharacterPositions(QStringView text, QChar character)
    {
        for (qsizetype i = text.indexOf(character); i >= 0; i = text.indexOf(character, i + 1))
            m_positions.push_back(i);
    }

    // The first position at or after `from`; -1 when there is none.
    [[nodiscard]] qsizetype firstFrom(qsizetype from) const
    {
        const auto found = std::lower_bound(m_positions.cbegin(), m_positions.cend(), from);
        return found == m_positions.cend() ? -1 : *found;
    }

    // The last position before `before`; -1 when there is none.
    [[nodiscard]] qsizetype lastBefore(qsizetype before) const
    {
        // The lower bound is the first position not before the limit, so its predecessor is the
        // answer, and there is none when the bound is the first entry.
        const auto found = std::lower_bound(m_positions.cbegin(), m_positions.cend(), before);
        return found == m_positions.cbegin() ? -1 : *std::prev(found);
    }

private:
    std::vector<qsizetype> m_positions;
};

// Offsets into the scanned text; the value range is half open and leaves out the quotes of a
// quoted value.
struct AlgoAttributeMatch {
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
    qsizetype tagEnd = 0; // just after the ">" that ends the match
};

// What `[^>]*\bKEY\s*=\s*("…"|'…'|bare)[^>]*>` matches from a position just after an element name,
// with a backtracking engine's choice: the last KEY before the first ">" whose value and a later ">"
// complete the match. A quoted value may run past that ">", and the tag then ends at the first ">"
// after its closing quote. Every choice depends only on the stretch between two ">" (a segment), so
// the choice is worked out once per segment and reused by every start inside it.
class AlgoAttributeScanner {
public:
    // The text and key are kept as views, so both must outlive the scanner. With bareValues off, a
    // value without quotes never matches.
    AlgoAttributeScanner(QStringView text, QStringView key, Qt::CaseSensitivity keyCase, bool bareValues)
        : m_text(text), m_key(key), m_keyCase(keyCase), m_bareValues(bareValues), m_tagEnds(text, u'>'),
          m_quotes(text, u'"'), m_apostrophes(text, u'\'')
    {
    }

    [[nodiscard]] std::optional<AlgoAttributeMatch> attributeFrom(qsizetype from)
    {
        const qsizetype segmentEnd = m_tagEnds.firstFrom(from);
        if (segmentEnd < 0)
            return std::nullopt;
        // One segment is remembered. Callers move forward through the text, so repeated starts
        // within a segment reuse its answer; the initial -1 equals no real segment end and forces
        // the first computation.
        if (segmentEnd != m_segmentEnd) {
            m_segmentEnd = segmentEnd;
            m_candidate = -1;
            // The segment begins just after the previous ">"; with none before it, lastBefore
            // gives -1 and the segment begins at 0.
            m_match = chosenInSegment(m_tagEnds.lastBefore(segmentEnd) + 1, segmentEnd);
        }
        // The remembered key is the highest that matches, so when it lies before this start every
        // later key in the segment has already failed and nothing is left to find.
        if (!m_match || m_candidate < from)
            return std::nullopt;
        return m_match;
    }

private:
    // The highest key in [start, end) whose match succeeds; every start at or before it chooses it.
    std::optional<AlgoAttributeMatch> chosenInSegment(qsizetype start, qsizetype end)
    {
        std::vector<qsizetype> keys;
        // Cut at the end but not at the start, so that positions found here are also positions in
        // the whole text.
        const QStringView segment = m_text.sliced(0, end);
        for (qsizetype k = segment.indexOf(m_key, start, m_keyCase); k >= 0;
             k = segment.indexOf(m_key, k + 1, m_keyCase)) {
            keys.push_back(k);
        }
        // Highest key first, because the greedy prefix of the pattern prefers the last key that
        // completes a match.
        for (auto key = keys.crbegin(); key != keys.crend(); ++key) {
            if (std::optional<AlgoAttributeMatch> match = matchAt(*key, end)) {
                m_candidate = *key;
                return match;
            }
        }
        return std::nullopt;
    }

    // Tries one key position. For `<img id="a>b">` the segment ends at position 10, inside the
    // quotes, yet the value spans 9 to 12 and tagEnd is 14, just after the final ">".
    std::optional<AlgoAttributeMatch> matchAt(qsizetype key, qsizetype segmentEnd) const
    {
        // A boundary is needed in front of the key, so the "id" inside "grid" is no candidate.
        // Behind the key, the demand for spaces and "=" does the same work.
        if (!algoBoundaryAt(m_text, key))
            return std::nullopt;
        // A ">" is no space, so skipping cannot pass the segment's end; reaching it means the tag
        // closed before an "=".
        qsizetype p = algoSkipSpaces(m_text, key + m_key.size());
        if (p >= segmentEnd || m_text[p] != u'=')
            return std::nullopt;
        p = algoSkipSpaces(m_text, p + 1);
        if (p >= segmentEnd)
            return std::nullopt;
        const QChar first = m_text[p];
        if (first == u'"' || first == u'\'') {
            // The closing quote is sought in the whole text rather than in the segment, which lets
            // a quoted value contain ">".
            const qsizetype closing = (first == u'"' ? m_quotes : m_apostrophes).firstFrom(p + 1);
            const qsizetype tagEnd = closing < 0 ? -1 : m_tagEnds.firstFrom(closing + 1);
            if (tagEnd >= 0)
                return AlgoAttributeMatch{p + 1, closing, tagEnd + 1};
        }
        // Also reached by a quoted value with no closing quote or no later ">". Where bare values
        // are allowed, the text is then taken again as a bare value that includes its opening
        // quote.
        if (!m_bareValues)
            return std::nullopt;
        // The value stops at a space or the segment's end. It holds at least one character, since
        // spaces were skipped and the end was ruled out above.
        qsizetype valueEnd = p;
        while (valueEnd < segmentEnd && !algoIsSpace(m_text[valueEnd]))
            ++valueEnd;
        return AlgoAttributeMatch{p, valueEnd, segmentEnd + 1};
    }

    QStringView m_text;
    QStringView m_key;
    Qt::CaseSensitivity m_keyCase;
    bool m_bareValues;
    AlgoCharacterPositions m_tagEnds;
    AlgoCharacterPositions m_quotes;
    AlgoCharacterPositions m_apostrophes;
    // The remembered segment, the key chosen in it and its match. They change together; a
    // candidate of -1 goes with an empty match.
    qsizetype m_segmentEnd = -1;
    qsizetype m_candidate = -1;
    std::optional<AlgoAttributeMatch> m_match;
};

struct AlgoEndTag {
    qsizetype start = 0;
    qsizetype end = 0; // just after its ">"
};

// Every end tag "</NAME\s*>" by its exact name, found in one pass so that looking for the end of an
// element that never closes costs a binary search, not a walk to the end of the text.
QHash<QString, std::vector<AlgoEndTag>> algoEndTags(QStringView text)
{
    QHash<QString, std::vector<AlgoEndTag>> endTags;
    // Going forward keeps each name's list ascending by start, which algoFirstEndTag needs for its
    // binary search.
    for (qsizetype start = text.indexOf(u"</"); start >= 0; start = text.indexOf(u"</", start + 1)) {
        qsizetype p = start + 2;
        while (p < text.size() && algoIsNameCharacter(text[p]))
            ++p;
        // "</" without a name directly behind it, as in "</>", ends nothing.
        if (p == start + 2)
            continue;
        const qsizetype nameEnd = p;
        p = algoSkipSpaces(text, p);
        // Spaces may stand before the ">", so "</text >" counts, while anything else there makes
        // it no end tag. Names keep their letter case.
        if (p < text.size() && text[p] == u'>')
            endTags[text.sliced(start + 2, nameEnd - start - 2).toString()].push_back(AlgoEndTag{start, p + 1});
    }
    return endTags;
}

// The first end tag of the name starting at or after `from`. Nesting is not counted: with an
// element inside another of the same name, the inner end tag is the one returned.
std::optional<AlgoEndTag> algoFirstEndTag(const QHash<QString, std::vector<AlgoEndTag>> &endTags, const QString &name,
                                          qsizetype from)
{
    const auto tags = endTags.constFind(name);
    if (tags == endTags.constEnd())
        return std::nullopt;
    const auto found = std::lower_bound(tags->cbegin(), tags->cend(), from,
                                        [](const AlgoEndTag &tag, qsizetype position) { return tag.start < position; });
    if (found == tags->cend())
        return std::nullopt;
    return *found;
}

// Chooses what replaces an element's content. A CDATA section holding markup loses its wrapper and
// is not decoded; content like `&lt;b&gt;x&lt;/b&gt;` becomes `<b>x</b>`.
QString algoNormalisedContent(QStringView content)
{
    const std::optional<QString> inner = unwrapCDATASection(content);
    if (inner) {
        // A section without markup falls through and keeps its wrapper, so a plain "a < b" in it
        // still parses as text.
        if (looksLikeHTML(*inner, u"<", u"</", u">"))
            return *inner;
    } else if (looksLikeHTML(content, u"&lt;", u"&lt;/", u"&gt;")) {
        return InterchangeHTML::decodeEntities(content);
    }
    return content.toString();
}

// The text with [start, end) ranges replaced, ranges ascending and apart.
class AlgoTextSplicer {
public:
    explicit AlgoTextSplicer(QStringView text) : m_text(text) {}

    // Copies the untouched text since the last range, then the replacement. A start before the
    // previous end would give a negative length, so callers must go forward without overlaps.
    void replace(qsizetype start, qsizetype end, const QString &replacement)
    {
        m_result.append(m_text.sliced(m_copied, start - m_copied));
        m_result.append(replacement);
        m_copied = end;
    }

    // Call it once, last: it adds the tail after the final range and moves the result out, leaving
    // the splicer spent.
    [[nodiscard]] QString finish()
    {
        m_result.append(m_text.sliced(m_copied));
        return std::move(m_result);
    }

private:
    QStringView m_text;
    QString m_result;
    qsizetype m_copied = 0;
};

bool algoIsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Matches "{{blob", at least one space, hex digits, optional spaces and "}}". The word may be in
// any letter case; the digits are looked up exactly as written.
QString replaceAlgoAppBlobMarkers(QStringView text, const InterchangeMediaMap &media, InterchangeImportContext &context)
{
    AlgoTextSplicer splicer(text);
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(u"{{", from);
        if (start < 0)
            break;
        // One step on, not two, so overlapping braces are tried again: in "{{{blob ab}}" the pair
        // at 0 fails and the one at 1 matches.
        from = start + 1;
        qsizetype p = start + 2;
        if (!text.sliced(p).startsWith(u"blob", Qt::CaseInsensitive))
            continue;
        p += 4;
        const qsizetype afterWord = p;
        p = algoSkipSpaces(text, p);
        if (p == afterWord)
            continue;
        const qsizetype nameStart = p;
        while (p < text.size() && algoIsHexDigit(text[p]))
            ++p;
        if (p == nameStart)
            continue;
        const qsizetype nameEnd = p;
        p = algoSkipSpaces(text, p);
        if (!text.sliced(p).startsWith(u"}}"))
            continue;
        splicer.replace(
            start, p + 2,
            algoAppMediaReplacement(text.sliced(nameStart, nameEnd - nameStart).toString(), media, context));
        // Resumes behind the marker, which keeps the splicer's ranges apart.
        from = p + 2;
    }
    return splicer.finish();
}

QString replaceAlgoAppMediaElements(QStringView text, const InterchangeMediaMap &media,
                                    InterchangeImportContext &context)
{
    static const std::array<QString, 3> names{QStringLiteral("img"), QStringLiteral("audio"), QStringLiteral("video")};
    // Here the key may be in any letter case and the value may lack quotes.
    AlgoAttributeScanner ids(text, u"id", Qt::CaseInsensitive, true);
    AlgoTextSplicer splicer(text);
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(u'<', from);
        if (start < 0)
            break;
        from = start + 1;
        const QStringView rest = text.sliced(start + 1);
        // The boundary after the name keeps longer names such as "imgx" from being taken for
        // "img".
        const auto name = std::find_if(names.cbegin(), names.cend(), [&](const QString &candidate) {
            return rest.startsWith(candidate, Qt::CaseInsensitive) &&
                   algoBoundaryAt(text, start + 1 + candidate.size());
        });
        if (name == names.cend())
            continue;
        const std::optional<AlgoAttributeMatch> id = ids.attributeFrom(start + 1 + name->size());
        // Without a usable id the element stays as it is, and the search goes on from the
        // character after its "<".
        if (!id)
            continue;
        from = id->tagEnd;
        const QString value = text.sliced(id->valueStart, id->valueEnd - id->valueStart).toString();
        // The id is the first group other than the element's name that is no media element name.
        if (std::find(names.cbegin(), names.cend(), value.toLower()) != names.cend())
            continue;
        // Replaces the start tag through its ">". What follows the tag, such as an end tag, is not
        // part of the range.
        splicer.replace(start, id->tagEnd, algoAppMediaReplacement(value, media, context));
    }
    return splicer.finish();
}

// Searches the context's whole list, so an equal warning added earlier in the import also prevents
// a repeat.
void algoAddWarningOnce(InterchangeImportContext &context, InterchangeSeverity severity, const QString &message)
{
    const InterchangeWarning warning{severity, message};
    if (!context.warnings.contains(warning))
        context.warnings.append(warning);
}

QString algoAttributeEscaped(const QString &text)
{
    QString escaped = text;
    // Ampersands go first; the other way round, the "&" of a fresh "&quot;" would be escaped
    // again.
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'"', QStringLiteral("&quot;"));
    return escaped;
}

} // namespace

// The text also serves to recognise a repeated warning, so it must be the same on each call.
QString AlgoAppWarnings::missingMedia()
{
    return QStringLiteral("Some media referenced by these cards was missing from the archive and was skipped.");
}

QString AlgoAppWarnings::unsupportedMedia()
{
    return QStringLiteral("This deck references audio or video. Those card types are not supported in this release; "
                          "a visible placeholder was imported instead.");
}

// Positions in the end tag index, the scanner and the splicer all refer to the original text, so
// earlier replacements never shift later ones.
QString normaliseAlgoAppFieldMarkup(QStringView text)
{
    const QHash<QString, std::vector<AlgoEndTag>> endTags = algoEndTags(text);
    // The attribute must be spelled "name" in lower case and have a quoted value.
    AlgoAttributeScanner names(text, u"name", Qt::CaseSensitive, false);
    AlgoTextSplicer splicer(text);
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(u'<', from);
        if (start < 0)
            break;
        from = start + 1;
        const qsizetype nameStart = start + 1;
        if (nameStart >= text.size() || !algoIsAsciiLetter(text[nameStart]))
            continue;
        // Taking the deck as a named element would move the search past its end tag, and the
        // fields within it would never be visited.
        if (text.sliced(nameStart).startsWith(u"deck") && algoBoundaryAt(text, nameStart + 4))
            continue;
        qsizetype nameEnd = nameStart + 1;
        // The run may end in a character that is no word character: "a-" before a space is
        // shortened to "a".
        while (nameEnd < text.size() && algoIsNameCharacter(text[nameEnd]))
            ++nameEnd;
        // The element name is the longest run of name characters that ends at a word boundary.
        while (nameEnd > nameStart && !algoBoundaryAt(text, nameEnd))
            --nameEnd;
        // Happens when the run is directly followed by a non-ASCII letter, as in "<aé": no
        // boundary is found on the way back.
        if (nameEnd == nameStart)
            continue;
        const std::optional<AlgoAttributeMatch> attribute = names.attributeFrom(nameEnd);
        if (!attribute)
            continue;
        const qsizetype contentStart = attribute->tagEnd;
        // A self-closing element (a field declaration) has no content to take up to a later end tag.
        if (text[contentStart - 2] == u'/')
            continue;
        const QString name = text.sliced(nameStart, nameEnd - nameStart).toString();
        const std::optional<AlgoEndTag> endTag = algoFirstEndTag(endTags, name, contentStart);
        // An element that never closes is passed over by one character, so named elements inside
        // it are still examined.
        if (!endTag)
            continue;
        // Continues behind the end tag whether or not the content changes, so elements nested in
        // this one are not treated separately.
        from = endTag->end;
        if (endTag->start > contentStart) {
            const QStringView content = text.sliced(contentStart, endTag->start - contentStart);
            const QString normalised = algoNormalisedContent(content);
            if (normalised != content)
                splicer.replace(contentStart, endTag->start, normalised);
        }
    }
    return splicer.finish();
}

QString replaceAlgoAppMediaReferences(QStringView text, const InterchangeMediaMap &media,
                                      InterchangeImportContext &context)
{
    // Blob markers go first. The images they become hold a hex name and no id attribute, so the
    // second pass leaves them alone. The result needs a variable of its own because the next pass
    // works on views of it.
    const QString withoutBlobs = replaceAlgoAppBlobMarkers(text, media, context);
    return replaceAlgoAppMediaElements(withoutBlobs, media, context);
}

QString algoAppMediaReplacement(const QString &name, const InterchangeMediaMap &media,
                                InterchangeImportContext &context)
{
    const auto found = media.constFind(name);
    if (found == media.constEnd()) {
        algoAddWarningOnce(context, InterchangeSeverity::warning, AlgoAppWarnings::missingMedia());
        // The empty text removes the reference from the card.
        return {};
    }
    // The type is worked out from the media entry itself, not from the name or from the element
    // that referred to it.
    if (InterchangeAssetFactory::mediaType(*found).mimeType.startsWith(QLatin1String("image/")))
        return QStringLiteral("<img src=\"") + algoAttributeEscaped(name) + QStringLiteral("\">");
    algoAddWarningOnce(context, InterchangeSeverity::warning, AlgoAppWarnings::unsupportedMedia());
    // A name "0123456789ab" gives "[Media unavailable: 01234567]"; a shorter name appears whole.
    return QStringLiteral("[Media unavailable: ") + name.left(8) + u']';
}

std::optional<QString> unwrapCDATASection(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    const QStringView opening = u"<![CDATA[";
    const QStringView closing = u"]]>";
    // The length test keeps the two delimiters from overlapping. The 12 characters "<![CDATA[]]>"
    // just pass and give an empty text, which differs from no value.
    if (trimmed.size() < opening.size() + closing.size() || !trimmed.startsWith(opening) || !trimmed.endsWith(closing))
        return std::nullopt;
    const QStringView inner = trimmed.sliced(opening.size(), trimmed.size() - opening.size() - closing.size());
    // Two sections side by side also start and end correctly, but stripping the outer delimiters
    // would leave the inner ones in the text.
    if (inner.contains(opening))
        return std::nullopt;
    return inner.toString();
}

bool looksLikeHTML(QStringView text, QStringView opening, QStringView closing, QStringView end)
{
    static const QSet<QString> tags{
        QStringLiteral("p"),     QStringLiteral("div"),    QStringLiteral("br"),         QStringLiteral("hr"),
        QStringLiteral("img"),   QStringLiteral("ul"),     QStringLiteral("ol"),         QStringLiteral("li"),
        QStringLiteral("table"), QStringLiteral("tr"),     QStringLiteral("td"),         QStringLiteral("th"),
        QStringLiteral("h1"),    QStringLiteral("h2"),     QStringLiteral("h3"),         QStringLiteral("h4"),
        QStringLiteral("h5"),    QStringLiteral("h6"),     QStringLiteral("blockquote"), QStringLiteral("pre"),
        QStringLiteral("code"),  QStringLiteral("a"),      QStringLiteral("span"),       QStringLiteral("strong"),
        QStringLiteral("b"),     QStringLiteral("em"),     QStringLiteral("i"),          QStringLiteral("u"),
        QStringLiteral("s"),     QStringLiteral("strike"), QStringLiteral("del"),        QStringLiteral("ins"),
        QStringLiteral("mark"),  QStringLiteral("font"),   QStringLiteral("sub"),        QStringLiteral("sup")};
    static const QSet<QString> voidTags{QStringLiteral("area"),  QStringLiteral("base"),  QStringLiteral("br"),
                                        QStringLiteral("col"),   QStringLiteral("embed"), QStringLiteral("hr"),
                                        QStringLiteral("img"),   QStringLiteral("input"), QStringLiteral("link"),
                                        QStringLiteral("meta"),  QStringLiteral("param"), QStringLiteral("source"),
                                        QStringLiteral("track"), QStringLiteral("wbr")};
    // A tag name is followed by a character that cannot continue it (the end delimiter, a space or a
    // slash), so the letters and digits after a delimiter are the only name that can be meant there:
    // one pass per delimiter finds every tag, however many tags the list has.
    const auto namesAfter = [&](QStringView delimiter, bool allowSpaceOrSlash) {
        QSet<QString> names;
        for (qsizetype at = text.indexOf(delimiter, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(delimiter, at + 1, Qt::CaseInsensitive)) {
            const qsizetype nameStart = at + delimiter.size();
            qsizetype p = nameStart;
            // ASCII letters and digits cover the listed names, "h1" among them. An end tag gives
            // no name after "<", since a slash comes first.
            while (p < text.size() && text[p].unicode() < 128 && text[p].isLetterOrNumber())
                ++p;
            if (p == nameStart)
                continue;
            const QStringView after = text.sliced(p);
            // An opening tag may go on with attributes or a slash, so a space or "/" also ends its
            // name; a closing tag must end at once.
            if (after.startsWith(end, Qt::CaseInsensitive) ||
                (allowSpaceOrSlash && (after.startsWith(u' ') || after.startsWith(u'/')))) {
                names.insert(text.sliced(nameStart, p - nameStart).toString().toLower());
            }
        }
        return names;
    };
    const QSet<QString> opened = namesAfter(opening, true);
    if (opened.isEmpty())
        return false;
    const QSet<QString> closed = namesAfter(closing, false);
    for (const QString &name : opened) {
        // The closing tag may stand anywhere in the text. "a <b c" opens "b" but never closes it,
        // so it is no HTML, while "x<br/>" is enough on its own.
        if (tags.contains(name) && (voidTags.contains(name) || closed.contains(name)))
            return true;
    }
    return false;
}

} // namespace tavrel
