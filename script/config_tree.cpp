/*
 * Turns a compiled configuration buffer into plain Lua tables in a state owned by the tree, and
 * turns those tables back into script text. Decode runs a Decoder over the bytes in buffer order:
 * the head with its string table first, since nodes refer to strings by index, then the root node
 * and its nested nodes by recursion. ToText walks the tables with a TextWriter, which sorts keys
 * so that equal trees give equal text. PushNode and NodeId translate between tables and integer
 * ids through two registry maps, so that code outside can name a node without holding a Lua
 * reference. All of them share the state's stack and must leave it balanced.
 */
#include "script/config_tree.h"

#include "common/byte_order.h"
#include "common/string_formatter.h"

#include <luajit-2.1/lua.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace Vexel {

namespace {

// Registry entries of a tree's state: id -> node (weak values) and node -> id (weak keys). A node
// that the tree no longer holds may go; a box of it then reads as empty.
char sNodesKey;
// Just the addresses of these two variables matter: as light userdata they are registry keys that
// cannot clash with a text key.
char sIdsKey;

constexpr _dword _END_OF_STRINGS = 0xFFFFFFFF;
constexpr _dword _NODE_HEADER = 24;
constexpr _dword _NAMED_ENTRY = 24;
constexpr _dword _NAMED_TYPE_OFFSET = 21;
constexpr _dword _VALUE_OFFSET = 8;
constexpr _dword _VALUE_SIZE = 8;
// The longest tree name; the name goes into script text and global names.
constexpr _dword _MAX_NAME = 255;

// These are the type bytes as stored in the buffer, so renumbering them changes the format.
enum ValueType : _byte { _NIL = 0, _BOOLEAN = 1, _NUMBER = 2, _TEXT = 3, _TABLE = 4 };

// Reads a buffer into the tree's state; every count is checked against what is left before it is
// followed.
class Decoder {
public:
    // Borrows both the bytes and the state. The strings in mStrings are views into data, so the
    // buffer must stay in place until decoding ends.
    Decoder(const _byte* data, _dword size, lua_State* state) : mData(data), mSize(size), mState(state) {}

    // Returns false so that callers can fail in one statement. The first reason is kept: a 3-byte
    // buffer reports "it ends early" from ReadWord, and the later "it has no header" from ReadHead
    // is dropped.
    bool Fail(const char16_t* reason)
    {
        if (mError.IsEmpty())
            mError = reason;
        return false;
    }

    // Unsigned, so it relies on mPosition staying at or below mSize; each advance must be checked
    // against Left() first, or the result wraps to a huge count.
    _dword Left() const { return mSize - mPosition; }

    bool ReadWord(_dword& value)
    {
        if (Left() < 4)
            return Fail(u"it ends early");
        value = ReadLittle32(mData + mPosition);
        mPosition += 4;
        return true;
    }

    bool ReadHead(std::string& name)
    {
        _dword signature = 0;
        _dword length = 0;
        if (!ReadWord(signature) || signature != ConfigTree::_SIGNATURE || !ReadWord(length))
            return Fail(u"it has no header");
        if (length > Left() || length > _MAX_NAME)
            return Fail(u"its name runs past the end");
        name.assign(reinterpret_cast<const char*>(mData + mPosition), length);
        mPosition += length;
        if (!ConfigTree::IsScriptName(name))
            return Fail(u"its name is not a script name");
        for (;;) {
            if (!ReadWord(length))
                return false;
            // Tested before the length check, because the end mark read as a length would be
            // refused as running past the end.
            if (length == _END_OF_STRINGS)
                return true;
            if (length > Left())
                return Fail(u"a string runs past the end");
            mStrings.emplace_back(reinterpret_cast<const char*>(mData + mPosition), length);
            mPosition += length;
        }
    }

    bool PushString(_dword index)
    {
        if (index >= mStrings.size())
            return Fail(u"a string index is past the string table");
        // Lua makes its own copy of the bytes, so the tables don't depend on the buffer
        // afterwards.
        lua_pushlstring(mState, mStrings[index].data(), mStrings[index].size());
        return true;
    }

    // Pushes a value of the type, from its 8 bytes (or the nested node that follows them).
    bool PushValue(_byte type, const _byte* value, int depth)
    {
        switch (type) {
        case _NIL:
            lua_pushnil(mState);
            return true;
        case _BOOLEAN:
            lua_pushboolean(mState, value[0] != 0);
            return true;
        case _NUMBER: {
            double number = 0;
            // Copied rather than read through a double pointer, since values sit at arbitrary
            // offsets and may be unaligned.
            std::memcpy(&number, value, sizeof(number));
            lua_pushnumber(mState, number);
            return true;
        }
        case _TEXT:
            return PushString(ReadLittle32(value));
        case _TABLE:
            // The value pointer is not used here: ReadNode continues at mPosition, so the caller
            // must already have moved it to the nested node's header.
            return ReadNode(depth + 1);
        default:
            return Fail(u"a value has an unknown type");
        }
    }

