// Variable: the engine's self-describing value - a named, typed scalar, text or byte block, or a
// tree of named (map) or indexed (array) children - exchanged with scripts and used for
// configuration trees and command arguments.
//
// Paths address children: components separated by ".", "[n]" indexes an array, "#" names an
// array's count variable ("list[2].name", "list#"). An array of maps keeps a template map whose
// members every element shares.
#pragma once

#include "common/array.h"
#include "common/string.h"

#include <cstdint>

namespace Vexel {

class Variable {
public:
    // Type code: the low 8 bits are the kind; _TYPE_ARRAY marks an array of that kind.
    static constexpr _dword _TYPE_NONE = 0;
    static constexpr _dword _TYPE_BOOL = 2;
    static constexpr _dword _TYPE_CHAR = 3;
    static constexpr _dword _TYPE_INT8 = 4;
    static constexpr _dword _TYPE_INT16 = 5;
    static constexpr _dword _TYPE_INT32 = 6;
    static constexpr _dword _TYPE_INT64 = 7;
    static constexpr _dword _TYPE_UINT8 = 8;
    static constexpr _dword _TYPE_UINT16 = 9;
    static constexpr _dword _TYPE_UINT32 = 10;
    static constexpr _dword _TYPE_UINT64 = 11;
    static constexpr _dword _TYPE_FLOAT = 12;
    static constexpr _dword _TYPE_DOUBLE = 13;
    static constexpr _dword _TYPE_BYTES = 14;
    static constexpr _dword _TYPE_TEXT = 15;
    static constexpr _dword _TYPE_OBJECT = 16;
    static constexpr _dword _TYPE_FUNCTION = 17;
    static constexpr _dword _TYPE_MAP = 0x80;
    static constexpr _dword _TYPE_ARRAY = 0x100;
    static constexpr _dword _KIND_MASK = 0xFF;

    Variable() = default;
    Variable(StringPtr name, _dword type) { SetType(name, type); }
    Variable(const Variable& other) { CopyFrom(other); }
    Variable(Variable&& other) noexcept { TakeFrom(other); }
    // CopyFrom does nothing for the variable itself.
    Variable& operator=(const Variable& other)  // NOLINT(bugprone-unhandled-self-assignment)
    {
        CopyFrom(other);
        return *this;
    }
    Variable& operator=(Variable&& other) noexcept;
    ~Variable() { Clear(); }

    // The process-wide empty variable that lookups return when they find nothing; test it by
    // Type() == _TYPE_NONE. It refuses every change.
    static Variable& Empty();

    // Clear, then name and type; an array gets its count variable "#", an array of maps its template.
    void SetType(StringPtr name, _dword type);
    // Frees the value and every child; the variable becomes untyped and nameless.
    void Clear();
    // A deep copy of other (safe when other is this variable or one of its descendants).
    void CopyFrom(const Variable& other);

    const String& Name() const { return mName; }
    void SetName(StringPtr name);
    _dword Type() const { return mType; }
    _dword Kind() const { return mType & _KIND_MASK; }
    bool IsArray() const { return (mType & _TYPE_ARRAY) != 0; }
    bool IsMap() const { return mType == _TYPE_MAP; }
    bool IsEmpty() const { return mType == _TYPE_NONE; }

    // Children created from numeric script keys carry the key instead of relying on their name.
    bool HasNumericKey() const { return mHasNumericKey != 0; }
    double NumericKey() const { return mNumericKey; }
    void SetNumericKey(double key);

    // Scalar setters act only on variables of a matching kind and return false otherwise.
    // Integers are cut to the kind's width; numbers given to an integer kind go toward zero.
    bool SetBool(bool value);
    bool SetInteger(std::int64_t value);
    bool SetDouble(double value);
    bool SetPointer(void* pointer);
    bool SetFunction(_dword reference);
    // Kind 15 only: replaces the owned copy (none for the empty text).
    bool SetText(StringPtr text);
    // Kind 14 only: replaces the owned copy and its length.
    bool SetBytes(const void* data, _dword length);

    bool GetBool() const { return GetInteger() != 0; }
    // Floats toward zero; text, object pointers, byte blocks and maps give 0; else the stored value.
    std::int64_t GetInteger() const;
    // The float of a float kind, the converted integer of an integer kind, else 0.
    double GetDouble() const;
    void* GetPointer() const { return Kind() == _TYPE_OBJECT ? mValue.mPointer : _null; }
    _dword GetFunction() const { return Kind() == _TYPE_FUNCTION ? _dword(mValue.mBits) : 0; }
    StringPtr GetText() const;
    const _byte* GetBytes() const { return Kind() == _TYPE_BYTES ? mValue.mBytes : _null; }
    _dword GetByteLength() const { return Kind() == _TYPE_BYTES ? mByteLength : 0; }

    _dword ChildCount() const { return mChildren.Length(); }
    // The child at index, or the empty variable.
    Variable& GetChild(_dword index) const;
    // Maps only: appends a member without looking at its name (no path parsing); the empty
    // variable for anything else.
    Variable& AppendChild(StringPtr name, _dword type);
    Variable* Template() const { return mTemplate; }
    Variable* Count() const { return mCount; }

    Variable& Find(StringPtr path) const;
    Variable& FindOrCreate(StringPtr path, _dword type);
    // Arrays only; elements are named "[0]", "[1]", ... and built from the template when there is one.
    void AppendElements(int count);

private:
    bool IsShared() const { return this == &Empty(); }
    void FreeValue();
    // Copies other into this variable, which must be clear.
    void CopyTree(const Variable& other);
    // Moves other's contents into this variable, which must be clear; other is left clear.
    void TakeFrom(Variable& other) noexcept;
    // The first child, or else template member, with the name; null when there is none.
    Variable* FindMember(StringPtr name) const;

    String mName;
    _dword mType = _TYPE_NONE;
    union Value {
        _qword mBits;  // integers, sign- or zero-extended from the kind's width
        float mFloat;
        double mDouble;
        void* mPointer;
        char16_t* mText;
        _byte* mBytes;
    } mValue{0};
    _dword mByteLength = 0;  // beside the value: a pointer fills all 64 bits here
    double mNumericKey = 0;
    _byte mHasNumericKey = 0;
    Variable* mTemplate = _null;
    Variable* mCount = _null;
    Array<Variable*> mChildren;
};

} // namespace Vexel
