// Where the launcher's skinned controls are on the screen, found the way the launcher places them:
// the launcher program's own check (`--check`) tells what its built-in script puts in the main
// window's title bar and in the frame windows, and the title-bar painter lays the title-bar items
// out for the main window's present size and state. A test clicks there as a player clicks what
// the launcher drew.
#pragma once

#include "e2e/x_display.h"
#include "ui/skin/main_window.h"

#include <nlohmann/json.hpp>

#include <string>

namespace VexelTest {

class LauncherSkin {
public:
    // Runs `program --check`; false (with the reason in Error()) when the check fails.
    bool Load(const std::string& program);
    const std::string& Error() const { return mError; }

    // What the server information sets on a title-bar item: its label (when not empty) and when
    // it shows.
    void UpdateItem(int id, const std::string& label, Vexel::_byte showMask);
    // The screen rectangle of the title-bar item (a left- or right-row item, else a window button)
    // with this id in the main window as it stands (maximised when it is of the size of the work
    // area); false when it is not drawn.
    bool ItemRect(int id, const XWindow& main, int areaWidth, int areaHeight, Vexel::WindowRect& rect);
    // The screen rectangle of a frame window's control ("buttons", "comboBoxes", ...: the check's
    // names) by its place in the script's order, in the frame window on the screen.
    Vexel::WindowRect FrameControl(int frameIndex, const std::string& kind, int number, const XWindow& frame) const;
    // The check's report of the frame window, null when the script makes none.
    const nlohmann::json* Frame(int frameIndex) const;

private:
    nlohmann::json mReport;
    Vexel::MainWindow mMainWindow;
    std::string mError;
};

inline int CentreX(const Vexel::WindowRect& rect) { return (rect.mLeft + rect.mRight) / 2; }
inline int CentreY(const Vexel::WindowRect& rect) { return (rect.mTop + rect.mBottom) / 2; }

} // namespace VexelTest
