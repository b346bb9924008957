#include "Interchange/Anki/AnkiCardText.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace tavrel {

namespace {

constexpr int ankiSectionRepetitions = 40;

bool isAnkiBrace(QChar c)
{
    return c == u'{' || c == u'}';
}

// A reference of the form "{{" name "}}" whose name holds no brace, its "{{" at `start`; the end of
// its name, or -1. The name starts at `nameStart`.
qsizetype ankiReferenceNameEnd(QStringView text, qsizetype nameStart)
{
    qsizetype at = nameStart;
    while (at < text.size() && !isAnkiBrace(text[at]))
        ++at;
    if (at == nameStart || at + 1 >= text.size() || text[at] != u'}' || text[at + 1] != u'}')
        return -1;
    return at;
}

struct AnkiSectionMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    QString name;
    qsizetype contentStart = 0;
    qsizetype contentEnd = 0;
};

// The leftmost section of the kind `marker` ('#' or '^') whose name is closed later by "{{/name}}",
// closed at the first such closer after it.
std::optional<AnkiSectionMatch> firstAnkiSection(QStringView text, QChar marker)
{
    // Every closer's position by name, ascending, from one pass.
    std::map<QString, std::vector<qsizetype>> closers;
    const qsizetype n = text.size();
    for (qsizetype at = 0; at + 2 < n; ++at) {
        if (text[at] != u'{' || text[at + 1] != u'{' || text[at + 2] != u'/')
            continue;
        const qsizetype nameEnd = ankiReferenceNameEnd(text, at + 3);
        if (nameEnd >= 0)
            closers[text.mid(at + 3, nameEnd - at - 3).toString()].push_back(at);
    }
    if (closers.empty())
        return std::nullopt;
    for (qsizetype at = 0; at + 2 < n; ++at) {
        if (text[at] != u'{' || text[at + 1] != u'{' || text[at + 2] != marker)
            continue;
        const qsizetype nameEnd = ankiReferenceNameEnd(text, at + 3);
        if (nameEnd < 0)
            continue;
        QString name = text.mid(at + 3, nameEnd - at - 3).toString();
        const auto found = closers.find(name);
        if (found == closers.end())
            continue;
        const qsizetype contentStart = nameEnd + 2;
        const auto closer = std::lower_bound(found->second.begin(), found->second.end(), contentStart);
        if (closer == found->second.end())
            continue;
        const qsizetype end = *closer + 3 + name.size() + 2;
        return AnkiSectionMatch{at, end, std::move(name), contentStart, *closer};
    }
    return std::nullopt;
}

bool isAnkiWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

bool ankiMatchesAt(QStringView text, qsizetype at, QStringView word)
{
    return at + word.size() <= text.size() && text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

qsizetype skipAnkiSpaces(QStringView text, qsizetype at)
{
    while (at < text.size() && text[at].isSpace())
        ++at;
    return at;
}

bool isAnkiQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// nextClose[i]: the first '>' at or after i (n when none).
std::vector<qsizetype> ankiNextTagClose(QStringView text)
{
    std::vector<qsizetype> next(static_cast<std::size_t>(text.size()) + 1, text.size());
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        next[static_cast<std::size_t>(i)] = text[i] == u'>' ? i : next[static_cast<std::size_t>(i) + 1];
    return next;
}

struct AnkiAudioMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    QString fileName;
};

// "[sound:name]" (case-insensitive), the name at least one character up to the first "]".
std::vector<AnkiAudioMatch> ankiSoundReferences(QStringView text)
{
    std::vector<AnkiAudioMatch> matches;
    const QStringView prefix = u"[sound:";
    qsizetype at = 0;
    while (at < text.size()) {
        if (text[at] != u'[' || !ankiMatchesAt(text, at, prefix)) {
            ++at;
            continue;
        }
        const qsizetype nameStart = at + prefix.size();
        const qsizetype close = text.indexOf(u']', nameStart);
        if (close < 0)
            break; // no later reference can close either
        if (close == nameStart) {
            ++at;
            continue;
        }
        matches.push_back(AnkiAudioMatch{at, close + 1, text.mid(nameStart, close - nameStart).toString()});
        at = close + 1;
    }
    return matches;
}

