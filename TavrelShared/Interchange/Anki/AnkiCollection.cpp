/*
 * Decodes the parts of an Anki package into plain values: the version marker, the name of the
 * database entry, the JSON of note types and decks, and the media map. The note type and deck
 * readers fail only when the outer JSON is not an object; inside it they pass over entries whose
 * key is no id or whose value has the wrong kind. The media map's names then lead AnkiMediaFiles
 * to archive entries. That class records the size of a file once it is inflated, and handing out
 * its bytes for later reading depends on that record, so a file must be inflated first.
 */
#include "Interchange/Anki/AnkiCollection.h"

#include "Foundation/DecodingError.h"
#include "Foundation/JsonText.h"
#include "Interchange/InterchangeAssets.h"

#include <limits>

namespace tavrel {

namespace {

// An id key: an optional sign and ASCII digits within the signed 64-bit range.
std::optional<std::int64_t> ankiIdKey(const std::string &key)
{
    // First character still to be read; it moves past a sign so the loop below meets digits only.
    std::size_t at = 0;
    // True for either sign, as both must be stepped over; `minus` alone decides whether the result
    // stays negative.
    const bool negative = !key.empty() && (key[0] == '-' || key[0] == '+');
    const bool minus = negative && key[0] == '-';
    if (negative)
        at = 1;
    // An empty key or a lone sign has no digits and is no id.
    if (at == key.size())
        return std::nullopt;
    // Gathered as a negative number, whose range is the larger one.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; at < key.size(); ++at) {
        const char digit = key[at];
        if (digit < '0' || digit > '9')
            return std::nullopt;
        const int d = digit - '0';
        // Tests before multiplying, since signed overflow is undefined. The division rounds toward
        // zero, which gives the smallest value that can still take the digit: for d = 8 the bound
        // is -922337203685477580, so 9223372036854775808 passes here, while for d = 9 it is
        // -922337203685477579 and the same prefix is refused.
        if (value < (lowest + d) / 10)
            return std::nullopt;
        value = value * 10 - d;
    }
    if (minus)
        return value;
    // 9223372036854775808 without a minus fits only as a negative number; negating it would
    // overflow.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

nlohmann::json ankiJSONObject(const QString &text, const char *notAnObject)
{
    // Kept in a variable because the parser is given a view into these bytes, not a copy.
    const QByteArray utf8 = text.toUtf8();
    nlohmann::json json;
    try {
        json = parseJSONText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    } catch (const DecodingError &) {
        // The parser's own words mean nothing to a learner; broken JSON is as unreadable as the wrong kind.
        throw InterchangeError::malformed(QString::fromUtf8(notAnObject));
    }
    if (!json.is_object())
        throw InterchangeError::malformed(QString::fromUtf8(notAnObject));
    return json;
}

QString ankiJSONText(const nlohmann::json &object, const char *key, const QString &fallback)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return fallback;
    return QString::fromStdString(found->get_ref<const std::string &>());
}

// The result points into `object` and is valid only while that lives unchanged. A single element
// that is not an object rejects the whole array, so callers can look up keys in the elements
// without testing them.
const nlohmann::json *ankiObjectArray(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return nullptr;
    for (const nlohmann::json &element : *found) {
        if (!element.is_object())
            return nullptr;
    }
    return &*found;
}

// Missing or mistyped parts leave the defaults of AnkiModel in place, so one odd member does not
// cost the whole note type.
AnkiModel ankiModel(std::int64_t id, const nlohmann::json &object)
{
    AnkiModel model;
    model.id = id;
    model.name = ankiJSONText(object, "name", QStringLiteral("Note"));
    // A type written as text or as a fraction leaves 0, and the import then renders the notes
    // through their templates instead of as cloze.
    if (const auto type = object.find("type"); type != object.end() && type->is_number_integer())
        model.type = type->get<std::int64_t>();
    if (const nlohmann::json *fields = ankiObjectArray(object, "flds")) {
        for (const nlohmann::json &field : *fields) {
            if (const auto name = field.find("name"); name != field.end() && name->is_string())
                model.fieldNames.append(QString::fromStdString(name->get_ref<const std::string &>()));
        }
    }
    if (const nlohmann::json *templates = ankiObjectArray(object, "tmpls")) {
        // A template lacking a side is kept with empty text rather than dropped, so the later
        // templates keep the positions that a card's `ord` counts by.
        for (const nlohmann::json &entry : *templates)
            model.templates.append(AnkiTemplate{ankiJSONText(entry, "qfmt", {}), ankiJSONText(entry, "afmt", {})});
    }
    return model;
}

} // namespace

AnkiMediaFiles::AnkiMediaFiles(std::shared_ptr<SharedZipArchive> archive, QHash<QString, QString> entryByName)
    : m_archive(std::move(archive)), m_entryByName(std::move(entryByName))
{
}

std::optional<QByteArray> AnkiMediaFiles::bytes(const QString &name)
{
    const auto entry = m_entryByName.constFind(name);
    if (entry == m_entryByName.constEnd() || !m_archive)
        return std::nullopt;
    std::optional<QByteArray> inflated = m_archive->inflate(*entry);
    // deferredBytes gives nothing for a name without this record.
    if (inflated)
        m_loaded.insert(name, inflated->size());
    return inflated;
}

