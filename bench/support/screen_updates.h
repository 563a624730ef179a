// The screen's updates as the X server reports them: Damage on the root window, followed on a
// display connection of the caller's own. The page-paint timing and the frame count both watch
// the screen this way.
#pragma once

#include <functional>
#include <vector>

namespace VexelBench {

struct ScreenArea {
    int mX = 0, mY = 0, mWidth = 0, mHeight = 0;
};

// Runs until stop() is true (looked at when the server's events wake it, or every 100 ms): ready
// once the server reports updates, then seen with each batch of updates that came together.
void FollowScreenUpdates(void* display, const std::function<bool()>& stop, const std::function<void()>& ready,
                         const std::function<void(const std::vector<ScreenArea>&)>& seen);

} // namespace VexelBench
