/*
 * Finds cloze markers such as {{c1::answer::hint}} and renders text with them masked or revealed.
 * findMatches is the single matcher; replaceMarkers applies its result to plain strings, and
 * renderRunsWith applies it to formatted runs, which it first joins so that a marker may cross
 * them. A ClozeRendering carries the chosen behaviour from the public functions down through
 * blocks, list items and runs. Inputs stay unchanged, so question and answer can be rendered from
 * the same source.
 */
#include "CardContent/ClozeSyntax.h"

#include "CardContent/CardContentDocument.h"

#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace tavrel {

namespace {

// Stands for an inline formula or image while markers are matched across runs.
constexpr char16_t objectPlaceholder = u'\uFFFC';

// Positions are UTF-16 offsets, with each end one past the last character. In "{{c1::cat::pet}}"
// the marker is 0 to 16, the answer 6 to 9 and the hint 11 to 14.
struct ClozeMatch {
    // The marker's number, saturating at the largest value.
    std::int64_t number = 0;
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype answerStart = 0;
    qsizetype answerEnd = 0;
    // Not the same as a non-empty hint: "{{c1::a::}}" has one of length 0 and is masked as "[]".
    bool hasHint = false;
    qsizetype hintStart = 0;
    qsizetype hintEnd = 0;
};

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

// Leftmost, non-overlapping markers in one pass over the text plus three
// right-to-left tables, so even hostile lines cost linear time.
std::vector<ClozeMatch> findMatches(QStringView text, bool firstOnly = false)
{
    std::vector<ClozeMatch> matches;
    const qsizetype n = text.size();
    // The shortest marker, "{{c1::}}", has 8 characters and an empty answer.
    if (n < 8 || !text.contains(u"{{c"))
        return matches;

    // Reads past the end give 0, which is none of the characters looked for, so the look-ahead
    // below needs no bounds checks.
    auto at = [&](qsizetype i) -> char16_t { return i < n ? text[i].unicode() : u'\0'; };
    // nextLineBreak[i]: first line break at or after i; nextClose[i]: first "}}" at or after i.
    std::vector<qsizetype> nextLineBreak(n + 3, n);
    // The value n means not found. The three extra entries hold it, so a lookup two places past
    // the current character stays inside the table.
    std::vector<qsizetype> nextClose(n + 3, n);
    // answerEnd[i]: first position at or after i where the answer can end:
    // "::" followed by a hint that closes before any line break, or "}}".
    std::vector<qsizetype> answerEnd(n + 3, n);
    for (qsizetype i = n - 1; i >= 0; --i) {
        nextLineBreak[i] = isLineBreak(at(i)) ? i : nextLineBreak[i + 1];
        nextClose[i] = (at(i) == u'}' && at(i + 1) == u'}') ? i : nextClose[i + 1];
    }
    for (qsizetype i = n - 1; i >= 0; --i) {
        bool ends = false;
        // The first "::" with a closed hint ends the answer, so "{{c1::a::b::c}}" has answer "a"
        // and hint "b::c". A single colon stays in the answer.
        if (at(i) == u':' && at(i + 1) == u':' && i + 2 <= n)
            ends = nextClose[i + 2] < n && nextClose[i + 2] <= nextLineBreak[i + 2];
        else if (at(i) == u'}' && at(i + 1) == u'}')
            ends = true;
        answerEnd[i] = ends ? i : answerEnd[i + 1];
    }

    qsizetype i = 0;
    while (i + 7 < n + 1) {
        if (!(at(i) == u'{' && at(i + 1) == u'{' && at(i + 2) == u'c')) {
            // One step only, since a marker may start at the next character: "{{{c1::a}}" holds
            // one at 1.
            ++i;
            continue;
        }
        qsizetype p = i + 3;
        std::int64_t number = 0;
        while (at(p) >= u'0' && at(p) <= u'9') {
            const int digit = at(p) - u'0';
            // Tested before multiplying, because signed overflow is undefined. 922337203685477580
            // followed by 7 fits exactly; followed by 8 it becomes the maximum and stays there for
            // further digits.
            number = number > (std::numeric_limits<std::int64_t>::max() - digit) / 10
                         ? std::numeric_limits<std::int64_t>::max()
                         : number * 10 + digit;
            ++p;
        }
        if (p == i + 3 || at(p) != u':' || at(p + 1) != u':') {
            ++i;
            continue;
        }
        const qsizetype answerStart = p + 2;
        const qsizetype end = answerStart <= n ? answerEnd[answerStart] : n;
        // Either no end was found or a line break comes before it; a marker lies within one line.
        if (end >= n || end > nextLineBreak[answerStart]) {
            ++i;
            continue;
        }
        ClozeMatch match;
        match.number = number;
        match.start = i;
        match.answerStart = answerStart;
        match.answerEnd = end;
        // A colon here means the table has already found the "}}" after the hint on the same line,
        // so hintEnd is below n.
        if (at(end) == u':') {
            match.hasHint = true;
            match.hintStart = end + 2;
            match.hintEnd = nextClose[end + 2];
            match.end = match.hintEnd + 2;
        } else {
            match.end = end + 2;
        }
        matches.push_back(match);
        if (firstOnly)
            break;
        // Resuming after the marker keeps matches apart and in ascending order, which the copying
        // in replaceMarkers relies on. Markers don't nest.
        i = match.end;
    }
    return matches;
}

// What a rendering does with each marker: mask or reveal every one, or reveal all but one number's.
struct ClozeRendering {
    bool revealed = false;
    std::optional<std::int64_t> keptNumber;
    // Revealing only: the mark the answers' text gets on top of its own.
    std::optional<TextMark> answerMark;

