// Fuzz target: compiled configuration buffers. Every input is refused or read whole; a read tree
// can be walked and changed by a script through its box and written back as script text that
// compiles. Inputs start with "LUC1" and a name so that the fuzzer spends its time on the tree.
#include "common/byte_buffer.h"
#include "common/log.h"
#include "common/variable.h"
#include "script/config_tree.h"
#include "script/lua_script_manager.h"

#include <luajit-2.1/lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Vexel;

namespace {

// Reads every value through the boxes (a breadth-limited walk), then changes a few.
const char16_t* const _WALK = uR"(
local seen = 0
local function walk(box, depth)
  if depth > 80 then return end
  for k, v in __luaconf.pairs(box) do
    seen = seen + 1
    if seen > 5000 then return end
    if type(v) == 'userdata' then walk(v, depth + 1) end
  end
  local n = #box
end
walk(c, 0)
c.added = { 1, 'two', { three = 3 } }
c[1] = c.added
c.added = nil
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes = std::string("LUC1\x01\x00\x00\x00" "c", 9) + std::string(reinterpret_cast<const char*>(data), size);
    String error;
    std::unique_ptr<ConfigTree> tree = ConfigTree::Decode(reinterpret_cast<const _byte*>(bytes.data()),
                                                          _dword(bytes.size()), error);
    if (tree == nullptr)
        return 0;
    std::string text;
    if (!tree->ToText("c", text, error))
        std::abort();  // a read tree holds no cycle and nests within the limit

    SetLogEnabled(false);
    {
        LuaScriptManager manager;
        lua_State* state = manager.GetLuaState();
        if (luaL_loadbuffer(state, text.data(), text.size(), "=saved") != 0)
            std::abort();  // the saved text must be script text
        lua_pop(state, 1);

        ByteBuffer buffer;
        buffer.Assign(bytes.data(), _dword(bytes.size()));
        buffer.SetName(u"fuzz.luc");
        manager.DoBuffer(buffer, _RESULT_DISCARD);
        manager.DoString(_WALK, u"walk", _RESULT_DISCARD);
        manager.CollectGarbage();
    }
    SetLogEnabled(true);
    return 0;
}
