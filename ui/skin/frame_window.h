// The record of one of the launcher's small skinned frame windows (the launcher window with the
// login page, change server, boss key, confirm, plug-in offers, copy progress).
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "ui/skin/combo_drop_down.h"
#include "ui/skin/frame_controls.h"
#include "ui/skin/frame_hooks.h"
#include "ui/window_system/image.h"
#include "ui/window_system/window_system.h"

#include <cairo.h>

#include <memory>

namespace Vexel {

// The launcher keeps up to seven frames; the core gives these indices a meaning.
inline constexpr int _FRAME_COUNT = 7;
inline constexpr int _FRAME_LAUNCHER = 0;
inline constexpr int _FRAME_SERVER = 1;
inline constexpr int _FRAME_BOSS_KEY = 2;
inline constexpr int _FRAME_CONFIRM = 3;
inline constexpr int _FRAME_PLUGIN = 4;
inline constexpr int _FRAME_PLUGIN_DONE = 5;
inline constexpr int _FRAME_PROGRESS = 6;

// Creation types; any other value makes a plain overlapped window.
inline constexpr int _FRAME_LAYERED = 0;  // per-pixel alpha
inline constexpr int _FRAME_NORMAL = 1;
inline constexpr int _FRAME_TOOL = 2;     // no taskbar entry

class FrameWindow : public IWindowProcedure {
public:
    // The hooks of every frame window; the core installs them at start-up.
    static inline FrameHooks sHooks;

    FrameWindow() = default;
    // The window goes with its record.
    ~FrameWindow() override;
    FrameWindow(const FrameWindow&) = delete;
    FrameWindow& operator=(const FrameWindow&) = delete;

    // Makes the (hidden) window of frame `index` with the creation type, title, position and size
    // through the window system, then calls mOnCreate. False when it exists already or cannot be
    // made.
    bool Create(IWindowSystem& windows, int index, int type, StringPtr title, int x, int y, int width, int height);
    // Calls mOnDestroy, then destroys the window; the record stays.
    void Destroy();
    // Moves the attached window to its offset from this window's top-left, with its size.
    void PlaceAttached();
    // Close requests and other messages go to sHooks.mOnMessage first; button clicks (a press and
    // a release over the same button, lparam PackPair(x, y) in window coordinates) reach
    // sHooks.mOnButton. An unhandled close hides the frame; moves and activation bring the
    // attached window along while mFollow is on. The frame paints itself, answers hit tests (a
    // button or box is client, any other point of its shape is caption, so the frame drags), keeps
    // its buttons' hover look and cursor, toggles its check box, drops its combo box's list down
    // and records keys in its hot-key box.
    bool OnMessage(const WindowMessage& message, std::intptr_t& result) override;

    // The first control with this id, null when none.
    FrameLabel* FindLabel(int id);
    FrameComboBox* FindComboBox(int id);
    FrameCheckBox* FindCheckBox(int id);
    FrameHotKeyBox* FindHotKeyBox(int id);
    FrameProgressBar* FindProgressBar(int id);

    // Give the first label with this id its text and repaint; false when there is none.
    bool SetLabelText(int id, StringPtr text);
    // Stores the value (a fraction, 0 to 1) and repaints; false when there is no such bar.
    bool SetProgress(int id, float value);
    // Remembers the attached window; the offset is kept unless both x and y are 0, the size unless
    // both width and height are 0. It stops following until the attached page is ready.
    void AttachWindow(WindowHandle window, int x, int y, int width, int height);
    // The window's shape from region data (empty: the whole rectangle). A shaped frame is painted
    // normally, without per-pixel alpha.
    void SetShape(Array<WindowRect> shape);

    void Paint(cairo_t* context);
    // _HIT_NOWHERE outside the shape, _HIT_CLIENT over a button or box, else _HIT_CAPTION. Updates
    // the buttons' hover look and the cursor, as the pointer is there.
    std::intptr_t HitTest(int x, int y);

    IWindowSystem* mWindows = _null;
    WindowHandle mWindow = 0;
    bool (*mOnCreate)(FrameWindow& frame) = _null;
    void (*mOnDestroy)() = _null;
    int mType = _FRAME_NORMAL;
    int mWidth = 0;
    int mHeight = 0;
    int mIndex = 0;
    bool mFollow = true;  // the attached window follows this one
    ImagePtr mBackground;
    WindowHandle mAttached = 0;
    int mAttachX = 0;
    int mAttachY = 0;
    int mAttachWidth = 0;
    int mAttachHeight = 0;
    Array<FrameButton> mButtons;
    Array<FrameComboBox> mComboBoxes;
    Array<FrameLabel> mLabels;
    Array<FrameCheckBox> mCheckBoxes;
    Array<FrameHotKeyBox> mHotKeyBoxes;
    Array<FrameProgressBar> mProgressBars;
    // The window's shape (setupRegion): the union of these rectangles; empty for a plain rectangle.
    Array<WindowRect> mShape;

private:
    void PressButtons(int x, int y);
    void ReleaseButtons(int x, int y);
    bool InShape(int x, int y) const;
    // Hover looks and the cursor for a pointer at (x, y); true when it is over a button or box.
    bool TrackPointer(int x, int y);
    // A press on a box: toggles a check box, opens or closes a combo box's list, gives a hot-key
    // box the keys.
    void PressBoxes(int x, int y);
    bool RecordKey(const WindowMessage& message);
    void Repaint();

    int mKeyBox = 0;  // the hot-key box that takes the keys
    std::unique_ptr<ComboDropDown> mDropDown;
};

} // namespace Vexel
