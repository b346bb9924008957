#pragma once

// Where the deck repository records a deck's scheduler policy: the learning-history store adds the
// event's record and its learning-outbox row to the repository's unsaved context, so the policy
// becomes durable in the same save as the deck, or not at all.

#include "LearningHistory/SchedulerPolicyEvent.h"

namespace tavrel {

class SchedulerPolicyStaging {
public:
    virtual ~SchedulerPolicyStaging() = default;
    // Stages the event without saving; an event id already recorded in the scope is left alone.
    // Throws when the event cannot be recorded; the caller then rolls back its whole change.
    virtual void appendSchedulerPolicyEvent(const SchedulerPolicyEvent &event) = 0;
};

} // namespace tavrel
