/*
 * Turns a hot-key value into text and a key press into such a value. Both sides share one layout:
 * the virtual key in the low byte, joined with the _HOTKEY_* flags.
 */
#include "ui/window_system/hot_key_value.h"

#include "common/string_formatter.h"
#include "ui/window_system/window_system.h"

namespace Vexel {

namespace {

// Virtual keys.
constexpr _dword _VK_BACKSPACE = 0x08;
constexpr _dword _VK_DELETE = 0x2E;

struct KeyName {
    _dword mKey;
    const char16_t* mName;
};
constexpr KeyName _KEY_NAMES[] = {
    {0x08, u"Backspace"}, {0x09, u"Tab"}, {0x0D, u"Enter"}, {0x13, u"Pause"}, {0x14, u"Caps Lock"},
    {0x1B, u"Esc"}, {0x20, u"Space"}, {0x21, u"Page Up"}, {0x22, u"Page Down"}, {0x23, u"End"},
    {0x24, u"Home"}, {0x25, u"Left"}, {0x26, u"Up"}, {0x27, u"Right"}, {0x28, u"Down"},
    {0x2C, u"Print Screen"}, {0x2D, u"Insert"}, {0x2E, u"Delete"}, {0x6A, u"Num *"}, {0x6B, u"Num +"},
    {0x6D, u"Num -"}, {0x6E, u"Num Del"}, {0x6F, u"Num /"}, {0x90, u"Num Lock"}, {0x91, u"Scroll Lock"},
    {0xBA, u";"}, {0xBB, u"="}, {0xBC, u","}, {0xBD, u"-"}, {0xBE, u"."}, {0xBF, u"/"}, {0xC0, u"`"},
    {0xDB, u"["}, {0xDC, u"\\"}, {0xDD, u"]"}, {0xDE, u"'"},
};

// Shift, Control and Alt, as the general codes 0x10 to 0x12 and the left and right ones 0xA0 to
// 0xA5.
bool IsModifierKey(_dword key)
{
    return (key >= 0x10 && key <= 0x12) || (key >= 0xA0 && key <= 0xA5);
}

String KeyText(_dword key)
{
    // The codes of digits and letters equal their characters: 0x5A is Z.
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A))
    {
        char16_t letter = char16_t(key);
        return String(&letter, 1);
    }
    if (key >= 0x60 && key <= 0x69)
        return StringFormatter::Format(u"Num %d", int(key - 0x60));
    // 0x70 minus 0x6F gives F1, and 0x87 gives F24.
    if (key >= 0x70 && key <= 0x87)
        return StringFormatter::Format(u"F%d", int(key - 0x6F));
    for (const KeyName& name : _KEY_NAMES)
        if (name.mKey == key)
            return name.mName;
    // A code without a name still gets text: 0x07 reads Key 07.
    return StringFormatter::Format(u"Key %02X", key);
}

} // namespace

String HotKeyText(_dword key)
{
    if (key == 0)
        return u"None";
    String text;
    // Modifiers are written in this fixed order, whatever order they were pressed in.
    if ((key & _HOTKEY_CONTROL) != 0)
        text += u"Ctrl + ";
    if ((key & _HOTKEY_SHIFT) != 0)
        text += u"Shift + ";
    if ((key & _HOTKEY_ALT) != 0)
        text += u"Alt + ";
    if ((key & 0xFF) != 0)
        text += KeyText(key & 0xFF);
    return text;
}

_dword RecordHotKey(_dword virtualKey, _dword modifiers)
{
    modifiers &= _HOTKEY_SHIFT | _HOTKEY_CONTROL | _HOTKEY_ALT;
    virtualKey &= 0xFF;
    // Tested before the key is recorded, so plain Delete gives 0, while Ctrl with Delete is kept
    // as a hot key.
    if (modifiers == 0 && (virtualKey == _VK_BACKSPACE || virtualKey == _VK_DELETE))
        return 0;
    if (IsModifierKey(virtualKey))
        return modifiers;
    return virtualKey | modifiers;
}

} // namespace Vexel
