// UTF-16 text: StringPtr borrows a NUL-terminated text, String owns one.
//
// A String never over-allocates: its buffer holds exactly length + 1 code units, or it points at
// the shared empty text and owns nothing (capacity 0). Case-insensitive operations fold only the
// ASCII letters A-Z.
#pragma once

#include "common/types.h"

#include <string>
#include <string_view>

namespace Vexel {

// The shared, read-only empty text.
const char16_t* EmptyText();

// Folds A-Z to a-z; every other code unit is unchanged.
inline char16_t FoldCase(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 0x20) : c;
}

// The engine's 32-bit text hash; ASCII letters hash the same in either case.
_dword StringHash(const char16_t* text);

class StringPtr {
public:
    StringPtr() : mString(EmptyText()) {}
    StringPtr(const char16_t* text) : mString(text != _null ? text : EmptyText()) {}

    const char16_t* Text() const { return mString; }
    char16_t operator[](_dword index) const { return mString[index]; }
    StringPtr operator+(int offset) const { return StringPtr(mString + offset); }

    _dword Length() const;
    bool IsEmpty() const { return mString[0] == 0; }
    // -1, 0 or 1; by unsigned code unit, or with ASCII letters folded.
    int Compare(StringPtr other, bool ignoreCase = false) const;
    bool IsEqual(StringPtr other) const { return Compare(other, true) == 0; }
    int IndexOf(char16_t c, bool ignoreCase = false) const;
    int LastIndexOf(char16_t c, bool ignoreCase = false) const;
    int IndexOf(StringPtr text, bool ignoreCase = false) const;
    bool StartsWith(StringPtr text, bool ignoreCase = false) const;
    _dword Hash() const { return StringHash(mString); }

    std::u16string_view View() const { return std::u16string_view(mString, Length()); }

    friend bool operator==(StringPtr a, StringPtr b) { return a.Compare(b) == 0; }
    friend bool operator==(StringPtr a, const char16_t* b) { return a.Compare(b) == 0; }

private:
    const char16_t* mString;
};

class String {
public:
    String() = default;
    String(const char16_t* text, int count = -1) { Assign(text, count); }
    String(StringPtr text) { Assign(text.Text(), -1); }
    String(std::u16string_view text) { Assign(text.data(), int(text.size())); }
    String(const String& other) { Assign(other.mString, int(other.mLength)); }
    String(String&& other) noexcept;
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char16_t* text) { return Assign(text, -1); }
    String& operator=(StringPtr text) { return Assign(text.Text(), -1); }

    String& Assign(const char16_t* text, int count = -1);
    void Clear() { Assign(_null, 0); }

    const char16_t* Text() const { return mString; }
    operator StringPtr() const { return StringPtr(mString); }
    _dword Length() const { return mLength; }
    _dword Capacity() const { return mCapacity; }
    bool IsEmpty() const { return mLength == 0; }
    char16_t operator[](_dword index) const { return mString[index]; }
    std::u16string_view View() const { return std::u16string_view(mString, mLength); }

    int Compare(StringPtr other, bool ignoreCase = false) const { return Ptr().Compare(other, ignoreCase); }
    bool IsEqual(StringPtr other) const { return Ptr().IsEqual(other); }
    int IndexOf(char16_t c, bool ignoreCase = false) const { return Ptr().IndexOf(c, ignoreCase); }
    int LastIndexOf(char16_t c, bool ignoreCase = false) const { return Ptr().LastIndexOf(c, ignoreCase); }
    int IndexOf(StringPtr text, bool ignoreCase = false) const { return Ptr().IndexOf(text, ignoreCase); }
    bool StartsWith(StringPtr text, bool ignoreCase = false) const { return Ptr().StartsWith(text, ignoreCase); }
    _dword Hash() const { return StringHash(mString); }

    String& Insert(_dword index, const char16_t* text, int count = -1);
    String& Insert(_dword index, char16_t c) { return Insert(index, &c, 1); }
    String& Remove(_dword index, int count = -1);
    String SubString(_dword index, int count = -1) const;

    String& operator+=(StringPtr text) { return Insert(mLength, text.Text(), -1); }
    String& operator+=(const String& text) { return Insert(mLength, text.mString, int(text.mLength)); }
    String& operator+=(const char16_t* text) { return Insert(mLength, text, -1); }
    String& operator+=(char16_t c) { return Insert(mLength, c); }

    String& TrimLeft(StringPtr set, bool ignoreCase = false);
    String& TrimRight(StringPtr set, bool ignoreCase = false);
    String& Trim(StringPtr set) { TrimLeft(set); return TrimRight(set); }
    String& TrimLeft(char16_t c, bool ignoreCase = false);
    String& TrimRight(char16_t c, bool ignoreCase = false);

    String& Replace(StringPtr oldText, StringPtr newText, bool ignoreCase = false);
    String& Replace(char16_t oldChar, char16_t newChar, bool ignoreCase = false);
    String& ToLower();

    friend bool operator==(const String& a, const String& b) { return a.Compare(b) == 0; }
    friend bool operator==(const String& a, StringPtr b) { return a.Compare(b) == 0; }
    friend bool operator==(const String& a, const char16_t* b) { return a.Compare(b) == 0; }

private:
    StringPtr Ptr() const { return StringPtr(mString); }
    void ReleaseBuffer();

    char16_t* mString = const_cast<char16_t*>(EmptyText());
    _dword mLength = 0;
    _dword mCapacity = 0;  // 0: mString is the shared empty text
};

String operator+(const String& a, const String& b);
String operator+(StringPtr a, const String& b);
String operator+(const String& a, StringPtr b);
String operator+(const String& a, const char16_t* b);
String operator+(const char16_t* a, const String& b);

// Narrow (8-bit) text helpers with the same rules: null-safe, always terminated.
_dword NarrowLength(const char* text);
// Copies at most count bytes (up to the terminator) and always writes a terminator; returns to.
char* NarrowCopy(char* to, const char* from, _dword count);
int NarrowCompare(const char* a, const char* b, bool ignoreCase = false);

} // namespace Vexel
