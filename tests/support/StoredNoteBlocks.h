#pragma once

// A stored study note read back as one side of a card, and the parts of its coding ("blocks") the
// end-to-end tests compare: each block's type, a line's runs, a table's cells.

#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteRepository.h"

#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tavrel::testing_support {

// The note's blocks as one side of a card, so that its text and its coding can be read.
inline CardSideDocument storedNoteSide(const StudyNoteRepository &notes, const QUuid &note)
{
    CardSideDocument side;
    if (const std::optional<StudyNoteDocument> stored = notes.document(note))
        for (const StudyNoteBlock &block : stored->blocks())
            side.blocks.append(block.block);
    return side;
}

inline nlohmann::json storedNoteBlocks(const StudyNoteRepository &notes, const QUuid &note)
{
    return nlohmann::json(storedNoteSide(notes, note)).at("blocks");
}

inline std::vector<std::string> blockTypes(const nlohmann::json &blocks)
{
    std::vector<std::string> types;
    for (const nlohmann::json &block : blocks)
        types.push_back(block.at("type").get<std::string>());
    return types;
}

// A line's runs in order: a text run as its text, an inline formula as "formula:" and its LaTeX.
inline std::vector<std::string> runTexts(const nlohmann::json &runs)
{
    std::vector<std::string> texts;
    for (const nlohmann::json &run : runs)
        texts.push_back(run.at("type") == "inlineFormula" ? "formula:" + run.at("latex").get<std::string>()
                                                          : run.value("text", std::string()));
    return texts;
}

// A table block's cells by row, each as the text of its first run ("" for an empty cell).
inline std::vector<std::vector<std::string>> tableCellTexts(const nlohmann::json &table)
{
    std::vector<std::vector<std::string>> cells;
    for (const nlohmann::json &row : table.at("payload").at("rows")) {
        cells.emplace_back();
        for (const nlohmann::json &cell : row.at("cells")) {
            const nlohmann::json &runs = cell.at("content").at("runs");
            cells.back().push_back(runs.empty() ? "" : runs[0].at("text").get<std::string>());
        }
    }
    return cells;
}

} // namespace tavrel::testing_support
