// LuaScriptManager: compiled configuration buffers. Their trees live in states of their own; a
// script reaches one through a box, a userdata whose reads and writes go to the tree (the
// "__luaconf" library: box, next, pairs). SaveConfig writes a tree back as script text.
#include "script/lua_script_manager.h"

#include "common/byte_buffer.h"
#include "common/engine_globals.h"
#include "common/log.h"
#include "common/variable.h"
#include "platform/file.h"
#include "script/config_tree.h"
#include "script/script_text.h"

#include <luajit-2.1/lua.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Vexel {

namespace {

// The registry entry of a state's box metatable.
char sBoxMetaKey;

struct ConfigBox {
    const void* mTree;
    int mNode;
};

LuaScriptManager* Manager()
{
    return static_cast<LuaScriptManager*>(Globals().mScriptManager);
}

// The box at index, else null.
ConfigBox* BoxAt(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA || !lua_getmetatable(state, index))
        return nullptr;
    lua_pushlightuserdata(state, &sBoxMetaKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    bool isBox = lua_rawequal(state, -1, -2) != 0;
    lua_pop(state, 2);
    return isBox ? static_cast<ConfigBox*>(lua_touserdata(state, index)) : nullptr;
}

// The tree of the box at index (a tree of a manager that is gone, or freed, is none).
ConfigTree* TreeOf(lua_State* state, int index, ConfigBox** box)
{
    *box = BoxAt(state, index);
    LuaScriptManager* manager = Manager();
    return (*box != nullptr && manager != nullptr) ? manager->FindConfigTree((*box)->mTree) : nullptr;
}

void PushBox(lua_State* state, const ConfigTree* tree, int node)
{
    auto* box = static_cast<ConfigBox*>(lua_newuserdata(state, sizeof(ConfigBox)));
    box->mTree = tree;
    box->mNode = node;
    lua_pushlightuserdata(state, &sBoxMetaKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    lua_setmetatable(state, -2);
}

// Moves the value at the top of the tree's state into the script (a table as a box).
void MoveToScript(lua_State* state, ConfigTree* tree)
{
    lua_State* treeState = tree->State();
    switch (lua_type(treeState, -1)) {
    case LUA_TBOOLEAN:
        lua_pushboolean(state, lua_toboolean(treeState, -1));
        break;
    case LUA_TNUMBER:
        lua_pushnumber(state, lua_tonumber(treeState, -1));
        break;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* bytes = lua_tolstring(treeState, -1, &length);
        lua_pushlstring(state, bytes, length);
        break;
    }
    case LUA_TTABLE:
        PushBox(state, tree, tree->NodeId(-1));
        break;
    default:
        lua_pushnil(state);
        break;
    }
    lua_pop(treeState, 1);
}

// Pushes onto the tree's state a copy of the script value at index; the error text otherwise.
const char* CopyToTree(lua_State* state, int index, ConfigTree* tree, std::vector<const void*>& path)
{
    lua_State* treeState = tree->State();
    if (!lua_checkstack(treeState, 4) || !lua_checkstack(state, 4))
        return "config tables nest too deeply";
    switch (lua_type(state, index)) {
    case LUA_TNIL:
        lua_pushnil(treeState);
        return nullptr;
    case LUA_TBOOLEAN:
        lua_pushboolean(treeState, lua_toboolean(state, index));
        return nullptr;
    case LUA_TNUMBER:
        lua_pushnumber(treeState, lua_tonumber(state, index));
        return nullptr;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* bytes = lua_tolstring(state, index, &length);
        lua_pushlstring(treeState, bytes, length);
        return nullptr;
    }
    case LUA_TUSERDATA: {
        ConfigBox* box = nullptr;
        if (TreeOf(state, index, &box) != tree)
            return "a box of another config cannot be stored";
        tree->PushNode(box->mNode);
        return nullptr;
    }
    case LUA_TTABLE:
        break;
    default:
        return "config values are booleans, numbers, texts or tables";
    }
    const void* identity = lua_topointer(state, index);
    if (std::find(path.begin(), path.end(), identity) != path.end())
        return "a config table cannot contain itself";
    if (path.size() >= std::size_t(ConfigTree::_MAX_DEPTH))
        return "config tables nest too deeply";
    path.push_back(identity);
    lua_newtable(treeState);
    lua_pushnil(state);
    while (lua_next(state, index) != 0) {
        int key = lua_gettop(state) - 1;
        bool numeric = lua_type(state, key) == LUA_TNUMBER;
        if (!numeric && lua_type(state, key) != LUA_TSTRING)
            return "config keys are texts or numbers";
        if (numeric && std::isnan(lua_tonumber(state, key)))
            return "config keys are texts or numbers";
        if (const char* error = CopyToTree(state, key, tree, path))
            return error;
        if (const char* error = CopyToTree(state, key + 1, tree, path))
            return error;
        lua_rawset(treeState, -3);
        lua_pop(state, 1);
    }
    path.pop_back();
    return nullptr;
}

