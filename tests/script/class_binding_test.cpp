// Native classes and objects seen from scripts: lookups, accessors, lifetime, the call protocol.
#include "script_fixture.h"

#include "common/byte_buffer.h"
#include "common/engine_globals.h"
#include "support/consistency_reports.h"

using namespace Vexel;

namespace VexelTest {

namespace {

// The object that a script stored in the global `name`.
Widget* GlobalWidget(LuaScriptManager& manager, const char* name)
{
    // The cast is unchecked, so the global must hold a Widget. Callers that go on to dereference
    // the result and can't be sure of it assert on null first.
    Variable value = manager.GetField(nullptr, name);
    return static_cast<Widget*>(value.GetPointer());
}

// One field of each kind of value, written through setters or all at once by a method.
class Gauge : public ScriptObject {
public:
    int mCount = 0;
    std::uint32_t mMask = 0;
    bool mOn = false;
    double mLevel = 0;
    std::u16string mLabel;
};

// Factory handed to BeginClass. Gauge.new() in a script ends up here, and the object then belongs
// to the script state, whose collector deletes it.
ScriptObject* CreateGauge() { return new Gauge; }
int GaugeCount(Gauge* self) { return self->mCount; }
void SetGaugeCount(Gauge* self, int count) { self->mCount = count; }
std::uint32_t GaugeMask(Gauge* self) { return self->mMask; }
void SetGaugeMask(Gauge* self, std::uint32_t mask) { self->mMask = mask; }
bool GaugeOn(Gauge* self) { return self->mOn; }
void SetGaugeOn(Gauge* self, bool on) { self->mOn = on; }
double GaugeLevel(Gauge* self) { return self->mLevel; }
void SetGaugeLevel(Gauge* self, double level) { self->mLevel = level; }
String GaugeLabel(Gauge* self) { return String(self->mLabel.c_str()); }
// Copies the characters into the gauge's own string, so the label does not depend on the lifetime
// of the text passed in.
void SetGaugeLabel(Gauge* self, StringPtr label) { self->mLabel = std::u16string(label.View()); }
void ConfigureGauge(Gauge* self, int count, std::uint32_t mask, bool on, double level, StringPtr label)
{
    // Goes through the same setters that the properties use. A difference between two gauges can
    // then come only from how the values were converted on the way in.
    SetGaugeCount(self, count);
    SetGaugeMask(self, mask);
    SetGaugeOn(self, on);
    SetGaugeLevel(self, level);
    SetGaugeLabel(self, label);
}

} // namespace

TEST_F(ScriptTest, SettersConvertTheirValueAsMethodArgumentsAre)
{
    // Setters read numbers and flags straight from their fixed stack position rather than through
    // the argument getters; each value must still come out as a method's argument does.
    mManager->BeginClass("Gauge", CreateGauge);
    BindProperty(*mManager, "count", GaugeCount, SetGaugeCount);
    BindProperty(*mManager, "mask", GaugeMask, SetGaugeMask);
    BindProperty(*mManager, "on", GaugeOn, SetGaugeOn);
    BindProperty(*mManager, "level", GaugeLevel, SetGaugeLevel);
    BindProperty(*mManager, "label", GaugeLabel, SetGaugeLabel);
    BindMethod(*mManager, "configure", ConfigureGauge);
    mManager->EndClass();
    // Two objects get the same values: one by property writes, the other by a single method call.
    Run("set, called = Gauge.new(), Gauge.new()");
    auto* set = static_cast<Gauge*>(mManager->GetField(nullptr, u"set").GetPointer());
    auto* called = static_cast<Gauge*>(mManager->GetField(nullptr, u"called").GetPointer());
    ASSERT_TRUE(set != nullptr && called != nullptr);
    // The two paths are compared with each other, not with fixed results. The values cover
    // fractions, negative numbers, text with and without a number in it, nil, flags, numbers too
    // large for 32 bits (4294967297 is 2^32 + 1), not-a-number, a table and a non-ASCII character
    // in UTF-8.
    for (const char* value : {"12.9", "-3.7", "'7'", "'wide'", "nil", "true", "false", "1e300", "-1e300", "0/0",
                              "4294967297", "-1", "{}", "'\xe4\xbd\xa0'"}) {
        std::string v = value;
        Run("set.count = " + v + " set.mask = " + v + " set.on = " + v + " set.level = " + v + " set.label = " + v);
        // Checked before the fields, because two calls that both failed would leave equal fields
        // behind and pass the comparison.
        EXPECT_EQ(LastError(), "") << value;
        Run("called:configure(" + v + ", " + v + ", " + v + ", " + v + ", " + v + ")");
        EXPECT_EQ(LastError(), "") << value;
        EXPECT_EQ(set->mCount, called->mCount) << value;
        EXPECT_EQ(set->mMask, called->mMask) << value;
        EXPECT_EQ(set->mOn, called->mOn) << value;
        // 0/0 gives not-a-number, which differs from itself. The second half accepts the pair when
        // both sides are such a value.
        EXPECT_TRUE(set->mLevel == called->mLevel || (set->mLevel != set->mLevel && called->mLevel != called->mLevel))
            << value << ": " << set->mLevel << " and " << called->mLevel;
        // Each {} in the code above creates a new table, so the two labels hold different
        // addresses even when both conversions are right.
        if (v != "{}") {  // a table's text names its address
            EXPECT_EQ(set->mLabel, called->mLabel) << value;
        }
    }
    // The integer property drops the fraction and the double keeps it: 41 + 41.5 = 82.5.
    EXPECT_EQ(RunNumber("set.count = 41.5 set.level = 41.5 return set.count + set.level"), 41.0 + 41.5);
}

TEST_F(ScriptTest, ClassTableIsTheObjectsMetatable)
{
    // Fields and handlers placed in the class table therefore apply to each of its objects without
    // being copied into them.
    EXPECT_TRUE(RunBool("local w = Widget.new() return getmetatable(w) == Widget"));
    EXPECT_EQ(RunText("return Widget.typestr"), "Widget");
    EXPECT_EQ(RunText("return Widget.new().typestr"), "Widget");
    // pcall returns false as its first result when setmetatable raises. A script that could swap
    // the metatable would cut the object off from its accessors.
    EXPECT_FALSE(RunBool("return pcall(setmetatable, Widget.new(), {})")) << "the metatable is protected";
}

TEST_F(ScriptTest, PropertiesGoThroughTheirAccessors)
{
    Run("w = Widget.new() w.width = 800 w.note = 'plain'");
    Widget* widget = GlobalWidget(*mManager, "w");
    ASSERT_NE(widget, nullptr);
    // Reads the native field directly. A plain script field named width would satisfy the script
    // read below but leave this at 100.
    EXPECT_EQ(widget->mWidth, 800);
    EXPECT_EQ(RunNumber("return w.width"), 800.0);
    EXPECT_EQ(RunText("return w.note"), "plain") << "a field without accessor is a plain field";
    EXPECT_EQ(RunText("return w.title"), "untitled");
    // No setter: a plain field shadows the read-only property.
    EXPECT_EQ(RunText("w.title = 'mine' return w.title"), "mine");
    // A name with no field, getter or class member gives nil, which converts to an empty Variable,
    // and raises no error.
    EXPECT_TRUE(Run("return w.nothing").IsEmpty());
    EXPECT_TRUE(RunBool("return rawget(w, 'width') == nil")) << "accessors are not plain fields";
}

TEST_F(ScriptTest, FieldsOfTheClassComeBeforeGettersOfTheSameName)
{
    // The handlers try the getters first; the class's own fields must still win, whenever they
    // were added, and a getter must come back once its name is free again.
    EXPECT_EQ(RunNumber("w = Widget.new() Widget.width = 5 return w.width"), 5.0);
    // Reads and writes take different paths here: the write reaches the native field, while the
    // read still finds the class's 5.
    EXPECT_EQ(RunNumber("w.width = 7 return w.width"), 5.0) << "the setter still runs";
    EXPECT_EQ(GlobalWidget(*mManager, "w")->mWidth, 7);
    // Assigning nil removes the class field. The getter answers again and shows the 7 that the
    // setter stored while it was hidden.
    EXPECT_EQ(RunNumber("Widget.width = nil return w.width"), 7.0);

    Variable label(u"", Variable::_TYPE_TEXT);
    label.SetText(u"constant");
    // memberFirst tells whether the method or constant is added before the property of the same
    // name, since registration order must not decide which one wins.
    struct Case {
        const char* className;
        bool memberFirst;
        bool constant;
    } cases[] = {{"MethodAfter", false, false}, {"MethodBefore", true, false}, {"ConstantBefore", true, true}};
    for (const Case& test : cases) {
        // A class of its own for each case, so that members bound in one case cannot affect the
        // next.
        mManager->BeginClass(test.className, CreateWidget);
        auto addMember = [&] {
            if (test.constant)
                mManager->AddConstant("width", label, false);
            else
                BindMethod(*mManager, "width", WidgetHalf);
        };
        if (test.memberFirst)
            addMember();
        BindProperty(*mManager, "width", WidgetWidth, SetWidgetWidth);
        if (!test.memberFirst)
            addMember();
        mManager->EndClass();
        std::string object = std::string(test.className) + ".new()";
        // The getter would yield a number, so the type alone tells which member won: "function"
        // for the method, "string" for the constant.
        EXPECT_EQ(RunText("return type(" + object + ".width)"), test.constant ? "string" : "function")
            << test.className;
    }
}

// WidgetBroken sets an error and still returns 0. The read must raise the error instead of handing
// that 0 to the script.
TEST_F(ScriptTest, FailingGetterRaisesItsErrorAtTheRead)
{
    // The handler hands the read on to the getter as a tail call: the error still reaches the
    // reading script, and the getter's call frame is closed.
    EXPECT_EQ(RunText("local w = Widget.new() local ok, message = pcall(function() return w.broken end) return message"),
              "no size yet");
    // Getters keep working after the failure: 7 from width plus 1 because title still reads
    // 'untitled' makes 8.
    EXPECT_EQ(RunNumber("local w = Widget.new() w.width = 7 return w.width + (w.title == 'untitled' and 1 or 0)"), 8.0)
        << LastError();
}

TEST_F(ScriptTest, MethodsReadTypedArgumentsWithDefaults)
{
    // One widget serves all the cases, so an omitted argument must overwrite what the previous
    // call left, not just leave the field alone.
    Run("w = Widget.new()");
    Widget* widget = GlobalWidget(*mManager, "w");
    ASSERT_NE(widget, nullptr);
    // The cases fix the conversion rules. Text without a number gives 0, 12.9 is cut to 12, and
    // the number 3 becomes text ten characters wide with five decimals. An explicit nil reads as
    // the text "nil" while a missing text is empty. The flag follows Lua's truth rules, so 0 is
    // true. Surplus arguments are ignored.
    struct Case {
        const char* call;
        int width;
        std::u16string title;
        bool flag;
    } cases[] = {
        {"w:configure(640, 'caption', true)", 640, u"caption", true},
        {"w:configure()", 0, u"", false},
        {"w:configure('wide', nil, 0)", 0, u"nil", true},
        {"w:configure(12.9, 3, false, 'extra', {})", 12, u"   3.00000", false},
        {"w:configure(1, '\xe4\xbd\xa0\xe5\xa5\xbd')", 1, u"\u4f60\u597d", false},
    };
    for (const Case& test : cases) {
        Run(test.call);
        EXPECT_EQ(LastError(), "") << test.call;
        EXPECT_EQ(widget->mWidth, test.width) << test.call;
        EXPECT_EQ(widget->mTitle, test.title) << test.call;
        EXPECT_EQ(widget->mFlag, test.flag) << test.call;
    }
    // A long text must pass through argument and result without being cut.
    EXPECT_EQ(RunText("return w:configure(5, string.rep('x', 3000), true)"), std::string(3000, 'x'));
    EXPECT_EQ(RunNumber("return w:half(5)"), 2.5);
}

// Converting a gives "w+1" through a nested join, then converting b gives "w+2" the same way. If
// the nested call reused the storage of the outer one, the first text would be lost before the
// outer join puts them together as "w+1+w+2".
TEST_F(ScriptTest, TextsOfACallSurviveNativeCallsMadeWhileReadingThem)
{
    // Converting each argument runs a script that makes a native call with texts of its own.
    EXPECT_EQ(RunText("function Widget:tostring() return self:join('w', tostring(self.width)) end "
                      "local a, b = Widget.new(), Widget.new() a.width = 1 b.width = 2 "
                      "return Widget.new():join(a, b)"),
              "w+1+w+2");
    EXPECT_EQ(RunText("return Widget.new():join(string.rep('x', 1500), 'short')"), std::string(1500, 'x') + "+short");
}

TEST_F(ScriptTest, MethodCalledWithoutSelfDoesNothing)
{
    Run("w = Widget.new()");
    Widget* widget = GlobalWidget(*mManager, "w");
    // The dot call puts 5 where the object belongs. select('#') counts results, so 0 means that
    // nothing was returned, not even a nil.
    EXPECT_EQ(RunNumber("return select('#', w.configure(5, 'x', true))"), 0.0);
    // WidgetConfigure increments mCalls on entry, so zero shows that the native function was not
    // run on this widget.
    EXPECT_EQ(widget->mCalls, 0);
    EXPECT_EQ(LastError(), "");
}

TEST_F(ScriptTest, FunctionsAddedToTheClassReachExistingObjects)
{
    // The object exists before the function is added, and its default width of 100 doubles to 200.
    EXPECT_EQ(RunNumber("local w = Widget.new() function Widget:double() return self.width * 2 end return w:double()"),
              200.0);
    // The function is not a raw field of the class table, yet a normal lookup finds it. Code that
    // inspects the class with rawget will miss such functions.
    EXPECT_TRUE(RunBool("return rawget(Widget, 'double') == nil and Widget.double ~= nil"));
}

TEST_F(ScriptTest, PendingErrorIsRaisedVerbatim)
{
    // The format characters must come out unchanged, and the exact comparison also rules out a
    // source position in front of the message.
    EXPECT_EQ(RunText("local ok, message = pcall(function() local w = Widget.new() return w:fail() end) return message"),
              "bad %d %s value");
    // pcall returns false and the message, and nothing from the native function follows them.
    EXPECT_EQ(RunNumber("local w = Widget.new() return select('#', pcall(w.fail, w))"), 2.0);
    Run("Widget.new():fail()");
    // rfind from position 0 is a prefix test: an uncaught error may carry more text after the
    // message.
    EXPECT_EQ(LastError().rfind("bad %d %s value", 0), 0u) << LastError();
}

TEST_F(ScriptTest, UnreferencedObjectsAreCollected)
{
    Run("for i = 1, 10 do Widget.new() end");
    mManager->CollectGarbage();
    // SetUp resets the counter, so zero means that all ten widgets were deleted.
    EXPECT_EQ(Widget::sAlive, 0);
    Run("keep = Widget.new()");
    mManager->CollectGarbage();
    EXPECT_EQ(Widget::sAlive, 1);
    Run("keep = nil");
    mManager->CollectGarbage();
    EXPECT_EQ(Widget::sAlive, 0);
}

TEST_F(ScriptTest, NativeObjectsStayAnchoredUntilHandedToAScript)
{
    auto* widget = new Widget;
    // No script refers to this widget yet. The anchor made by binding is what keeps it through the
    // collection below.
    mManager->BindObject("Widget", widget, false);
    mManager->CollectGarbage();
    EXPECT_EQ(Widget::sAlive, 1) << "anchored";
    // A child made by a method, never stored by the script, is collected.
    Run("local w = Widget.new() w:makeChild()");
    mManager->CollectGarbage();
    // The one left is the anchored widget. Returning the child to the script ended its anchor, so
    // it went together with its parent w.
    EXPECT_EQ(Widget::sAlive, 1);
    Variable value(u"", Variable::_TYPE_OBJECT);
    value.SetPointer(widget);
    mManager->SetField(nullptr, "handed", value);
    mManager->CollectGarbage();
    EXPECT_EQ(Widget::sAlive, 1) << "still anchored: a global write has no context";
}

TEST_F(ScriptTest, HeldObjectsSurviveTheCollector)
{
    Run("held = Widget.new()");
    // The pointer has to be fetched while the global still exists, and the hold placed before the
    // global is cleared.
    Widget* widget = GlobalWidget(*mManager, "held");
    mManager->HoldObject(widget);
    Run("held = nil");
    for (int i = 0; i < 3; i++)
        mManager->CollectGarbage();
    // No script variable refers to the object any more; the hold alone keeps it.
    EXPECT_EQ(Widget::sAlive, 1);
    EXPECT_EQ(widget->mWidth, 100);
    // The first release ends the hold. The second has no matching hold and must neither fail nor
    // upset the count.
    mManager->ReleaseObject(widget);
    mManager->ReleaseObject(widget);  // not below zero
    mManager->CollectGarbage();
    EXPECT_EQ(Widget::sAlive, 0);
}

TEST_F(ScriptTest, LockedAndAttachedObjectsSurvive)
{
    Run("a = Widget.new() b = Widget.new() c = Widget.new()");
    Widget* a = GlobalWidget(*mManager, "a");
    Widget* b = GlobalWidget(*mManager, "b");
    Widget* c = GlobalWidget(*mManager, "c");
    mManager->LockObject(b);
    // The owner comes first: c now lives as long as a does.
    mManager->AttachObject(a, c);
    Run("b = nil c = nil");
    mManager->CollectGarbage();
    // Each survives for its own reason: a through its global, b through the lock, c through its
    // attachment to a.
    EXPECT_EQ(Widget::sAlive, 3);
    mManager->UnlockObject(b);
    mManager->DetachObject(a, c);
    mManager->CollectGarbage();
    // With the lock and the attachment undone, a is the only one left, still held by its global.
    EXPECT_EQ(Widget::sAlive, 1);
}

TEST_F(ScriptTest, DeletedNativeObjectLeavesAHarmlessTable)
{
    Run("w = Widget.new()");
    Widget* widget = GlobalWidget(*mManager, "w");
    // Native code deletes the object while the script still holds its table. The collector must
    // not delete it again when the table goes, or TearDown would see a count of -1.
    delete widget;
    EXPECT_EQ(Widget::sAlive, 0);
    // The call behaves like one without self: no results and no error.
    EXPECT_EQ(RunNumber("return select('#', w:configure(1, 'x', true))"), 0.0);
    EXPECT_TRUE(Run("return w.width").IsEmpty());
    // The setter finds no object in the cleared words: the value stays a plain field.
    EXPECT_EQ(RunNumber("w.width = 5 return rawget(w, 'width')"), 5.0);
    EXPECT_EQ(LastError(), "");
}

TEST_F(ScriptTest, HeldObjectOutlivesItsState)
{
    auto* widget = new Widget;
    mManager->BindObject("Widget", widget, false);
    mManager->HoldObject(widget);
    // Closing the state must leave the held widget alone. TearDown resets the manager again, which
    // does nothing on an empty pointer.
    mManager.reset();
    EXPECT_EQ(Widget::sAlive, 1);
    EXPECT_TRUE(widget->IsBound());
    // With the state gone nobody else will delete the widget, and its destructor must cope with
    // there being no manager.
    delete widget;
    EXPECT_EQ(Widget::sAlive, 0);
}

TEST_F(ScriptTest, ExtensibleObjectsKeepScriptFieldsApart)
{
    auto* widget = new Widget;
    // The last argument makes the object extensible; the other tests that bind natively pass
    // false.
    mManager->BindObject("Widget", widget, true);
    Variable value(u"", Variable::_TYPE_OBJECT);
    value.SetPointer(widget);
    mManager->SetField(nullptr, "ext", value);
    // The field reads back normally but is absent from the object's own table, so a raw lookup
    // returns nil.
    EXPECT_TRUE(RunBool("ext.onClick = function() return 'clicked' end return rawget(ext, 'onClick') == nil"));
    EXPECT_EQ(RunText("return ext.onClick()"), "clicked");
    // Being extensible does not bypass the accessors: width still reaches the native field.
    EXPECT_EQ(RunNumber("ext.width = 321 return ext.width"), 321.0);
    EXPECT_EQ(widget->mWidth, 321);
}

TEST_F(ScriptTest, ObjectTextShowsTheNativeAddress)
{
    Run("w = Widget.new()");
    Widget* widget = GlobalWidget(*mManager, "w");
    char expected[64];
    // The cast matches the %llx format on every platform. The longest text is 9 characters of
    // prefix, 16 hex digits and the terminator, well within 64.
    std::snprintf(expected, sizeof(expected), "table: 0x%llx", (unsigned long long) reinterpret_cast<std::uintptr_t>(widget));
    EXPECT_EQ(RunText("return tostring(w)"), expected);
    // A tostring function on the class replaces the address text, also for an object that already
    // exists.
    EXPECT_EQ(RunText("function Widget:tostring() return 'widget ' .. self.width end return tostring(w)"), "widget 100");
}

TEST_F(ScriptTest, NativeMethodsWorkFromCoroutines)
{
    // half(9) yields 4.5 from inside the coroutine, and the resumed call returns the width of 100,
    // which makes 104.5. Native calls must use the coroutine's own stack on both sides of the
    // yield.
    EXPECT_EQ(RunNumber("local w = Widget.new() "
                        "local co = coroutine.wrap(function(x) local a = w:half(x) coroutine.yield(a) return w.width end) "
                        "local first = co(9) return first + co()"),
              104.5);
}

TEST_F(ScriptTest, FunctionsStoredOnObjects)
{
    Run("w = Widget.new() w.handler = function(self, n) return n * 3 end");
    Widget* widget = GlobalWidget(*mManager, "w");
    // With an object as first argument, GetField reads that object's field instead of a global.
    Variable handler = mManager->GetField(widget, "handler");
    ASSERT_EQ(handler.Kind(), Variable::_TYPE_FUNCTION);
    int reference = int(handler.GetFunction());
    // Moves the referenced function to key 7 of the object; the returned key is what later calls
    // must use.
    int key = mManager->MoveFunctionRef(widget, 7, reference);
    EXPECT_EQ(key, 7);
    Variable argument(u"", Variable::_TYPE_INT32);
    argument.SetInteger(5);
    // The object is passed ahead of the argument, so n is 5 and the result 15.
    EXPECT_EQ(mManager->CallFunction(widget, key, argument).GetDouble(), 15.0);
    // Takes the key by reference and sets it to 0, so the caller is not left with a stale key.
    mManager->ClearObjectFunction(widget, key);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(RunBool("return rawget(w, 7) == nil"));
}

TEST_F(ScriptTest, NewGlobalObjectCreatesTheGlobal)
{
    mManager->NewGlobalObject("_widget", "Widget");
    EXPECT_EQ(RunText("return _widget.typestr"), "Widget");
    // The native object is made along with the global, and exactly once.
    EXPECT_EQ(Widget::sAlive, 1);
}

TEST_F(ScriptTest, ClassMisuseIsReported)
{
    // Both reports are announced before they are provoked: one for a class begun inside another,
    // one for an end without a begin.
    VexelTest::ExpectConsistencyReport reports1("mClassName == _null");
    VexelTest::ExpectConsistencyReport reports2("mClassName != _null");
    LogCapture log;
    mManager->BeginClass("Open", CreateWidget);
    mManager->BeginClass("Again", CreateWidget);
    EXPECT_TRUE(log.ErrorsContain("mClassName == _null"));
    mManager->EndClass();
    // The first EndClass has closed the open class, so this one finds none.
    mManager->EndClass();
    EXPECT_TRUE(log.ErrorsContain("mClassName != _null"));
    EXPECT_EQ(RunText("return Widget.typestr"), "Widget") << "the manager's stack is intact";
}

} // namespace VexelTest

