/*
 * Gives links their comparable title form, their written form, their text ids and their hashes.
 * The normalized form decides whether a target and a title match, while markup() rebuilds a marker
 * from the parsed parts. The hashes cover the fields that the defaulted equality compares, so a
 * new field belongs in both.
 */
#include "Notes/StudyNoteLinks.h"

#include "Foundation/UnicodeText.h"
#include "Foundation/Uuid.h"

#include <QHashFunctions>
#include <QStringList>

namespace tavrel {

namespace {

// Mixing in has_value() keeps an absent text apart from an empty one.
std::size_t hashOptionalLinkText(const std::optional<QString> &text, std::size_t seed) noexcept
{
    return qHashMulti(seed, text.value_or(QString()), text.has_value());
}

} // namespace

// White space is held back until another character follows, so leading and trailing runs vanish: "
// Linear \n Algebra " becomes "linear algebra". Composition runs last and so also covers sequences
// that lower-casing produces.
QString StudyNoteLinkReference::normalized(const QString &text)
{
    // QChar::isSpace is the Unicode White_Space set, which holds every line break.
    QString collapsed;
    collapsed.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            pendingSpace = !collapsed.isEmpty();
            continue;
        }
        if (pendingSpace)
            collapsed += QLatin1Char(' ');
        pendingSpace = false;
        collapsed += c;
    }
    return lowercasedText(collapsed).normalized(QString::NormalizationForm_C);
}

// Target "A", section "s" and text "d" with replacement "B" give "[[B#s|d]]". The replacement goes
// in unchecked. Since the parts were trimmed when parsed, the result may differ in length from the
// original marker, which shifts later ranges in the block.
QString StudyNoteLinkReference::markup(const std::optional<QString> &replacementTarget) const
{
    QString text = QStringLiteral("[[") + replacementTarget.value_or(target);
    if (section)
        text += QLatin1Char('#') + *section;
    if (displayText)
        text += QLatin1Char('|') + *displayText;
    return text + QStringLiteral("]]");
}

// Text inserted before the marker moves its lower bound and so changes the id.
QString StudyNoteOutgoingLink::id() const
{
    return uuidUpperText(sourceBlockID) + QLatin1Char('|') + QString::number(reference.range.lowerBound);
}

// The id follows the context, so an edit to the text around the marker changes it.
QString StudyNoteBacklink::id() const
{
    return uuidUpperText(sourceNoteID) + QLatin1Char('|') + uuidUpperText(sourceBlockID) + QLatin1Char('|') + context;
}

std::size_t qHash(const StudyNoteLinkReference &reference, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, reference.target, reference.range.lowerBound, reference.range.upperBound);
    return hashOptionalLinkText(reference.displayText, hashOptionalLinkText(reference.section, seed));
}

std::size_t qHash(const StudyNoteLinkOccurrence &occurrence, std::size_t seed) noexcept
{
    return qHashMulti(seed, occurrence.sourceNoteID, occurrence.sourceBlockID, occurrence.reference, occurrence.context);
}

std::size_t qHash(const StudyNoteOutgoingLink &link, std::size_t seed) noexcept
{
    return qHashMulti(seed, link.sourceBlockID, link.reference, link.targetNoteID.value_or(QUuid()),
                      link.targetNoteID.has_value());
}

std::size_t qHash(const StudyNoteBacklink &link, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, link.sourceNoteID, link.sourceTitle, link.sourceBlockID, link.context);
    return hashOptionalLinkText(link.section, seed);
}

} // namespace tavrel
