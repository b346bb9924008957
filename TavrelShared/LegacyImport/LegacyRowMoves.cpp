// Rows written before data scopes existed carry a placeholder scope; they move into the scope the pass
// chose, and every card of that scope is tied to a card note of the scope.

#include "LegacyImport/LegacyImportLog.h"
#include "LegacyImport/LegacyImportSteps.h"

#include "CardContent/CardContentDocument.h"
#include "CardContent/CardDirection.h"
#include "LibraryLocation/Scopes/ScopedClasses.h"
#include "LibraryLocation/ScopeValues.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"

#include "Foundation/Uuid.h"

#include <QHash>
#include <QSet>
#include <QFuture>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <optional>
#include <string>

namespace tavrel::legacy {

using namespace persistence;

namespace {

const QString &rowMoveScopeProperty()
{
    static const QString name = QStringLiteral("scopeId");
    return name;
}

store::Predicate placeholderRows()
{
    return store::Predicate::in(rowMoveScopeProperty(), {unmigratedScopeId(), legacyPlaceholderScopeId()});
}

const scopes::ScopedClass &movedClass(QStringView entity)
{
    for (const scopes::ScopedClass *scopedClass : scopes::censusClasses())
        if (scopedClass->entity == entity)
            return *scopedClass;
    throw std::logic_error("no scoped class " + entity.toString().toStdString());
}

void logRowsLeftInPlace(QStringView entity, std::size_t count)
{
    if (count > 0)
        qCWarning(legacyImportLog).nospace() << count << " placeholder row(s) of " << entity
                                             << " stay in place: the target scope already holds their keys";
}

// The SQL of what follows the target and "|" in the key a row of the class gets there, as
// scopedKeyFor builds it: an identifier that does not read as a UUID reads as the nil UUID (?4), an
// absent plan kind as "deck" (?5). None for a key form built otherwise.
std::optional<QString> keyIdentitySql(const scopes::ScopedClass &scopedClass)
{
    using scopes::KeyForm;
    const auto uuidText = [](const QString &property) {
        return QStringLiteral("coalesce(tavrel_uuid_text({%1}), ?4)").arg(property);
    };
    if (scopedClass.form == KeyForm::uuid && scopedClass.identity.size() == 1)
        return uuidText(scopedClass.identity[0]);
    if (scopedClass.form == KeyForm::studyPlan && scopedClass.identity.size() == 2)
        return QStringLiteral("%1 || '|' || coalesce({%2}, ?5)").arg(uuidText(scopedClass.identity[0]), scopedClass.identity[1]);
    return std::nullopt;
}

// Whether no two placeholder rows of the class can make the same key: they all name one placeholder
// scope and each holds the key that scope and its identity make (as the migration stamps them), so
// their unique keys give distinct identities. One pass over the rows, where finding the identities
// that repeat sorts them all.
bool placeholderIdentitiesAreDistinct(store::ModelContext &context, const scopes::ScopedClass &scopedClass,
                                      const QString &identitySql)
{
    // The statement names the stored columns directly: the identity's placeholders are property names.
    QString sql = QStringLiteral("SELECT count(DISTINCT {scopeId}), coalesce(max({%1} IS NOT {scopeId} || '|' || %2), 0) "
                                 "FROM {@table} WHERE {scopeId} IN (?1, ?2)")
                      .arg(scopedClass.keyProperty, identitySql);
    sql.replace(QStringLiteral("{@table}"), QLatin1Char('"') + scopedClass.entity + QLatin1Char('"'));
    sql.replace(QLatin1Char('{'), QLatin1Char('"')).replace(QLatin1Char('}'), QLatin1Char('"'));
    const auto rows = context.select(sql.toStdString(),
                                     {unmigratedScopeId(), legacyPlaceholderScopeId(), QString(), uuidLowerText(QUuid()),
                                      ScopedKeys::studyPlanKind(std::nullopt)},
                                     {store::PropertyType::int64, store::PropertyType::int64});
    if (rows.size() != 1)
        return false;
    const auto *scopes = rows[0][0].getIf<std::int64_t>();
    const auto *irregular = rows[0][1].getIf<std::int64_t>();
    return scopes && irregular && *scopes <= 1 && *irregular == 0;
}

// One statement moves every placeholder row whose new key is free: held by no row (among the keys
// from "<target>|" (?6) up to "<target>}" (?7), whatever scope their rows name) and made by no other
// placeholder row. Those keys are all distinct, so the order of the rows does not matter; the rows
// it leaves are the few that contend for a key.
void moveRowsWithFreeKeys(store::ModelContext &context, const scopes::ScopedClass &scopedClass,
                          const QString &identitySql, const QString &target)
{
    const QString placeholders = QStringLiteral("{scopeId} IN (?1, ?2)");
    QString sql =
        QStringLiteral("UPDATE {@table} SET {scopeId} = ?3, {%1} = ?6 || %2, {@version} = {@version} + 1 WHERE %3 "
                       "AND %2 NOT IN (SELECT substr({%1}, length(?6) + 1) FROM {@table} WHERE {%1} >= ?6 AND {%1} < ?7)")
            .arg(scopedClass.keyProperty, identitySql, placeholders);
    if (!placeholderIdentitiesAreDistinct(context, scopedClass, identitySql))
        sql += QStringLiteral(" AND %1 NOT IN (SELECT %1 FROM {@table} WHERE %2 GROUP BY 1 HAVING count(*) > 1)")
                   .arg(identitySql, placeholders);
    (void)context.execute({scopedClass.entity, sql,
                           {unmigratedScopeId(), legacyPlaceholderScopeId(), target, uuidLowerText(QUuid()),
                            ScopedKeys::studyPlanKind(std::nullopt), target + QLatin1Char('|'),
                            target + QLatin1Char('}')}});
}

// Moves the class's placeholder rows into the target with their keys rebuilt. Of the rows that would
// make the same key, the first the store returns moves; a row whose new key the target already holds
// stays as it is (the target's row wins and nothing is deleted); those rows are answered.
std::vector<store::RecordId> movePlaceholderRows(store::ModelContext &context, QStringView entity, const QString &target)
{
    const scopes::ScopedClass &scopedClass = movedClass(entity);
    // Nothing to move (as for review history copied straight into the target): its indexes stay as built.
    if (context.count(scopedClass.entity, placeholderRows()) == 0)
        return {};
    if (const auto identitySql = keyIdentitySql(scopedClass)) {
        const auto move = [&] { moveRowsWithFreeKeys(context, scopedClass, *identitySql, target); };
        // The review history is the one class of many rows here, nearly all of them placeholders: its
        // time indexes are built once afterwards instead of kept row by row through the move.
        if (entity == PersistedReviewEventRecord::entityName)
            context.withDeclaredIndexesDropped(scopedClass.entity, move);
        else
            move();
    }
    std::vector<store::RecordId> leftInPlace;
    for (const auto &row : context.fetchValues({scopedClass.entity, placeholderRows(), {}, {}}, scopedClass.identity)) {
        QString key = scopes::scopedKeyFor(scopedClass, target, row.values);
        if (context.count(scopedClass.entity, store::Predicate::equals(scopedClass.keyProperty, key)) > 0) {
            leftInPlace.push_back(row.id);
            continue;
        }
        context.update(row, {{rowMoveScopeProperty(), target}, {scopedClass.keyProperty, std::move(key)}});
    }
    logRowsLeftInPlace(entity, leftInPlace.size());
    return leftInPlace;
}

// The daily goal is keyed by its scope: a placeholder goal moves only while the target has none.
void movePlaceholderDailyGoals(store::ModelContext &context, const QString &target)
{
    const QString entity = PersistedDailyGoal::entityName.toString();
    std::size_t leftInPlace = 0;
    for (const auto &row : context.fetchValues({entity, placeholderRows(), {}, {}}, {})) {
        if (context.count(entity, store::Predicate::equals(rowMoveScopeProperty(), target)) > 0) {
            ++leftInPlace;
            continue;
        }
        context.update(row, {{rowMoveScopeProperty(), target}});
    }
    logRowsLeftInPlace(entity, leftInPlace);
}

// Moved children of a placeholder parent that stayed in place hang on the target's parent with the same
// id instead, as the scope adoption re-attaches them; children that stayed too keep their parent.
template <class Parent, class Children, class Reattach>
void reattachToTargetParents(store::ModelContext &context, const std::vector<store::RecordId> &parentsLeftInPlace,
                             const QString &target, Children children, Reattach reattach)
{
    for (const auto &id : parentsLeftInPlace) {
        const Parent parent(context.record(id));
        if (!parent)
            continue;
        const auto twin = fetchFirst<Parent>(
            context, where<Parent>(Parent::Property::scopedKey, ScopedKeys::scopedKey(target, parent.id())));
        if (!twin)
            continue;
        for (auto &child : children(parent))
            if (child.scopeId() == target)
                reattach(child, twin);
    }
}

// The columns of a card that its card note is made from.
struct UntiedCard {
    std::int64_t row = 0;
    QUuid noteId; // the card's note id, or its own id when it has none
    QUuid deckId;
    std::optional<QString> directionRaw;
    std::optional<QByteArray> documentData;
    QByteArray frontData;
    QByteArray backData;
};

// The card note a card of the target gets when the target has none: the card's own document as
// stored, or for a reverse card its content with the sides exchanged back.
QByteArray legacyCardNoteDocument(const UntiedCard &card)
{
    const bool reverse = card.directionRaw && *card.directionRaw == u"reverse";
    if (!reverse && card.documentData)
        return *card.documentData;
    const CardDirection direction = reverse ? CardDirection::reverse : CardDirection::forward;
    const CardContentDocument document = cardDocument(std::nullopt, reverse ? card.documentData : std::nullopt,
                                                      card.frontData, card.backData, direction);
    try {
        return encodeNoteDocument(document, direction);
    } catch (const Error &error) {
        qCWarning(legacyImportLog) << "A card note's document could not be written; it stays empty:" << error.what();
        return {};
    }
}

// Cards tied in one statement, so that a large library's ties do not each cost a statement.
constexpr std::size_t cardTiesPerStatement = 20'000;

// Links each card (row number) to its note (row number) and sets the card's note id, as setting the
// note id and then the note through the card's record would: the version moves on by two.
void writeCardTies(store::ModelContext &context, const std::vector<std::pair<std::int64_t, std::int64_t>> &ties)
{
    for (std::size_t from = 0; from < ties.size(); from += cardTiesPerStatement) {
        std::string pairs = "[";
        for (std::size_t i = from; i < std::min(ties.size(), from + cardTiesPerStatement); ++i) {
            if (i > from)
                pairs += ',';
            pairs += '[';
            pairs += std::to_string(ties[i].first);
            pairs += ',';
            pairs += std::to_string(ties[i].second);
            pairs += ']';
        }
        pairs += ']';
        (void)context.execute(
            {PersistedFlashcard::entityName.toString(),
             // Named through the table: the list's own columns include an "id".
             QStringLiteral("UPDATE {@table} AS c SET {noteId} = CASE WHEN tavrel_uuid_text(c.{noteId}) IS NOT NULL "
                            "THEN c.{noteId} ELSE c.{id} END, {note} = json_extract(t.value, '$[1]'), "
                            "{@version} = c.{@version} + 2 FROM json_each(?1) AS t "
                            "WHERE c.{@row} = json_extract(t.value, '$[0]')"),
             {store::Value(QString::fromStdString(pairs))}});
    }
}

// Waits for the pool's work on the documents before the cards it reads go out of scope, also when
// the statements beside it throw.
struct DocumentsInFlight {
    QFuture<QByteArray> future;
    ~DocumentsInFlight()
    {
        future.cancel();
        future.waitForFinished();
    }
};

// Every card of the target: its review state in the target, and linked to the target's card note of
// its note id (its own id when it has none), made from the card when missing. Only cards that lack
// either are read: the anti-joins below find them by the scope and link columns. The target's notes
// are read once by key; notes made for earlier cards of this pass join them, so cards sharing a note
// id share one note, made from the first of them.
void tieTargetCards(store::ModelContext &context, const QString &target)
{
    // The review states' statement below changes no card or note: the cards are read first, so that
    // their notes' documents are written on the pool's threads while it runs.
    static const std::string cardsUntied = R"(SELECT c."_pk", c."noteId", c."id", c."deckId", c."directionRaw",
               c."documentData", c."frontData", c."backData" FROM "PersistedFlashcard" c
        LEFT JOIN "PersistedNote" n ON n."_pk" = c."note"
        WHERE c."scopeId" = ?1 AND (c."noteId" IS NULL OR n."_pk" IS NULL OR n."scopeId" IS NOT ?1
                                    OR n."id" IS NOT c."noteId")
        ORDER BY c."_pk")";
    std::vector<UntiedCard> cards;
    context.selectEach(cardsUntied, {target}, 8, [&cards](const store::SelectedRow &row) {
        const auto id = row.uuid(2);
        if (!id)
            return; // a card's id is required: a row without one is not a card to tie
        UntiedCard card;
        card.row = row.integer(0).value_or(0);
        card.noteId = row.uuid(1).value_or(*id);
        card.deckId = row.uuid(3).value_or(QUuid());
        card.directionRaw = row.text(4);
        if (const auto document = row.presentBytes(5))
            card.documentData = document->toByteArray();
        card.frontData = row.bytes(6).toByteArray();
        card.backData = row.bytes(7).toByteArray();
        cards.push_back(std::move(card));
    });

