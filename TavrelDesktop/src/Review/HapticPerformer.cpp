/*
 * Gives the interface its destructor and the silent performer an empty action.
 */
#include "HapticPerformer.h"

namespace tavrel {

HapticPerformer::~HapticPerformer() = default;

void SilentHapticPerformer::perform(HapticPattern) { }

} // namespace tavrel
