// Looks one value up in INI text: no parsed model and no cache, every lookup reads from the start.
#include "common/text_buffer.h"

namespace Vexel {

namespace {

const char16_t* const _BLANKS = u" \t\r\n";

// Splits a line inside the section into its key and the rest after the '='; false when the
// line has none.
bool SplitKey(String line, String& key, String& rest)
{
    char16_t quote = line[0];
    if (quote == u'"' || quote == u'\'') {
        line.TrimLeft(quote);
        int close = line.IndexOf(quote);
        if (close < 0)
            return false;
        key = line.SubString(0, close);
        rest = line.SubString(_dword(close) + 1);
        rest.TrimLeft(_BLANKS);
        return rest[0] == u'=';
    }
    int equals = line.IndexOf(u'=');
    if (equals < 0)
        return false;
    key = line.SubString(0, equals);
    key.TrimRight(_BLANKS);
    rest = line.SubString(_dword(equals) + 1);
    return true;
}

} // namespace

bool TextBuffer::FindIniValue(StringPtr section, StringPtr key, String& value)
{
    SetCursorOffset(0);
    bool inSection = false;
    String line;
    while (ReadLine(line)) {
        // Only a ';' in the first column marks a comment.
        if (line[0] == u';')
            continue;
        line.Trim(_BLANKS);
        // A line of blanks is an empty line, not a line without '='.
        if (line.IsEmpty())
            continue;
        if (line[0] == u'[' && line[line.Length() - 1] == u']') {
            if (inSection)
                return false;
            String name(line);
            name.TrimLeft(u'[').TrimRight(u']');
            inSection = name.IsEqual(section);
            continue;
        }
        if (!inSection)
            continue;
        String lineKey, rest;
        if (!SplitKey(line, lineKey, rest))
            return false;
        if (!lineKey.IsEqual(key))
            continue;
        rest.TrimLeft(u'=');
        value = rest.Trim(_BLANKS);
        return true;
    }
    return false;
}

} // namespace Vexel