// Looks the entry up without recording anything; a caller that inflates it must call noteLoaded
// before it asks for deferredBytes.
std::optional<QString> AnkiMediaFiles::entryOf(const QString &name) const
{
    const auto entry = m_entryByName.constFind(name);
    if (entry == m_entryByName.constEnd() || !m_archive)
        return std::nullopt;
    return *entry;
}

InterchangeAssetBytes AnkiMediaFiles::deferredBytes(const QString &name) const
{
    const auto entry = m_entryByName.constFind(name);
    const auto size = m_loaded.constFind(name);
    // Empty bytes for a name that is unknown or has not been inflated yet, as its size is not
    // known until then.
    if (entry == m_entryByName.constEnd() || size == m_loaded.constEnd() || !m_archive)
        return {};
    return {m_archive->entrySource(*entry, *size, InterchangeError::malformed(QStringLiteral("The Anki package is damaged."))),
            *size};
}

std::optional<std::uint64_t> readAnkiPackageVersion(const QByteArray &bytes)
{
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x08)
        return std::nullopt;
    // Seven bits come from each byte, lowest group first, and a clear top bit ends the number: 08
    // 02 gives 2, and 08 96 01 gives 0x16 + (1 << 7) = 150. A marker that breaks off early gives
    // the bits gathered so far.
    std::uint64_t value = 0;
    int shift = 0;
    for (qsizetype at = 1; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        // Shifting a 64-bit value by 64 or more is undefined, so the bits of overlong numbers are
        // dropped while the loop looks for the end.
        if (shift < 64)
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        shift += 7;
        if ((byte & 0x80) == 0)
            break;
    }
    return value;
}

QString chooseAnkiCollectionEntry(std::optional<std::uint64_t> version, const std::function<bool(const QString &)> &hasEntry)
{
    const QString legacy = QStringLiteral("collection.anki2");
    const QString current = QStringLiteral("collection.anki21");
    // Tested before the choice below, so a package holding the newest entry is refused even when
    // an older collection lies beside it or the marker says 1 or 2.
    if (version == 3u || hasEntry(QStringLiteral("collection.anki21b"))) {
        throw InterchangeError::malformed(QStringLiteral(
            "This .apkg uses Anki\u2019s newest format. In Anki, re-export the deck and enable \u201CSupport older Anki "
            "versions\u201D, then import that file."));
    }
    QString chosen;
    // A marker of 1 or 2 is binding: with 2 and no "collection.anki21" the reading fails rather
    // than falling back to the older entry. Without a marker, or with another number such as 0 or
    // 4, the entries present decide.
    if (version == 2u)
        chosen = current;
    else if (version == 1u)
        chosen = legacy;
    else
        chosen = hasEntry(current) ? current : legacy;
    if (!hasEntry(chosen))
        throw InterchangeError::malformed(QStringLiteral("Missing Anki collection database"));
    return chosen;
}

QMap<std::int64_t, AnkiModel> parseAnkiModels(const QString &text)
{
    const nlohmann::json json = ankiJSONObject(text, "Unreadable Anki note types");
    QMap<std::int64_t, AnkiModel> models;
    for (const auto &[key, value] : json.items()) {
        const std::optional<std::int64_t> id = ankiIdKey(key);
        // Different keys can spell one id, such as "5" and "05"; insert replaces, so the later key
        // in the object's sorted order wins.
        if (id && value.is_object())
            models.insert(*id, ankiModel(*id, value));
    }
    return models;
}

QMap<std::int64_t, QString> parseAnkiDecks(const QString &text)
{
    const nlohmann::json json = ankiJSONObject(text, "Unreadable Anki decks");
    QMap<std::int64_t, QString> decks;
    for (const auto &[key, value] : json.items()) {
        const std::optional<std::int64_t> id = ankiIdKey(key);
        if (!id || !value.is_object())
            continue;
        // A deck without a readable name is left out here; its cards still import, under the name
        // "Imported Deck" that addAnkiDecks falls back to.
        if (const auto name = value.find("name"); name != value.end() && name->is_string())
            decks.insert(*id, QString::fromStdString(name->get_ref<const std::string &>()));
    }
    return decks;
}

QHash<QString, QString> parseAnkiMediaMap(const QByteArray &json, const std::function<bool(const QString &)> &hasEntry)
{
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, tested
    // next.
    const nlohmann::json parsed =
        nlohmann::json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return {};
    // Checked for the whole map before any pair is taken, so one value that is not text empties
    // the result instead of leaving half a map, and get_ref below cannot throw.
    for (const auto &[number, name] : parsed.items()) {
        if (!name.is_string())
            return {};
    }
    QHash<QString, QString> entryByName;
    for (const auto &[number, name] : parsed.items()) {
        const QString entry = QString::fromStdString(number);
        // When two entries carry one file name the later key wins, in text order: "10" comes
        // before "2", so "2" is kept.
        if (hasEntry(entry))
            entryByName.insert(QString::fromStdString(name.get_ref<const std::string &>()), entry);
    }
    return entryByName;
}

} // namespace tavrel