    // Pushes the node at the current position as a table.
    bool ReadNode(int depth)
    {
        // Bounds the recursion, and so the C++ stack too. Each level keeps its table, and at most
        // a key and a value, on the Lua stack; the 8 slots cover that.
        if (depth > ConfigTree::_MAX_DEPTH || !lua_checkstack(mState, 8))
            return Fail(u"its tables nest too deeply");
        if (Left() < _NODE_HEADER)
            return Fail(u"a node runs past the end");
        _dword indexed = ReadLittle32(mData + mPosition);
        _dword named = ReadLittle32(mData + mPosition + 4);
        mPosition += _NODE_HEADER;
        // Each indexed value takes at least 1 + 8 bytes, each named entry 24.
        if (indexed > Left() / (1 + _VALUE_SIZE) || named > Left() / _NAMED_ENTRY)
            return Fail(u"a node counts more values than the buffer holds");
        // The counts are only size hints here. The check above also keeps the casts in range: even
        // with 4294967295 bytes left, indexed is at most 477218588.
        lua_createtable(mState, int(indexed), int(named));
        // An absolute index, because the keys, values and nested tables pushed below move the top.
        int node = lua_gettop(mState);
        for (_dword i = 0; i < indexed; i++) {
            // Still needed after the count check, which was made before nested nodes took their
            // share of the remaining bytes.
            if (Left() < 1)
                return Fail(u"a value runs past the end");
            _byte type = mData[mPosition++];
            const _byte* value = mData + mPosition;
            // A nested table has no 8 value bytes: its header follows the type byte directly, so
            // the position must stay where it is.
            if (type != _TABLE) {
                if (Left() < _VALUE_SIZE)
                    return Fail(u"a value runs past the end");
                mPosition += _VALUE_SIZE;
            }
            if (!PushValue(type, value, depth))
                return false;
            // Value 0 goes to entry 1. A nil stores nothing but still uses up its index, leaving a
            // hole.
            lua_rawseti(mState, node, int(i + 1));
        }
        for (_dword i = 0; i < named; i++) {
            if (Left() < _NAMED_ENTRY)
                return Fail(u"an entry runs past the end");
            const _byte* entry = mData + mPosition;
            mPosition += _NAMED_ENTRY;
            // The key is pushed before the value, as lua_rawset expects. The position is already
            // past the 24 bytes, which is where a table entry's nested node begins.
            if (!PushString(ReadLittle32(entry)) || !PushValue(entry[_NAMED_TYPE_OFFSET], entry + _VALUE_OFFSET, depth))
                return false;
            // When a name is repeated the later entry wins, and a later nil removes the earlier
            // value.
            lua_rawset(mState, node);
        }
        return true;
    }

    String mError;
    _dword mPosition = 0;

private:
    const _byte* mData;
    _dword mSize;
    lua_State* mState;
    std::vector<std::string_view> mStrings;
};

// Words the script parser would not accept as a bare field name; Table writes them in brackets
// instead.
bool IsKeyword(const std::string& name)
{
    static const char* const sKeywords[] = {"and", "break", "do", "else", "elseif", "end", "false", "for",
                                            "function", "if", "in", "local", "nil", "not", "or", "repeat",
                                            "return", "then", "true", "until", "while"};
    return std::any_of(std::begin(sKeywords), std::end(sKeywords), [&](const char* word) { return name == word; });
}

// NaN and the infinities have no literal in Lua, so they are written as divisions that produce
// them. Seventeen significant digits are enough to read back the same double: 0.1 becomes
// 0.10000000000000001.
void AppendNumber(std::string& text, double number)
{
    if (std::isnan(number)) {
        text += "0/0";
    } else if (std::isinf(number)) {
        text += number > 0 ? "1/0" : "-1/0";
    } else {
        char digits[32];
        std::snprintf(digits, sizeof(digits), "%.17g", number);
        text += digits;
    }
}

// A quoted script string; control bytes as three-digit escapes, so no digit that follows can
// join them.
void AppendQuoted(std::string& text, const char* bytes, size_t length)
{
    text += '"';
    for (size_t i = 0; i < length; i++) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '"' || byte == '\\') {
            text += '\\';
            text += char(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            // With a newline followed by "5", this writes \0105, which reads back as byte 10 and
            // "5"; an unpadded \105 would read as the letter "i".
            std::snprintf(escape, sizeof(escape), "\\%03u", unsigned(byte));
            text += escape;
        } else {
            text += char(byte);
        }
    }
    text += '"';
}

