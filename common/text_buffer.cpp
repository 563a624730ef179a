/*
 * Splits a byte block into stretches of text. The readers and AtEnd first call Prepare, which
 * settles the encoding and puts the cursor past any byte-order mark. They then measure in units
 * through Unit, and the readers end in Take, which converts the stretch and moves the cursor. Unit
 * size depends on mEncoding, so nothing may be counted or skipped before Prepare has run.
 */
#include "common/text_buffer.h"

#include "common/string_encoding.h"

#include <string>

namespace Vexel {

void TextBuffer::Init()
{
    Clear();
    SetName(u"");
    mEncoding = _UNKNOWN;
    mBomLength = 0;
    mSeparators = u",;|\t ";
}

int TextBuffer::Encoding()
{
    Prepare();
    return mEncoding;
}

void TextBuffer::Prepare()
{
    if (mEncoding == _UNKNOWN) {
        mBomLength = 0;
        // Fewer than two bytes hold neither a mark nor a UTF-16 unit; the branches below rely on
        // this when they read mData[1].
        if (mSize <= 1) {
            mEncoding = _CODE_PAGE;
        } else if (mData[0] == 0xFF && mData[1] == 0xFE) {
            mEncoding = _UTF16LE;
            mBomLength = 2;
        } else if (mSize > 2 && mData[0] == 0xEF && mData[1] == 0xBB && mData[2] == 0xBF) {
            mEncoding = _UTF8;
            mBomLength = 3;
        } else {
            // UTF-16 text without a mark still shows itself by the zero high byte of its first unit.
            mEncoding = (mData[0] != 0 && mData[1] == 0) ? _UTF16LE : _CODE_PAGE;
        }
    }
    // Outside the detection block, so a cursor set back to 0 later is again moved past the mark.
    if (CursorOffset() < mBomLength)
        SetCursorOffset(mBomLength);
}

_dword TextBuffer::Unit(_dword offset) const
{
    if (mEncoding != _UTF16LE)
        return mCursor[offset];
    // Byte by byte: a borrowed block need not be aligned for 16-bit reads.
    const _byte* at = mCursor + offset * 2;
    return _dword(at[0]) | (_dword(at[1]) << 8);
}

bool TextBuffer::IsSeparator(_dword unit) const
{
    for (_dword i = 0; i < mSeparators.Length(); i++)
        if (mSeparators[i] == unit)
            return true;
    return false;
}

bool TextBuffer::AtEnd()
{
    Prepare();
    _dword count = UnitCount();
    for (_dword i = 0; i < count; i++) {
        _dword unit = Unit(i);
        if (!IsLineEnd(unit) && !IsSeparator(unit))
            return false;
    }
    return true;
}

void TextBuffer::Skip(bool crossLines)
{
    _dword count = UnitCount(), skipped = 0;
    for (; skipped < count; skipped++) {
        _dword unit = Unit(skipped);
        if (!IsSeparator(unit) && !(crossLines && IsLineEnd(unit)))
            break;
    }
    mCursor += skipped * UnitSize();
}

bool TextBuffer::Take(_dword count, String& out)
{
    // An empty stretch leaves out and the cursor alone. ReadToken at a line end therefore keeps
    // returning false until ReadWord or ReadLine crosses it.
    if (count == 0)
        return false;
    // Every encoding yields at most one unit per unit read. Most stretches are short words and
    // lines: convert those on the stack.
    const _dword _LOCAL_UNITS = 256;
    char16_t local[_LOCAL_UNITS];
    std::u16string large;
    char16_t* text = local;
    // One spare unit is reserved: 255 units still fit the stack array, 256 go to the heap.
    if (count + 1 > _LOCAL_UNITS) {
        large.resize(count + 1);
        text = large.data();
    }
    _dword length = count;
    if (mEncoding == _UTF16LE) {
        for (_dword i = 0; i < count; i++)
            text[i] = char16_t(Unit(i));
    } else {
        const char* bytes = reinterpret_cast<const char*>(mCursor);
        if (mEncoding == _UTF8)
            StringEncoding::UTF8ToUnicode(text, count + 1, bytes, int(count), &length);
        else
            StringEncoding::AnsiToUnicode(text, count + 1, bytes, int(count), &length);
    }
    out.Assign(text, int(length));
    // Advances by the units read, not by length: a two-byte UTF-8 character yields one unit but
    // uses up two.
    mCursor += count * UnitSize();
    return true;
}

bool TextBuffer::ReadStretch(bool stopAtSeparator, String& out)
{
    _dword count = UnitCount(), length = 0;
    for (; length < count; length++) {
        _dword unit = Unit(length);
        if (IsLineEnd(unit) || (stopAtSeparator && IsSeparator(unit)))
            break;
    }
    // The unit that ended the stretch stays unread for the next Skip. Runs of separators collapse,
    // so "a,,b" gives the tokens "a" and "b" with no empty one between.
    return Take(length, out);
}

bool TextBuffer::ReadToken(String& out)
{
    Prepare();
    Skip(false);
    return ReadStretch(true, out);
}

bool TextBuffer::ReadWord(String& out)
{
    Prepare();
    Skip(true);
    return ReadStretch(true, out);
}

bool TextBuffer::ReadLine(String& out)
{
    Prepare();
    // Crossing line ends drops blank lines, so the number of reads is not a line number.
    Skip(true);
    return ReadStretch(false, out);
}

bool TextBuffer::ReadRest(String& out)
{
    Prepare();
    bool read = Take(UnitCount(), out);
    // A UTF-16 block of odd size leaves half a unit that nothing can read.
    mCursor = mData + mSize;
    return read;
}

} // namespace Vexel
