/*
 * Builds the keys drafts are kept under, hashes drafts, turns them into JSON and back, and holds
 * them in a hash table for the in-memory journal. Writing and reading mirror each other: the
 * update time leaves as seconds since 2001 and returns to whole milliseconds, and ids travel as
 * upper-case UUID text. The journal files a draft under the draft's own key member and never works
 * the key out, so a caller sets it from keyFor before saving.
 */
#include "Library/EditorDraft.h"

#include "Foundation/DecodingError.h"
#include "Foundation/Hasher.h"
#include "Foundation/JsonRead.h"
#include "Foundation/TextEnumJson.h"
#include "Foundation/Uuid.h"

#include <cmath>

namespace tavrel {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMilliseconds = 978307200000LL;

// The subtraction is done in whole milliseconds and only the result is divided, so the fraction
// survives: 978307201500 ms since the epoch gives 1.5. Instants before 2001 come out negative.
double secondsSinceReferenceDate(const QDateTime &instant)
{
    return static_cast<double>(instant.toMSecsSinceEpoch() - referenceDateMilliseconds) / 1000.0;
}

QDateTime instantFromReferenceSeconds(double seconds)
{
    // Rounding, not truncating, brings back the millisecond that was written even when the decimal
    // fraction has no exact double: 1.5 gives 1500, and a product just under 1500 still does.
    const double milliseconds = std::round(seconds * 1000.0);
    // Beyond this range QDateTime cannot hold the instant; refuse it rather than wrap.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > 8.64e18)
        throw DecodingError(DecodingError::Kind::dataCorrupted, "updatedAt", "Date is out of range.");
    // The cast comes after the range check because converting NaN or a double too large for qint64
    // is undefined behaviour.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds) + referenceDateMilliseconds, Qt::UTC);
}

template <typename T>
QList<T> optionalList(const nlohmann::json &object, std::string_view key)
{
    // A missing member leaves the list empty, while an element that cannot be read throws and so
    // fails the whole read; no element is skipped.
    QList<T> values;
    if (const auto *member = json::optionalMember(object, key)) {
        for (const auto &element : json::expectArray(*member, key)) {
            T value;
            from_json(element, value);
            values.append(std::move(value));
        }
    }
    return values;
}

} // namespace

QString EditorDraft::keyFor(const QUuid &deckID, const std::optional<QUuid> &cardID)
{
    // The prefixes keep the two kinds of key apart. All new cards of one deck share one key, so a
    // deck has at most one new-card draft in the journal.
    if (cardID)
        return QStringLiteral("card:") + uuidUpperText(*cardID);
    return QStringLiteral("newcard:") + uuidUpperText(deckID);
}

void hashInto(Hasher &hasher, const EditorDraft &draft)
{
    hasher.add(QStringView(draft.key));
    hasher.add(draft.deckID);
    // The presence flag goes in before the id, so that a draft without a card id feeds the hasher
    // differently from one that has it.
    hasher.addBool(draft.cardID.has_value());
    if (draft.cardID)
        hasher.add(*draft.cardID);
    hasher.add(static_cast<std::uint64_t>(draft.cardType));
    hashInto(hasher, draft.document);
    // The count marks where the options end and the tags begin in the hashed sequence.
    hasher.add(static_cast<std::uint64_t>(draft.options.size()));
    for (const AnswerOption &option : draft.options) {
        hasher.add(option.id);
        hasher.add(QStringView(option.text));
        hasher.addBool(option.isCorrect);
    }
    hasher.add(static_cast<std::uint64_t>(draft.tags.size()));
    for (const CardTag &tag : draft.tags)
        hashInto(hasher, tag);
    hasher.addSigned(draft.updatedAt.toMSecsSinceEpoch());
    hasher.addBool(draft.draftOwnerID.has_value());
    if (draft.draftOwnerID)
        hasher.add(*draft.draftOwnerID);
}

std::size_t qHash(const EditorDraft &draft, std::size_t seed) noexcept
{
    return hashWithSeed(draft, seed);
}

// Hand-coded: "updatedAt" counts seconds since 2001, and an owner that cannot be read is no owner.
void to_json(nlohmann::json &out, const EditorDraft &draft)
{
    nlohmann::json json = nlohmann::json::object();
    json["key"] = draft.key.toStdString();
    json["deckID"] = uuidUpperText(draft.deckID).toStdString();
    if (draft.cardID)
        json["cardID"] = uuidUpperText(*draft.cardID).toStdString();
    json["cardType"] = rawValue(draft.cardType).toStdString();
    json["document"] = draft.document;
    nlohmann::json options = nlohmann::json::array();
    for (const AnswerOption &option : draft.options)
        options.push_back(option);
    json["options"] = std::move(options);
    nlohmann::json tags = nlohmann::json::array();
    for (const CardTag &tag : draft.tags)
        tags.push_back(tag);
    json["tags"] = std::move(tags);
    json["updatedAt"] = json::finiteNumber(secondsSinceReferenceDate(draft.updatedAt), "updatedAt");
    if (draft.draftOwnerID)
        json["draftOwnerID"] = uuidUpperText(*draft.draftOwnerID).toStdString();
    out = std::move(json);
}

void from_json(const nlohmann::json &json, EditorDraft &draft)
{
    json::expectObject(json, "draft");
    // Everything is read into a separate draft and moved over at the end, so an exception on the
    // way leaves the caller's draft as it was.
    EditorDraft result;
    result.key = json::requiredString(json, "key");
    result.deckID = json::requiredUuid(json, "deckID");
    if (const auto *cardID = json::optionalMember(json, "cardID"))
        result.cardID = json::uuidValue(*cardID, "cardID");
    result.cardType = textEnumValue<CardType>(json::member(json, "cardType"), "cardType");
    from_json(json::member(json, "document"), result.document);
    result.options = optionalList<AnswerOption>(json, "options");
    result.tags = optionalList<CardTag>(json, "tags");
    result.updatedAt = instantFromReferenceSeconds(json::doubleValue(json::member(json, "updatedAt"), "updatedAt"));
    // An owner of another JSON type is passed over here without an error, unlike cardID above,
    // whose value goes to uuidValue whatever its type.
    if (const auto *owner = json::optionalMember(json, "draftOwnerID"); owner && owner->is_string())
        result.draftOwnerID = parseUuidText(std::string_view(owner->get_ref<const std::string &>()));
    draft = std::move(result);
}

void InMemoryEditorDraftJournal::save(const EditorDraft &draft)
{
    // Inserting under a key already in use replaces the earlier draft.
    m_drafts.insert(draft.key, draft);
}

std::optional<EditorDraft> InMemoryEditorDraftJournal::draft(const QString &key) const
{
    const auto found = m_drafts.constFind(key);
    if (found == m_drafts.constEnd())
        return std::nullopt;
    return *found;
}

void InMemoryEditorDraftJournal::removeDraft(const QString &key)
{
    m_drafts.remove(key);
}

} // namespace tavrel