namespace VexelTest {

namespace {

// A native function that runs a script buffer, as the launcher does with its configuration.
void RunBuffer(StringPtr code)
{
    ByteBuffer buffer;
    std::string text = Narrow(code.View());
    buffer.Assign(text.data(), _dword(text.size()));
    // The name appears in error positions, which lets the test tell this buffer from the calling
    // script.
    buffer.SetName(u"inner.lua");
    // The result is discarded, so a failure in the buffer reaches the caller as a pending error,
    // raised once this native function returns.
    Globals().mScriptManager->DoBuffer(buffer, _RESULT_DISCARD);
}

} // namespace

TEST_F(ScriptTest, ErrorOfAScriptRunByANativeCallReachesTheCaller)
{
    BindFunction(*mManager, "runBuffer", RunBuffer);
    std::string message = RunText("local ok, message = pcall(runBuffer, \"error('inner failure')\") return message");
    EXPECT_NE(message.find("inner.lua:1: inner failure"), std::string::npos) << message;
    // Outside a native call nothing is left pending for the next one.
    ByteBuffer buffer;
    // 18 is the length of the code without its terminator.
    buffer.Assign("error('top level')", 18);
    mManager->DoBuffer(buffer, _RESULT_DISCARD);
    // Creating the widget, setting its width and reading it are all native calls, and the first of
    // them would raise an error left pending.
    EXPECT_EQ(RunNumber("local w = Widget.new() w.width = 4 return w.width"), 4.0) << LastError();
}

TEST_F(ScriptTest, ThunkWithoutNativeFunctionRaisesAnError)
{
    // Registers a thunk with a null native function. The thunk must notice this before calling
    // through the pointer, and its error names the function as registered here.
    mManager->AddFunction("empty", nullptr, &NativeThunk::FunctionThunk<int>, true);
    EXPECT_EQ(RunText("local ok, message = pcall(empty) return message"), "Internal Error : function empty");
}

} // namespace VexelTest
