// Operations whose algorithms are not built yet. Each answers a clear failure instead of a result.
#include "entry/operations.h"

namespace tavrel::engine {

} // namespace tavrel::engine