    QHash<QString, std::int64_t> notes;
    if (!cards.empty()) {
        static const std::string targetNotes =
            R"(SELECT "scopedKey", "_pk" FROM "PersistedNote" WHERE "scopedKey" >= ?1 AND "scopedKey" < ?2)";
        context.selectEach(targetNotes, {target + QLatin1Char('|'), target + QLatin1Char('}')}, 2,
                           [&notes](const store::SelectedRow &row) {
                               const auto key = row.text(0);
                               const auto pk = row.integer(1);
                               if (key && pk && !notes.contains(*key))
                                   notes.insert(*key, *pk);
                           });
    }

    // The cards that make a note (the first of each missing note id), whose documents are written on
    // the pool's threads: each reads only its own card's bytes.
    std::vector<QString> keys;
    keys.reserve(cards.size());
    std::vector<std::size_t> makers;
    QSet<QString> made;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        keys.push_back(ScopedKeys::scopedKey(target, cards[i].noteId));
        if (!notes.contains(keys.back()) && !made.contains(keys.back())) {
            made.insert(keys.back());
            makers.push_back(i);
        }
    }
    DocumentsInFlight documents;
    documents.future = QtConcurrent::mapped(makers, [&cards](std::size_t i) { return legacyCardNoteDocument(cards[i]); });

