// links: tavrel_learning_engine_static
// Placeholder harness proving the fuzz build works; the engine's request fuzzer replaces it.
#include "tavrel_learning_engine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t)
{
    (void)tavrel_learning_engine_contract_version();
    return 0;
}
