#pragma once

// Many new rows of one entity from one record filled again for each (ModelContext::insertValueRows),
// a few hundred rows to a statement.

#include <cstddef>
#include <functional>

namespace tavrel::store::detail {

class ContextImpl;
struct RecordData;

void insertValueRows(ContextImpl &context, const RecordData &record, std::size_t count,
                     const std::function<void(std::size_t)> &fill);

} // namespace tavrel::store::detail
