// When given colours first cover enough of the screen: the moment a page or a skin is painted, as
// the player sees it, rather than when the program says it loaded. A thread on a display connection
// of its own follows the screen updates the X server reports (Damage on the root window), reads
// back what changed and keeps, per colour, how many pixels of the screen have it now.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace VexelBench {

struct ColourTarget {
    unsigned mRgb;     // 0xRRGGBB, matched exactly
    long mMinPixels;   // reached once at least this many pixels show it at the same time
};

class ScreenColours {
public:
    using Clock = std::chrono::steady_clock;

    explicit ScreenColours(std::vector<ColourTarget> targets);
    ~ScreenColours();
    ScreenColours(const ScreenColours&) = delete;
    ScreenColours& operator=(const ScreenColours&) = delete;

    // False when the display or its Damage extension cannot be used.
    bool Running() const { return mRunning; }
    // Waits until target index was reached; its moment, or none when alive() turned false or the
    // bound passed first.
    std::optional<Clock::time_point> WaitReached(std::size_t index, const std::function<bool()>& alive,
                                                 std::chrono::seconds bound = std::chrono::seconds(60));

private:
    void Run();
    // Reads the rectangle of the screen back and counts its colours anew.
    void Recount(int x, int y, int width, int height);

    std::vector<ColourTarget> mTargets;
    std::vector<long> mCounts;
    std::vector<std::optional<Clock::time_point>> mReached;
    // Per screen pixel: the index of the target colour it shows, or 0xFF.
    std::vector<unsigned char> mPixels;
    int mWidth = 0, mHeight = 0;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mStop = false;
    bool mRunning = false;
    void* mDisplay = nullptr;
    std::thread mThread;
};

} // namespace VexelBench
