#pragma once

// The celebration's haptics go through a performer, so the summary screen can be tested for what it
// would feel like. Desktops here have no haptic device: the application's performer does nothing.

namespace tavrel {

enum class HapticPattern { generic, levelChange };

class HapticPerformer
{
public:
    virtual ~HapticPerformer();
    virtual void perform(HapticPattern pattern) = 0;
};

class SilentHapticPerformer final : public HapticPerformer
{
public:
    void perform(HapticPattern pattern) override;
};

} // namespace tavrel