// "<audio ... src=QnameQ ... >" with an optional "</audio>" right after, case-insensitive. Of several
// sources in one tag the last counts, as a greedy match would take it.
std::vector<AnkiAudioMatch> ankiAudioElements(QStringView text)
{
    const qsizetype n = text.size();
    // lastSource[i]: the last valid source attribute starting before i, as (start, name start, name end).
    struct Source {
        qsizetype start = -1;
        qsizetype nameStart = 0;
        qsizetype nameEnd = 0;
    };
    std::vector<Source> lastSource(static_cast<std::size_t>(n) + 1);
    Source latest;
    for (qsizetype i = 0; i < n; ++i) {
        lastSource[static_cast<std::size_t>(i)] = latest;
        if ((text[i] != u's' && text[i] != u'S') || !ankiMatchesAt(text, i, u"src"))
            continue;
        if (i > 0 && isAnkiWordCharacter(text[i - 1]))
            continue;
        qsizetype at = skipAnkiSpaces(text, i + 3);
        if (at >= n || text[at] != u'=')
            continue;
        at = skipAnkiSpaces(text, at + 1);
        if (at >= n || !isAnkiQuote(text[at]))
            continue;
        const qsizetype nameStart = at + 1;
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && !isAnkiQuote(text[nameEnd]) && text[nameEnd] != u'>')
            ++nameEnd;
        if (nameEnd == nameStart || nameEnd >= n || !isAnkiQuote(text[nameEnd]))
            continue;
        latest = Source{i, nameStart, nameEnd};
    }
    lastSource[static_cast<std::size_t>(n)] = latest;

    const std::vector<qsizetype> nextClose = ankiNextTagClose(text);
    std::vector<AnkiAudioMatch> matches;
    qsizetype at = 0;
    while (at < n) {
        if (text[at] != u'<' || !ankiMatchesAt(text, at, u"<audio")) {
            ++at;
            continue;
        }
        const qsizetype close = nextClose[static_cast<std::size_t>(at)];
        if (close >= n)
            break;
        const Source source = lastSource[static_cast<std::size_t>(close)];
        if (source.start < at + 6) {
            ++at;
            continue;
        }
        qsizetype end = close + 1;
        if (ankiMatchesAt(text, end, u"</audio>"))
            end += 8;
        matches.push_back(AnkiAudioMatch{at, end, text.mid(source.nameStart, source.nameEnd - source.nameStart).toString()});
        at = end;
    }
    return matches;
}

QString replaceAnkiAudioMatches(const QString &text, const std::vector<AnkiAudioMatch> &matches,
                                InterchangeImportContext &context)
{
    if (matches.empty())
        return text;
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        context.warnings.append(InterchangeWarning{
            InterchangeSeverity::warning,
            QStringLiteral("Audio \u201C") + match->fileName +
                QStringLiteral("\u201D is referenced by this Anki card. Audio cards are not supported in this release; a "
                               "visible placeholder was imported instead.")});
    }
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const AnkiAudioMatch &match : matches) {
        result += QStringView(text).mid(copied, match.start - copied);
        result += QStringLiteral("[Audio unavailable: ") + match.fileName + u']';
        copied = match.end;
    }
    result += QStringView(text).mid(copied);
    return result;
}

AnkiTemplate chosenAnkiTemplate(const QList<AnkiTemplate> &templates, std::int64_t ord)
{
    if (ord >= 0 && ord < templates.size())
        return templates.at(static_cast<qsizetype>(ord));
    if (!templates.isEmpty())
        return templates.first();
    return {};
}

// The reference trimmed of spaces and tabs.
QStringView trimmedAnkiReference(QStringView reference)
{
    qsizetype from = 0;
    qsizetype to = reference.size();
    while (from < to && (reference[from] == u' ' || reference[from] == u'\t'))
        ++from;
    while (to > from && (reference[to - 1] == u' ' || reference[to - 1] == u'\t'))
        --to;
    return reference.mid(from, to - from);
}

// A note's fields by the names of its type, as a map of them would give them (a repeated name gives
// its last field, a name without one the empty text), without making that map for every card: a
// note type has a few fields, found by a walk of their names. One of many fields gets the map, made
// at the first lookup, so a crafted type with thousands of fields cannot make a template slow.
class AnkiFieldLookup {
public:
    AnkiFieldLookup(const QStringList &fields, const QStringList &fieldNames)
        : m_fields(fields)
        , m_names(fieldNames)
        , m_paired(std::min(fields.size(), fieldNames.size()))
    {
    }

    [[nodiscard]] QString value(QStringView name) const
    {
        if (m_frontSideEmpty && name == u"FrontSide")
            return {};
        if (m_paired <= mostWalked) {
            for (qsizetype i = m_paired - 1; i >= 0; --i) {
                if (m_names.at(i) == name)
                    return m_fields.at(i);
            }
            return {};
        }
        if (!m_map) {
            m_map.emplace();
            for (qsizetype i = 0; i < m_paired; ++i)
                m_map->insert(m_names.at(i), m_fields.at(i));
        }
        return m_map->value(name.toString());
    }
    // From now on FrontSide gives the empty text, whatever field carries that name.
    void emptyFrontSide() { m_frontSideEmpty = true; }

private:
    static constexpr qsizetype mostWalked = 16;