// Writes the tree's tables as script text.
class TextWriter {
public:
    explicit TextWriter(lua_State* state) : mState(state) {}

    // The value at the top of the state.
    bool Value(std::string& text, int depth)
    {
        switch (lua_type(mState, -1)) {
        case LUA_TBOOLEAN:
            text += lua_toboolean(mState, -1) ? "true" : "false";
            return true;
        case LUA_TNUMBER:
            AppendNumber(text, lua_tonumber(mState, -1));
            return true;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* bytes = lua_tolstring(mState, -1, &length);
            AppendQuoted(text, bytes, length);
            return true;
        }
        case LUA_TTABLE:
            return Table(text, depth + 1);
        default:
            text += "nil";
            return true;
        }
    }

    String mError;

private:
    // A key copied off the Lua stack so that it can be sorted; mNumeric tells which of the other
    // two fields counts.
    struct Key {
        bool mNumeric;
        double mNumber;
        std::string mText;
    };

    bool Table(std::string& text, int depth)
    {
        const void* identity = lua_topointer(mState, -1);
        // mPath holds just the tables being written at this moment, from the root down. A table
        // reached twice by separate branches is therefore written twice, while one that leads back
        // to itself is refused before it recurses forever.
        if (std::find(mPath.begin(), mPath.end(), identity) != mPath.end()) {
            mError = u"it contains itself";
            return false;
        }
        if (depth > ConfigTree::_MAX_DEPTH || !lua_checkstack(mState, 8)) {
            mError = u"its tables nest too deeply";
            return false;
        }
        mPath.push_back(identity);
        int table = lua_gettop(mState);
        // The sequence 1..n first, then the other keys in a fixed order.
        size_t sequence = 0;
        // Stops at the first nil. With entries 1, 2 and 4 the sequence is 2, and 4 is written
        // later as [4] = value.
        for (;; sequence++) {
            lua_rawgeti(mState, table, int(sequence + 1));
            bool present = !lua_isnil(mState, -1);
            lua_pop(mState, 1);
            if (!present || sequence + 1 >= size_t(INT32_MAX))
                break;
        }
        std::vector<Key> keys;
        lua_pushnil(mState);
        while (lua_next(mState, table) != 0) {
            // Drops the value and keeps the key, which lua_next needs for its next step.
            lua_pop(mState, 1);
            if (lua_type(mState, -1) == LUA_TNUMBER) {
                double number = lua_tonumber(mState, -1);
                // Skips the keys that the sequence already covers; 0, negative numbers, fractions
                // such as 1.5 and numbers beyond the sequence are kept.
                if (!(number >= 1 && number <= double(sequence) && number == std::floor(number)))
                    keys.push_back(Key{true, number, {}});
            } else if (lua_type(mState, -1) == LUA_TSTRING) {
                size_t length = 0;
                // Called only on a key that is already a string: lua_tolstring converts a number
                // in place, which would confuse lua_next.
                const char* bytes = lua_tolstring(mState, -1, &length);
                keys.push_back(Key{false, 0, std::string(bytes, length)});
            }
        }
        // lua_next gives no dependable order, so numbers come first in ascending order, then texts
        // by their bytes.
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.mNumeric != b.mNumeric)
                return a.mNumeric;
            return a.mNumeric ? a.mNumber < b.mNumber : a.mText < b.mText;
        });
        std::string indent(size_t(depth) * 2, ' ');
        text += "{\n";
        for (size_t i = 1; i <= sequence; i++) {
            text += indent;
            lua_rawgeti(mState, table, int(i));
            bool written = Value(text, depth);
            lua_pop(mState, 1);
            if (!written)
                return false;
            text += ",\n";
        }
        for (const Key& key : keys) {
            text += indent;
            if (key.mNumeric) {
                text += '[';
                AppendNumber(text, key.mNumber);
                text += ']';
                lua_pushnumber(mState, key.mNumber);
            } else {
                // IsScriptName alone would let "end" through. Such words, the empty text and keys
                // like "a-b" go in brackets and quotes.
                if (ConfigTree::IsScriptName(key.mText) && !IsKeyword(key.mText)) {
                    text += key.mText;
                } else {
                    text += '[';
                    AppendQuoted(text, key.mText.data(), key.mText.size());
                    text += ']';
                }
                lua_pushlstring(mState, key.mText.data(), key.mText.size());
            }
            text += " = ";
            lua_rawget(mState, table);
            bool written = Value(text, depth);
            lua_pop(mState, 1);
            if (!written)
                return false;
            text += ",\n";
        }
        // One level less than the entries: at depth 1 the entries have two spaces and the closing
        // brace none.
        text += std::string(size_t(depth - 1) * 2, ' ');
        text += '}';
        mPath.pop_back();
        return true;
    }

    lua_State* mState;
    std::vector<const void*> mPath;
};

} // namespace

