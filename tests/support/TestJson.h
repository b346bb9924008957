#pragma once
// The dynamic JSON value the engine tests build requests and read answers with: one alias for every
// test file, since unity batches put several of them in one translation unit.
#include <nlohmann/json.hpp>

using Json = nlohmann::json;
