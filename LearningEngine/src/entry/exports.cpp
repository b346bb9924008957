#include "tavrel_learning_engine.h"

extern "C" uint32_t tavrel_learning_engine_contract_version(void)
{
    return 30;
}
