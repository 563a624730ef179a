/*
 * Implements borrowed and owned UTF-16 text, plus a few 8-bit helpers. Searches and comparisons
 * run on borrowed NUL-terminated text, and an owned string wraps its buffer in such a view to use
 * them. An owned text is filled by Assign, grown by Insert and shortened by Remove; trimming,
 * substring replacement and joining are built on these. A capacity of 0 marks a string that points
 * at the shared empty array, which must be neither written nor freed, so each routine that edits
 * in place first makes sure that there is something to edit.
 */
#include "common/string.h"

#include "common/memory.h"

#include <cstring>
#include <strings.h>

namespace Vexel {

static const char16_t sEmptyText[1] = {0};

const char16_t* EmptyText()
{
    return sEmptyText;
}

// Letters are folded to upper case here, not to lower case as in FoldCase. The sums wrap at 32
// bits: for "a" and "A" alike ch is 0x41, 0x7FED7FED + 0xEEEEEEEE wraps to 0x6EDC6EDB, and XOR
// with 0x41 gives 0x6EDC6E9A. Null hashes like the empty text.
_dword StringHash(const char16_t* text)
{
    _dword seed1 = 0x7FED7FED, seed2 = 0xEEEEEEEE;
    if (text == _null)
        return seed1;
    for (; *text != 0; text++) {
        _dword ch = *text;
        if (ch >= 0x61 && ch <= 0x7A)
            ch -= 0x20;
        seed1 = (seed1 + seed2) ^ ch;
        // Uses the seed1 just computed, so the two updates cannot change places without changing
        // the hashes.
        seed2 = ch + seed1 + seed2 + (seed2 << 5) + 3;
    }
    return seed1;
}

static _dword TextLength(const char16_t* text)
{
    return text == _null ? 0 : _dword(std::char_traits<char16_t>::length(text));
}

static bool UnitsEqual(char16_t a, char16_t b, bool ignoreCase)
{
    return ignoreCase ? FoldCase(a) == FoldCase(b) : a == b;
}

_dword StringPtr::Length() const
{
    return TextLength(mString);
}

// A text that is a prefix of the other sorts first, because its terminator is below any other
// unit. Folding goes to lower case, which matters for the order: "_" (0x5F) sorts after "A"
// (0x41), but before it when case is ignored, since "A" then counts as 0x61.
int StringPtr::Compare(StringPtr other, bool ignoreCase) const
{
    const char16_t* a = mString;
    const char16_t* b = other.mString;
    for (;; a++, b++) {
        char16_t x = ignoreCase ? FoldCase(*a) : *a;
        char16_t y = ignoreCase ? FoldCase(*b) : *b;
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

int StringPtr::IndexOf(char16_t c, bool ignoreCase) const
{
    // The terminator is not part of the text, so a search for 0 finds nothing.
    if (c == 0)
        return -1;
    for (int i = 0; mString[i] != 0; i++)
        if (UnitsEqual(mString[i], c, ignoreCase))
            return i;
    return -1;
}

int StringPtr::LastIndexOf(char16_t c, bool ignoreCase) const
{
    if (c == 0)
        return -1;
    for (int i = int(Length()) - 1; i >= 0; i--)
        if (UnitsEqual(mString[i], c, ignoreCase))
            return i;
    return -1;
}

int StringPtr::IndexOf(StringPtr text, bool ignoreCase) const
{
    _dword needle = text.Length();
    if (needle == 0)
        return -1;
    _dword length = Length();
    // Written as a sum because length - needle would wrap for a needle longer than the text. With
    // length 2 and needle 3 the test 0 + 3 <= 2 fails at once.
    for (_dword i = 0; i + needle <= length; i++) {
        _dword j = 0;
        // The analyzer does not measure the shared empty text, so it reads past its end; the loop
        // stays inside the length measured above.
        while (j < needle && UnitsEqual(mString[i + j], text.mString[j], ignoreCase))  // NOLINT(clang-analyzer-core.CallAndMessage)
            j++;
        if (j == needle)
            return int(i);
    }
    return -1;
}

bool StringPtr::StartsWith(StringPtr text, bool ignoreCase) const
{
    // An empty prefix is no match, in line with IndexOf, which does not find an empty text either.
    if (text.IsEmpty())
        return false;
    for (_dword i = 0; text.mString[i] != 0; i++)
        if (mString[i] == 0 || !UnitsEqual(mString[i], text.mString[i], ignoreCase))
            return false;
    return true;
}

String::String(String&& other) noexcept
    : mString(other.mString), mLength(other.mLength), mCapacity(other.mCapacity)
{
    // The source goes back to the shared empty text; otherwise both destructors would free the
    // same buffer.
    other.mString = const_cast<char16_t*>(sEmptyText);
    other.mLength = other.mCapacity = 0;
}

String::~String()
{
    ReleaseBuffer();
}

// Leaves mLength alone: a caller that keeps using the string must set it to match the new buffer.
void String::ReleaseBuffer()
{
    if (mCapacity > 0)
        Free(mString);
    mString = const_cast<char16_t*>(sEmptyText);
    mCapacity = 0;
}

String& String::operator=(const String& other)
{
    if (this != &other)
        Assign(other.mString, int(other.mLength));
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other) {
        ReleaseBuffer();
        mString = other.mString;
        mLength = other.mLength;
        mCapacity = other.mCapacity;
        other.mString = const_cast<char16_t*>(sEmptyText);
        other.mLength = other.mCapacity = 0;
    }
    return *this;
}

// A negative count means up to the terminator; null or a count of 0 gives the empty text and drops
// the buffer. A buffer that is large enough is reused, so capacity can exceed length + 1: a string
// with capacity 6 that is assigned 3 units keeps 6. If allocation fails the string ends up empty.
String& String::Assign(const char16_t* text, int count)
{
    if (text == _null)
        count = 0;
    if (count < 0)
        count = int(TextLength(text));
    if (count == 0) {
        ReleaseBuffer();
        mLength = 0;
        return *this;
    }
    // The source may live inside our own buffer: copy before freeing.
    if (mCapacity < _dword(count) + 1) {
        auto* buffer = static_cast<char16_t*>(Allocate((_dword(count) + 1) * sizeof(char16_t)));
        if (buffer == _null) {
            ReleaseBuffer();
            mLength = 0;
            return *this;
        }
        std::memcpy(buffer, text, count * sizeof(char16_t));
        ReleaseBuffer();
        mString = buffer;
        mCapacity = _dword(count) + 1;
    } else {
        // memmove, because text may be a part of this same buffer and overlap the target.
        std::memmove(mString, text, count * sizeof(char16_t));
    }
    mString[count] = 0;
    mLength = TextLength(mString);  // an embedded NUL shortens the text
    return *this;
}

// An index equal to the length appends; a larger one, or null text, changes nothing. Unlike
// Assign, a failed allocation leaves the old text intact.
String& String::Insert(_dword index, const char16_t* text, int count)
{
    if (index > mLength || text == _null)
        return *this;
    if (count < 0)
        count = int(TextLength(text));
    if (count == 0)
        return *this;
    _dword newLength = mLength + _dword(count);
    // With capacity 0 this test holds for any insertion, so the branch that edits in place never
    // touches the shared empty text.
    if (mCapacity < newLength + 1) {
        auto* buffer = static_cast<char16_t*>(Allocate((newLength + 1) * sizeof(char16_t)));
        if (buffer == _null)
            return *this;
        std::memcpy(buffer, mString, index * sizeof(char16_t));
        std::memcpy(buffer + index, text, count * sizeof(char16_t));
        std::memcpy(buffer + index + count, mString + index, (mLength - index) * sizeof(char16_t));
        buffer[newLength] = 0;
        // Only now may the old buffer go: the head, the tail and possibly the inserted text were
        // read from it.
        ReleaseBuffer();
        mString = buffer;
        mCapacity = newLength + 1;
    } else {
        // The inserted text may come from this buffer; keep a copy while the tail moves.
        std::u16string copy(text, _dword(count));
        std::memmove(mString + index + count, mString + index, (mLength - index) * sizeof(char16_t));
        std::memcpy(mString + index, copy.data(), count * sizeof(char16_t));
        mString[newLength] = 0;
    }
    mLength = newLength;
    return *this;
}

String& String::Remove(_dword index, int count)
{
    // Also keeps the shared empty text from being written, as its length is 0.
    if (index >= mLength || count == 0)
        return *this;
    // Compared with the remaining length so that index + count cannot overflow. For length 5 and
    // index 3, a count of 9 or -1 becomes 2.
    if (count < 0 || _dword(count) > mLength - index)
        count = int(mLength - index);
    // The extra unit moves the terminator along with the tail. The buffer keeps its size, even
    // when no text is left in it.
    std::memmove(mString + index, mString + index + count, (mLength - index - count + 1) * sizeof(char16_t));
    mLength -= _dword(count);
    return *this;
}

String String::SubString(_dword index, int count) const
{
    if (index >= mLength)
        return String();
    if (count < 0 || _dword(count) > mLength - index)
        count = int(mLength - index);
    return String(mString + index, count);
}

static bool InSet(char16_t c, StringPtr set, bool ignoreCase)
{
    for (_dword i = 0; set[i] != 0; i++)
        if (UnitsEqual(c, set[i], ignoreCase))
            return true;
    return false;
}

String& String::TrimLeft(StringPtr set, bool ignoreCase)
{
    _dword n = 0;
    while (n < mLength && InSet(mString[n], set, ignoreCase))
        n++;
    return Remove(0, int(n));
}

String& String::TrimRight(StringPtr set, bool ignoreCase)
{
    _dword n = mLength;
    while (n > 0 && InSet(mString[n - 1], set, ignoreCase))
        n--;
    // When nothing matched, n equals the length and Remove returns without a change; otherwise -1
    // cuts everything from n on.
    return Remove(n, -1);
}

String& String::TrimLeft(char16_t c, bool ignoreCase)
{
    // Builds a one-character set; a c of 0 makes it empty, so nothing is trimmed.
    const char16_t set[2] = {c, 0};
    return TrimLeft(StringPtr(set), ignoreCase);
}

String& String::TrimRight(char16_t c, bool ignoreCase)
{
    const char16_t set[2] = {c, 0};
    return TrimRight(StringPtr(set), ignoreCase);
}

String& String::Replace(StringPtr oldText, StringPtr newText, bool ignoreCase)
{
    _dword oldLength = oldText.Length(), newLength = newText.Length();
    if (oldLength == 0)
        return *this;
    // The replacement may alias this string's buffer.
    String replacement(newText);
    _dword position = 0;
    while (position <= mLength) {
        int found = StringPtr(mString + position).IndexOf(oldText, ignoreCase);
        if (found < 0)
            break;
        _dword at = position + _dword(found);
        Remove(at, int(oldLength));
        Insert(at, replacement.Text(), int(newLength));
        // Continues behind the inserted text, so a replacement that contains oldText is not
        // searched again. Replacing "a" by "aa" in "aba" gives "aaba" with position 2, then
        // "aabaa" with position 5, where the search ends.
        position = at + newLength;
    }
    return *this;
}

String& String::Replace(char16_t oldChar, char16_t newChar, bool ignoreCase)
{
    for (_dword i = 0; i < mLength; i++)
        if (UnitsEqual(mString[i], oldChar, ignoreCase))
            mString[i] = newChar;
    return *this;
}

String& String::ToLower()
{
    for (_dword i = 0; i < mLength; i++)
        mString[i] = FoldCase(mString[i]);
    return *this;
}

String operator+(const String& a, const String& b)
{
    String result(a);
    return result += b;
}

String operator+(StringPtr a, const String& b)
{
    String result(a);
    return result += b;
}

String operator+(const String& a, StringPtr b)
{
    String result(a);
    return result += b;
}

// The overloads for plain pointers are needed because a literal converts equally well to String
// and to StringPtr, which would make the call ambiguous.
String operator+(const String& a, const char16_t* b)
{
    String result(a);
    return result += b;
}

String operator+(const char16_t* a, const String& b)
{
    String result(a);
    return result += b;
}

_dword NarrowLength(const char* text)
{
    return text == _null ? 0 : _dword(std::strlen(text));
}

// The target needs room for count + 1 bytes: copying "hello" with count 3 writes "hel" and a
// terminator. A null source gives an empty text.
char* NarrowCopy(char* to, const char* from, _dword count)
{
    _dword n = 0;
    if (from != _null)
        while (n < count && from[n] != 0)
            n++;
    if (n != 0)
        std::memcpy(to, from, n);
    to[n] = 0;
    return to;
}

int NarrowCompare(const char* a, const char* b, bool ignoreCase)
{
    a = a != _null ? a : "";
    b = b != _null ? b : "";
    int result = ignoreCase ? strcasecmp(a, b) : std::strcmp(a, b);
    // The C functions promise only the sign of their result, so it is reduced to -1, 0 or 1.
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

} // namespace Vexel
