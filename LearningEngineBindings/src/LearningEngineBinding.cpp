/*
 * Gives the engine's numeric contract version as decimal text, without running the binding check.
 */
#include "LearningEngineBinding.h"

#include "tavrel_learning_engine.h"

namespace tavrel {

std::string learningEngineLibraryVersion()
{
    return std::to_string(tavrel_learning_engine_contract_version());
}

} // namespace tavrel
