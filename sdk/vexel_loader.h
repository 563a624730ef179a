/* The game loader SDK: what a game loader (vexel3d.lod, an ELF shared object) exports and how the
 * launcher calls it. Plain C, so that a loader can be written without the engine; a loader includes
 * this header so that the compiler checks its exports against these prototypes.
 *
 * A window is the X11 window id of the game host window (0: none, the game then runs without
 * drawing); texts are UTF-16 and end with a 0 unit; message numbers are the launcher's own
 * (6 activate, 513 left button down with the client position packed in lparam, 1091 refresh, ...).
 *
 * The launcher calls, on its user-interface thread:
 *   _VexelConnect (optional) with the host's functions, then _VexelCreate once, then _VexelSetup
 *   once per loader parameter in order, then _VexelUpdate and, when it returns non-zero,
 *   _VexelRender once per frame; _VexelMessage for each window message of the game host;
 *   _VexelDelete once before it unloads the loader. When the game host window is shown again
 *   (after the boss key or the tray) _VexelRender is called on the next frame even when
 *   _VexelUpdate returned 0 (a paused game), so that the window does not stay blank.
 *
 * Frames are paced: _VexelUpdate runs at the display's refresh rate (60 a second when it is not
 * known), or at the rate the loader asks for with VexelHost.set_frame_rate, not as often as the
 * launcher's loop turns. While the game host lacks the focus the launcher waits 10 ms before each
 * step (100 ms while minimised).
 *
 * Exports need default visibility (VEXEL_LOADER_EXPORT) when the loader hides its other symbols. */
#ifndef VEXEL_SDK_VEXEL_LOADER_H
#define VEXEL_SDK_VEXEL_LOADER_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned long VexelWindow;
typedef char16_t VexelChar;

#define VEXEL_LOADER_EXPORT __attribute__((visibility("default")))

/* Creates the game; called with three empty texts and 1. Non-zero: success. */
VEXEL_LOADER_EXPORT int _VexelCreate(VexelWindow window, const VexelChar* text1, const VexelChar* text2,
                                     const VexelChar* text3, int flags);
/* One call per loader parameter, in order. */
VEXEL_LOADER_EXPORT void _VexelSetup(const VexelChar* key, const VexelChar* value);
/* Advances the game by elapsed milliseconds; non-zero when a frame is ready to present. */
VEXEL_LOADER_EXPORT int _VexelUpdate(VexelWindow window, unsigned elapsed);
VEXEL_LOADER_EXPORT void _VexelRender(VexelWindow window);
/* A window message; the answer is the message's result in the launcher. */
VEXEL_LOADER_EXPORT intptr_t _VexelMessage(VexelWindow window, unsigned message, uintptr_t wparam, intptr_t lparam);
VEXEL_LOADER_EXPORT void _VexelDelete(VexelWindow window);
/* Looked up but never called: the launcher draws its own progress. */
VEXEL_LOADER_EXPORT void _VexelProgress(void);

/* Messages from the game to its launcher.
 *
 * A loader that exports _VexelConnect gets the host's functions before _VexelCreate; the pointer
 * and what it points to stay valid until _VexelDelete has returned. host->send delivers a
 * message to the game host window as the window system would, at once, and returns the
 * launcher's answer; pointers in wparam and lparam need only live until it returns. Call it only
 * from inside the launcher's calls into the loader (on the user-interface thread), not from
 * _VexelDelete and not from threads of the game: such calls are refused and answer 0. A message
 * the launcher hands back to the game (every message it does not handle itself) is not passed to
 * _VexelMessage while the game is sending it.
 *
 * The messages a game sends:
 *   VEXEL_MSG_INVOKE (1086)  wparam: const VexelChar* command; lparam: const VexelArguments* or 0.
 *     The operator's kick command (the launcher script's setKickFunc, "back_login" in the default
 *     script): the player was logged off by the game server; the launcher leaves the game for the
 *     exit page, or the server's log-off page.
 *     "refresh" with the address to go to as argument 0 (text): the launcher leaves the game for it.
 *     "logindone": the game has logged in; from now on the launcher's refresh asks the game to
 *     refresh itself (message 1091) instead of reloading the game page.
 *     "openvideo" with x, y, width, height (numbers), title and address (texts): opens the video
 *     window; answers 1 when it opened.
 *     Handled commands answer 1; any other command is the game's own and answers 0.
 *   VEXEL_MSG_CLOSE_NOTICE (1092)  no parameters: the game asks the launcher to close.
 *   VEXEL_MSG_PLATFORM_EVENT (1281)  wparam: const VexelPlatformEvent*; forwarded to the game
 *     platform's client when the launcher runs inside one and both numbers are non-zero; answers 1
 *     when it was sent.
 *
 * Why a function and not a window event: the answer comes back to the caller, the parameters may
 * point into the game's memory for the length of the call, it works for a game without a window
 * and, unlike an event on the X display that any program there can send, only the loaded game
 * can call it. */
#define VEXEL_MSG_INVOKE 1086u
#define VEXEL_MSG_CLOSE_NOTICE 1092u
#define VEXEL_MSG_PLATFORM_EVENT 1281u

/* One argument of VEXEL_MSG_INVOKE: a text, or (text 0) a number. */
typedef struct VexelArgument {
    const VexelChar* text;
    int64_t number;
} VexelArgument;

typedef struct VexelArguments {
    unsigned count;
    const VexelArgument* items;
} VexelArguments;

/* What VEXEL_MSG_PLATFORM_EVENT carries: the platform's two event numbers and two texts (either
 * may be 0). */
typedef struct VexelPlatformEvent {
    int32_t first;
    int32_t second;
    const VexelChar* text1;
    const VexelChar* text2;
} VexelPlatformEvent;

typedef struct VexelHost {
    /* sizeof(VexelHost) as the launcher built it: later launchers only add fields at the end. */
    unsigned size;
    void* context;
    intptr_t (*send)(void* context, unsigned message, uintptr_t wparam, intptr_t lparam);
    /* Frames a second for _VexelUpdate, 1 to 1000; 0 goes back to the display's rate. */
    void (*set_frame_rate)(void* context, unsigned frames_per_second);
} VexelHost;

/* Optional: called once before _VexelCreate. */
VEXEL_LOADER_EXPORT void _VexelConnect(const VexelHost* host);

/* The same entry points as the launcher looks them up. */
typedef int (*VexelCreateFunction)(VexelWindow, const VexelChar*, const VexelChar*, const VexelChar*, int);
typedef void (*VexelSetupFunction)(const VexelChar*, const VexelChar*);
typedef int (*VexelUpdateFunction)(VexelWindow, unsigned);
typedef void (*VexelRenderFunction)(VexelWindow);
typedef intptr_t (*VexelMessageFunction)(VexelWindow, unsigned, uintptr_t, intptr_t);
typedef void (*VexelDeleteFunction)(VexelWindow);
typedef void (*VexelProgressFunction)(void);
typedef void (*VexelConnectFunction)(const VexelHost*);

#ifdef __cplusplus
}
#endif

#endif
