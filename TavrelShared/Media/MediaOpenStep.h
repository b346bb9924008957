#pragma once

// The media step of every library open: take over the earlier image folder's files, merge the
// earlier media index while it has not counted as imported, and record every image that cards and
// study notes refer to.

#include <QString>

#include <optional>

namespace tavrel {

class LocalMediaStore;
namespace store {
class ModelContext;
}

struct EarlierMediaIndexImport {
    enum class Outcome {
        absent,   // no earlier index file: counts as imported
        imported, // merged: counts as imported
        failed,   // unreadable, undecodable or not merged: tried again at the next open
    };
    Outcome outcome = Outcome::absent;
    int importedCount = 0;

    [[nodiscard]] bool countsAsImported() const { return outcome != Outcome::failed; }
    friend bool operator==(const EarlierMediaIndexImport &, const EarlierMediaIndexImport &) = default;
};

// Answers the earlier index's import only when a path was given (the manifest does not yet mark
// it imported); the caller then marks the manifest when it counts as imported. Never fails.
std::optional<EarlierMediaIndexImport> runMediaOpenStep(LocalMediaStore &store,
                                                        const std::optional<QString> &earlierIndexPath,
                                                        store::ModelContext &context);

} // namespace tavrel