// box[key] (box, key).
int BoxIndex(lua_State* state)
{
    ConfigBox* box = nullptr;
    ConfigTree* tree = TreeOf(state, 1, &box);
    int keyType = lua_type(state, 2);
    if (tree == nullptr || (keyType != LUA_TSTRING && keyType != LUA_TNUMBER))
        return 0;
    lua_State* treeState = tree->State();
    tree->PushNode(box->mNode);
    if (!lua_istable(treeState, -1)) {
        lua_pop(treeState, 1);
        return 0;
    }
    std::vector<const void*> path;
    CopyToTree(state, 2, tree, path);  // a text or a number: cannot fail
    lua_rawget(treeState, -2);
    MoveToScript(state, tree);
    lua_pop(treeState, 1);
    return 1;
}

// The work of box[key] = value; the error text, or null.
const char* StoreInBox(lua_State* state)
{
    ConfigBox* box = nullptr;
    ConfigTree* tree = TreeOf(state, 1, &box);
    if (tree == nullptr)
        return "the config is gone";
    int keyType = lua_type(state, 2);
    if ((keyType != LUA_TSTRING && keyType != LUA_TNUMBER) ||
        (keyType == LUA_TNUMBER && std::isnan(lua_tonumber(state, 2))))
        return "config keys are texts or numbers";
    lua_State* treeState = tree->State();
    int top = lua_gettop(treeState);
    tree->PushNode(box->mNode);
    std::vector<const void*> path;
    const char* error = lua_istable(treeState, -1) ? nullptr : "the config table is gone";
    if (error == nullptr)
        error = CopyToTree(state, 2, tree, path);
    // The value is copied whole before it is stored, so a refused one leaves nothing behind.
    if (error == nullptr)
        error = CopyToTree(state, 3, tree, path);
    if (error == nullptr)
        lua_rawset(treeState, top + 1);
    lua_settop(treeState, top);
    return error;
}

int BoxNewIndex(lua_State* state)
{
    const char* error = StoreInBox(state);
    if (error != nullptr)
        return luaL_error(state, "%s", error);
    return 0;
}

int BoxLength(lua_State* state)
{
    ConfigBox* box = nullptr;
    ConfigTree* tree = TreeOf(state, 1, &box);
    if (tree == nullptr)
        return 0;
    tree->PushNode(box->mNode);
    lua_pushinteger(state, lua_istable(tree->State(), -1) ? lua_Integer(lua_objlen(tree->State(), -1)) : 0);
    lua_pop(tree->State(), 1);
    return 1;
}

// __luaconf.next(box, key): the entry after key, like next for tables.
int BoxNext(lua_State* state)
{
    ConfigBox* box = nullptr;
    ConfigTree* tree = TreeOf(state, 1, &box);
    int keyType = lua_type(state, 2);
    if (tree == nullptr || (keyType != LUA_TNIL && keyType != LUA_TSTRING && keyType != LUA_TNUMBER))
        return 0;
    lua_State* treeState = tree->State();
    int top = lua_gettop(treeState);
    tree->PushNode(box->mNode);
    std::vector<const void*> path;
    int results = 0;
    if (lua_istable(treeState, -1)) {
        CopyToTree(state, 2, tree, path);  // nil, a text or a number: cannot fail
        // A key the table does not hold would make the runtime raise in the tree's own state.
        lua_pushvalue(treeState, -1);
        lua_rawget(treeState, top + 1);
        bool known = keyType == LUA_TNIL || !lua_isnil(treeState, -1);
        lua_pop(treeState, 1);
        if (known && lua_next(treeState, top + 1) != 0) {
            lua_pushvalue(treeState, -2);
            MoveToScript(state, tree);  // the key
            lua_insert(treeState, -2);
            MoveToScript(state, tree);  // the value
            results = 2;
        }
    }
    lua_settop(treeState, top);
    if (results == 0)
        lua_pushnil(state);
    return results == 0 ? 1 : results;
}

