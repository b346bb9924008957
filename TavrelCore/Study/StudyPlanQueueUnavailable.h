#pragma once

#include "Foundation/Error.h"

namespace tavrel {

// The learning engine cannot plan a study-plan day: the answer of every engine
// that brings no day planning of its own. It carries no values.
class StudyPlanQueueUnavailable : public Error {
public:
    StudyPlanQueueUnavailable() : Error("study plan queue unavailable") {}
};

} // namespace tavrel
