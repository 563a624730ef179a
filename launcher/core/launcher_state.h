// LauncherState: the launcher's configuration and state, filled by the launcher scripts through
// `_launcher` and consulted by the core. One per process; it outlives the script manager.
#pragma once

#include "common/array.h"
#include "common/singleton.h"
#include "common/string.h"
#include "common/types.h"
#include "ui/skin/command_list.h"

namespace Vexel {

class MainWindow;
class FrameWindow;
class WebWindow;

// windowFlags bits.
inline constexpr _dword _FLAG_SYSTEM_BUTTON = 0x10;
inline constexpr _dword _FLAG_MAXIMISE_BUTTON = 0x20;
inline constexpr _dword _FLAG_MINIMISE_BUTTON = 0x40;
inline constexpr _dword _FLAG_NOT_RESIZABLE = 0x80;
inline constexpr _dword _FLAG_MAXIMISE_AT_START = 0x100;

// mcType: how the game is reached (the check reports its number).
enum class McType {
    _WEB_GAME = 0,
    _LAUNCHER_PAGE = 1,
    _LOADER = 2,
};

// fileOp: the start-up hand-over operation (the check reports its number).
enum class FileOperation {
    _NONE = 0,
    _COPY = 1,
    _DELETE = 2,
};

// pendingConfirm: the action waiting for the confirm window's OK.
inline constexpr int _CONFIRM_NONE = 0;
inline constexpr int _CONFIRM_QUIT = 1;
inline constexpr int _CONFIRM_CLEAN_CACHE = 2;
inline constexpr int _CONFIRM_REFRESH = 3;

// setPrompts: the texts of the questions and titles, in its argument order.
inline constexpr int _PROMPT_QUIT = 0;         // the quit question
inline constexpr int _PROMPT_MESSAGES = 1;     // the IM window's title
inline constexpr int _PROMPT_BOSS_KEY = 2;     // a boss key without a modifier
inline constexpr int _PROMPT_SAME_SERVER = 3;  // a change to the server already in use
inline constexpr int _PROMPT_COUNT = 4;
inline constexpr int _INFO_SERVER_COUNT = 6;
inline constexpr int _STATE_FRAME_COUNT = 7;

struct LauncherWebWindowEntry {
    int mId = 0;  // -1 is the main web window
    WebWindow* mWindow = _null;
};

class LauncherState : public Singleton<LauncherState> {
public:
    LauncherState();

    // copyTo and deleteFile: the operation and its path without blanks at either end.
    void SetFileOperation(FileOperation operation, StringPtr path);

    int mPendingConfirm = _CONFIRM_NONE;
    String mTitle;
    String mAppName;
    String mExeName;
    String mCmd;
    String mStartURL;
    String mLoaderFile;
    String mCleanCaption;
    String mCleanText;
    String mPrompts[_PROMPT_COUNT];
    _dword mWindowFlags = 0x71;
    int mWidth = 1200;
    int mHeight = 900;
    bool mUseCurrentPath = false;
    bool mShortcutWanted = false;
    int mAppSize = 900;       // MiB
    int mAppTimeout = 3000;   // milliseconds
    bool mAborted = false;  // the script called abort
    McType mMcType = McType::_WEB_GAME;
    String mPluginURL;
    String mMcURL;
    String mMcDigestURL;
    FileOperation mFileOp = FileOperation::_NONE;
    String mFileOpPath;
    String mChannelURL;
    String mHallURL;
    String mHallArgs;
    String mPageURL;
    // IM and video window settings.
    int mImX = 0;
    int mImY = 0;
    int mImWidth = 0;
    int mImHeight = 0;
    int mImBorderColor = 0;
    int mImTitleColor = 0;
    String mImFont;
    String mImTitleSuffix;
    String mImTitleBack;
    String mImCloseNormal;
    String mImCloseHover;
    int mImCloseTop = 0;
    int mImCloseRight = 0;
    // setInfoServer: URL template, key-parameter name, server-id name, status-field name, success
    // value, sign template.
    String mInfoServer[_INFO_SERVER_COUNT];
    // Member names of the server-information answer.
    String mUserNameKey;
    String mLogoffKey;
    String mServerNameKey;
    String mListNameKey;
    String mListURLKey;
    String mImURLKey;
    String mImFlagKey;
    int mBossKey = 0;  // virtual key in bits 0-7, modifiers in bits 8-15
    bool mBossKeyEnabled = false;
    // Shown in the boss-key frame when the key cannot be registered.
    String mBossKeyTakenText = u"Another program already uses this key. Press another key and choose OK.";
    bool mAppAutoStart = false;
    String mPassArgs;
    String mExitURL;
    String mKickFunc;
    MainWindow* mMainWindow = _null;
    FrameWindow* mFrames[_STATE_FRAME_COUNT] = {};
    Array<LauncherWebWindowEntry> mWebWindows;
    Array<String> mFrameURLs;
    Array<String> mQuietURLs;
    // pageOrigins: origins besides those of the configured addresses whose frames may use
    // window.external and give params.
    Array<String> mPageOrigins;
    Array<String> mLoaderParams;
    // The script's menu calls, turned into menu bar items once the main window exists.
    CommandList mCommands;
};

} // namespace Vexel
