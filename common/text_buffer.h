// TextBuffer: reads tokens, words and lines out of a ByteBuffer in UTF-16LE, UTF-8 or the system
// code page, recognised from the byte-order mark (or a zero second byte) on first use.
#pragma once

#include "common/byte_buffer.h"

namespace Vexel {

class TextBuffer : public ByteBuffer {
public:
    static constexpr int _UNKNOWN = -1;
    static constexpr int _CODE_PAGE = 0;
    static constexpr int _UTF16LE = 1;
    static constexpr int _UTF8 = 2;

    TextBuffer() = default;

    // Empty buffer, encoding unknown, the default separators ",;|\t ".
    void Init();
    // The characters that end tokens and are skipped between them; may be empty.
    void SetSeparators(StringPtr separators) { mSeparators = separators; }
    const String& Separators() const { return mSeparators; }
    // The encoding, recognised now if it is not known yet.
    int Encoding();
    _dword BomLength() const { return mBomLength; }

    // True when nothing but CR, LF and separators remains after the cursor.
    bool AtEnd();
    // Each returns true when it produced text. A token stays on the current line; a word first
    // skips line ends and separators; a line skips them too and then keeps its separators.
    bool ReadToken(String& out);
    bool ReadWord(String& out);
    bool ReadLine(String& out);
    bool ReadRest(String& out);

    // Reads the INI text from its start: true and the value of the first key equal to key
    // (without case) inside the first section named section; false leaves value unchanged.
    bool FindIniValue(StringPtr section, StringPtr key, String& value);

private:
    // Units of the text: bytes in the 8-bit encodings, 16-bit units in UTF-16.
    _dword UnitSize() const { return mEncoding == _UTF16LE ? 2 : 1; }
    // Recognises the encoding and moves the cursor past the byte-order mark.
    void Prepare();
    _dword Unit(_dword offset) const;
    _dword UnitCount() const { return Remaining() / UnitSize(); }
    bool IsLineEnd(_dword unit) const { return unit == 13 || unit == 10; }
    bool IsSeparator(_dword unit) const;
    // Moves the cursor past units that are separators (and line ends when crossLines).
    void Skip(bool crossLines);
    // Converts the next count units to out and moves the cursor past them.
    bool Take(_dword count, String& out);
    // Reads up to the next line end (and separator when stopAtSeparator).
    bool ReadStretch(bool stopAtSeparator, String& out);

    int mEncoding = _UNKNOWN;
    _dword mBomLength = 0;
    String mSeparators = String(u",;|\t ");
};

} // namespace Vexel
