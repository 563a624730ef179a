/*
 * Maps each key to a directory and keeps the key's values in one text file inside it. KeyExists,
 * CreateKey, SetKeyValue and GetKeyValue start at KeyDirectory and fail when it gives "". Reads
 * parse the whole value file into a list; a write changes that list and stores it whole again.
 * Nothing is cached between calls, so the files are the only state.
 */
#include "platform/key_store.h"

#include "platform/file.h"
#include "platform/native_path.h"
#include "platform/system_info.h"

#include <string>
#include <vector>

namespace Vexel {

namespace {

struct KeyValue {
    std::string mName;
    std::string mValue;
};

// Compares byte by byte after folding. The cast to _byte comes first because a plain char may be
// signed and would widen a UTF-8 byte to a wrong char16_t.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (char(FoldCase(char16_t(_byte(a[i])))) != char(FoldCase(char16_t(_byte(b[i])))))
            return false;
    return true;
}

// One path part as a directory name: lower-cased (keys ignore case) and escaped.
std::string PartName(const std::string& part)
{
    static const char _HEX[] = "0123456789ABCDEF";
    std::string name;
    for (std::size_t i = 0; i < part.size(); i++) {
        _byte c = _byte(part[i]);
        // "A/B" becomes "a%2Fb". Escaping "%" itself keeps a part that already reads "a%2Fb" apart
        // from that one. With its leading dot escaped, a part ".values" becomes "%2Evalues" and
        // cannot collide with the value file, and ".." cannot climb a level.
        if (c == '/' || c == '%' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
            name += '%';
            name += _HEX[c >> 4];
            name += _HEX[c & 15];
        } else {
            name += char(FoldCase(char16_t(c)));
        }
    }
    return name;
}

// The key's directory; "" when the store's place is unknown or the key names nothing.
std::string KeyDirectory(KeyRoot root, StringPtr key)
{
    String base = GetConfigDirectory();
    if (base.IsEmpty())
        return std::string();
    std::string path = NativePath(base) + "/vexel/registry/" +
                       (root == KeyRoot::_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_CLASSES_ROOT");
    std::string text = NarrowText(key), part;
    bool any = false;
    // Runs one step past the last character so that the final part is flushed like the others.
    // Empty parts are skipped: "\A\\B" and "A\B" both give "/a/b".
    for (std::size_t i = 0; i <= text.size(); i++) {
        if (i < text.size() && text[i] != '\\') {
            part += text[i];
            continue;
        }
        if (!part.empty()) {
            path += "/" + PartName(part);
            any = true;
        }
        part.clear();
    }
    // Without a part, path is still the root's own directory; "" keeps callers from treating that
    // as a key.
    return any ? path : std::string();
}

// Line feed and "=" delimit the stored lines, so neither may stand bare in a name or value. Name
// "a=b" with value "c\d" is stored as "a\=b=c\\d". Unescape must undo each form written here.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '=')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Reads up to an unescaped stop character (or the end); at is left on the stop character.
std::string Unescape(const std::string& text, std::size_t& at, char stop)
{
    std::string out;
    for (; at < text.size() && text[at] != stop; at++) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (text[at] != '\\' || at + 1 == text.size()) {
            out += text[at];
            continue;
        }
        // Stepping onto the escaped character here hides it from the loop's stop test, so "\="
        // yields "=" and reading goes on.
        char next = text[++at];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// An unreadable or missing value file gives an empty list, so a key without values needs no
// special case.
std::vector<KeyValue> ReadValues(const std::string& directory)
{
    std::vector<KeyValue> values;
    ByteBuffer buffer;
    if (!ReadFileToBuffer(buffer, WideText((directory + "/.values").c_str())))
        return values;
    std::string text(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        std::size_t at = 0;
        KeyValue value;
        value.mName = Unescape(line, at, '=');
        // No bare "=" was found. A line "=x" passes, with at 0, and gives the empty name of the
        // default value.
        if (at >= line.size())
            continue;  // not a value line
        at++;
        value.mValue = Unescape(line, at, '\n');
        values.push_back(std::move(value));
    }
    return values;
}

} // namespace

bool KeyExists(KeyRoot root, StringPtr key)
{
    std::string directory = KeyDirectory(root, key);
    return !directory.empty() && DirectoryExists(WideText(directory.c_str()));
}

bool CreateKey(KeyRoot root, StringPtr key)
{
    std::string directory = KeyDirectory(root, key);
    return !directory.empty() && CreateDirectories(WideText(directory.c_str()));
}

bool SetKeyValue(KeyRoot root, StringPtr key, StringPtr name, StringPtr value)
{
    std::string directory = KeyDirectory(root, key);
    if (directory.empty() || !CreateDirectories(WideText(directory.c_str())))
        return false;
    std::vector<KeyValue> values = ReadValues(directory);
    std::string wantedName = NarrowText(name), newValue = NarrowText(value);
    bool replaced = false;
    // The stored spelling of the name and its place in the list stay; only the value changes.
    // Setting "PATH" over a stored "Path" leaves "Path".
    for (KeyValue& entry : values) {
        if (SameName(entry.mName, wantedName)) {
            entry.mValue = newValue;
            replaced = true;
        }
    }
    if (!replaced)
        values.push_back({wantedName, newValue});
    std::string text;
    for (const KeyValue& entry : values)
        text += Escape(entry.mName) + "=" + Escape(entry.mValue) + "\n";
    return WriteBufferToFile(text.data(), _dword(text.size()), WideText((directory + "/.values").c_str()));
}

// The first match wins, and value is left untouched when the result is false.
bool GetKeyValue(KeyRoot root, StringPtr key, StringPtr name, String& value)
{
    std::string directory = KeyDirectory(root, key);
    if (directory.empty())
        return false;
    std::string wantedName = NarrowText(name);
    for (const KeyValue& entry : ReadValues(directory)) {
        if (SameName(entry.mName, wantedName)) {
            value = WideText(entry.mValue.c_str());
            return true;
        }
    }
    return false;
}

} // namespace Vexel
