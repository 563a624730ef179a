// What a player sees and does on the X display the end-to-end tests run on (xvfb-run): the
// windows of a process, their places and names, screenshots and their pixels, XTest clicks and
// keys (through xdotool, xwininfo and ImageMagick's import, as a person at the screen would).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace VexelTest {

struct XWindow {
    unsigned long mId = 0;
    int mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    std::string mName;
};

// The mapped (viewable) top-level windows of the process, with place and title (not its icon in a
// panel's tray).
std::vector<XWindow> VisibleWindows(pid_t pid);
// The first visible window of the process whose size is width x height (0: any), or none (id 0).
XWindow FindWindow(pid_t pid, int width = 0, int height = 0);

// The window manager named by VEXEL_E2E_WINDOW_MANAGER ("openbox"), started on the display and
// waited for until the X server shows it manages the screen, and the compositing manager named by
// VEXEL_E2E_COMPOSITOR ("picom") after it, waited for until it draws the screen; nothing without
// the variables (bare Xvfb). False when one does not come up. They run until the test program ends.
bool StartWindowManager();
// The name of the window manager managing the screen, "" without one.
std::string WindowManagerName();

// The part of the screen a maximised window fills: the whole screen less the panels a window
// manager keeps (_NET_WORKAREA), the whole screen without one.
XWindow WorkArea();
// Whether the window stands above the other on the screen, in the stacking order of the top-level
// windows (a manager's frames round them) the X server keeps.
bool StackedAbove(unsigned long upper, unsigned long lower);
// Whether the X server gives the keyboard to the window (or to a window inside it): it has the
// focus, or the focus follows the pointer and the pointer is over it.
bool HasKeyboardFocus(unsigned long window);
// Waits (some seconds) until it does; false when it does not.
bool WaitForKeyboardFocus(unsigned long window);
// The top-level window (a manager's frame round it, or itself) under the pointer; 0 for none.
unsigned long TopLevelUnderPointer();

// A key taken on the whole display, as another program (a window manager's shortcut) takes one:
// nobody else can have it while this holds it.
class HeldKey {
public:
    HeldKey() = default;
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;
    ~HeldKey();
    // The key as PressKey names it ("ctrl+F1"), with and without the lock keys. True when it is
    // held then, here or by a program that held it before.
    bool Hold(const std::string& key);

private:
    _XDisplay* mDisplay = nullptr;
};

void Click(int x, int y);
// Moves the pointer without clicking (without a window manager, the keyboard focus follows it).
void MovePointer(int x, int y);
// A key by its X name ("Return", "ctrl+F1", ...), to the window under the pointer.
void PressKey(const std::string& key);

// The whole screen as a PNG; false when it cannot be taken.
bool Screenshot(const std::string& pngPath);

// The pixels of a PNG, 0xRRGGBB each.
class Picture {
public:
    bool Load(const std::string& pngPath);
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    std::uint32_t At(int x, int y) const { return mPixels[std::size_t(y) * std::size_t(mWidth) + std::size_t(x)]; }
    // How many pixels of the rectangle are within tolerance of the colour in each channel.
    int Count(int x, int y, int width, int height, std::uint32_t colour, int tolerance = 8) const;
    // How many different colours the rectangle holds (a drawn scene has many, a blank area one).
    int Colours(int x, int y, int width, int height) const;

private:
    int mWidth = 0, mHeight = 0;
    std::vector<std::uint32_t> mPixels;
};

} // namespace VexelTest
