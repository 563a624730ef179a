// Compiled configuration buffers: loading, boxes as scripts see them, SaveConfig, refused buffers.
#include "script_fixture.h"

#include "common/byte_buffer.h"
#include "script/config_tree.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

using namespace Vexel;

namespace VexelTest {

namespace {

// The lowest byte comes first, so 8 becomes 08 00 00 00.
std::string Word(_dword value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[size_t(i)] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The 8 value bytes of each type.
std::string Boolean(bool value) { return std::string(1, char(value)) + std::string(7, '\0'); }
// The double is copied in the byte order of the machine that runs the test.
std::string Number(double value)
{
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}
// A text value is an index into the buffer's string list, padded to 8 bytes.
std::string Text(_dword index) { return Word(index) + std::string(4, '\0'); }

// A node of a compiled configuration buffer.
struct Node {
    // An indexed value is one type byte and its value, 9 bytes for a plain value. Its position in
    // the list is its key, starting at 1.
    Node& Add(_byte type, const std::string& value)
    {
        mIndexed++;
        mValues += char(type) + value;
        return *this;
    }
    // Type 4 is a table. Its bytes follow the type byte directly, without the 8 value bytes of the
    // other types.
    Node& Add(const Node& table) { return Add(4, table.Bytes()); }
    // A named entry has 24 bytes: the name's string index at 0, the value at 8, and the type at 21
    // within the last 8 bytes.
    Node& Set(_dword name, _byte type, const std::string& value)
    {
        mNamed++;
        std::string entry = Word(name) + std::string(4, '\0') + value + std::string(8, '\0');
        entry[21] = char(type);
        mEntries += entry;
        return *this;
    }
    // The entry itself has an empty value. The table's bytes come right after it and before the
    // next entry, so entries can't be found by multiplying an index by 24.
    Node& Set(_dword name, const Node& table)
    {
        Set(name, 4, std::string(8, '\0'));
        mEntries += table.Bytes();
        return *this;
    }
    // The header has 24 bytes, two counts and 16 zeros, and is followed by all indexed values and
    // then all named entries. An empty node is just the header.
    std::string Bytes() const { return Word(mIndexed) + Word(mNamed) + std::string(16, '\0') + mValues + mEntries; }

    _dword mIndexed = 0;
    _dword mNamed = 0;
    std::string mValues;
    std::string mEntries;
};

// The string list has no count. A word of 0xFFFFFFFF in the place of a length ends it, and the
// root table follows.
std::string Buffer(const std::string& name, const std::vector<std::string>& strings, const Node& root)
{
    std::string bytes = "LUC1" + Word(_dword(name.size())) + name;
    for (const std::string& text : strings)
        bytes += Word(_dword(text.size())) + text;
    return bytes + Word(0xFFFFFFFF) + root.Bytes();
}

// The values are indexes into the string list passed in Settings, so both must keep the same
// order: _TITLE is 0 and _PORT is 5.
enum : _dword { _TITLE, _VEXEL, _SERVERS, _HOST, _EXAMPLE, _PORT };

// settings = { true, 2.5, title = "Vexel", servers = { { host = "a.example", port = 8080 } } }
std::string Settings()
{
    // The tree is built from the inside out, because adding a node copies its bytes and later
    // changes to it would be lost.
    Node server;
    server.Set(_HOST, 3, Text(_EXAMPLE)).Set(_PORT, 2, Number(8080));
    Node servers;
    servers.Add(server);
    Node root;
    root.Add(1, Boolean(true)).Add(2, Number(2.5)).Set(_TITLE, 3, Text(_VEXEL)).Set(_SERVERS, servers);
    return Buffer("settings", {"title", "Vexel", "servers", "host", "a.example", "port"}, root);
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

class ConfigTest : public ScriptTest {
protected:
    // DoBuffer returns nothing for a refused buffer too, so a test has to look at Handle or the
    // log to learn whether the tree was loaded.
    void Load(const std::string& bytes, const char16_t* name = u"settings.luc")
    {
        ByteBuffer buffer;
        buffer.Assign(bytes.data(), _dword(bytes.size()));
        buffer.SetName(name);
        EXPECT_TRUE(mManager->DoBuffer(buffer, _RESULT_CONVERT).IsEmpty());
    }
    // Loading defines two globals from the buffer's name: settings for scripts and settings_host,
    // whose pointer SaveConfig takes.
    const void* Handle() { return mManager->GetField(nullptr, "settings_host").GetPointer(); }
};

TEST_F(ConfigTest, ScriptsReadTheTreeThroughItsBox)
{
    Load(Settings());
    ASSERT_NE(Handle(), nullptr);
    EXPECT_EQ(RunText("return type(settings_host) .. ' ' .. type(settings)"), "userdata userdata");
    EXPECT_EQ(RunText("return settings.title"), "Vexel");
    // The length counts only the indexed values, not title and servers.
    EXPECT_TRUE(RunBool("return settings[1] == true and settings[2] == 2.5 and #settings == 2"));
    EXPECT_EQ(RunText("return settings.servers[1].host"), "a.example");
    EXPECT_EQ(RunNumber("return settings.servers[1].port"), 8080.0);
    EXPECT_TRUE(RunBool("return settings.missing == nil and settings.title.x == nil"));
    // The box is a userdata, so the test iterates with __luaconf.pairs. The keys are sorted as
    // texts to make the check independent of the iteration order.
    EXPECT_EQ(RunText("local keys = {} for k, v in __luaconf.pairs(settings) do keys[#keys + 1] = tostring(k) end "
                      "table.sort(keys) return table.concat(keys, ',')"),
              "1,2,servers,title");
    EXPECT_EQ(RunText("return getmetatable(settings)"), "luaconf");
}

TEST_F(ConfigTest, WritesReachTheTreeAndSaveConfigWritesThemAsScriptText)
{
    Load(Settings());
    // The writes cover a replaced text, a removed field, an appended index, a whole script table
    // and a second path to an existing table. The zero inside the text is a Lua escape, because
    // Run passes the code on as a zero-terminated text.
    Run("settings.title = 'New' settings.servers[1].port = nil settings[3] = 'third' "
        "settings.extra = { 1, 2, { deep = 'line\\n\"quoted\"\\0end' }, ['not a name'] = true, ['end'] = 0 } "
        "local servers = settings.servers settings.alias = servers");
    EXPECT_TRUE(LastError().empty()) << LastError();
    EXPECT_TRUE(RunBool("return settings.extra[3].deep == 'line\\n\"quoted\"\\0end'"));

    TempDir dir;
    std::string path = dir / "saved.lua";
    // The name given here becomes the global in the saved text and need not be the name the tree
    // was loaded under.
    ASSERT_TRUE(mManager->SaveConfig(Handle(), u"restored", Wide(path).c_str()));
    std::string text = ReadText(path);
    EXPECT_EQ(text.rfind("_G.restored = {", 0), 0u) << text;

    // The text rebuilds the same values in a fresh state.
    mManager->SwitchScriptState(mManager->CreateScriptState(nullptr));
    EXPECT_TRUE(mManager->DoFile(Wide(path).c_str(), _RESULT_DISCARD).IsEmpty());
    EXPECT_TRUE(LastError().empty()) << LastError();
    // 'not a name' and the keyword 'end' can't be written as bare field names, so their return
    // proves that such keys are quoted. The removed port stays nil, and alias leads to the same
    // host as servers.
    EXPECT_TRUE(RunBool("local r = restored return r.title == 'New' and r[1] == true and r[2] == 2.5 and "
                        "r[3] == 'third' and r.servers[1].host == 'a.example' and r.servers[1].port == nil and "
                        "r.alias[1].host == 'a.example' and r.extra[2] == 2 and r.extra['not a name'] == true "
                        "and r.extra['end'] == 0 and r.extra[3].deep == 'line\\n\"quoted\"\\0end'"));
}

TEST_F(ConfigTest, RefusedWritesChangeNothing)
{
    Load(Settings());
    // The cases put the unsupported part at different depths. In { x = { print } } it is found
    // only inside the nested table, and still nothing of the outer table may be kept.
    struct Case {
        const char* code;
        const char* error;
    } cases[] = {
        {"settings.f = print", "config values are"},
        {"local t = {1} t.self = t settings.t = t", "cannot contain itself"},
        {"settings.t = { x = { print } }", "config values are"},
        {"settings[settings] = 1", "config keys are"},
        {"settings.t = { [{}] = 1 }", "config keys are"},
    };
    // The tree is loaded once for all cases, so a write that was applied in part would also show
    // up in the cases after it.
    for (const Case& test : cases) {
        Run(test.code);
        EXPECT_NE(LastError().find(test.error), std::string::npos) << test.code << ": " << LastError();
        EXPECT_TRUE(RunBool("return settings.f == nil and settings.t == nil")) << test.code;
    }
}

TEST_F(ConfigTest, SaveConfigFailuresAreLoggedAndWriteNothing)
{
    Load(Settings());
    TempDir dir;
    std::string path = dir / "saved.lua";
    LogCapture log;
    int local = 0;
    // The address of a local is not a loaded tree and must be refused without being used as one.
    EXPECT_FALSE(mManager->SaveConfig(&local, u"settings", Wide(path).c_str()));
    EXPECT_TRUE(log.TraceContains("[LS] Convert config needs a conf object"));
    // The name goes into the script text, so one that carries code of its own must be refused.
    EXPECT_FALSE(mManager->SaveConfig(Handle(), u"x = 1 --", Wide(path).c_str()));

    // A path below a regular file can't be created, which makes opening the output fail.
    std::string blocker = dir.Write("file", "a file, not a folder");
    EXPECT_FALSE(mManager->SaveConfig(Handle(), u"settings", Wide(blocker + "/saved.lua").c_str()));
    EXPECT_TRUE(log.TraceContains("[LS] Can't create file for saving config"));

    // Storing an existing box links to its table instead of copying it, so this makes a cycle: the
    // server now contains the list that contains it. The cycle is reported when the tree is saved.
    Run("settings.servers[1].back = settings.servers");
    EXPECT_FALSE(mManager->SaveConfig(Handle(), u"settings", Wide(path).c_str()));
    EXPECT_TRUE(log.TraceContains("contains itself"));
    EXPECT_FALSE(std::ifstream(path).good()) << "nothing is written";
}

TEST_F(ConfigTest, BadBuffersAreRefusedAndNeverFollowed)
{
    std::string good = Settings();
    std::vector<std::string> bad;
    // Every cut from 4 bytes up keeps the "LUC1" mark, so each one is still taken for a compiled
    // buffer and has to fail on its missing data.
    for (size_t length = 4; length < good.size(); length++)
        bad.push_back(good.substr(0, length));
    bad.push_back(good + "x");

    Node tooMany;
    tooMany.mIndexed = 0xFFFFFFFF;
    bad.push_back(Buffer("settings", {}, tooMany));
    Node tooManyNamed;
    // 0x10000000 entries of 24 bytes are 0x180000000 bytes. In 32 bits that wraps to 0x80000000,
    // so a size check has to be made without overflow.
    tooManyNamed.mNamed = 0x10000000;
    bad.push_back(Buffer("settings", {}, tooManyNamed));
    bad.push_back(Buffer("settings", {"x"}, Node().Set(7, 2, Number(1))));
    // The list has one string, so index 1 is the first one past its end.
    bad.push_back(Buffer("settings", {"x"}, Node().Add(3, Text(1))));
    bad.push_back(Buffer("settings", {}, Node().Add(9, Number(1))));
    bad.push_back(Buffer("x=1 print", {}, Node()));
    // The string claims 0x7FFFFFFF bytes, but three follow.
    bad.push_back("LUC1" + Word(8) + "settings" + Word(0x7FFFFFFF) + "abc");
    Node deep;
    // Each pass wraps the tree in one more table, leaving _MAX_DEPTH + 2 tables below the root.
    // The tree that loads further down has _MAX_DEPTH.
    for (int i = 0; i < ConfigTree::_MAX_DEPTH + 2; i++) {
        Node outer;
        outer.Add(deep);
        deep = outer;
    }
    bad.push_back(Buffer("settings", {}, deep));

    for (const std::string& bytes : bad) {
        // A new capture for each buffer keeps an earlier refusal from satisfying the check.
        LogCapture log;
        Load(bytes);
        EXPECT_TRUE(log.TraceContains("[LS] Compiled configuration buffer 'settings.luc' is refused"))
            << bad.size() << " bytes " << bytes.size();
        // x would be set if the buffer name "x=1 print" were ever run as code, so this checks for
        // that as well as for a loaded tree.
        EXPECT_TRUE(Run("return settings_host or x").IsEmpty());
    }
    // A tree nested just within the limit loads.
    Node within;
    for (int i = 0; i < ConfigTree::_MAX_DEPTH; i++) {
        Node outer;
        outer.Add(within);
        within = outer;
    }
    Load(Buffer("settings", {}, within));
    EXPECT_NE(Handle(), nullptr);
}

} // namespace VexelTest
