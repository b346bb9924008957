/*
 * Turns selected note text, or a whole note, into card drafts the user can still edit. The builder
 * methods look for a structure in the text, such as a separator, a cloze deletion or a list, and
 * shape the draft after it; the ones working on an excerpt fall back to a plainer draft when none
 * is found. Sides are either whole blocks taken over from the note or new plain paragraphs built
 * from its text. No state is kept between calls, so the methods can be called in any order.
 */
#include "Notes/NoteCardDraftBuilder.h"

#include "CardContent/ClozeSyntax.h"
#include "Foundation/LibraryText.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteExcerpt.h"
#include "Notes/StudyNoteText.h"

#include <QHashFunctions>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace tavrel {

namespace {

CardBlock draftParagraph(const QString &text)
{
    return CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(text))};
}

CardSideDocument draftSide(const QString &text)
{
    return CardSideDocument{{draftParagraph(text)}};
}

bool holdsClozeDeletion(const CardBlock &block)
{
    return ClozeSyntax::containsDeletion(studyNoteBlockText(block));
}

// The block as the front, the block with its deletions revealed as the back: the card content's
// rendering, so a deletion running across differently marked runs is revealed too.
StudyNoteCardDraft clozeDraftOfBlock(const CardBlock &block, const QUuid &noteID)
{
    // The front keeps the block as it is, and the same block id is stored as the source, so a card
    // made from this draft can be traced back to the block.
    return StudyNoteCardDraft{QUuid::createUuid(),
                              CardType::cloze,
                              CardSideDocument{{block}},
                              CardSideDocument{{ClozeSyntax::renderBlock(block, true)}},
                              {},
                              noteID,
                              block.id};
}

AnswerOption draftOption(const QString &text, bool isCorrect)
{
    return AnswerOption{QUuid::createUuid(), text, isCorrect};
}

// The trimmed texts of the top-level items of every list block, in order, the empty ones left out.
QStringList draftOptionTexts(const CardSideDocument &fragment)
{
    QStringList texts;
    for (const CardBlock &block : fragment.blocks) {
        const auto *list = block.kind.as<BlockKind::List>();
        if (!list)
            continue;
        for (const ListItem &item : list->list.items) {
            // Trimming comes before the count in multipleChoiceDraft: items "Paris", " " and
            // "Rome" give two options, while "Paris" and " " give one, too few for the list
            // branch.
            const QString text = trimmedLibraryText(item.content.plainText());
            if (!text.isEmpty())
                texts.append(text);
        }
    }
    return texts;
}

// The plain texts of the blocks before the first list, joined with one space.
QString draftTextBeforeFirstList(const CardSideDocument &fragment)
{
    QStringList texts;
    // Text after the first list never reaches the question, and a selection that opens with a list
    // gives an empty one.
    for (const CardBlock &block : fragment.blocks) {
        if (block.kind.as<BlockKind::List>())
            break;
        texts.append(studyNoteBlockText(block));
    }
    return trimmedLibraryText(texts.join(QLatin1Char(' ')));
}

} // namespace

QString studyNoteSideText(const CardSideDocument &side)
{
    QStringList texts;
    for (const CardBlock &block : side.blocks) {
        QString text = studyNoteBlockText(block);
        // Skipping blocks without text keeps separators from doubling: "A", "" and "B" give "A ·
        // B".
        if (!text.isEmpty())
            texts.append(std::move(text));
    }
    return texts.join(QStringLiteral(" · "));
}

bool StudyNoteCardDraft::isReadyToCreate() const
{
    if (!front.hasContent())
        return false;
    switch (type) {
    case CardType::cloze:
        return ClozeSyntax::containsDeletion(frontText()) && back.hasContent();
    case CardType::multipleChoice:
        // Both no correct option and two correct ones fail here, because the count must be exactly
        // one.
        return options.size() >= 2 && std::count_if(options.cbegin(), options.cend(),
                                                    [](const AnswerOption &option) { return option.isCorrect; }) == 1;
    // These types are named instead of covered by a default, so a compiler that checks enum
    // switches can point here when a CardType is added.
    case CardType::basic:
    case CardType::basicReverse:
    case CardType::typedAnswer:
    case CardType::imageBased:
        break;
    }
    return back.hasContent();
}

StudyNoteCardDraft StudyNoteCardDraft::replacingFront(const QString &text) const
{
    // The copy keeps the id, the options and the source, so an edited draft still counts as the
    // same draft and its card still leads back to the note.
    StudyNoteCardDraft copy = *this;
    copy.front = draftSide(text);
    return copy;
}

