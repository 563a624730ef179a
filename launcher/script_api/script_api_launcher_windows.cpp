// Window-building thunks of `_launcher`: they fill the frame and main window records (and make the
// frame windows); drawing and clicks are the windows' own business.
#include "launcher/script_api/script_api_launcher_windows.h"

#include "common/engine_globals.h"
#include "common/log.h"
#include "launcher/script_api/vexel_launcher.h"
#include "launcher/core/launcher_state.h"
#include "launcher/script_api/script_check_notes.h"
#include "launcher/script_api/vexel_launcher_button.h"
#include "platform/module_resource.h"
#include "script/script_manager.h"
#include "common/string_formatter.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/skin/window_region.h"

#include <memory>
#include <utility>

namespace Vexel {

namespace LauncherWindowsApi {

namespace {

// A call on a frame that was never made does nothing, which a check notes.
FrameWindow* Frame(VexelLauncher* self, Unsigned index)
{
    FrameWindow* frame = index < Unsigned(_STATE_FRAME_COUNT) ? self->State().mFrames[index] : _null;
    if (frame == _null)
        NoteScriptProblem(StringFormatter::Format(u"frame %u does not exist (no newFrameWin(%u, ...) made it before "
                                                  u"this call), so the call does nothing",
                                                  index, index));
    return frame;
}

WindowRect Rect(Int x, Int y, Int width, Int height)
{
    return WindowRect{x, y, x + width, y + height};
}

// A control placed (even partly) outside its frame is cut off or cannot be clicked.
WindowRect PlacedRect(const FrameWindow& frame, Int x, Int y, Int width, Int height)
{
    WindowRect rect = Rect(x, y, width, height);
    if (frame.mWidth > 0 && frame.mHeight > 0 &&
        (x < 0 || y < 0 || width < 0 || height < 0 || rect.mRight > frame.mWidth || rect.mBottom > frame.mHeight))
        NoteScriptProblem(StringFormatter::Format(u"the rectangle at %d,%d of %d x %d lies outside frame %d (%d x %d)", x,
                                                  y, width, height, frame.mIndex, frame.mWidth, frame.mHeight));
    return rect;
}

void Repaint(FrameWindow& frame)
{
    if (frame.mWindows != _null && frame.mWindow != 0)
        frame.mWindows->Update(frame.mWindow);
}

FrameButton Button(const FrameWindow& frame, int action, Int x, Int y, Int width, Int height, StringPtr up,
                   StringPtr hover, StringPtr down)
{
    FrameButton button;
    button.mAction = action;
    button.mRect = PlacedRect(frame, x, y, width, height);
    button.mNormal = LoadScriptImage(up);
    button.mHover = LoadScriptImage(hover);
    button.mPressed = LoadScriptImage(down);
    return button;
}

TitleBarItem Item(int id, Unsigned order, StringPtr up, StringPtr hover, StringPtr down, _byte showMask)
{
    TitleBarItem item;
    item.mId = id;
    item.mOrder = _word(order);
    item.mNormal = LoadScriptImage(up);
    item.mHover = LoadScriptImage(hover);
    item.mPressed = LoadScriptImage(down);
    item.mShowMask = showMask;
    return item;
}

void Label(TitleBarItem& item, StringPtr label, Int offset, StringPtr back)
{
    item.mLabel = label;
    item.mLabelOffset = offset;
    item.mLabelBack = LoadScriptImage(back);
}

// Every title-bar item also enters its command in the command list.
void AddMenuItem(VexelLauncher* self, TitleBarItem item, bool right)
{
    if (item.mNormal == _null && item.mLabel.IsEmpty())
        NoteScriptProblem(u"a title-bar item with neither an image nor a label: players cannot see it");
    self->State().mCommands.Register(item.mId, item.mLabel, item.mURL, 0, right, true);
    self->Main()->AddTitleBarItem(std::move(item), right);
}

void AddWindowButton(VexelLauncher* self, int id, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                     _byte showMask)
{
    if (self->Main() == _null)
        return;
    self->State().mCommands.Register(id, u"", u"", 0, false, true);
    TitleBarItem item = Item(id, order, up, hover, down, showMask);
    if (item.mNormal == _null)
        NoteScriptProblem(u"a window button without an image: players cannot see it");
    self->Main()->AddTitleBarButton(std::move(item));
}

} // namespace

void NewFrameWin(VexelLauncher* self, Unsigned index, StringPtr title, Int x, Int y, Int width, Int height, Int style)
{
    if (index >= Unsigned(_STATE_FRAME_COUNT)) {
        NoteScriptProblem(StringFormatter::Format(u"frame index %u: frames are numbered 0 to %d", index,
                                                  _STATE_FRAME_COUNT - 1));
        return;
    }
    if (self->State().mFrames[index] != _null)
        return;
    auto frame = std::make_unique<FrameWindow>();
    if (!frame->Create(self->Windows(), int(index), style, title, x, y, width, height))
        return;
    self->State().mFrames[index] = frame.release();
}

void Resize(VexelLauncher* self, Int x, Int y, Int width, Int height, Unsigned index)
{
    FrameWindow* frame = Frame(self, index);
    if (frame == _null)
        return;
    frame->mWidth = width;
    frame->mHeight = height;
    if (frame->mWindows != _null && frame->mWindow != 0)
        frame->mWindows->Move(frame->mWindow, x, y, width, height);
    Repaint(*frame);
}

void SetBackground(VexelLauncher* self, StringPtr image, Unsigned index)
{
    FrameWindow* frame = Frame(self, index);
    if (frame == _null)
        return;
    frame->mBackground = LoadScriptImage(image);
    Repaint(*frame);
}

void SetupRegion(VexelLauncher* self, StringPtr resource, Unsigned index)
{
    FrameWindow* frame = Frame(self, index);
    ByteBuffer bytes;
    if (frame == _null)
        return;
    if (!LoadModuleResource(_null, resource, bytes)) {
        if (!resource.IsEmpty())
            NoteScriptProblem(StringFormatter::Format(u"region data %ls does not exist", resource.Text()));
        return;
    }
    Array<WindowRect> shape;
    if (!ParseRegionData(bytes.Data(), bytes.Size(), shape)) {
        TraceLog(u"[MC] Region data %ls is damaged", resource.Text());
        return;
    }
    frame->SetShape(std::move(shape));
}

void SetBackgroundLogo(VexelLauncher* self, StringPtr image)
{
    if (self->Main() != _null)
        self->Main()->SetBackgroundLogo(LoadScriptImage(image));
}

void SetCustomTitleBarBackground(VexelLauncher* self, StringPtr left, StringPtr middle, StringPtr right)
{
    if (self->Main() == _null)
        return;
    ImagePtr images[] = {LoadScriptImage(left), LoadScriptImage(middle), LoadScriptImage(right)};
    for (const ImagePtr& image : images)
        if (image == _null)
            return;
    self->Main()->SetTitleBarImages(images[0], images[1], images[2]);
}

void SetCustomTitleBarIcon(VexelLauncher* self, StringPtr image)
{
    if (self->Main() != _null)
        self->Main()->SetTitleBarIcon(LoadScriptImage(image));
}

void AddCloseButton(VexelLauncher* self, Int x, Int y, Int width, Int height, StringPtr up, StringPtr hover,
                    StringPtr down, Unsigned index)
{
    if (FrameWindow* frame = Frame(self, index))
        frame->mButtons.Append(Button(*frame, _BUTTON_CLOSE, x, y, width, height, up, hover, down));
}

void AddMinimizeButton(VexelLauncher* self, Int x, Int y, Int width, Int height, StringPtr up, StringPtr hover,
                       StringPtr down, Unsigned index)
{
    if (FrameWindow* frame = Frame(self, index))
        frame->mButtons.Append(Button(*frame, _BUTTON_MINIMISE, x, y, width, height, up, hover, down));
}

void SetNativeField(const FrameWindow& frame, FrameNativeField& field, Int id, Int x, Int y, Int width, Int height,
                    StringPtr font, Unsigned textColor, Int size, Unsigned backColor)
{
    field.mId = id;
    field.mRect = PlacedRect(frame, x, y, width, height);
    field.mFont = font;
    field.mTextColor = textColor;
    field.mSize = size;
    field.mBackColor = backColor;
}

void AddComboBox(VexelLauncher* self, Int id, Int x, Int y, Int width, Int height, StringPtr font, Unsigned textColor,
                 Int size, Unsigned backColor, Unsigned index)
{
    FrameWindow* frame = Frame(self, index);
    if (frame == _null)
        return;
    FrameComboBox box;
    SetNativeField(*frame, box, id, x, y, width, height, font, textColor, size, backColor);
    frame->mComboBoxes.Append(std::move(box));
}

void AddLabel(VexelLauncher* self, Int id, Int x, Int y, Int width, Int height, StringPtr text, StringPtr font,
              Unsigned color, Int size, Int align, Unsigned index)
{
    FrameWindow* frame = Frame(self, index);
    if (frame == _null)
        return;
    FrameLabel label;
    label.mId = id;
    label.mRect = PlacedRect(*frame, x, y, width, height);
    label.mText = text;
    label.mFont = font;
    label.mColor = color;
    label.mSize = size;
    label.mAlign = align;
    frame->mLabels.Append(std::move(label));
}

void AddCheckBox(VexelLauncher* self, Int id, Int x, Int y, Int width, Int height, Unsigned index)
{
    FrameWindow* frame = Frame(self, index);
    if (frame == _null)
        return;
    FrameCheckBox box;
    box.mId = id;
    box.mRect = PlacedRect(*frame, x, y, width, height);
    box.mChecked = self->State().mBossKeyEnabled;
    frame->mCheckBoxes.Append(box);
}

void AddHotkeyBox(VexelLauncher* self, Int id, Int x, Int y, Int width, Int height, StringPtr font, Unsigned textColor,
                  Int size, Unsigned backColor, Unsigned index)
{
    FrameWindow* frame = Frame(self, index);
    if (frame == _null)
        return;
    FrameHotKeyBox box;
    SetNativeField(*frame, box, id, x, y, width, height, font, textColor, size, backColor);
    box.mKey = _dword(self->State().mBossKey);
    frame->mHotKeyBoxes.Append(std::move(box));
}

void AddProgressBar(VexelLauncher* self, Int id, Int x, Int y, Int width, Int height, StringPtr font, Unsigned color,
                    Int size, Int align, StringPtr doneImage, StringPtr remainingImage, Unsigned index)
{
    FrameWindow* frame = Frame(self, index);
    if (frame == _null)
        return;
    FrameProgressBar bar;
    bar.mId = id;
    bar.mRect = PlacedRect(*frame, x, y, width, height);
    bar.mFont = font;
    bar.mColor = color;
    bar.mSize = size;
    bar.mAlign = align;
    bar.mFilled = LoadScriptImage(doneImage);
    bar.mEmpty = LoadScriptImage(remainingImage);
    frame->mProgressBars.Append(std::move(bar));
}

VexelLauncherButton* AddUserButton(VexelLauncher* self, Int x, Int y, Int width, Int height, StringPtr up, StringPtr hover,
                                   StringPtr down, Int cursor, Unsigned index)
{
    FrameWindow* frame = Frame(self, index);
    IScriptManager* manager = Globals().mScriptManager;
    if (frame == _null || manager == _null)
        return _null;
    auto* object = static_cast<VexelLauncherButton*>(VexelLauncherButton::Create());
    // The frame holds its button for its whole life, whatever the script keeps of it.
    manager->HoldObject(object);
    FrameButton button = Button(*frame, _BUTTON_USER, x, y, width, height, up, hover, down);
    button.mButton = object;
    button.mHandCursor = cursor == 1;
    frame->mButtons.Append(std::move(button));
    return object;
}

void AddCustomURLMenu(VexelLauncher* self, bool right, Unsigned order, Int id, StringPtr url, StringPtr up, StringPtr hover,
                      StringPtr down, StringPtr label, Int labelOffset, StringPtr labelBack)
{
    if (self->Main() == _null)
        return;
    TitleBarItem item = Item(id, order, up, hover, down, _SHOW_ALWAYS);
    item.mURL = url;
    Label(item, label, labelOffset, labelBack);
    AddMenuItem(self, std::move(item), right);
}

void AddCustomGameMenu(VexelLauncher* self, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                       StringPtr label, Int labelOffset)
{
    if (self->Main() == _null)
        return;
    TitleBarItem item = Item(_CMD_GAME, order, up, hover, down, _SHOW_ALWAYS);
    Label(item, label, labelOffset, u"");
    AddMenuItem(self, std::move(item), right);
}

void AddCustomUserMenu(VexelLauncher* self, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                       StringPtr label, StringPtr userNameKey, StringPtr logoffKey, Int labelOffset, StringPtr labelBack)
{
    if (self->Main() == _null)
        return;
    self->State().mUserNameKey = userNameKey;
    self->State().mLogoffKey = logoffKey;
    TitleBarItem item = Item(_CMD_USER, order, up, hover, down, _SHOW_NEVER);
    Label(item, label, labelOffset, labelBack);
    AddMenuItem(self, std::move(item), right);
}

void AddCustomDropDownMenu(VexelLauncher* self, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                           StringPtr serverNameKey, StringPtr listNameKey, StringPtr listURLKey)
{
    if (self->Main() == _null)
        return;
    self->State().mServerNameKey = serverNameKey;
    self->State().mListNameKey = listNameKey;
    self->State().mListURLKey = listURLKey;
    AddMenuItem(self, Item(_CMD_DROP_DOWN, order, up, hover, down, _SHOW_NEVER), right);
}

void AddCustomIMMenu(VexelLauncher* self, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                     StringPtr label, StringPtr urlKey, StringPtr flagKey, Int labelOffset, StringPtr labelBack,
                     StringPtr labelBackHover)
{
    if (self->Main() == _null)
        return;
    self->State().mImURLKey = urlKey;
    self->State().mImFlagKey = flagKey;
    TitleBarItem item = Item(_CMD_IM, order, up, hover, down, _SHOW_NEVER);
    Label(item, label, labelOffset, labelBack);
    item.mLabelBackHover = LoadScriptImage(labelBackHover);
    AddMenuItem(self, std::move(item), right);
}

template <int Command>
void AddCustomLabelledMenu(VexelLauncher* self, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                           StringPtr label, Int labelOffset, StringPtr labelBack)
{
    if (self->Main() == _null)
        return;
    TitleBarItem item = Item(Command, order, up, hover, down, _SHOW_ALWAYS);
    Label(item, label, labelOffset, labelBack);
    AddMenuItem(self, std::move(item), right);
}

template void AddCustomLabelledMenu<_CMD_BOSS>(VexelLauncher*, bool, Unsigned, StringPtr, StringPtr, StringPtr,
                                               StringPtr, Int, StringPtr);
template void AddCustomLabelledMenu<_CMD_REFRESH>(VexelLauncher*, bool, Unsigned, StringPtr, StringPtr, StringPtr,
                                                  StringPtr, Int, StringPtr);

void AddCustomCleanMenu(VexelLauncher* self, bool right, Unsigned order, StringPtr up, StringPtr hover, StringPtr down,
                        StringPtr label)
{
    if (self->Main() == _null)
        return;
    TitleBarItem item = Item(_CMD_CLEAN, order, up, hover, down, _SHOW_ALWAYS);
    item.mLabel = label;
    AddMenuItem(self, std::move(item), right);
}

void AddCustomCloseButton(VexelLauncher* self, Unsigned order, StringPtr up, StringPtr hover, StringPtr down)
{
    AddWindowButton(self, _CMD_CLOSE, order, up, hover, down, _SHOW_ALWAYS);
}

void AddCustomMaxButton(VexelLauncher* self, Unsigned order, StringPtr up, StringPtr hover, StringPtr down)
{
    AddWindowButton(self, _CMD_MAXIMISE, order, up, hover, down, _byte(_SHOW_ALWAYS & ~_SHOW_WHEN_MAXIMISED));
}

void AddCustomRestoreButton(VexelLauncher* self, Unsigned order, StringPtr up, StringPtr hover, StringPtr down)
{
    AddWindowButton(self, _CMD_RESTORE, order, up, hover, down, _byte(_SHOW_ALWAYS & ~_SHOW_WHEN_NORMAL));
}

void AddCustomMinButton(VexelLauncher* self, Unsigned order, StringPtr up, StringPtr hover, StringPtr down)
{
    AddWindowButton(self, _CMD_MINIMISE, order, up, hover, down, _SHOW_ALWAYS);
}

void AddCustomTrayButton(VexelLauncher* self, Unsigned order, StringPtr up, StringPtr hover, StringPtr down)
{
    AddWindowButton(self, _CMD_TRAY, order, up, hover, down, _SHOW_ALWAYS);
}

} // namespace LauncherWindowsApi

} // namespace Vexel
