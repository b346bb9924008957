// The JSON forms of the study-note records. Each record is coded from one table of (key, field) pairs,
// so its keys, their order and which of them may be missing are stated once for writing and reading:
// an optional field is left out when absent and may be missing (or null) on reading; every other
// field is required.

#include "Notes/StudyNoteRecords.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"

#include <tuple>

namespace tavrel {

namespace {

constexpr auto studyNoteJSONFields = std::tuple{
    CodingField{"id", &StudyNote::id},
    CodingField{"title", &StudyNote::title},
    CodingField{"folderID", &StudyNote::folderID},
    CodingField{"linkedDeckIDs", &StudyNote::linkedDeckIDs},
    CodingField{"tags", &StudyNote::tags},
    CodingField{"properties", &StudyNote::properties},
    CodingField{"createdAt", &StudyNote::createdAt},
    CodingField{"metadataUpdatedAt", &StudyNote::metadataUpdatedAt},
};

constexpr auto studyNoteBlockJSONFields = std::tuple{
    CodingField{"noteID", &StudyNoteBlock::noteID},
    CodingField{"orderKey", &StudyNoteBlock::orderKey},
    CodingField{"block", &StudyNoteBlock::block},
    CodingField{"updatedAt", &StudyNoteBlock::updatedAt},
};

constexpr auto studyNotePropertiesJSONFields = std::tuple{
    CodingField{"course", &StudyNoteProperties::course},
    CodingField{"semester", &StudyNoteProperties::semester},
    CodingField{"topic", &StudyNoteProperties::topic},
    CodingField{"kind", &StudyNoteProperties::kind},
    CodingField{"status", &StudyNoteProperties::status},
    CodingField{"examRelevance", &StudyNoteProperties::examRelevance},
};

constexpr auto studyNoteTagJSONFields = std::tuple{
    CodingField{"name", &StudyNoteTag::name},
    CodingField{"normalizedName", &StudyNoteTag::normalizedName},
};

} // namespace

void to_json(nlohmann::json &json, const StudyNote &note)
{
    json = fieldcoding::encodeFields(note, studyNoteJSONFields);
}

void from_json(const nlohmann::json &json, StudyNote &note)
{
    note = fieldcoding::decodeFields<StudyNote>(json, "studyNote", studyNoteJSONFields);
}

void to_json(nlohmann::json &json, const StudyNoteBlock &block)
{
    json = fieldcoding::encodeFields(block, studyNoteBlockJSONFields);
}

void from_json(const nlohmann::json &json, StudyNoteBlock &block)
{
    block = fieldcoding::decodeFields<StudyNoteBlock>(json, "studyNoteBlock", studyNoteBlockJSONFields);
}

void to_json(nlohmann::json &json, const StudyNoteProperties &properties)
{
    json = fieldcoding::encodeFields(properties, studyNotePropertiesJSONFields);
}

void from_json(const nlohmann::json &json, StudyNoteProperties &properties)
{
    properties = fieldcoding::decodeFields<StudyNoteProperties>(json, "properties", studyNotePropertiesJSONFields);
}

void to_json(nlohmann::json &json, const StudyNoteTag &tag)
{
    json = fieldcoding::encodeFields(tag, studyNoteTagJSONFields);
}

void from_json(const nlohmann::json &json, StudyNoteTag &tag)
{
    tag = fieldcoding::decodeFields<StudyNoteTag>(json, "tag", studyNoteTagJSONFields);
}

} // namespace tavrel