StudyNoteCardDraft StudyNoteCardDraft::replacingBack(const QString &text) const
{
    StudyNoteCardDraft copy = *this;
    copy.back = draftSide(text);
    return copy;
}

std::size_t qHash(const StudyNoteCardDraft &draft, std::size_t seed) noexcept
{
    // Each option's hash seeds the next one, so the order of options matters here as it does for
    // equality.
    std::size_t hash = qHashMulti(seed, draft.id, static_cast<int>(draft.type), draft.front, draft.back);
    for (const AnswerOption &option : draft.options)
        hash = qHash(option, hash);
    // The flag keeps a missing block id apart from a null one, which compare as different but
    // would otherwise feed the same value into the hash.
    return qHashMulti(hash, draft.sourceNoteID, draft.sourceBlockID.value_or(QUuid()), draft.sourceBlockID.has_value());
}

std::optional<StudyNoteCardDraft> NoteCardDraftBuilder::basicDraft(const StudyNoteExcerpt &excerpt)
{
    const QString text = trimmedLibraryText(excerpt.plainText);
    if (text.isEmpty())
        return std::nullopt;
    StudyNoteCardDraft draft{QUuid::createUuid(),         CardType::basic, {}, {}, {}, excerpt.sourceNoteID,
                             excerpt.firstSourceBlockID()};
    // "Osmosis: water crosses a membrane" becomes the front "Osmosis" and the back "water crosses
    // a membrane", both as new plain paragraphs without the selection's formatting.
    if (const auto split = splitQuestionAndAnswer(text)) {
        draft.front = draftSide(split->first);
        draft.back = draftSide(split->second);
    } else {
        // Without a split the selected blocks are copied whole, so their formatting and ids
        // survive, and the front stays empty for the user to write.
        draft.back = excerpt.fragment;
    }
    return draft;
}

QList<StudyNoteCardDraft> NoteCardDraftBuilder::clozeDrafts(const StudyNoteExcerpt &excerpt)
{
    QList<StudyNoteCardDraft> drafts;
    for (const CardBlock &block : excerpt.fragment.blocks) {
        if (holdsClozeDeletion(block))
            drafts.append(clozeDraftOfBlock(block, excerpt.sourceNoteID));
    }
    // One block with a deletion is enough to drop the fallback: of three selected blocks with a
    // deletion in the second only, just that one becomes a draft.
    if (!drafts.isEmpty())
        return drafts;
    const QString text = trimmedLibraryText(excerpt.plainText);
    if (text.isEmpty())
        return {};
    // No deletion yet: the user adds one while editing.
    return {StudyNoteCardDraft{QUuid::createUuid(),
                               CardType::cloze,
                               draftSide(text),
                               draftSide(text),
                               {},
                               excerpt.sourceNoteID,
                               excerpt.firstSourceBlockID()}};
}

QList<StudyNoteCardDraft> NoteCardDraftBuilder::clozeDrafts(const StudyNoteDocument &document)
{
    QList<StudyNoteCardDraft> drafts;
    for (const StudyNoteBlock &block : document.blocks()) {
        if (holdsClozeDeletion(block.block))
            drafts.append(clozeDraftOfBlock(block.block, document.note().id));
    }
    return drafts;
}

std::optional<StudyNoteCardDraft> NoteCardDraftBuilder::multipleChoiceDraft(const StudyNoteExcerpt &excerpt)
{
    const QString text = trimmedLibraryText(excerpt.plainText);
    if (text.isEmpty())
        return std::nullopt;

    QString question;
    QList<AnswerOption> options;
    // Lists win over separators. "Largest planet?" followed by the items "Jupiter" and "Mars"
    // gives that question with "Jupiter" marked correct, because the first item is taken as the
    // answer.
    if (const QStringList optionTexts = draftOptionTexts(excerpt.fragment); optionTexts.size() >= 2) {
        question = draftTextBeforeFirstList(excerpt.fragment);
        for (qsizetype i = 0; i < optionTexts.size(); ++i)
            options.append(draftOption(optionTexts[i], i == 0));
    } else if (const auto split = splitQuestionAndAnswer(text)) {
        question = split->first;
        // The empty options are placeholders for wrong answers, which the text can't supply; only
        // the split answer is marked correct.
        options.append(draftOption(split->second, true));
        for (int i = 0; i < 3; ++i)
            options.append(draftOption(QString(), false));
    } else {
        question = text;
        for (int i = 0; i < 4; ++i)
            options.append(draftOption(QString(), i == 0));
    }

    // The back repeats the correct option's text, so it must be looked up after the branches above
    // have filled the options; in the last branch that text is still empty.
    const auto correct =
        std::find_if(options.cbegin(), options.cend(), [](const AnswerOption &option) { return option.isCorrect; });
    return StudyNoteCardDraft{QUuid::createUuid(),
                              CardType::multipleChoice,
                              question.isEmpty() ? CardSideDocument{} : draftSide(question),
                              draftSide(correct == options.cend() ? QString() : correct->text),
                              options,
                              excerpt.sourceNoteID,
                              excerpt.firstSourceBlockID()};
}