    // The review states of the target's cards that name another scope follow their cards in one
    // statement. The reference column holds the card's row number.
    (void)context.execute({PersistedReviewState::entityName.toString(),
                           QStringLiteral("UPDATE {@table} SET {scopeId} = ?1, {@version} = {@version} + 1 "
                                          "WHERE {scopeId} IS NOT ?1 AND \"card\" IN "
                                          "(SELECT \"_pk\" FROM \"PersistedFlashcard\" WHERE \"scopeId\" = ?1)"),
                           {target}});
    if (cards.empty())
        return;

    // The notes inserted in card order as their documents come; no record is kept of them.
    for (std::size_t m = 0; m < makers.size(); ++m) {
        const UntiedCard &card = cards[makers[m]];
        const auto note = initNote(context.schema(), target, card.noteId, card.deckId, documents.future.resultAt(int(m)));
        notes.insert(keys[makers[m]], context.insertValues(note.record()).row);
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> ties;
    ties.reserve(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto found = notes.constFind(keys[i]);
        if (found != notes.constEnd())
            ties.emplace_back(cards[i].row, *found);
    }
    writeCardTies(context, ties);
}

} // namespace

void moveUnmigratedRows(store::ModelContext &context, const QString &target)
{
    const auto foldersLeft = movePlaceholderRows(context, PersistedFolder::entityName, target);
    const auto decksLeft = movePlaceholderRows(context, PersistedDeck::entityName, target);
    (void)movePlaceholderRows(context, PersistedFlashcard::entityName, target);
    reattachToTargetParents<PersistedFolder>(
        context, foldersLeft, target, [](const PersistedFolder &folder) { return folder.decks(); },
        [](PersistedDeck &deck, const PersistedFolder &twin) { deck.setFolder(twin); });
    reattachToTargetParents<PersistedDeck>(
        context, decksLeft, target, [](const PersistedDeck &deck) { return deck.cards(); },
        [](PersistedFlashcard &card, const PersistedDeck &twin) { card.setDeck(twin); });
    tieTargetCards(context, target);

    for (const QStringView entity : {PersistedReviewEventRecord::entityName, PersistedPracticeAttemptRecord::entityName,
                                     PersistedSchedulerPolicyEventRecord::entityName}) {
        (void)movePlaceholderRows(context, entity, target);
    }
    movePlaceholderDailyGoals(context, target);
    for (const QStringView entity : {PersistedActivityEvent::entityName, PersistedDeckStudyPlan::entityName,
                                     PersistedPersonalCalendarEvent::entityName, PersistedClassSchedule::entityName,
                                     PersistedClassScheduleException::entityName}) {
        (void)movePlaceholderRows(context, entity, target);
    }
}

} // namespace tavrel::legacy
