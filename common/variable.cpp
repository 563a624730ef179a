/*
 * Implements a tree node that owns its text or bytes, its children and, for arrays, a count
 * variable and perhaps an element template. Clear frees all of these; copying and moving go
 * through CopyTree and TakeFrom, which overwrite pointers without freeing them and so need a
 * cleared target. Setters convert a number to the node's kind, and getters convert it back. Find
 * and FindOrCreate walk the tree by path, and failed lookups end at the one shared Empty node,
 * which has to stay untyped for every caller.
 */
#include "common/variable.h"

#include "common/assert.h"
#include "common/string_formatter.h"

#include <cmath>
#include <cstring>

namespace Vexel {

namespace {

// Relies on the integer codes running without a gap from 2 to 11. Callers pass the whole type, so
// an array of INT32 (0x106) falls outside and the setters refuse it.
bool IsIntegerKind(_dword kind)
{
    return kind >= Variable::_TYPE_BOOL && kind <= Variable::_TYPE_UINT64;
}

// Toward zero without the undefined behaviour of converting an out-of-range float: NaN gives 0,
// values beyond the 64-bit range saturate, [2^63, 2^64) keeps its unsigned bits.
std::int64_t TruncateToInteger(double value)
{
    // 2^63 is exact as a double while INT64_MAX is not, so the limits are compared with this
    // constant.
    constexpr double two63 = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    if (value < -two63)
        return INT64_MIN;
    if (value < two63)
        return std::int64_t(value);
    if (value < 2 * two63)
        return std::int64_t(_qword(value));
    return INT64_MAX;
}

// The value cut to the kind's width, sign- or zero-extended back to 64 bits.
_qword CutToKind(_dword kind, std::int64_t value)
{
    // 200 stored as INT8 becomes -56 in all 64 bits, as UINT8 it stays 200. GetInteger can then
    // return the bits without looking at the width.
    switch (kind) {
    case Variable::_TYPE_BOOL: return value != 0 ? 1 : 0;
    case Variable::_TYPE_CHAR: return std::uint16_t(value);
    case Variable::_TYPE_INT8: return _qword(std::int64_t(std::int8_t(value)));
    case Variable::_TYPE_INT16: return _qword(std::int64_t(std::int16_t(value)));
    case Variable::_TYPE_INT32: return _qword(std::int64_t(std::int32_t(value)));
    case Variable::_TYPE_UINT8: return std::uint8_t(value);
    case Variable::_TYPE_UINT16: return std::uint16_t(value);
    case Variable::_TYPE_UINT32: return std::uint32_t(value);
    default: return _qword(value);
    }
}

} // namespace

// Being untyped is itself a guard: the value setters compare mType and so refuse this node without
// asking IsShared.
Variable& Variable::Empty()
{
    static Variable sEmpty;
    return sEmpty;
}

Variable& Variable::operator=(Variable&& other) noexcept
{
    if (this != &other && VEXEL_CHECK(!IsShared())) {
        Clear();
        TakeFrom(other);
    }
    return *this;
}

void Variable::SetType(StringPtr name, _dword type)
{
    if (!VEXEL_CHECK(!IsShared()))
        return;
    Clear();
    mName = name;
    mType = type;
    if (IsArray())
        mCount = new Variable(u"#", _TYPE_UINT32);
    // Arrays of other kinds have no template; AppendElements builds their elements from the kind
    // alone.
    if (type == (_TYPE_ARRAY | _TYPE_MAP))
        mTemplate = new Variable(u"", _TYPE_MAP);
}

void Variable::FreeValue()
{
    // mType tells which union member is owned, so this has to run before the type changes. Zeroing
    // the value afterwards makes a second call harmless.
    if (mType == _TYPE_TEXT)
        delete[] mValue.mText;
    else if (mType == _TYPE_BYTES)
        delete[] mValue.mBytes;
    mValue.mBits = 0;
    mByteLength = 0;
}

void Variable::Clear()
{
    FreeValue();
    mName.Clear();
    mType = _TYPE_NONE;
    mNumericKey = 0;
    mHasNumericKey = 0;
    delete mCount;
    mCount = _null;
    delete mTemplate;
    mTemplate = _null;
    for (Variable* child : mChildren)
        delete child;
    mChildren.Clear(true);
}

void Variable::CopyTree(const Variable& other)
{
    mName = other.mName;
    mType = other.mType;
    // This also copies the pointer. Text and bytes are replaced by own copies below, or both nodes
    // would delete the same block; an object pointer stays shared with other.
    mValue = other.mValue;
    mByteLength = other.mByteLength;
    if (mType == _TYPE_TEXT && other.mValue.mText != _null) {
        std::size_t units = StringPtr(other.mValue.mText).Length() + 1;
        mValue.mText = new char16_t[units];
        std::memcpy(mValue.mText, other.mValue.mText, units * sizeof(char16_t));
    } else if (mType == _TYPE_BYTES && other.mValue.mBytes != _null) {
        mValue.mBytes = new _byte[mByteLength];
        std::memcpy(mValue.mBytes, other.mValue.mBytes, mByteLength);
    }
    mNumericKey = other.mNumericKey;
    mHasNumericKey = other.mHasNumericKey;
    if (other.mCount != _null)
        mCount = new Variable(*other.mCount);
    if (other.mTemplate != _null)
        mTemplate = new Variable(*other.mTemplate);
    for (const Variable* child : other.mChildren)
        mChildren.Append(new Variable(*child));
}

void Variable::TakeFrom(Variable& other) noexcept
{
    mName = std::move(other.mName);
    other.mName.Clear();
    mType = other.mType;
    mValue = other.mValue;
    mByteLength = other.mByteLength;
    mNumericKey = other.mNumericKey;
    mHasNumericKey = other.mHasNumericKey;
    mTemplate = other.mTemplate;
    mCount = other.mCount;
    mChildren = std::move(other.mChildren);
    // The pointers now belong to this node. Without these resets other's destructor would free
    // them a second time.
    other.mType = _TYPE_NONE;
    other.mValue.mBits = 0;
    other.mByteLength = 0;
    other.mNumericKey = 0;
    other.mHasNumericKey = 0;
    other.mTemplate = _null;
    other.mCount = _null;
}

void Variable::CopyFrom(const Variable& other)
{
    if (this == &other || !VEXEL_CHECK(!IsShared()))
        return;
    // Copy first: other may be one of this variable's own descendants, which Clear would free.
    Variable copy;
    copy.CopyTree(other);
    Clear();
    TakeFrom(copy);
}

void Variable::SetName(StringPtr name)
{
    if (VEXEL_CHECK(!IsShared()))
        mName = name;
}

void Variable::SetNumericKey(double key)
{
    if (!VEXEL_CHECK(!IsShared()))
        return;
    // 0 is a valid key, so the flag, not the value, tells whether there is one.
    mNumericKey = key;
    mHasNumericKey = 1;
}

bool Variable::SetBool(bool value)
{
    if (mType != _TYPE_BOOL)
        return false;
    mValue.mBits = value ? 1 : 0;
    return true;
}

bool Variable::SetInteger(std::int64_t value)
{
    if (IsIntegerKind(mType))
        mValue.mBits = CutToKind(mType, value);
    else if (mType == _TYPE_FLOAT)
        mValue.mFloat = float(value);
    else if (mType == _TYPE_DOUBLE)
        mValue.mDouble = double(value);
    else
        return false;
    return true;
}

bool Variable::SetDouble(double value)
{
    // The fraction goes first, then the width is cut: 300.7 given to a UINT8 becomes 300 and then
    // 44.
    if (IsIntegerKind(mType))
        mValue.mBits = CutToKind(mType, TruncateToInteger(value));
    else if (mType == _TYPE_FLOAT)
        mValue.mFloat = float(value);
    else if (mType == _TYPE_DOUBLE)
        mValue.mDouble = value;
    else
        return false;
    return true;
}

bool Variable::SetPointer(void* pointer)
{
    if (mType != _TYPE_OBJECT)
        return false;
    mValue.mPointer = pointer;
    return true;
}

bool Variable::SetFunction(_dword reference)
{
    if (mType != _TYPE_FUNCTION)
        return false;
    mValue.mBits = reference;
    return true;
}

bool Variable::SetText(StringPtr text)
{
    if (mType != _TYPE_TEXT)
        return false;
    FreeValue();
    // Empty text is kept as a null pointer, for which GetText returns a default StringPtr.
    if (!text.IsEmpty()) {
        std::size_t units = text.Length() + 1;
        mValue.mText = new char16_t[units];
        std::memcpy(mValue.mText, text.Text(), units * sizeof(char16_t));
    }
    return true;
}

bool Variable::SetBytes(const void* data, _dword length)
{
    if (mType != _TYPE_BYTES)
        return false;
    FreeValue();
    if (length > 0) {
        // The parentheses zero the block, so null data with a length gives that many zero bytes.
        mValue.mBytes = new _byte[length]();
        if (data != _null)
            std::memcpy(mValue.mBytes, data, length);
        mByteLength = length;
    }
    return true;
}

std::int64_t Variable::GetInteger() const
{
    switch (Kind()) {
    case _TYPE_FLOAT: return TruncateToInteger(mValue.mFloat);
    case _TYPE_DOUBLE: return TruncateToInteger(mValue.mDouble);
    // A byte block's value is its address, which means nothing as a number.
    case _TYPE_BYTES:
    case _TYPE_TEXT:
    case _TYPE_OBJECT:
    case _TYPE_MAP: return 0;
    // Takes in function references and untyped nodes too. A UINT64 of 2^63 or more comes out
    // negative.
    default: return std::int64_t(mValue.mBits);
    }
}

double Variable::GetDouble() const
{
    if (mType == _TYPE_FLOAT)
        return mValue.mFloat;
    if (mType == _TYPE_DOUBLE)
        return mValue.mDouble;
    // Needs its own branch: through the signed conversion below, a UINT64 with all bits set would
    // read as -1.
    if (mType == _TYPE_UINT64)
        return double(mValue.mBits);
    if (IsIntegerKind(mType))
        return double(std::int64_t(mValue.mBits));
    return 0;
}

StringPtr Variable::GetText() const
{
    if (mType == _TYPE_TEXT && mValue.mText != _null)
        return StringPtr(mValue.mText);
    return StringPtr();
}

Variable& Variable::GetChild(_dword index) const
{
    if (index < mChildren.Length())
        return *mChildren[index];
    return Empty();
}

Variable& Variable::AppendChild(StringPtr name, _dword type)
{
    if (!IsMap())
        return Empty();
    // An equal name is not refused, but FindMember goes on returning the earlier member.
    Variable* child = new Variable(name, type);
    mChildren.Append(child);
    return *child;
}

Variable* Variable::FindMember(StringPtr name) const
{
    for (Variable* child : mChildren)
        if (child->mName.Compare(name) == 0)
            return child;
    // Elements are named "[0]", "[1]" and so on, so a plain member name asked of an array of maps
    // is found in its template, not in an element.
    if (mTemplate != _null)
        for (Variable* member : mTemplate->mChildren)
            if (member->mName.Compare(name) == 0)
                return member;
    return _null;
}

Variable& Variable::Find(StringPtr path) const
{
    const char16_t* text = path.Text();
    // Ends the recursion: once the path is used up, the node reached is the result.
    if (text[0] == 0)
        return const_cast<Variable&>(*this);

    if (IsArray() && text[0] == u'[') {
        _qword index = 0;
        _dword at = 1;
        // Stopping once index passes 32 bits keeps the 64-bit sum from overflowing on a long run
        // of digits; the length test below then rejects it.
        for (; text[at] >= u'0' && text[at] <= u'9' && index <= 0xFFFFFFFF; at++)
            index = index * 10 + _dword(text[at] - u'0');
        if (at > 1 && text[at] == u']' && index < mChildren.Length()) {
            const char16_t* rest = text + at + 1;
            if (rest[0] == u'.')
                rest++;
            return mChildren[_dword(index)]->Find(rest);
        }
    }

    // The component runs to the next "." (consumed) or to a "[" or "#" after its first character.
    _dword end = 0;
    const char16_t* rest = _null;
    for (; text[end] != 0; end++) {
        if (text[end] == u'.') {
            rest = text + end + 1;
            break;
        }
        // For "list[2].name" the root takes "list" and passes on "[2].name"; the array takes the
        // index and the dot, and the element looks up "name". Requiring end > 0 lets "#" be a
        // component itself, so "list#" splits into "list" and "#".
        if (end > 0 && (text[end] == u'[' || text[end] == u'#')) {
            rest = text + end;
            break;
        }
    }
    // Points at the terminator, so the next Find gets an empty path and returns its own node.
    if (rest == _null)
        rest = text + end;
    String component(text, int(end));

    if (Variable* member = FindMember(component))
        return member->Find(rest);
    if (mCount != _null && component == mCount->mName)
        return mCount->Find(rest);
    return Empty();
}

Variable& Variable::FindOrCreate(StringPtr path, _dword type)
{
    if (IsShared())
        return Empty();
    int dot = path.LastIndexOf(u'.');
    String parentPath = dot < 0 ? String() : String(path.Text(), dot);
    String leaf = dot < 0 ? String(path) : String(path.Text() + dot + 1);

    // Without a dot the parent path is empty and Find returns this node, so the leaf is added
    // right here.
    Variable& subvar = Find(parentPath);
    // Missing parents are made as maps from the outside in: "a.b.c" on an empty map creates "a",
    // then "b", then "c". Each call has a shorter path, and if a parent can't be made, Empty comes
    // back and the IsShared test above ends the chain.
    if (subvar.IsEmpty() && !parentPath.IsEmpty())
        return FindOrCreate(parentPath, _TYPE_MAP).FindOrCreate(leaf, type);

    // An array of maps adds members to its template (and to every existing element).
    Variable* container;
    if (subvar.mType == (_TYPE_ARRAY | _TYPE_MAP)) {
        if (!VEXEL_CHECK(subvar.mTemplate != _null))
            return Empty();
        container = subvar.mTemplate;
    } else if (subvar.IsMap()) {
        container = &subvar;
    } else {
        return Empty();
    }

    // An existing member is returned whatever its type; the type argument counts only for a new
    // one.
    for (Variable* member : container->mChildren)
        if (member->mName.Compare(leaf) == 0)
            return *member;

    Variable* member = new Variable(leaf, type);
    container->mChildren.Append(member);
    // Elements are separate copies of the template, so those already built need the new member
    // too. The reference returned is the template's member, not an element's.
    if (container != &subvar)
        for (Variable* element : subvar.mChildren)
            element->FindOrCreate(leaf, type);
    return *member;
}

void Variable::AppendElements(int count)
{
    if (count <= 0 || !IsArray())
        return;
    for (int i = 0; i < count; i++) {
        // The current length is the next index: two elements added to three are named "[3]" and
        // "[4]", and the count becomes 5.
        String name = StringFormatter::Format(u"[%d]", int(mChildren.Length()));
        Variable* element;
        if (mTemplate != _null) {
            // The template's own name is empty, so the copy is given its index name afterwards.
            element = new Variable(*mTemplate);
            element->mName = name;
        } else {
            element = new Variable(name, mType & _KIND_MASK);
        }
        mChildren.Append(element);
    }
    // Count() hands this variable out, so its type may have been changed. Writing mBits directly
    // is right only for an integer; over a text it would lose the owned pointer.
    if (mCount != _null && (mCount->mType == _TYPE_INT32 || mCount->mType == _TYPE_UINT32))
        mCount->mValue.mBits = mChildren.Length();
}

} // namespace Vexel