// __luaconf.pairs(box): for key, value in __luaconf.pairs(box) do ... end
int BoxPairs(lua_State* state)
{
    lua_pushcfunction(state, BoxNext);
    lua_pushvalue(state, 1);
    lua_pushnil(state);
    return 3;
}

// __luaconf.box(handle): the box of a loaded tree's root.
int BoxHandle(lua_State* state)
{
    LuaScriptManager* manager = Manager();
    ConfigTree* tree = manager != nullptr ? manager->FindConfigTree(lua_touserdata(state, 1)) : nullptr;
    if (tree == nullptr || lua_type(state, 1) != LUA_TLIGHTUSERDATA)
        return luaL_error(state, "__luaconf.box needs the handle of a loaded config");
    PushBox(state, tree, 1);
    return 1;
}

} // namespace

void LuaScriptManager::InstallConfigLibrary(lua_State* state)
{
    static const luaL_Reg sBoxHandlers[] = {
        {"__index", BoxIndex}, {"__newindex", BoxNewIndex}, {"__len", BoxLength}, {nullptr, nullptr}};
    static const luaL_Reg sLibrary[] = {{"box", BoxHandle}, {"next", BoxNext}, {"pairs", BoxPairs}, {nullptr, nullptr}};
    lua_pushlightuserdata(state, &sBoxMetaKey);
    lua_createtable(state, 0, 4);
    luaL_register(state, nullptr, sBoxHandlers);
    lua_pushliteral(state, "luaconf");
    lua_setfield(state, -2, "__metatable");
    lua_rawset(state, LUA_REGISTRYINDEX);

    lua_createtable(state, 0, 3);
    luaL_register(state, nullptr, sLibrary);
    lua_setfield(state, LUA_GLOBALSINDEX, "__luaconf");
}

ConfigTree* LuaScriptManager::FindConfigTree(const void* handle) const
{
    for (ConfigTree* tree : mConfigTrees)
        if (tree == handle)
            return tree;
    return _null;
}

Variable LuaScriptManager::LoadConfig(const ByteBuffer& buffer)
{
    String error;
    std::unique_ptr<ConfigTree> decoded = ConfigTree::Decode(buffer.Data(), buffer.Size(), error);
    if (decoded == nullptr) {
        WarningLog(u"[LS] Compiled configuration buffer '%ls' is refused: %ls", buffer.Name().Text(), error.Text());
        return Variable();
    }
    ConfigTree* tree = decoded.release();
    mConfigTrees.Append(tree);
    // The name is a script name (the decoder makes sure), so these texts are what they seem.
    const std::string& name = tree->Name();
    lua_pushlightuserdata(mLuaState, tree);
    lua_setfield(mLuaState, LUA_GLOBALSINDEX, (name + "_host").c_str());
    std::string code = "_G." + name + " = __luaconf.box(_G." + name + "_host)\n";
    String chunk = String(u"@") + buffer.Name();
    Utf8Text chunkName(chunk);
    int status = luaL_loadbuffer(mLuaState, code.data(), code.size(), chunkName.Text());
    if (status == 0)
        status = Run(mLuaState, 0);
    FinishRun(mLuaState, status, _RESULT_DISCARD, true);
    return Variable();
}

bool LuaScriptManager::SaveConfig(const void* tree, StringPtr name, StringPtr path)
{
    ConfigTree* config = FindConfigTree(tree);
    if (config == _null) {
        WarningLog(u"[LS] Convert config needs a conf object");
        return false;
    }
    Utf8Text narrow(name);
    std::string scriptName(narrow.Text(), narrow.Length());
    if (!ConfigTree::IsScriptName(scriptName)) {
        WarningLog(u"[LS] Can't save config as '%ls': not a script name", name.Text());
        return false;
    }
    std::string text;
    String error;
    if (!config->ToText(scriptName, text, error)) {
        WarningLog(u"[LS] Can't save config '%ls': %ls", name.Text(), error.Text());
        return false;
    }
    if (!WriteBufferToFile(text.data(), _dword(text.size()), path)) {
        WarningLog(u"[LS] Can't create file for saving config");
        WarningLog(u"[LS]   %ls", path.Text());
        return false;
    }
    return true;
}

} // namespace Vexel
