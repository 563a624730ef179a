#include "support/screen_colours.h"

#include "support/screen_updates.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>

namespace VexelBench {

namespace {

constexpr unsigned char _NO_TARGET = 0xFF;

} // namespace

ScreenColours::ScreenColours(std::vector<ColourTarget> targets)
    : mTargets(std::move(targets)), mCounts(mTargets.size(), 0), mReached(mTargets.size())
{
    Display* display = XOpenDisplay(nullptr);
    int event = 0, error = 0;
    if (display == nullptr)
        return;
    if (!XDamageQueryExtension(display, &event, &error) || mTargets.size() >= _NO_TARGET) {
        XCloseDisplay(display);
        return;
    }
    mDisplay = display;
    mWidth = DisplayWidth(display, DefaultScreen(display));
    mHeight = DisplayHeight(display, DefaultScreen(display));
    mPixels.assign(std::size_t(mWidth) * std::size_t(mHeight), _NO_TARGET);
    mRunning = true;
    mThread = std::thread([this] { Run(); });
}

ScreenColours::~ScreenColours()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    if (mThread.joinable())
        mThread.join();
    if (mDisplay != nullptr)
        XCloseDisplay(static_cast<Display*>(mDisplay));
}

std::optional<ScreenColours::Clock::time_point> ScreenColours::WaitReached(std::size_t index,
                                                                            const std::function<bool()>& alive,
                                                                            std::chrono::seconds bound)
{
    Clock::time_point end = Clock::now() + bound;
    std::unique_lock<std::mutex> lock(mMutex);
    while (mRunning && index < mReached.size() && !mReached[index]) {
        // Woken by each recount; every 100 ms to see whether the program still runs.
        mChanged.wait_for(lock, std::chrono::milliseconds(100));
        if (mReached[index])
            break;
        if (Clock::now() > end)
            return std::nullopt;
        lock.unlock();
        bool living = alive();
        lock.lock();
        if (!living && !mReached[index])
            return std::nullopt;
    }
    return index < mReached.size() ? mReached[index] : std::nullopt;
}

void ScreenColours::Recount(int x, int y, int width, int height)
{
    auto* display = static_cast<Display*>(mDisplay);
    x = std::max(x, 0);
    y = std::max(y, 0);
    width = std::min(width, mWidth - x);
    height = std::min(height, mHeight - y);
    if (width <= 0 || height <= 0)
        return;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (image == nullptr)
        return;
    // The moment the pixels were read back, before the counting.
    Clock::time_point now = Clock::now();
    bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                  image->blue_mask == 0xFF;
    std::lock_guard<std::mutex> lock(mMutex);
    for (int row = 0; row < height; row++) {
        const auto* line = reinterpret_cast<const unsigned*>(image->data + std::size_t(row) * image->bytes_per_line);
        unsigned char* kept = &mPixels[std::size_t(y + row) * std::size_t(mWidth) + std::size_t(x)];
        for (int column = 0; column < width; column++) {
            unsigned rgb = (direct ? line[column] : unsigned(XGetPixel(image, column, row))) & 0xFFFFFF;
            unsigned char found = _NO_TARGET;
            for (std::size_t i = 0; i < mTargets.size(); i++)
                if (mTargets[i].mRgb == rgb)
                    found = static_cast<unsigned char>(i);
            if (kept[column] == found)
                continue;
            if (kept[column] != _NO_TARGET)
                mCounts[kept[column]]--;
            if (found != _NO_TARGET)
                mCounts[found]++;
            kept[column] = found;
        }
    }
    XDestroyImage(image);
    for (std::size_t i = 0; i < mTargets.size(); i++)
        if (!mReached[i] && mCounts[i] >= mTargets[i].mMinPixels)
            mReached[i] = now;
    mChanged.notify_all();
}

void ScreenColours::Run()
{
    auto stop = [this] {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStop;
    };
    // Every update of a batch, read back as one rectangle.
    FollowScreenUpdates(mDisplay, stop, [this] { Recount(0, 0, mWidth, mHeight); },
                        [this](const std::vector<ScreenArea>& areas) {
                            int left = mWidth, top = mHeight, right = 0, bottom = 0;
                            for (const ScreenArea& area : areas) {
                                left = std::min(left, area.mX);
                                top = std::min(top, area.mY);
                                right = std::max(right, area.mX + area.mWidth);
                                bottom = std::max(bottom, area.mY + area.mHeight);
                            }
                            if (right > left && bottom > top)
                                Recount(left, top, right - left, bottom - top);
                        });
}

} // namespace VexelBench
