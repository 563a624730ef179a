// The window-building methods of `_launcher`: frame windows and their controls, the main window's
// skin and title-bar items. Registered by script_api_launcher.cpp in the class's method order.
#pragma once

#include "common/string.h"
#include "common/types.h"

#include <cstdint>

namespace Vexel {

class VexelLauncher;
class VexelLauncherButton;

namespace LauncherWindowsApi {

using Int = std::int32_t;
using Unsigned = std::uint32_t;

// Frame windows. index: 0-6; another index, or a frame that does not exist, does nothing.
void NewFrameWin(VexelLauncher*, Unsigned index, StringPtr title, Int x, Int y, Int width, Int height, Int style);
void Resize(VexelLauncher*, Int x, Int y, Int width, Int height, Unsigned index);
void SetBackground(VexelLauncher*, StringPtr image, Unsigned index);
void SetupRegion(VexelLauncher*, StringPtr resource, Unsigned index);

// The main window's skin.
void SetBackgroundLogo(VexelLauncher*, StringPtr image);
void SetCustomTitleBarBackground(VexelLauncher*, StringPtr left, StringPtr middle, StringPtr right);
void SetCustomTitleBarIcon(VexelLauncher*, StringPtr image);

// Controls on frame windows.
void AddCloseButton(VexelLauncher*, Int x, Int y, Int width, Int height, StringPtr up, StringPtr hover,
                    StringPtr down, Unsigned index);
void AddMinimizeButton(VexelLauncher*, Int x, Int y, Int width, Int height, StringPtr up, StringPtr hover,
                       StringPtr down, Unsigned index);
void AddComboBox(VexelLauncher*, Int id, Int x, Int y, Int width, Int height, StringPtr font, Unsigned textColor,
                 Int size, Unsigned backColor, Unsigned index);
void AddLabel(VexelLauncher*, Int id, Int x, Int y, Int width, Int height, StringPtr text, StringPtr font,
              Unsigned color, Int size, Int align, Unsigned index);
void AddCheckBox(VexelLauncher*, Int id, Int x, Int y, Int width, Int height, Unsigned index);
void AddHotkeyBox(VexelLauncher*, Int id, Int x, Int y, Int width, Int height, StringPtr font, Unsigned textColor,
                  Int size, Unsigned backColor, Unsigned index);
void AddProgressBar(VexelLauncher*, Int id, Int x, Int y, Int width, Int height, StringPtr font, Unsigned color,
                    Int size, Int align, StringPtr doneImage, StringPtr remainingImage, Unsigned index);
// Null (nil for the script) for a missing frame.
VexelLauncherButton* AddUserButton(VexelLauncher*, Int x, Int y, Int width, Int height, StringPtr up, StringPtr hover,
                                   StringPtr down, Int cursor, Unsigned index);

// Custom title-bar items: right selects the right row, order sorts the row.
void AddCustomURLMenu(VexelLauncher*, bool right, Unsigned order, Int id, StringPtr url, StringPtr up, StringPtr hover,
                      StringPtr down, StringPtr label, Int labelOffset, StringPtr labelBack);
void AddCustomGameMenu(VexelLauncher*, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                       StringPtr label, Int labelOffset);
void AddCustomUserMenu(VexelLauncher*, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                       StringPtr label, StringPtr userNameKey, StringPtr logoffKey, Int labelOffset, StringPtr labelBack);
void AddCustomDropDownMenu(VexelLauncher*, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                           StringPtr serverNameKey, StringPtr listNameKey, StringPtr listURLKey);
void AddCustomIMMenu(VexelLauncher*, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                     StringPtr label, StringPtr urlKey, StringPtr flagKey, Int labelOffset, StringPtr labelBack,
                     StringPtr labelBackHover);
// addCustomBossMenu and addCustomRefreshMenu: an always shown, labelled item for the command.
template <int Command>
void AddCustomLabelledMenu(VexelLauncher*, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                           StringPtr label, Int labelOffset, StringPtr labelBack);
void AddCustomCleanMenu(VexelLauncher*, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                        StringPtr label);
// Window buttons; a fifth argument (a text) is accepted and has no effect.
void AddCustomCloseButton(VexelLauncher*, Unsigned order, StringPtr up, StringPtr hover, StringPtr down);
void AddCustomMaxButton(VexelLauncher*, Unsigned order, StringPtr up, StringPtr hover, StringPtr down);
void AddCustomRestoreButton(VexelLauncher*, Unsigned order, StringPtr up, StringPtr hover, StringPtr down);
void AddCustomMinButton(VexelLauncher*, Unsigned order, StringPtr up, StringPtr hover, StringPtr down);
void AddCustomTrayButton(VexelLauncher*, Unsigned order, StringPtr up, StringPtr hover, StringPtr down);

} // namespace LauncherWindowsApi

} // namespace Vexel
