/* The game loader SDK: what a game loader (vexel3d.lod, an ELF shared object) exports and how the
 * launcher calls it. Plain C, so that a loader can be written without the engine; a loader includes
 * this header so that the compiler checks its exports against these prototypes.
 *
 * A window is the X11 window id of the game host window (0: none, the game then runs without
 * drawing); texts are UTF-16 and end with a 0 unit; message numbers are the launcher's own
 * (6 activate, 513 left button down with the client position packed in lparam, 1091 refresh, ...).
 *
 * The launcher calls, on its user-interface thread:
 *   _VexelCreate once, then _VexelSetup once per loader parameter in order, then _VexelUpdate and,
 *   when it returns non-zero, _VexelRender on every step of the game; _VexelMessage for each window
 *   message of the game host; _VexelDelete once before it unloads the loader.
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

/* The same entry points as the launcher looks them up. */
typedef int (*VexelCreateFunction)(VexelWindow, const VexelChar*, const VexelChar*, const VexelChar*, int);
typedef void (*VexelSetupFunction)(const VexelChar*, const VexelChar*);
typedef int (*VexelUpdateFunction)(VexelWindow, unsigned);
typedef void (*VexelRenderFunction)(VexelWindow);
typedef intptr_t (*VexelMessageFunction)(VexelWindow, unsigned, uintptr_t, intptr_t);
typedef void (*VexelDeleteFunction)(VexelWindow);
typedef void (*VexelProgressFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
