#pragma once

// How screens that show progress figures learn that they should reload: the interface the root view
// calls when the visible section changes, and the small gate each such view model keeps so that a change
// that happened while it was off screen still reloads it once it shows again.

namespace tavrel {

class ProgressRefreshing {
public:
    virtual ~ProgressRefreshing() = default;

    // `isOnScreen` is true only for the visible section; `force` asks for a reload even without a change.
    virtual void refreshProgress(bool isOnScreen, bool force) = 0;
};

// Owned by one view model and changed only by it; a new one starts on screen with nothing missed.
struct ProgressRefreshGate {
    bool isOnScreen = true;
    bool hasMissedChange = false;

    // A visibility report: records it and tells whether to reload now (on screen, and forced or a
    // change was missed), clearing the missed change when so. Off screen it only records.
    [[nodiscard]] bool shouldReloadOnVisibility(bool onScreen, bool force)
    {
        isOnScreen = onScreen;
        if (!onScreen || !(force || hasMissedChange))
            return false;
        hasMissedChange = false;
        return true;
    }

    // A change notice: reload now when on screen, else remember it for the next visibility report.
    [[nodiscard]] bool shouldReloadOnChange()
    {
        if (isOnScreen)
            return true;
        hasMissedChange = true;
        return false;
    }

    friend bool operator==(const ProgressRefreshGate &, const ProgressRefreshGate &) = default;
};

} // namespace tavrel
