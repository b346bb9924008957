#pragma once

#include "Foundation/TextEnum.h"

#include <array>

#include <QString>

namespace tavrel {

// The kind of a study session.
enum class StudyPreset { study, practice, test };

template <>
inline std::span<const StudyPreset> allCases<StudyPreset>()
{
    static constexpr std::array values{StudyPreset::study, StudyPreset::practice, StudyPreset::test};
    return values;
}

[[nodiscard]] inline QString rawValue(StudyPreset preset)
{
    switch (preset) {
    case StudyPreset::study: return QStringLiteral("study");
    case StudyPreset::practice: return QStringLiteral("practice");
    case StudyPreset::test: return QStringLiteral("test");
    }
    return {};
}

} // namespace tavrel
