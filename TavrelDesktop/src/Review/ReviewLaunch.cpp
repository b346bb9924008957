/*
 * Builds the values that ask for a review and converts them to and from the text QML works with.
 * The builders all go through make(), which gives the launch its new identifier, and the QML
 * singleton parses its text before calling them. A deck text that does not parse gives a default
 * launch, which isValid() refuses, whereas a filter or card text that does not parse is dropped
 * and the rest goes on.
 */
#include "Review/ReviewLaunch.h"

#include "Study/StudySession.h"

namespace tavrel {

namespace {

std::optional<QUuid> reviewLaunchUuid(const QString &text)
{
    // QUuid::fromString() reports failure as a null identifier, so unreadable text and a null
    // identifier both come back as none.
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

QString reviewLaunchUuidText(const QUuid &id)
{
    // A null identifier becomes empty text, not a row of zeros. The form without braces can be
    // read back by reviewLaunchUuid().
    return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces);
}

} // namespace

ReviewLaunch ReviewLaunch::make(const QUuid &deckId, std::optional<std::set<ReviewFilter>> filters, bool resume,
                                std::optional<QList<QUuid>> cardIDs)
{
    ReviewLaunch launch;
    launch.id = QUuid::createUuid();
    launch.deckId = deckId;
    launch.filters = std::move(filters);
    launch.resume = resume;
    launch.cardIDs = std::move(cardIDs);
    return launch;
}

ReviewLaunch ReviewLaunch::forDeckPage(const QUuid &deckId, std::set<ReviewFilter> selectedFilters)
{
    return make(deckId, std::move(selectedFilters), false, std::nullopt);
}

ReviewLaunch ReviewLaunch::forHome(const QUuid &deckId, bool resume)
{
    return make(deckId, std::nullopt, resume, std::nullopt);
}

ReviewLaunch ReviewLaunch::forSession(const StudySession &session)
{
    QList<QUuid> cardIDs;
    cardIDs.reserve(session.cards.size());
    for (const Flashcard &card : session.cards)
        cardIDs.append(card.id);
    // The list is present even when the session has no cards, which is not the same as an absent
    // list: absent means no limit to given cards.
    return make(session.deckId, std::nullopt, false, std::move(cardIDs));
}

QString ReviewLaunch::idText() const { return reviewLaunchUuidText(id); }
QString ReviewLaunch::deckIdText() const { return reviewLaunchUuidText(deckId); }

QStringList ReviewLaunch::filterTexts() const
{
    QStringList texts;
    if (filters) {
        for (ReviewFilter filter : *filters)
            texts.append(rawValue(filter));
    }
    return texts;
}

QStringList ReviewLaunch::cardIDTexts() const
{
    // An absent list and a present but empty one look the same in this text form; C++ code that
    // must tell them apart reads cardIDs itself.
    QStringList texts;
    if (cardIDs) {
        for (const QUuid &cardID : *cardIDs)
            texts.append(reviewLaunchUuidText(cardID));
    }
    return texts;
}

std::optional<ReviewLaunch> reviewLaunchFromVariant(const QVariant &value)
{
    // Compared exactly, because QVariant::value() answers a default-constructed launch for a type
    // it cannot convert, and that would pass for a real value.
    if (value.metaType() != QMetaType::fromType<ReviewLaunch>())
        return std::nullopt;
    return value.value<ReviewLaunch>();
}

ReviewLaunch ReviewLaunches::forDeckPage(const QString &deckId, const QStringList &filters) const
{
    const std::optional<QUuid> deck = reviewLaunchUuid(deckId);
    if (!deck)
        return {};
    // The set removes repeats and sorts, so neither the order nor duplicates in the QML list
    // matter.
    std::set<ReviewFilter> selected;
    for (const QString &text : filters) {
        if (const std::optional<ReviewFilter> filter = fromRawValue<ReviewFilter>(text))
            selected.insert(*filter);
    }
    return ReviewLaunch::forDeckPage(*deck, std::move(selected));
}

ReviewLaunch ReviewLaunches::forHome(const QString &deckId, bool resume) const
{
    const std::optional<QUuid> deck = reviewLaunchUuid(deckId);
    if (!deck)
        return {};
    return ReviewLaunch::forHome(*deck, resume);
}

ReviewLaunch ReviewLaunches::forCards(const QString &deckId, const QStringList &cardIDs) const
{
    const std::optional<QUuid> deck = reviewLaunchUuid(deckId);
    if (!deck)
        return {};
    // Order and repeats are kept here. Of three texts whose second is no identifier, the first and
    // third remain; if none can be read, the launch holds an empty list and is still valid.
    QList<QUuid> cards;
    for (const QString &text : cardIDs) {
        if (const std::optional<QUuid> card = reviewLaunchUuid(text))
            cards.append(*card);
    }
    return ReviewLaunch::make(*deck, std::nullopt, false, std::move(cards));
}

} // namespace tavrel
