// The JSON forms of the study-note records. Each record is coded from one table of (key, field) pairs,
// so its keys, their order and which of them may be missing are stated once for writing and reading:
// an optional field is left out when absent and may be missing (or null) on reading; every other
// field is required.

#include "Notes/StudyNoteRecords.h"

#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace tavrel {

namespace {

template <typename Record, typename Member>
struct StudyNoteJSONField {
    std::string_view key;
    Member Record::*member;
};

template <typename Record, typename Member>
constexpr StudyNoteJSONField<Record, Member> noteField(std::string_view key, Member Record::*member)
{
    return {key, member};
}

template <typename T>
struct IsStudyNoteJSONList : std::false_type {};
template <typename T>
struct IsStudyNoteJSONList<QList<T>> : std::true_type {};

template <typename T>
nlohmann::json studyNoteJSONValue(const T &value)
{
    if constexpr (IsStudyNoteJSONList<T>::value) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto &element : value)
            array.push_back(studyNoteJSONValue(element));
        return array;
    } else {
        return nlohmann::json(value);
    }
}

template <typename T>
T readStudyNoteJSONValue(const nlohmann::json &value, std::string_view path)
{
    if constexpr (IsStudyNoteJSONList<T>::value) {
        json::expectArray(value, path);
        T list;
        list.reserve(qsizetype(value.size()));
        for (const auto &element : value)
            list.append(readStudyNoteJSONValue<typename T::value_type>(element, path));
        return list;
    } else if constexpr (std::is_same_v<T, QString>) {
        return json::stringValue(value, path);
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return json::uuidValue(value, path);
    } else if constexpr (TextEnum<T>) {
        return textEnumValue<T>(value, path);
    } else {
        return value.get<T>();
    }
}

template <typename T>
void writeStudyNoteJSONField(nlohmann::json &object, std::string_view key, const T &value)
{
    object[std::string(key)] = studyNoteJSONValue(value);
}

template <typename T>
void writeStudyNoteJSONField(nlohmann::json &object, std::string_view key, const std::optional<T> &value)
{
    if (value)
        object[std::string(key)] = studyNoteJSONValue(*value);
}

template <typename T>
void readStudyNoteJSONField(const nlohmann::json &object, std::string_view key, T &value)
{
    value = readStudyNoteJSONValue<T>(json::member(object, key), key);
}

template <typename T>
void readStudyNoteJSONField(const nlohmann::json &object, std::string_view key, std::optional<T> &value)
{
    const nlohmann::json *member = json::optionalMember(object, key);
    value = member ? std::optional<T>(readStudyNoteJSONValue<T>(*member, key)) : std::nullopt;
}

template <typename Record, typename Fields>
void encodeStudyNoteRecord(nlohmann::json &out, const Record &record, const Fields &fields)
{
    // Built whole before assigning, so a failing field leaves nothing half written.
    nlohmann::json object = nlohmann::json::object();
    std::apply([&](const auto &...field) { (writeStudyNoteJSONField(object, field.key, record.*(field.member)), ...); },
               fields);
    out = std::move(object);
}

template <typename Record, typename Fields>
void decodeStudyNoteRecord(const nlohmann::json &json, std::string_view path, Record &out, const Fields &fields)
{
    json::expectObject(json, path);
    Record record{};
    std::apply([&](const auto &...field) { (readStudyNoteJSONField(json, field.key, record.*(field.member)), ...); },
               fields);
    out = std::move(record);
}

constexpr auto studyNoteJSONFields = std::tuple{
    noteField("id", &StudyNote::id),
    noteField("title", &StudyNote::title),
    noteField("folderID", &StudyNote::folderID),
    noteField("linkedDeckIDs", &StudyNote::linkedDeckIDs),
    noteField("tags", &StudyNote::tags),
    noteField("properties", &StudyNote::properties),
    noteField("createdAt", &StudyNote::createdAt),
    noteField("metadataUpdatedAt", &StudyNote::metadataUpdatedAt),
};

constexpr auto studyNoteBlockJSONFields = std::tuple{
    noteField("noteID", &StudyNoteBlock::noteID),
    noteField("orderKey", &StudyNoteBlock::orderKey),
    noteField("block", &StudyNoteBlock::block),
    noteField("updatedAt", &StudyNoteBlock::updatedAt),
};

constexpr auto studyNotePropertiesJSONFields = std::tuple{
    noteField("course", &StudyNoteProperties::course),
    noteField("semester", &StudyNoteProperties::semester),
    noteField("topic", &StudyNoteProperties::topic),
    noteField("kind", &StudyNoteProperties::kind),
    noteField("status", &StudyNoteProperties::status),
    noteField("examRelevance", &StudyNoteProperties::examRelevance),
};

constexpr auto studyNoteTagJSONFields = std::tuple{
    noteField("name", &StudyNoteTag::name),
    noteField("normalizedName", &StudyNoteTag::normalizedName),
};

} // namespace

void to_json(nlohmann::json &json, const StudyNote &note)
{
    encodeStudyNoteRecord(json, note, studyNoteJSONFields);
}

void from_json(const nlohmann::json &json, StudyNote &note)
{
    decodeStudyNoteRecord(json, "studyNote", note, studyNoteJSONFields);
}

void to_json(nlohmann::json &json, const StudyNoteBlock &block)
{
    encodeStudyNoteRecord(json, block, studyNoteBlockJSONFields);
}

void from_json(const nlohmann::json &json, StudyNoteBlock &block)
{
    decodeStudyNoteRecord(json, "studyNoteBlock", block, studyNoteBlockJSONFields);
}

void to_json(nlohmann::json &json, const StudyNoteProperties &properties)
{
    encodeStudyNoteRecord(json, properties, studyNotePropertiesJSONFields);
}

void from_json(const nlohmann::json &json, StudyNoteProperties &properties)
{
    decodeStudyNoteRecord(json, "properties", properties, studyNotePropertiesJSONFields);
}

void to_json(nlohmann::json &json, const StudyNoteTag &tag)
{
    encodeStudyNoteRecord(json, tag, studyNoteTagJSONFields);
}

void from_json(const nlohmann::json &json, StudyNoteTag &tag)
{
    decodeStudyNoteRecord(json, "tag", tag, studyNoteTagJSONFields);
}

} // namespace tavrel