std::optional<std::pair<QString, QString>> NoteCardDraftBuilder::splitQuestionAndAnswer(const QString &text)
{
    const QStringList lines = studyNoteLines(text);
    // A separator in a longer passage says little about the whole, so more than one line means no
    // split.
    if (lines.size() > 1)
        return std::nullopt;
    // When no lines are found the text itself is searched, which also avoids calling front() on an
    // empty list.
    const QString line = lines.isEmpty() ? text : lines.front();
    // Table order decides, not position in the line: "What is DNA: a molecule" splits at ": " into
    // "What is DNA" and "a molecule", because ": " is tried before " is ".
    for (const QStringView separator : questionAnswerSeparators) {
        const qsizetype at = line.indexOf(separator);
        if (at < 0)
            continue;
        QString question = trimmedLibraryText(line.first(at));
        QString answer = trimmedLibraryText(line.sliced(at + separator.size()));
        // A part that is too short rejects only this separator, and the search goes on with the
        // next. "X: it is blue" fails at ": " with a one-character question, then splits at " is "
        // into "X: it" and "blue".
        if (graphemeCount(question) >= minimumQuestionLength && graphemeCount(answer) >= minimumAnswerLength)
            return std::pair{std::move(question), std::move(answer)};
    }
    return std::nullopt;
}

std::int64_t NoteCardDraftBuilder::nextClozeNumber(const QString &text)
{
    // The digits of "{{c<digits>::" markers. Only ASCII digits are read: a marker with other decimal
    // digits would not read as a number anyway.
    static constexpr QStringView opening = u"{{c";
    std::int64_t largest = 0;
    bool found = false;
    qsizetype from = 0;
    while ((from = text.indexOf(opening, from)) >= 0) {
        const qsizetype digitsStart = from + opening.size();
        qsizetype digitsEnd = digitsStart;
        while (digitsEnd < text.size() && text[digitsEnd] >= u'0' && text[digitsEnd] <= u'9')
            ++digitsEnd;
        // Both checks are needed: "{{c::" has no digits and "{{c4}}" has no "::", so neither
        // counts as a numbered marker.
        if (digitsEnd > digitsStart && QStringView(text).sliced(digitsEnd).startsWith(u"::")) {
            bool fits = false;
            // The conversion reports overflow through fits, so a run of digits beyond 64 bits is
            // passed over without disturbing the largest number found so far.
            const qint64 number = QStringView(text).sliced(digitsStart, digitsEnd - digitsStart).toLongLong(&fits);
            if (fits && (!found || number > largest)) {
                largest = number;
                found = true;
            }
            from = digitsEnd + 2;
        } else {
            // Moving on by one character, not past the digits, can't skip an opening that follows
            // closely: in "{{c{{c3::" the second one is still found.
            from += 1;
        }
    }
    if (!found)
        return 1;
    // Gaps aren't filled: markers 2 and 5 give 6. The maximum is returned as it is because adding
    // one would overflow a signed integer.
    return largest == std::numeric_limits<std::int64_t>::max() ? largest : largest + 1;
}

QString NoteCardDraftBuilder::wrapInCloze(const QString &text, qsizetype lower, qsizetype upper,
                                          const std::optional<QString> &hint)
{
    // The bounds are text offsets of the character edges, one more than there are characters, so a
    // character made of several code units is never cut in half.
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    const qsizetype characterCount = bounds.size() - 1;
    // This check must come before the lookups below, since it is what keeps lower and upper valid
    // as indexes into bounds.
    if (lower < 0 || upper > characterCount || lower >= upper)
        return text;
    const qsizetype start = bounds[lower];
    const qsizetype end = bounds[upper];
    // The number is taken from the unchanged text, before the new marker exists. Wrapping
    // characters 0 to 5 of "Water boils" gives "{{c1::Water}} boils".
    QString deletion = QStringLiteral("{{c") + QString::number(nextClozeNumber(text)) + QStringLiteral("::") +
                       text.sliced(start, end - start);
    if (hint)
        deletion += QStringLiteral("::") + *hint;
    deletion += QStringLiteral("}}");
    return text.first(start) + deletion + text.sliced(end);
}

} // namespace tavrel
