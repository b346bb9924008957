#pragma once

// The review player's window seam without a window: it records what was asked and lets a test play
// the window manager (the user entering or leaving full screen by other means).

#include "Review/WindowFullScreenAdapter.h"

namespace tavrel::testing {

class FakeWindowFullScreenAdapter final : public WindowFullScreenAdapter
{
public:
    using WindowFullScreenAdapter::WindowFullScreenAdapter;

    [[nodiscard]] bool hasWindow() const override { return windowPresent; }
    [[nodiscard]] bool isFullScreen() const override { return fullScreen; }
    [[nodiscard]] QSizeF contentSize() const override { return windowPresent ? size : QSizeF(); }
    void enterFullScreen() override
    {
        ++enterRequests;
        if (windowPresent)
            setFullScreenByOtherMeans(true);
    }
    void exitFullScreen() override
    {
        ++exitRequests;
        if (windowPresent)
            setFullScreenByOtherMeans(false);
    }

    void setWindowPresent(bool present)
    {
        if (windowPresent == present)
            return;
        windowPresent = present;
        emit hasWindowChanged();
    }
    void setContentSize(QSizeF value)
    {
        if (size == value)
            return;
        size = value;
        emit contentSizeChanged();
    }
    void setFullScreenByOtherMeans(bool value)
    {
        if (fullScreen == value)
            return;
        fullScreen = value;
        emit isFullScreenChanged();
    }

    int enterRequests = 0;
    int exitRequests = 0;

private:
    bool windowPresent = true;
    bool fullScreen = false;
    QSizeF size{1280, 800};
};

} // namespace tavrel::testing