    const QStringList &m_fields;
    const QStringList &m_names;
    qsizetype m_paired = 0;
    bool m_frontSideEmpty = false;
    mutable std::optional<AnkiFieldMap> m_map;
};

// A field map looked up as the note's fields are.
struct AnkiFieldMapLookup {
    const AnkiFieldMap &map;

    [[nodiscard]] QString value(QStringView name) const { return map.value(name.toString()); }
};

template <typename Fields>
QString applyAnkiSectionsWith(const QString &text, const Fields &fields)
{
    QString current = text;
    for (const QChar marker : {QChar(u'#'), QChar(u'^')}) {
        const bool inverted = marker == u'^';
        for (int repetition = 0; repetition < ankiSectionRepetitions; ++repetition) {
            const std::optional<AnkiSectionMatch> match = firstAnkiSection(current, marker);
            if (!match)
                break;
            const bool empty = fields.value(match->name).isEmpty();
            const bool keep = inverted ? empty : !empty;
            const QString replacement =
                keep ? current.mid(match->contentStart, match->contentEnd - match->contentStart) : QString();
            current.replace(match->start, match->end - match->start, replacement);
        }
    }
    return current;
}

template <typename Fields>
QString substituteAnkiReferenceWith(QStringView reference, const Fields &fields)
{
    QStringView name = trimmedAnkiReference(reference);
    if (const qsizetype colon = name.lastIndexOf(u':'); colon >= 0)
        name = name.mid(colon + 1);
    return fields.value(name);
}

template <typename Fields>
QString substituteAnkiReferencesWith(const QString &text, const Fields &fields, bool typedAsNothing)
{
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype cursor = 0;
    qsizetype at = 0;
    while (at + 1 < n) {
        if (text[at] != u'{' || text[at + 1] != u'{') {
            ++at;
            continue;
        }
        const qsizetype nameEnd = ankiReferenceNameEnd(text, at + 2);
        if (nameEnd < 0) {
            // Every character up to the next brace is no brace, so no reference starts before it.
            qsizetype next = at + 2;
            while (next < n && !isAnkiBrace(text[next]))
                ++next;
            at = next > at + 2 ? next : at + 1;
            continue;
        }
        result += QStringView(text).mid(cursor, at - cursor);
        const QStringView reference = QStringView(text).mid(at + 2, nameEnd - at - 2);
        if (!typedAsNothing || !isAnkiTypeReference(reference))
            result += substituteAnkiReferenceWith(reference, fields);
        cursor = nameEnd + 2;
        at = cursor;
    }
    result += QStringView(text).mid(cursor);
    return result;
}

} // namespace

std::pair<QString, QString> renderAnkiCardSides(const QStringList &fields, const QStringList &fieldNames,
                                               const QList<AnkiTemplate> &templates, std::int64_t ord)
{
    const AnkiTemplate chosen = chosenAnkiTemplate(templates, ord);
    AnkiFieldLookup noteFields(fields, fieldNames);

    QString question = substituteAnkiReferencesWith(applyAnkiSectionsWith(chosen.qfmt, noteFields), noteFields, true);
    noteFields.emptyFrontSide();
    QString answer = substituteAnkiReferencesWith(applyAnkiSectionsWith(removeAnkiAnswerSeparators(chosen.afmt), noteFields), noteFields, false);
    return {std::move(question), std::move(answer)};
}

bool isAnkiTypeReference(QStringView reference)
{
    const QStringView trimmed = trimmedAnkiReference(reference);
    const qsizetype colon = trimmed.indexOf(u':');
    return colon >= 0 && trimmedAnkiReference(trimmed.first(colon)) == u"type";
}

std::optional<QString> ankiTypedAnswerField(const QStringList &fields, const QStringList &fieldNames,
                                            const QList<AnkiTemplate> &templates, std::int64_t ord)
{
    const QString questionFormat = chosenAnkiTemplate(templates, ord).qfmt;
    // A type reference is spelt "type" in the template itself (sections only take text away), and most
    // templates hold none: they need no sections resolved.
    if (!questionFormat.contains(u"type"))
        return std::nullopt;
    const QString question = applyAnkiSectionsWith(questionFormat, AnkiFieldLookup(fields, fieldNames));
    const qsizetype n = question.size();
    for (qsizetype at = 0; at + 1 < n; ++at) {
        if (question[at] != u'{' || question[at + 1] != u'{')
            continue;
        const qsizetype nameEnd = ankiReferenceNameEnd(question, at + 2);
        if (nameEnd < 0)
            continue;
        const QStringView reference = QStringView(question).mid(at + 2, nameEnd - at - 2);
        if (isAnkiTypeReference(reference)) {
            QStringView name = trimmedAnkiReference(reference);
            return name.sliced(name.lastIndexOf(u':') + 1).toString();
        }
        at = nameEnd + 1;
    }
    return std::nullopt;
}

