// Variable <-> script values, in both directions, and the kind-directed reads.
#include "script_fixture.h"

using namespace Vexel;

namespace VexelTest {

namespace {

// The setter follows the kind: floating kinds keep the fraction, a bool is true for any value but
// 0, and the rest are cut to a 64-bit integer first.
Variable Scalar(_dword type, double value)
{
    Variable result(u"", type);
    if (type == Variable::_TYPE_FLOAT || type == Variable::_TYPE_DOUBLE)
        result.SetDouble(value);
    else if (type == Variable::_TYPE_BOOL)
        result.SetBool(value != 0);
    else
        result.SetInteger(std::int64_t(value));
    return result;
}

} // namespace

TEST_F(ScriptTest, TreesGoIntoScriptsAsTables)
{
    Variable tree(u"", Variable::_TYPE_MAP);
    // Texts reach Lua as UTF-8: U+4F60 becomes e4 bd a0 and U+597D becomes e5 a5 bd, the bytes
    // compared below.
    tree.AppendChild(u"name", Variable::_TYPE_TEXT).SetText(u"\u4f60\u597d");
    // Five billion does not fit in 32 bits but is exact in a Lua number, which holds whole numbers
    // up to 2^53. The mask after it has all 32 bits set and has to arrive as 4294967295, not as
    // -1.
    tree.AppendChild(u"big", Variable::_TYPE_INT64).SetInteger(5000000000ll);
    tree.AppendChild(u"mask", Variable::_TYPE_UINT32).SetInteger(0xFFFFFFFFll);
    tree.AppendChild(u"ratio", Variable::_TYPE_FLOAT).SetDouble(0.5);
    tree.AppendChild(u"on", Variable::_TYPE_BOOL).SetBool(true);
    // The length is given because the zero byte in the middle would otherwise end the data after
    // one character.
    tree.AppendChild(u"raw", Variable::_TYPE_BYTES).SetBytes("a\0b", 3);
    Variable& keyed = tree.AppendChild(u"ignored", Variable::_TYPE_INT32);
    keyed.SetInteger(9);
    // A numeric key takes the place of the name: the script finds the value at tree[3], and
    // tree.ignored is nil.
    keyed.SetNumericKey(3);
    Variable& list = tree.AppendChild(u"list", Variable::_TYPE_ARRAY | Variable::_TYPE_INT32);
    list.AppendElements(3);
    // Children count from 0 and Lua arrays from 1, so child 0 with 10 becomes list[1] and child 2
    // with 30 becomes list[3].
    for (_dword i = 0; i < 3; i++)
        list.GetChild(i).SetInteger(10 * (i + 1));
    // With nullptr as the object the field is a global of the script state.
    mManager->SetField(nullptr, "tree", tree);

    EXPECT_TRUE(RunBool("return tree.name == '\xe4\xbd\xa0\xe5\xa5\xbd' and tree.big == 5000000000 and "
                        "tree.mask == 4294967295 and tree.ratio == 0.5 and tree.on == true and "
                        "tree.raw == 'a\\0b' and tree[3] == 9 and tree.ignored == nil and "
                        "#tree.list == 3 and tree.list[1] == 10 and tree.list[3] == 30"))
        << LastError();
}

TEST_F(ScriptTest, TablesComeBackAsMapsOrArrays)
{
    Run("value = { title = 'x', [2.5] = true, list = { 'a', 'b' }, empty = {}, nested = { deep = { 1 } } }");
    Variable value = mManager->GetField(nullptr, "value");
    ASSERT_TRUE(value.IsMap());
    EXPECT_EQ(value.Find(u"title").GetText(), u"x");
    Variable& list = value.Find(u"list");
    ASSERT_TRUE(list.IsArray());
    ASSERT_EQ(list.ChildCount(), 2u);
    // Lua's element 2 is child 1 of the array.
    EXPECT_EQ(list.GetChild(1).GetText(), u"b");
    // An empty table has no keys that could mark it as an array, so it is read as a map.
    EXPECT_TRUE(value.Find(u"empty").IsMap());
    // Find follows a dotted path through nested maps.
    EXPECT_EQ(value.Find(u"nested.deep").ChildCount(), 1u);
    bool foundNumeric = false;
    // Lua gives no order for the keys of a table, so the child is searched for instead of read at
    // a fixed index. The key 2.5 is kept as a number and also written into the name.
    for (_dword i = 0; i < value.ChildCount(); i++) {
        const Variable& child = value.GetChild(i);
        if (child.HasNumericKey()) {
            foundNumeric = true;
            EXPECT_EQ(child.NumericKey(), 2.5);
            EXPECT_EQ(child.Name(), u"2.5");
            EXPECT_EQ(child.Kind(), Variable::_TYPE_BOOL);
        }
    }
    EXPECT_TRUE(foundNumeric);
}

TEST_F(ScriptTest, CyclicAndExplodingTablesAreReadWithinLimits)
{
    Run("loop = { name = 'loop' } loop.self = loop");
    Variable value = mManager->GetField(nullptr, "loop");
    EXPECT_TRUE(value.IsMap());
    EXPECT_EQ(value.Find(u"name").GetText(), u"loop");
    EXPECT_EQ(value.Find(u"self").Type(), Variable::_TYPE_NONE) << "a table met inside itself is empty";
    // 2^64 paths through 64 shared tables: the read stops at its value budget.
    Run("wide = {} for i = 1, 64 do wide = { wide, wide } end");
    Variable wide = mManager->GetField(nullptr, "wide");
    ASSERT_TRUE(wide.IsArray());
    // Only the outermost table is checked; how deep the read gets before its budget runs out is
    // left open.
    EXPECT_EQ(wide.ChildCount(), 2u);
}

TEST_F(ScriptTest, ScalarsRoundTrip)
{
    struct Case {
        Variable value;
        const char* check;
    } cases[] = {
        {Scalar(Variable::_TYPE_INT8, -5), "return v == -5"},
        {Scalar(Variable::_TYPE_UINT16, 65535), "return v == 65535"},
        {Scalar(Variable::_TYPE_DOUBLE, 1.25), "return v == 1.25"},
        {Scalar(Variable::_TYPE_BOOL, 0), "return v == false"},
        {Variable(u"", Variable::_TYPE_NONE), "return v == nil"},
        {Variable(u"", Variable::_TYPE_OBJECT), "return v == nil"},
    };
    for (const Case& test : cases) {
        // Each case overwrites the global v that its check reads. An empty Variable and an object
        // without a pointer both arrive as nil.
        mManager->SetField(nullptr, "v", test.value);
        EXPECT_TRUE(RunBool(test.check)) << test.check;
    }
    // A plain pointer that is no bound object stays a pointer.
    int marker = 0;
    Variable pointer(u"", Variable::_TYPE_OBJECT);
    pointer.SetPointer(&marker);
    mManager->SetField(nullptr, "p", pointer);
    EXPECT_TRUE(RunBool("return type(p) == 'userdata'"));
    EXPECT_EQ(mManager->GetField(nullptr, "p").GetPointer(), &marker);
}

TEST_F(ScriptTest, DirectedReadsConvertToTheAskedKind)
{
    lua_State* state = mManager->GetLuaState();
    // Numbers are cut toward zero and then fitted to the kind. 300.7 becomes 300 and wraps in
    // eight bits to 300 - 256 = 44, and -2.9 becomes -2. 1e300 is held at the largest 64-bit
    // integer, and 0/0, which is not a number, gives 0. For text kinds only the text column is
    // compared.
    struct Case {
        const char* code;
        _dword type;
        double number;
        std::u16string text;
    } cases[] = {
        {"return 300.7", Variable::_TYPE_UINT8, 44, u""},
        {"return -2.9", Variable::_TYPE_INT32, -2, u""},
        {"return 1e300", Variable::_TYPE_INT64, double(INT64_MAX), u""},
        {"return 0/0", Variable::_TYPE_INT32, 0, u""},
        {"return '12'", Variable::_TYPE_DOUBLE, 12, u""},
        {"return 2.5", Variable::_TYPE_TEXT, 0, u"   2.50000"},
        {"return true", Variable::_TYPE_TEXT, 0, u"true"},
    };
    for (const Case& test : cases) {
        // The value is left on the stack so that ReadVariable can take it from index -1. Reading
        // does not remove it, so every pass pops it afterwards.
        mManager->DoString(Wide(test.code).c_str(), u"t", _RESULT_LEAVE);
        // The kind set here steers the conversion, and the read must change neither it nor the
        // name.
        Variable value(u"named", test.type);
        mManager->ReadVariable(state, -1, value);
        lua_pop(state, 1);
        EXPECT_EQ(value.Type(), test.type) << test.code;
        EXPECT_EQ(value.Name(), u"named") << test.code;
        if (test.type == Variable::_TYPE_TEXT)
            EXPECT_EQ(std::u16string(value.GetText().View()), test.text) << test.code;
        else
            EXPECT_EQ(value.GetDouble(), test.number) << test.code;
    }
    // Lua itself turns the escape into a zero byte, giving a string of three bytes. The length has
    // to come from Lua, since a search for the terminator would stop at 1.
    mManager->DoString(u"return 'a\\0b'", u"t", _RESULT_LEAVE);
    Variable bytes(u"", Variable::_TYPE_BYTES);
    mManager->ReadVariable(state, -1, bytes);
    lua_pop(state, 1);
    ASSERT_EQ(bytes.GetByteLength(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetBytes()), 3), std::string("a\0b", 3));
}

TEST_F(ScriptTest, FieldsOfObjects)
{
    Run("w = Widget.new()");
    // The pointer that comes back is the native object behind w, so it can also serve as the
    // object argument of GetField and SetField.
    auto* widget = static_cast<Widget*>(mManager->GetField(nullptr, "w").GetPointer());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(mManager->GetField(widget, "width").GetDouble(), 100.0) << "reads go through getters";
    mManager->SetField(widget, u"width", Scalar(Variable::_TYPE_INT32, 5));
    EXPECT_EQ(widget->mWidth, 100) << "writes are raw";
    // The write went past the setter: mWidth keeps its 100, and the 5 is stored on the script side
    // of the object, where rawget finds it.
    EXPECT_EQ(RunNumber("return rawget(w, 'width')"), 5.0);
}

} // namespace VexelTest