    // Kept matches are erased from the list, which leaves the whole marker, braces included, in
    // the text. That happens after matching, so nothing inside a kept marker is taken for another
    // one.
    [[nodiscard]] bool keeps(const ClozeMatch &match) const { return keptNumber && match.number == *keptNumber; }
};

// Copies the stretches between markers and puts in each marker's replacement: "A {{c1::cat::pet}}
// sat" becomes "A [pet] sat" masked and "A cat sat" revealed. answerMark has no effect on plain
// strings.
QString replaceMarkers(const QString &text, ClozeRendering rendering)
{
    const bool revealed = rendering.revealed;
    auto matches = findMatches(text);
    std::erase_if(matches, [&](const ClozeMatch &match) { return rendering.keeps(match); });
    if (matches.empty())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const ClozeMatch &match : matches) {
        result += QStringView(text).mid(copied, match.start - copied);
        if (revealed)
            result += QStringView(text).mid(match.answerStart, match.answerEnd - match.answerStart);
        else if (match.hasHint)
        {
            result += u'[';
            result += QStringView(text).mid(match.hintStart, match.hintEnd - match.hintStart);
            result += u']';
        }
        else
            result += QStringLiteral("[…]");
        copied = match.end;
    }
    result += QStringView(text).mid(copied);
    return result;
}

std::vector<InlineRun> renderRunsWith(const std::vector<InlineRun> &runs, ClozeRendering rendering);

RichText renderText(const RichText &text, ClozeRendering rendering)
{
    return RichText{renderRunsWith(text.runs, rendering)};
}

ListItem renderListItemWith(const ListItem &item, ClozeRendering rendering)
{
    // Each item's text is matched by itself, so a marker can't run from an item into its child.
    ListItem result{renderText(item.content, rendering), {}};
    result.children.reserve(item.children.size());
    for (const ListItem &child : item.children)
        result.children.push_back(renderListItemWith(child, rendering));
    return result;
}

CardBlock renderBlockWith(const CardBlock &block, ClozeRendering rendering)
{
    // The copy keeps the id. Images, formulas, dividers and unsupported blocks match no branch and
    // come back as they were.
    CardBlock result = block;
    if (auto *paragraph = result.kind.as<BlockKind::Paragraph>()) {
        paragraph->content.text = renderText(paragraph->content.text, rendering);
    } else if (auto *quote = result.kind.as<BlockKind::Quote>()) {
        quote->content.text = renderText(quote->content.text, rendering);
    } else if (auto *heading = result.kind.as<BlockKind::Heading>()) {
        heading->content.text = renderText(heading->content.text, rendering);
    } else if (auto *list = result.kind.as<BlockKind::List>()) {
        for (ListItem &item : list->list.items)
            item = renderListItemWith(item, rendering);
    } else if (auto *code = result.kind.as<BlockKind::CodeBlock>()) {
        code->code = replaceMarkers(code->code, rendering);
    }
    return result;
}

