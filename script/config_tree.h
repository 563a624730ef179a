// ConfigTree: a configuration tree read from a compiled configuration buffer, held in a script
// state of its own; scripts reach it through boxes (LuaScriptManager's "__luaconf" library).
//
// The buffer ("LUC1" form, numbers little-endian):
//   "LUC1"; a 32-bit length and that many bytes of the tree's name N (a script name);
//   the string table: entries of a 32-bit byte length and the bytes, ended by the length 0xFFFFFFFF;
//   the root node.
// A node is a 24-byte header (32-bit count of indexed values, 32-bit count of named entries, 16
// reserved bytes), then its indexed values (a type byte, then 8 value bytes, or a nested node for a
// table), then its named entries (24 bytes each: the name's string index in bytes 0-3, the value in
// bytes 8-15, the type in byte 21; a table entry is followed by its nested node).
// Value types: 0 nil, 1 boolean (value byte 0 not zero), 2 number (a 64-bit float), 3 text (its
// string index in value bytes 0-3), 4 table. Indexed value i (from 0) is the node's entry i + 1.
#pragma once

#include "common/string.h"
#include "common/types.h"

#include <memory>
#include <string>

struct lua_State;

namespace Vexel {

class ConfigTree {
public:
    static constexpr _dword _SIGNATURE = 0x3143554C;  // "LUC1"
    // Tables nested deeper than this are refused (reading) or not written (saving).
    static constexpr int _MAX_DEPTH = 64;

    // The tree of a buffer; null, with the reason in error, for a buffer that is not a sound one.
    static std::unique_ptr<ConfigTree> Decode(const _byte* data, _dword size, String& error);
    ~ConfigTree();
    ConfigTree(const ConfigTree&) = delete;
    ConfigTree& operator=(const ConfigTree&) = delete;

    // A name that script text may use as it stands: a letter or "_", then letters, digits, "_".
    static bool IsScriptName(const std::string& name);

    const std::string& Name() const { return mName; }
    // The tree's own state; its nodes are plain tables.
    lua_State* State() const { return mState; }
    // Pushes the node with that id onto the tree's state (nil when it is gone).
    void PushNode(int id);
    // The id of the table at index of the tree's state; a table seen first gets a new one.
    int NodeId(int index);

    // The script text "_G.<name> = { ... }\n" that rebuilds the tree; false with the reason when it
    // contains itself or nests too deeply.
    bool ToText(const std::string& name, std::string& text, String& error);

private:
    ConfigTree();

    lua_State* mState = nullptr;
    std::string mName;
    int mNextId = 1;
};

} // namespace Vexel
