#include "Persistence/Models/LibraryRepair.h"

#include "Foundation/DecodingError.h"
#include "Foundation/PersistenceJSON.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PersistenceCoding.h"
#include "Persistence/Models/RecordLookup.h"

namespace tavrel::persistence {

namespace {

// The repair keeps going past a value without a JSON form: such a column gets empty bytes.
template <typename Encode>
QByteArray repairedColumn(Encode &&encode)
{
    try {
        return QByteArray::fromStdString(encode());
    } catch (const EncodingError &) {
        return QByteArray();
    }
}

} // namespace

void backfillLegacyRows(store::ModelContext &context)
{
    bool changed = false;
    const QString deckVersion = PersistedDeck::propertyName(PersistedDeck::Property::domainContractVersion);
    for (PersistedDeck &deck : fetchAll<PersistedDeck>(context, store::Predicate::isNull(deckVersion))) {
        deck.setDomainContractVersion(1);
        deck.setSchedulerAlgorithmRaw(QStringLiteral("sm2"));
        deck.setSchedulerAlgorithmVersion(1);
        changed = true;
    }

    using Card = PersistedFlashcard::Property;
    const auto cards = fetchAll<PersistedFlashcard>(
        context, store::Predicate::anyOf({store::Predicate::isNull(PersistedFlashcard::propertyName(Card::domainContractVersion)),
                                          store::Predicate::isNull(PersistedFlashcard::propertyName(Card::schedulerStateData))}));
    for (PersistedFlashcard card : cards) {
        if (!card.domainContractVersion()) {
            card.setDomainContractVersion(1);
            card.setNoteId(card.noteId().value_or(card.id()));
            card.setTemplateOrdinal(card.templateOrdinal().value_or(0));
            card.setDirectionRaw(card.directionRaw().value_or(QStringLiteral("forward")));
            if (!card.tagsData())
                card.setTagsData(repairedColumn([] { return PersistenceJSON::encoder().encode(nlohmann::json::array()); }));
            card.setMemoryUnitId(card.memoryUnitId().value_or(card.id()));
            changed = true;
        }
        if (!card.schedulerStateData()) {
            const auto reviewRow = card.reviewState();
            const ReviewState review = reviewRow ? toDomain(reviewRow) : ReviewState::newState();
            card.setSchedulerStateData(
                repairedColumn([&] { return PersistenceJSON::encoder().encode(SchedulerState::legacySM2(review)); }));
            changed = true;
        }
    }
    if (changed)
        context.save();
}

} // namespace tavrel::persistence