std::vector<InlineRun> renderRunsWith(const std::vector<InlineRun> &runs, ClozeRendering rendering)
{
    const bool revealed = rendering.revealed;
    // The block's runs as one text, each inline formula or image one placeholder.
    QString combined;
    // Run r covers runStart[r] up to runStart[r + 1], the final entry being the total length:
    // "ab", an image and "c" give 0, 2, 3, 4.
    std::vector<qsizetype> runStart;
    runStart.reserve(runs.size() + 1);
    for (const InlineRun &run : runs) {
        runStart.push_back(combined.size());
        if (const auto *span = run.asSpan())
            combined += span->text;
        else
            combined += QChar(objectPlaceholder);
    }
    runStart.push_back(combined.size());

    auto matches = findMatches(combined);
    std::erase_if(matches, [&](const ClozeMatch &match) { return rendering.keeps(match); });
    if (matches.empty())
        return runs;

    // Which characters stay, and the new text each marker puts at a position.
    std::vector<bool> kept(static_cast<std::size_t>(combined.size()), true);
    std::vector<bool> inAnswer;
    const bool marksAnswers = revealed && rendering.answerMark.has_value();
    if (marksAnswers)
        inAnswer.assign(static_cast<std::size_t>(combined.size()), false);
    // Keyed by position in the joined text. Each key is the place of a marker's "{" or "}", so it
    // falls in a text run and the span loop below meets it. Revealing adds none.
    std::map<qsizetype, QString> inserted;
    auto drop = [&kept](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            kept[static_cast<std::size_t>(k)] = false;
    };
    for (const ClozeMatch &match : matches) {
        if (revealed) {
            drop(match.start, match.answerStart);
            drop(match.answerEnd, match.end);
            for (qsizetype k = match.answerStart; marksAnswers && k < match.answerEnd; ++k)
                inAnswer[static_cast<std::size_t>(k)] = true;
        } else if (match.hasHint) {
            drop(match.start, match.hintStart);
            drop(match.hintEnd, match.end);
            inserted[match.start] += u'[';
            inserted[match.hintEnd] += u']';
        } else {
            drop(match.start, match.end);
            inserted[match.start] += QStringLiteral("[…]");
        }
    }

    std::vector<InlineRun> rendered;
    rendered.reserve(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const qsizetype from = runStart[r];
        const qsizetype to = runStart[r + 1];
        // Taken only when revealing, so inserted is empty and isn't consulted. "a {{c1::b}} c"
        // yields "a ", "b" with the mark, and " c".
        if (const auto *span = runs[r].asSpan(); span && marksAnswers) {
            // One span per stretch in or out of an answer, the answer's with the mark added.
            const std::size_t before = rendered.size();
            QString text;
            bool answerStretch = false;
            const auto flush = [&] {
                if (text.isEmpty())
                    return;
                TextMarkSet marks;
                for (const TextMark &mark : span->marks) {
                    // The answer's mark stands in for one of its kind (a colour of the writer's).
                    if (!answerStretch || mark.kind != rendering.answerMark->kind)
                        marks.insert(mark);
                }
                if (answerStretch)
                    marks.insert(*rendering.answerMark);
                rendered.push_back(InlineRun::span(std::exchange(text, QString()), std::move(marks)));
            };
            for (qsizetype k = from; k < to; ++k) {
                if (!kept[static_cast<std::size_t>(k)])
                    continue;
                if (inAnswer[static_cast<std::size_t>(k)] != answerStretch) {
                    // flush reads answerStretch, so it has to run before the flag changes.
                    flush();
                    answerStretch = inAnswer[static_cast<std::size_t>(k)];
                }
                text += combined[k];
            }
            flush();
            // A text run whose characters are all gone leaves an empty span with its marks, as in
            // the branch below.
            if (rendered.size() == before)
                rendered.push_back(InlineRun::span(QString(), span->marks));
        } else if (const auto *span = runs[r].asSpan()) {
            QString text;
            text.reserve(to - from);
            for (qsizetype k = from; k < to; ++k) {
                // Looked up before the kept test, because the character at such a position is
                // itself dropped. The new text takes the marks of the run it lands in.
                if (const auto found = inserted.find(k); found != inserted.end())
                    text += found->second;
                if (kept[static_cast<std::size_t>(k)])
                    text += combined[k];
            }
            rendered.push_back(InlineRun::span(std::move(text), span->marks));
        } else if (kept[static_cast<std::size_t>(from)]) {
            // An inline formula or image covers one position and stays or goes whole: it stays in
            // a revealed answer and goes with a masked one. It gets no answer mark.
            rendered.push_back(runs[r]);
        }
    }
    return rendered;
}

} // namespace

