// Path and name functions, storage names and splitting (the printf engine is in format.cpp).
#include "common/string_formatter.h"

#include "common/assert.h"

#include <string>

namespace Vexel {

namespace {

// Index of the last (or first) backslash; if there is none, slash; if none, colon; else -1.
int FindSeparator(StringPtr path, bool last)
{
    // The kind tried first wins, not the position: in "a/b\c/d" the last separator is the
    // backslash at 3, so GetFileName gives "c/d".
    for (char16_t separator : {u'\\', u'/', u':'}) {
        int index = last ? path.LastIndexOf(separator) : path.IndexOf(separator);
        if (index >= 0)
            return index;
    }
    return -1;
}

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool InSet(char16_t c, StringPtr set)
{
    return set.IndexOf(c) >= 0;
}

// Lower-cases (A-Z only) and cleans a storage name.
String CleanedName(String name)
{
    name.ToLower();
    std::u16string buffer(name.View());
    return String(CleanResourceName(buffer.data()));
}

} // namespace

String StringFormatter::GetFileName(StringPtr path, bool keepExtension, bool keepDirectory)
{
    _dword start = 0;
    if (!keepDirectory) {
        // Only the backslash counts when there is one, then the slash, then the colon.
        start = _dword(FindSeparator(path, true) + 1);
    }
    StringPtr kept = path + int(start);
    _dword length = kept.Length();
    if (!keepExtension) {
        // By default only the part after the directory is searched, so a dot in a folder name is
        // not taken for the extension. For ".cfg" the dot is at 0 and the result is empty.
        int dot = kept.LastIndexOf(u'.');
        if (dot >= 0)
            length = _dword(dot);
    }
    return String(kept.Text(), int(length));
}

String StringFormatter::GetDirectory(StringPtr path, bool last)
{
    int index = FindSeparator(path, last);
    if (index <= 0)
        return String();
    return String(path.Text(), index);
}

String StringFormatter::RemoveExtension(StringPtr name)
{
    int dot = name.LastIndexOf(u'.');
    return dot < 0 ? String(name) : String(name.Text(), dot);
}

String StringFormatter::GetExtension(StringPtr name)
{
    int dot = name.LastIndexOf(u'.');
    return dot < 0 ? String() : String(name + (dot + 1));
}

bool StringFormatter::IsAbsolutePath(StringPtr path)
{
    if (path[0] == 0 || path[1] == 0)
        return false;
    if (path[0] == u'\\' && path[1] == u'\\')
        return true;
    return IsAsciiLetter(path[0]) && path[1] == u':';
}

String& StringFormatter::NormalisePath(String& path)
{
    // Slashes are converted first so that a trailing one is trimmed too: "./Data/" becomes
    // ".\Data\", then ".\Data", then "Data". The argument itself is changed and returned.
    path.Replace(u'/', u'\\');
    path.TrimRight(u'\\');
    if (path.Length() >= 2 && path[0] == u'.' && path[1] == u'\\')
        path.Remove(0, 2);
    return path;
}

String StringFormatter::MakeResourceName(StringPtr directory, StringPtr name)
{
    // An absolute name ignores the directory, and "." counts as none. Joining "Maps" and
    // "../Tex/A.png" and cleaning the result gives "tex\a.png".
    if (!IsAbsolutePath(name) && !directory.IsEmpty() && directory != u".")
        return CleanedName(String(directory) + u"\\" + String(name));
    return CleanedName(String(name));
}

String StringFormatter::ResourceName(StringPtr name)
{
    return CleanedName(String(name));
}

String StringFormatter::NormaliseDirectory(StringPtr name)
{
    String directory(name);
    directory.ToLower();
    return NormalisePath(directory);
}

// Pieces are added to what out already holds. Empty pieces between divisions are kept, and so is
// one after a final division: "a,,b," gives "a", "", "b" and "". A last piece that trims to
// nothing is dropped instead, so "a, " trimmed of spaces gives just "a".
void StringFormatter::Split(StringPtr text, Array<String>& out, StringPtr division, StringPtr trimSet)
{
    // An empty division set cuts nothing: the whole text becomes one piece.
    if (division.IsEmpty())
        Assert("division != L\"\"", __FILE__, __LINE__);
    int start = -1;
    _dword i = 0;
    for (; text[i] != 0; i++) {
        if (InSet(text[i], division)) {
            String piece;
            if (start >= 0)
                piece = String(text.Text() + start, int(i) - start).Trim(trimSet);
            out.Append(std::move(piece));
            start = -1;
        } else if (start < 0) {
            start = int(i);
        }
    }
    if (start < 0) {
        out.Append(String());
        return;
    }
    String piece = String(text.Text() + start, int(i) - start);
    piece.Trim(trimSet);
    if (!piece.IsEmpty())
        out.Append(std::move(piece));
}

// Quotes are dropped, and blanks between them do not separate, so -p "my dir" gives -p and my dir.
// An argument left empty, even by "", adds nothing, and an unclosed quote runs to the end.
void StringFormatter::SplitCommandLine(StringPtr text, Array<String>& out)
{
    std::u16string argument;
    bool quoted = false;
    for (_dword i = 0;; i++) {
        char16_t c = text[i];
        if (c == 0 || (!quoted && (c == u' ' || c == u'\t'))) {
            if (!argument.empty())
                out.Append(String(argument));
            argument.clear();
            if (c == 0)
                return;
        } else if (c == u'"') {
            quoted = !quoted;
        } else {
            argument += c;
        }
    }
}

char16_t* CleanResourceName(char16_t* text)
{
    static const char16_t _HTTP[] = u"http://";
    static const _dword _HTTP_LENGTH = 7;
    if (StringPtr(text).StartsWith(_HTTP)) {
        char16_t* rest = text + _HTTP_LENGTH;
        for (char16_t* at = rest; *at != 0; at++)
            if (*at == u'\\' || *at == u'/' || *at == u':')
                *at = u'#';
        return rest;
    }
    for (char16_t* at = text; *at != 0; at++)
        if (*at == u'/')
            *at = u'\\';
    // A leading dot (".\x", "..\x") switches folding off: the name is relative to something unknown.
    if (text[0] == u'.')
        return text;
    // "?" cannot occur in a file name, so it marks what to drop.
    const char16_t _MARK = u'?';
    bool marked = false;
    for (_dword i = 0; text[i] != 0; i++) {
        if (text[i] != u'\\')
            continue;
        // Tested before the single dot, since ".." ends in one as well. In "a\b\..\c", i = 6 marks
        // 4 to 6, then 3 and 2, and stops at the backslash at 1, leaving "a\c". Marks are not
        // backslashes, so a second ".." passes over what is already dropped and takes the segment
        // before it.
        if (i >= 2 && text[i - 1] == u'.' && text[i - 2] == u'.') {
            text[i] = text[i - 1] = text[i - 2] = _MARK;
            // Drop the segment before "..", with its own leading backslash.
            int backslashes = 0;
            for (int j = int(i) - 3; j >= 0; j--) {
                if (text[j] == u'\\' && ++backslashes == 2)
                    break;
                text[j] = _MARK;
            }
            marked = true;
        } else if (i >= 1 && text[i - 1] == u'.') {
            text[i] = text[i - 1] = _MARK;
            marked = true;
        }
    }
    if (marked) {
        // The write position never overtakes the read position, so compacting in place overwrites
        // only units already read.
        char16_t* to = text;
        for (char16_t* from = text; *from != 0; from++)
            if (*from != _MARK)
                *to++ = *from;
        *to = 0;
    }
    return text;
}

} // namespace Vexel
