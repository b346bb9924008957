#pragma once

// Shares a number of independent jobs between the calling thread and a few threads of a pool: each
// thread takes the next job nobody has taken, until none is left. The calling thread works too, so the
// jobs end even when no pool thread comes free; a helper that starts after every job was taken does
// nothing.

#include <QtGlobal>

#include <functional>

class QThreadPool;

namespace tavrel {

// Runs the job at one place; made for, and called on, one thread.
using PlacedJob = std::function<void(qsizetype place)>;
// Makes a helper thread's job, with whatever that thread reads with: called on the helper before its
// first job, and dropped there after its last. A helper whose job cannot be made (it throws) takes
// no job.
using PlacedJobMaker = std::function<PlacedJob()>;

// Runs a job at every place below count, `own` on the calling thread, on up to helperCount threads of
// the pool besides, and returns once every job has returned and no helper still holds `makeHelper`.
// A failed job does not stop the others; the first failure is rethrown at the end.
void fanOutOnPool(QThreadPool &pool, int helperCount, qsizetype count, const PlacedJob &own,
                  const PlacedJobMaker &makeHelper);

} // namespace tavrel
