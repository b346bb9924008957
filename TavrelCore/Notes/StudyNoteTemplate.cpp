/*
 * Defines the built-in note outlines and turns an outline into blocks and starting properties.
 * Small helpers build the outline items, and each built-in is created once, on first use, and then
 * shared by reference. Making blocks visits the variant in each item and wraps the result in a
 * block with a new id, so one template can start many notes. The id constants tie the two halves
 * together: the built-ins are created with them, and the initial properties are chosen by
 * comparing against them.
 */
#include "Notes/StudyNoteTemplate.h"

#include "CardContent/CardContentDocument.h"

#include <QHashFunctions>

#include <algorithm>

namespace tavrel {

namespace {

using TemplateItem = StudyNoteTemplate::Item;

TemplateItem templateTitle(const char *text) { return {TemplateItem::TitlePlaceholder{QString::fromUtf8(text)}}; }
// Sections are level 2 because the title placeholder becomes the level 1 heading.
TemplateItem templateHeading(const char *text) { return {TemplateItem::Heading{2, QString::fromUtf8(text)}}; }
TemplateItem templateParagraph() { return {TemplateItem::Paragraph{}}; }
TemplateItem templateBullets(qsizetype count) { return {TemplateItem::BulletPlaceholder{count}}; }
TemplateItem templateDivider() { return {TemplateItem::Divider{}}; }

// Takes the outline by value so that the braced list at the call can be moved into the template.
StudyNoteTemplate makeBuiltInTemplate(const char *id, const char *name, const char *symbolName, const char *summary,
                                      QList<TemplateItem> outline)
{
    return StudyNoteTemplate{QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(symbolName),
                             QString::fromUtf8(summary), std::move(outline)};
}

// Used both to create the built-ins and to pick the note kind in initialProperties(); a new
// built-in needs an id here, a branch there and an entry in builtIns().
constexpr const char *lectureTemplateID = "builtin.lecture";
constexpr const char *exerciseTemplateID = "builtin.exercise";
constexpr const char *examTemplateID = "builtin.exam";
constexpr const char *summaryTemplateID = "builtin.summary";

} // namespace

// Returns a list although each item gives one block, so the template's makeBlocks() can simply
// append whatever an item yields.
QList<CardBlock> StudyNoteTemplate::Item::makeBlocks() const
{
    const auto kind = std::visit(
        [](const auto &item) -> BlockKind {
            using Case = std::decay_t<decltype(item)>;
            // The branches are resolved at compile time for each alternative, so each one may use
            // fields that only its own type has.
            if constexpr (std::is_same_v<Case, TitlePlaceholder>) {
                return BlockKind::heading(1, ParagraphContent::plain(item.text));
            } else if constexpr (std::is_same_v<Case, Heading>) {
                return BlockKind::heading(item.level, ParagraphContent::plain(item.text));
            } else if constexpr (std::is_same_v<Case, Paragraph>) {
                return BlockKind::paragraph(ParagraphContent::plain(item.text));
            } else if constexpr (std::is_same_v<Case, BulletPlaceholder>) {
                ListBlock list{ListStyle::bullet, {}};
                // A count of 3 gives three items, each holding a single empty text run; a negative
                // count gives a list without items.
                for (qsizetype index = 0; index < std::max<qsizetype>(0, item.count); ++index)
                    list.items.push_back(ListItem{RichText{{InlineRun::span(QString())}}, {}});
                return BlockKind::list(std::move(list));
            } else {
                // Takes whatever alternative is left, which is Divider; a new alternative needs
                // its own branch above, or it would silently become a divider.
                return BlockKind::divider();
            }
        },
        value);
    return {CardBlock{QUuid::createUuid(), kind}};
}

const StudyNoteTemplate &StudyNoteTemplate::lecture()
{
    // A function-local static is built on the first call, safely even if threads race for it, and
    // lives until the program ends, so the returned reference can be kept.
    static const StudyNoteTemplate value = makeBuiltInTemplate(
        lectureTemplateID, "Lecture", "person.wave.2", "Summary, concepts, definitions, formulas, questions",
        {templateTitle("Lecture"), templateHeading("Summary"), templateParagraph(), templateHeading("Concepts"),
         templateBullets(3), templateHeading("Definitions"), templateBullets(2), templateHeading("Formulas"),
         templateParagraph(), templateHeading("Open questions"), templateBullets(2)});
    return value;
}

const StudyNoteTemplate &StudyNoteTemplate::exercise()
{
    static const StudyNoteTemplate value = makeBuiltInTemplate(
        exerciseTemplateID, "Exercise", "pencil.and.list.clipboard", "Problem, solution, mistakes, related concepts",
        {templateTitle("Exercise"), templateHeading("Problem"), templateParagraph(), templateHeading("Solution"),
         templateParagraph(), templateHeading("Where I went wrong"), templateBullets(2),
         templateHeading("Related concepts"), templateBullets(2)});
    return value;
}

const StudyNoteTemplate &StudyNoteTemplate::exam()
{
    static const StudyNoteTemplate value = makeBuiltInTemplate(
        examTemplateID, "Exam question", "graduationcap", "Topic, question, solution, difficulty",
        {templateTitle("Exam question"), templateHeading("Topic"), templateParagraph(), templateHeading("Question"),
         templateParagraph(), templateHeading("Solution"), templateParagraph(), templateHeading("Difficulty"),
         templateParagraph()});
    return value;
}

const StudyNoteTemplate &StudyNoteTemplate::summaryTemplate()
{
    static const StudyNoteTemplate value = makeBuiltInTemplate(
        summaryTemplateID, "Summary", "text.append", "One page of what matters, and what is still weak",
        {templateTitle("Summary"), templateHeading("In one paragraph"), templateParagraph(),
         templateHeading("Key points"), templateBullets(4), templateDivider(), templateHeading("Still unclear"),
         templateBullets(2)});
    return value;
}

const QList<StudyNoteTemplate> &StudyNoteTemplate::builtIns()
{
    // Holds copies of the four templates, which compare equal to the single accessors' values but
    // are different objects. The order here is the order callers see.
    static const QList<StudyNoteTemplate> all{lecture(), exercise(), exam(), summaryTemplate()};
    return all;
}

QList<CardBlock> StudyNoteTemplate::makeBlocks() const
{
    QList<CardBlock> blocks;
    blocks.reserve(outline.size());
    for (const Item &item : outline) {
        // The temporary list lives until the inner loop ends, so its blocks can be moved out
        // instead of copied.
        for (CardBlock &block : item.makeBlocks())
            blocks.push_back(std::move(block));
    }
    return blocks;
}

StudyNoteProperties StudyNoteTemplate::initialProperties() const
{
    StudyNoteProperties properties;
    // Only the id decides: a template with a changed name or outline but the id "builtin.exam"
    // still gives an exam note, and an unknown id leaves the default kind.
    if (id == QLatin1String(lectureTemplateID))
        properties.kind = StudyNoteKind::lecture;
    else if (id == QLatin1String(exerciseTemplateID))
        properties.kind = StudyNoteKind::exercise;
    else if (id == QLatin1String(examTemplateID))
        properties.kind = StudyNoteKind::exam;
    else if (id == QLatin1String(summaryTemplateID))
        properties.kind = StudyNoteKind::summary;
    return properties;
}

std::size_t qHash(const StudyNoteTemplate::Item &item, std::size_t seed) noexcept
{
    // The alternative's index goes in first, so a title and a paragraph with the same text start
    // from different seeds, 0 and 2 being mixed in.
    seed = qHashMulti(seed, item.value.index());
    return std::visit(
        [seed](const auto &value) -> std::size_t {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, TemplateItem::Heading>)
                return qHashMulti(seed, value.level, value.text);
            else if constexpr (std::is_same_v<Case, TemplateItem::BulletPlaceholder>)
                return qHashMulti(seed, value.count);
            else if constexpr (std::is_same_v<Case, TemplateItem::Divider>)
                return seed;
            else
                return qHashMulti(seed, value.text);
        },
        item.value);
}

std::size_t qHash(const StudyNoteTemplate &noteTemplate, std::size_t seed) noexcept
{
    // The outline is hashed item by item through the overload above, so the order of items counts,
    // as it does for equality.
    return qHashMulti(seed, noteTemplate.id, noteTemplate.name, noteTemplate.symbolName, noteTemplate.summary,
                      noteTemplate.outline);
}

} // namespace tavrel