// Leaves mState null if Lua cannot make a state; Decode checks for that before using the tree.
// Each pass builds one registry map, and its "__mode" makes the id map's values or the node map's
// keys weak.
ConfigTree::ConfigTree()
{
    mState = luaL_newstate();
    if (mState == nullptr)
        return;
    for (void* key : {static_cast<void*>(&sNodesKey), static_cast<void*>(&sIdsKey)}) {
        lua_pushlightuserdata(mState, key);
        lua_newtable(mState);
        lua_createtable(mState, 0, 1);
        lua_pushstring(mState, key == &sNodesKey ? "v" : "k");
        lua_setfield(mState, -2, "__mode");
        lua_setmetatable(mState, -2);
        lua_rawset(mState, LUA_REGISTRYINDEX);
    }
}

ConfigTree::~ConfigTree()
{
    if (mState != nullptr)
        lua_close(mState);
}

// The ranges are spelled out so that the locale has no say and bytes above 0x7F are refused. The
// cast is needed because isdigit is undefined for negative char values.
bool ConfigTree::IsScriptName(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::unique_ptr<ConfigTree> ConfigTree::Decode(const _byte* data, _dword size, String& error)
{
    std::unique_ptr<ConfigTree> tree(new ConfigTree);
    if (tree->mState == nullptr) {
        error = u"no script state could be made for it";
        return nullptr;
    }
    Decoder decoder(data, size, tree->mState);
    bool read = decoder.ReadHead(tree->mName) && decoder.ReadNode(0);
    // The root node must end exactly at the buffer's end.
    if (read && decoder.Left() != 0)
        read = decoder.Fail(u"bytes follow its root node");
    if (!read) {
        // The position is where reading stopped, which can lie past the faulty item: a bad string
        // index in a named entry is reported after that entry's 24 bytes.
        error = StringFormatter::Format(u"%ls (at byte %d)", decoder.mError.Text(), int(decoder.mPosition));
        return nullptr;
    }
    lua_settop(tree->mState, 1);
    tree->NodeId(1);  // the root is node 1
    lua_settop(tree->mState, 0);
    return tree;
}

void ConfigTree::PushNode(int id)
{
    lua_pushlightuserdata(mState, &sNodesKey);
    lua_rawget(mState, LUA_REGISTRYINDEX);
    lua_rawgeti(mState, -1, id);
    // Removes the map from under the result, so the stack grows by exactly one value.
    lua_remove(mState, -2);
}

int ConfigTree::NodeId(int index)
{
    // Made absolute because the pushes below would shift a relative index: with three values on
    // the stack, -1 becomes 3. Pseudo-indices such as the registry's don't work here.
    if (index < 0)
        index = lua_gettop(mState) + index + 1;
    lua_pushlightuserdata(mState, &sIdsKey);
    lua_rawget(mState, LUA_REGISTRYINDEX);
    lua_pushvalue(mState, index);
    lua_rawget(mState, -2);
    if (lua_isnumber(mState, -1)) {
        int id = int(lua_tointeger(mState, -1));
        lua_pop(mState, 2);
        return id;
    }
    lua_pop(mState, 1);
    // The counter only goes up, so the id of a collected table is not given to another, and a
    // stale box cannot reach the wrong node. Both maps must get the new pair, or PushNode would
    // not find what NodeId returned.
    int id = mNextId++;
    lua_pushvalue(mState, index);
    lua_pushinteger(mState, id);
    lua_rawset(mState, -3);
    lua_pop(mState, 1);
    lua_pushlightuserdata(mState, &sNodesKey);
    lua_rawget(mState, LUA_REGISTRYINDEX);
    lua_pushvalue(mState, index);
    lua_rawseti(mState, -2, id);
    lua_pop(mState, 1);
    return id;
}

// Overwrites text, which holds partial output after a failure.
bool ConfigTree::ToText(const std::string& name, std::string& text, String& error)
{
    int top = lua_gettop(mState);
    TextWriter writer(mState);
    text = "_G." + name + " = ";
    PushNode(1);
    bool written = writer.Value(text, 0);
    // Restores the stack on success and failure alike, since Value leaves its node in place.
    lua_settop(mState, top);
    if (!written) {
        error = writer.mError;
        return false;
    }
    text += "\n";
    return true;
}

} // namespace Vexel
