/*
 * Collects trimmed name and value pairs under one limit on their total length, counted in
 * mTextLength.
 */
#include "ui/window_system/page_params.h"

namespace Vexel {

namespace {

String TrimmedPiece(StringPtr text)
{
    // Cut to the limit first, then trimmed.
    String piece(text.Text(), int(text.Length() < PageParams::_MAX_TEXT ? text.Length() : PageParams::_MAX_TEXT));
    piece.Trim(u" \t");
    return piece;
}

} // namespace

bool PageParams::Add(StringPtr name, StringPtr value)
{
    PageParam pair{TrimmedPiece(name), TrimmedPiece(value)};
    if (pair.mName.IsEmpty())
        return false;
    // Two more characters are counted per pair: id and 7 take 2 + 1 + 2 = 5.
    _dword length = pair.mName.Length() + pair.mValue.Length() + 2;
    if (mTextLength + length > _MAX_TEXT)
        return false;
    mTextLength += length;
    mPairs.Append(std::move(pair));
    return true;
}

void PageParams::Clear()
{
    mPairs.Clear();
    mTextLength = 0;
}

} // namespace Vexel
