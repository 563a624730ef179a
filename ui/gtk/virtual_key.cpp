#include "ui/gtk/virtual_key.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace Vexel {

namespace {

struct KeyPair {
    _dword mVirtualKey;
    _dword mKeySym;
};

// Keys outside the letter, digit, function-key and keypad-digit ranges, which are computed.
constexpr KeyPair _KEYS[] = {
    {0x10, XK_Shift_L},   {0x10, XK_Shift_R},    {0x11, XK_Control_L},   {0x11, XK_Control_R},
    {0x12, XK_Alt_L},     {0x12, XK_Alt_R},      {0x08, XK_BackSpace}, {0x09, XK_Tab},        {0x0D, XK_Return},      {0x13, XK_Pause},
    {0x14, XK_Caps_Lock}, {0x1B, XK_Escape},     {0x20, XK_space},       {0x21, XK_Prior},
    {0x22, XK_Next},      {0x23, XK_End},        {0x24, XK_Home},        {0x25, XK_Left},
    {0x26, XK_Up},        {0x27, XK_Right},      {0x28, XK_Down},        {0x2C, XK_Print},
    {0x2D, XK_Insert},    {0x2E, XK_Delete},     {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},
    {0x6C, XK_KP_Separator}, {0x6D, XK_KP_Subtract}, {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide},
    {0x90, XK_Num_Lock},  {0x91, XK_Scroll_Lock}, {0xBA, XK_semicolon},  {0xBB, XK_equal},
    {0xBC, XK_comma},     {0xBD, XK_minus},      {0xBE, XK_period},      {0xBF, XK_slash},
    {0xC0, XK_grave},     {0xDB, XK_bracketleft}, {0xDC, XK_backslash},  {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},
};

constexpr _dword _VK_0 = 0x30, _VK_9 = 0x39, _VK_A = 0x41, _VK_Z = 0x5A;
constexpr _dword _VK_NUMPAD0 = 0x60, _VK_NUMPAD9 = 0x69, _VK_F1 = 0x70, _VK_F24 = 0x87;

} // namespace

_dword KeySymFromVirtualKey(_dword virtualKey)
{
    if (virtualKey >= _VK_0 && virtualKey <= _VK_9)
        return XK_0 + (virtualKey - _VK_0);
    if (virtualKey >= _VK_A && virtualKey <= _VK_Z)
        return XK_a + (virtualKey - _VK_A);
    if (virtualKey >= _VK_NUMPAD0 && virtualKey <= _VK_NUMPAD9)
        return XK_KP_0 + (virtualKey - _VK_NUMPAD0);
    if (virtualKey >= _VK_F1 && virtualKey <= _VK_F24)
        return XK_F1 + (virtualKey - _VK_F1);
    for (const KeyPair& pair : _KEYS)
        if (pair.mVirtualKey == virtualKey)
            return pair.mKeySym;
    return 0;
}

_dword VirtualKeyFromKeySym(_dword keySym)
{
    if (keySym >= XK_0 && keySym <= XK_9)
        return _VK_0 + (keySym - XK_0);
    if (keySym >= XK_a && keySym <= XK_z)
        return _VK_A + (keySym - XK_a);
    if (keySym >= XK_A && keySym <= XK_Z)
        return _VK_A + (keySym - XK_A);
    if (keySym >= XK_KP_0 && keySym <= XK_KP_9)
        return _VK_NUMPAD0 + (keySym - XK_KP_0);
    if (keySym >= XK_F1 && keySym <= XK_F24)
        return _VK_F1 + (keySym - XK_F1);
    for (const KeyPair& pair : _KEYS)
        if (pair.mKeySym == keySym)
            return pair.mVirtualKey;
    return 0;
}

const char* KeySymName(_dword keySym)
{
    return keySym != 0 ? XKeysymToString(KeySym(keySym)) : _null;
}

} // namespace Vexel