QString applyAnkiTemplateSections(const QString &text, const AnkiFieldMap &fieldMap)
{
    return applyAnkiSectionsWith(text, AnkiFieldMapLookup{fieldMap});
}

QString substituteAnkiFieldReference(QStringView reference, const AnkiFieldMap &fieldMap)
{
    return substituteAnkiReferenceWith(reference, AnkiFieldMapLookup{fieldMap});
}

QString substituteAnkiFieldReferences(const QString &text, const AnkiFieldMap &fieldMap, bool typedAsNothing)
{
    return substituteAnkiReferencesWith(text, AnkiFieldMapLookup{fieldMap}, typedAsNothing);
}

QString removeAnkiAnswerSeparators(const QString &text)
{
    const qsizetype n = text.size();
    // idAnswer[i]: whether a word-bounded "id", optional spaces, "=", optional spaces, an optional
    // quote and "answer" start at i; nextIdAnswer[i]: the first such start at or after i.
    std::vector<qsizetype> nextIdAnswer(static_cast<std::size_t>(n) + 1, n);
    for (qsizetype i = n - 1; i >= 0; --i) {
        bool starts = false;
        if ((text[i] == u'i' || text[i] == u'I') && ankiMatchesAt(text, i, u"id") &&
            (i == 0 || !isAnkiWordCharacter(text[i - 1]))) {
            qsizetype at = skipAnkiSpaces(text, i + 2);
            if (at < n && text[at] == u'=') {
                at = skipAnkiSpaces(text, at + 1);
                if (at < n && isAnkiQuote(text[at]))
                    ++at;
                starts = ankiMatchesAt(text, at, u"answer");
            }
        }
        nextIdAnswer[static_cast<std::size_t>(i)] = starts ? i : nextIdAnswer[static_cast<std::size_t>(i) + 1];
    }
    const std::vector<qsizetype> nextClose = ankiNextTagClose(text);

    QString result;
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at + 2 < n) {
        if (text[at] != u'<' || !ankiMatchesAt(text, at, u"<hr")) {
            ++at;
            continue;
        }
        const qsizetype close = nextClose[static_cast<std::size_t>(at)];
        if (close >= n)
            break;
        // The attribute holds no '>', so one starting before the tag's end lies inside the tag.
        if (nextIdAnswer[static_cast<std::size_t>(at + 3)] >= close) {
            ++at;
            continue;
        }
        result += QStringView(text).mid(copied, at - copied);
        copied = close + 1;
        at = copied;
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

std::pair<QString, QString> ankiClozeSides(const QStringList &fields)
{
    QString question = fields.value(0);
    const QString extra = fields.value(1);
    const bool hasExtra = std::any_of(extra.begin(), extra.end(), [](QChar c) { return !c.isSpace(); });
    return {std::move(question), hasExtra ? extra : QStringLiteral("Reveal the cloze deletion.")};
}

InterchangeCardKind ankiCardKind(const QStringList &tags)
{
    const struct {
        const char16_t *tag;
        InterchangeCardKind kind;
    } rows[] = {
        {u"tavrel_mcq", InterchangeCardKind::basic},
        {u"tavrel_typed_answer", InterchangeCardKind::typedAnswer},
        {u"tavrel_basic_reverse", InterchangeCardKind::basicReverse},
        {u"tavrel_cloze", InterchangeCardKind::cloze},
    };
    for (const auto &row : rows) {
        if (tags.contains(QStringView(row.tag)))
            return row.kind;
    }
    return InterchangeCardKind::basic;
}

namespace {

// Whether `text` holds `marker` (whose first character is no letter) in any letter case: the first
// character is found as it is and only the rest compared caselessly, much quicker than a caseless
// search of the whole text.
bool containsAnkiMarker(QStringView text, QStringView marker)
{
    const QChar first = marker.front();
    for (qsizetype at = text.indexOf(first); at >= 0; at = text.indexOf(first, at + 1)) {
        if (ankiMatchesAt(text, at, marker))
            return true;
    }
    return false;
}

} // namespace

QString replaceAnkiAudioReferences(const QString &text, InterchangeImportContext &context)
{
    // Most fields name no audio: a quick look spares them the scans' tables.
    const QString withoutSounds = containsAnkiMarker(text, u"[sound:")
                                      ? replaceAnkiAudioMatches(text, ankiSoundReferences(text), context)
                                      : text;
    if (!containsAnkiMarker(withoutSounds, u"<audio"))
        return withoutSounds;
    return replaceAnkiAudioMatches(withoutSounds, ankiAudioElements(withoutSounds), context);
}

} // namespace tavrel
