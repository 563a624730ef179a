// Fuzz target: short scripts, assembled from the input, against a bound test class, mixed with
// native-side lifetime operations (hold, lock, attach, delete). Every error must leave the manager
// usable, and closing the state must delete every object that nothing holds.
#include "common/log.h"
#include "common/variable.h"
#include "script/lua_script_manager.h"
#include "script/native_thunk.h"

#include <luajit-2.1/lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace Vexel;

namespace {

// Number of live gadgets, kept by the constructor and destructor and compared at the end of a run
// with the number still held.
int sAlive = 0;

class Gadget : public ScriptObject {
public:
    Gadget() { sAlive++; }
    ~Gadget() override { sAlive--; }
    int mSize = 0;
    std::u16string mLabel;
};

ScriptObject* CreateGadget() { return new Gadget; }
int Size(Gadget* self) { return self->mSize; }
void SetSize(Gadget* self, int size) { self->mSize = size; }
String Label(Gadget* self) { return String(self->mLabel.c_str()); }
// The script's third argument is accepted but unused; it is there to exercise argument conversion.
void Configure(Gadget* self, int size, StringPtr label, bool)
{
    self->mSize = size;
    self->mLabel = std::u16string(label.View());
}
void Fail(Gadget*) { Globals().mScriptManager->SetError(u"failure %s %d"); }
// The last argument of BindObject varies with the parity of the live count, which already includes
// the child: with one gadget alive before, the count is 2 and false is passed.
Gadget* MakeChild(Gadget*)
{
    auto* child = new Gadget;
    Globals().mScriptManager->BindObject("Gadget", child, (sAlive & 1) != 0);
    return child;
}
Variable Echo(Gadget*, Variable value) { return value; }

// Script pieces; "#" is replaced by a value taken from the input.
const char* const sPieces[] = {
    "g = Gadget.new()",
    "h = Gadget.new()",
    "g.size = #",
    "x = g.size",
    "g:configure(#, 'label' .. #, true)",
    "g.configure(#)",
    "g:configure()",
    "g:configure({}, g, nil, #)",
    "x = g.label",
    "g.label = #",
    "g.field = #",
    "g = nil",
    "h = nil",
    "collectgarbage()",
    "g:fail()",
    "pcall(g.fail, g)",
    "function Gadget:extra() return self.size end",
    "x = g:extra()",
    "c = g:makeChild()",
    "g:makeChild()",
    "t = { g, h, g }",
    "x = g:echo({ a = #, b = { 1, 2, 'x' }, g })",
    "x = g:echo(g)",
    "x = tostring(g) .. tostring(Gadget)",
    "co = coroutine.wrap(function() g:configure(#, 'c') coroutine.yield() return g.size end) co()",
    "co()",
    "print(g, #, nil, true, {})",
    "x = getmetatable(g)",
    "Gadget.size = #",
    "g[#] = g",
    "error(#)",
    "error({})",
    "x = g.nothing.deeper",
};
constexpr std::size_t _PIECES = sizeof(sPieces) / sizeof(sPieces[0]);

// The index wraps round the table of 33 pieces and the number is value - 64, from -64 to 191.
// Index 35 with value 74 picks entry 2 and gives "g.size = 10".
std::u16string Piece(std::size_t index, std::uint8_t value)
{
    std::string text = sPieces[index % _PIECES];
    std::string number = std::to_string(int(value) - 64);
    // The search resumes after the inserted number, so a piece with several marks gets the same
    // number in all of them.
    for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + number.size()))
        text.replace(at, 1, number);
    return std::u16string(text.begin(), text.end());
}

// Gives null when the global holds another kind of script object or a null pointer, so callers
// must expect null.
Gadget* GlobalGadget(LuaScriptManager& manager, const char* name)
{
    return dynamic_cast<Gadget*>(static_cast<ScriptObject*>(manager.GetField(nullptr, name).GetPointer()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetLogEnabled(false);
    // The fuzzer calls this function many times in one process, so the count starts afresh.
    sAlive = 0;
    // Lives outside the manager's block because the pointers are needed after the manager is gone.
    // It has one entry per hold, so a gadget held twice appears twice.
    std::vector<Gadget*> held;
    {
        LuaScriptManager manager;
        manager.RegisterPrintFunctions();
        // The class is bound before any piece runs, since the pieces refer to Gadget by name.
        manager.BeginClass("Gadget", CreateGadget);
        BindProperty(manager, "size", Size, SetSize);
        BindReadOnlyProperty(manager, "label", Label);
        BindMethod(manager, "configure", Configure);
        BindMethod(manager, "fail", Fail);
        BindMethod(manager, "makeChild", MakeChild);
        BindMethod(manager, "echo", Echo);
        manager.EndClass();

        // Two bytes make one step, and the limit of 64 bytes allows at most 32 steps. A last odd
        // byte is ignored.
        for (std::size_t i = 0; i + 1 < size && i < 64; i += 2) {
            std::uint8_t op = data[i];
            std::uint8_t value = data[i + 1];
            // The top values of op are native-side operations on the script's objects.
            Gadget* gadget = GlobalGadget(manager, (value & 1) ? "h" : "g");
            // Values 250 to 255 act from the native side, and the rest run a script piece.
            switch (op) {
            case 250:
                if (gadget != nullptr) {
                    manager.HoldObject(gadget);
                    held.push_back(gadget);
                }
                break;
            case 251:
                if (!held.empty()) {
                    // Undoes the latest hold and drops its entry, keeping the list in step with
                    // the holds taken.
                    manager.ReleaseObject(held.back());
                    held.pop_back();
                }
                break;
            case 252:
                manager.LockObject(gadget);
                break;
            case 253:
                manager.UnlockObject(gadget);
                break;
            case 254:
                // Works on g and h whatever the value byte says, and either may be null.
                manager.AttachObject(GlobalGadget(manager, "g"), GlobalGadget(manager, "h"));
                break;
            case 255: {
                // Native code deleting an object that a script still references.
                bool isHeld = false;
                // A held gadget must not be deleted here: its pointer stays in the list and is
                // used again for the release or the final deletion.
                for (Gadget* h : held)
                    isHeld = isHeld || h == gadget;
                if (gadget != nullptr && !isHeld)
                    delete gadget;
                break;
            }
            default:
                // The result is ignored, so a piece that raises an error does not end the run and
                // later steps meet the state it left.
                manager.DoString(Piece(op, value).c_str(), u"fuzz", _RESULT_CONVERT);
                break;
            }
        }
        manager.CollectGarbage();
    }
    // Held objects outlive the state; everything else died with it.
    std::vector<Gadget*> unique;
    // Repeated holds must count once: a list of A, A, B leaves two gadgets, so the live count must
    // be 2. It also keeps the loop at the end from deleting A twice.
    for (Gadget* gadget : held) {
        bool known = false;
        for (Gadget* other : unique)
            known = known || other == gadget;
        if (!known)
            unique.push_back(gadget);
    }
    // A higher count means a gadget nobody holds survived the manager; a lower one means a held
    // gadget was destroyed with it.
    if (sAlive != int(unique.size()))
        __builtin_trap();
    // Comes after the check, because deleting lowers the live count.
    for (Gadget* gadget : unique)
        delete gadget;
    SetLogEnabled(true);
    return 0;
}