const QString &ClozeSyntax::pattern()
{
    // findMatches doesn't run this expression, so a change to the syntax has to be made in both.
    static const QString text = QStringLiteral(R"(\{\{c\d+::(.*?)(?:::(.*?))?\}\})");
    return text;
}

bool ClozeSyntax::containsDeletion(QStringView text)
{
    return !findMatches(text, true).empty();
}

QString ClozeSyntax::question(const QString &text)
{
    return replaceMarkers(text, ClozeRendering{false, std::nullopt, std::nullopt});
}

QString ClozeSyntax::answer(const QString &text)
{
    return replaceMarkers(text, ClozeRendering{true, std::nullopt, std::nullopt});
}

std::vector<QString> ClozeSyntax::deletionAnswers(QStringView text)
{
    std::vector<QString> answers;
    // Answers come in text order, repeats included, whatever their numbers.
    for (const ClozeMatch &match : findMatches(text))
        answers.push_back(text.mid(match.answerStart, match.answerEnd - match.answerStart).toString());
    return answers;
}

std::vector<InlineRun> ClozeSyntax::renderRuns(const std::vector<InlineRun> &runs, bool revealed)
{
    return renderRunsWith(runs, ClozeRendering{revealed, std::nullopt, std::nullopt});
}

ListItem ClozeSyntax::renderListItem(const ListItem &item, bool revealed)
{
    return renderListItemWith(item, ClozeRendering{revealed, std::nullopt, std::nullopt});
}

CardBlock ClozeSyntax::renderBlock(const CardBlock &block, bool revealed)
{
    return renderBlockWith(block, ClozeRendering{revealed, std::nullopt, std::nullopt});
}

QString ClozeSyntax::revealingAllBut(const QString &text, std::int64_t number)
{
    // With number 2, "{{c1::a}} {{c2::b}}" becomes "a {{c2::b}}", and question turns that into "a
    // […]". A number that no marker has reveals them all.
    return replaceMarkers(text, ClozeRendering{true, number, std::nullopt});
}

std::vector<InlineRun> ClozeSyntax::revealRunsAllBut(const std::vector<InlineRun> &runs, std::int64_t number)
{
    return renderRunsWith(runs, ClozeRendering{true, number, std::nullopt});
}

CardBlock ClozeSyntax::revealBlockAllBut(const CardBlock &block, std::int64_t number)
{
    return renderBlockWith(block, ClozeRendering{true, number, std::nullopt});
}

std::vector<InlineRun> ClozeSyntax::revealRunsMarkingAnswers(const std::vector<InlineRun> &runs, const TextMark &answerMark)
{
    return renderRunsWith(runs, ClozeRendering{true, std::nullopt, answerMark});
}

CardBlock ClozeSyntax::revealBlockMarkingAnswers(const CardBlock &block, const TextMark &answerMark)
{
    // In a code block the answers are revealed without the mark, since its text is a plain string.
    return renderBlockWith(block, ClozeRendering{true, std::nullopt, answerMark});
}

bool CardSideDocument::containsClozeDeletion() const
{
    return ClozeSyntax::containsDeletion(previewText());
}

CardSideDocument CardSideDocument::renderingCloze(bool revealed) const
{
    CardSideDocument result;
    result.blocks.reserve(blocks.size());
    // Block by block, so order, count and ids stay as they are and no marker joins two blocks.
    for (const CardBlock &block : blocks)
        result.blocks.push_back(ClozeSyntax::renderBlock(block, revealed));
    return result;
}

CardSideDocument ClozeSyntax::revealSideMarkingAnswers(const CardSideDocument &side, const TextMark &answerMark)
{
    CardSideDocument result;
    result.blocks.reserve(side.blocks.size());
    for (const CardBlock &block : side.blocks)
        result.blocks.push_back(revealBlockMarkingAnswers(block, answerMark));
    return result;
}

} // namespace tavrel
