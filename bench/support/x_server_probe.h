// The X server's side of what the launcher costs: the server process (its CPU counts with the
// launcher's, since everything the launcher and the game draw is drawn or copied there), and the
// frames a game presents, counted as the screen updates the server reports.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>

namespace VexelBench {

// The process serving $DISPLAY (Xvfb, Xorg or Xwayland started with that display); 0 when none
// is found.
pid_t XServerProcess();

// Counts the screen updates of at least minArea pixels (the game's frames: it presents its whole
// window at once) while it lives, through the Damage extension on the root window, on a display
// connection of its own.
class ScreenUpdateCounter {
public:
    explicit ScreenUpdateCounter(long minArea);
    ~ScreenUpdateCounter();
    ScreenUpdateCounter(const ScreenUpdateCounter&) = delete;
    ScreenUpdateCounter& operator=(const ScreenUpdateCounter&) = delete;

    // False when the display or its Damage extension cannot be used.
    bool Running() const { return mRunning; }
    long Count() const { return mCount.load(); }

private:
    void Run(long minArea);

    std::atomic<bool> mStop{false};
    std::atomic<long> mCount{0};
    bool mRunning = false;
    void* mDisplay = nullptr;
    std::thread mThread;
};

} // namespace VexelBench
