/* The seven C entry points a game loader (vexel3d.lod, an ELF shared object) exports, as the
 * launcher calls them. A window is the X11 window id of the game host window (0: none, the game
 * then runs without drawing); texts are UTF-16 and end with a 0 unit; message numbers are the
 * launcher's own (6 activate, 513 left button down with the client position packed in lparam,
 * 1091 refresh, ...). Plain C, so that a loader can be written without the engine. */
#ifndef VEXEL_LOADER_ENTRY_POINTS_H
#define VEXEL_LOADER_ENTRY_POINTS_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned long VexelWindow;
typedef char16_t VexelChar;

/* Creates the game; called with three empty texts and 1. Non-zero: success. */
typedef int (*VexelCreateFunction)(VexelWindow window, const VexelChar* text1, const VexelChar* text2,
                                   const VexelChar* text3, int flags);
/* One call per loader parameter, in order. */
typedef void (*VexelSetupFunction)(const VexelChar* key, const VexelChar* value);
/* Advances the game by elapsed milliseconds; non-zero when a frame is ready to present. */
typedef int (*VexelUpdateFunction)(VexelWindow window, unsigned elapsed);
typedef void (*VexelRenderFunction)(VexelWindow window);
/* A window message; the answer is the message's result in the launcher. */
typedef intptr_t (*VexelMessageFunction)(VexelWindow window, unsigned message, uintptr_t wparam, intptr_t lparam);
typedef void (*VexelDeleteFunction)(VexelWindow window);
/* Looked up but never called: the launcher draws its own progress. */
typedef void (*VexelProgressFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
