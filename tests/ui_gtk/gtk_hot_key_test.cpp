// The boss key as a key grab on the X server's root window, pressed through the X test extension;
// on a Wayland session through the desktop's global shortcuts portal, which a test portal stands in for.
#include "gtk_test_support.h"
#include "test_portal.h"
#include "ui/portal_hot_keys.h"
#include "ui/virtual_key.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

using namespace Vexel;
using namespace VexelTest;

namespace {

// Control+Alt+F1 is the X server's own (it switches the console), so the tests use letters.
constexpr _dword _CONTROL_ALT_Z = 0x065A;
// The low byte is the virtual key, the high byte the modifiers: 1 is Shift, 2 Control, 4 Alt, as
// the trigger table further down shows. 0x0658 is thus Control + Alt (2 + 4) with 0x58, the letter
// X.
constexpr _dword _CONTROL_ALT_X = 0x0658;

// Presses keys on the X server through mX and looks for the _MSG_HOT_KEY that a registered window
// gets back, so a test covers the whole way from the server to the window procedure.
class GtkHotKeyTest : public GtkWindowTest {
protected:
    // The modifiers go down first and come up last, so they are held at each press of the key.
    // With presses above 1 the key goes down repeatedly but is released once, as when it is held.
    void PressCombination(unsigned long keySym, int presses = 1)
    {
        mX.Key(XK_Control_L, true);
        mX.Key(XK_Alt_L, true);
        for (int i = 0; i < presses; i++)
            mX.Key(keySym, true);
        mX.Key(keySym, false);
        mX.Key(XK_Alt_L, false);
        mX.Key(XK_Control_L, false);
    }
    // Asks the server instead of remembering, since the lock may have been on before the test
    // began.
    bool NumLockOn()
    {
        unsigned state = 0;
        XkbGetIndicatorState(mX.Native(), XkbUseCoreKbd, &state);
        return (state & 2) != 0;  // the second indicator is NumLock
    }
    void ToggleNumLock()
    {
        mX.Key(XK_Num_Lock, true);
        mX.Key(XK_Num_Lock, false);
    }
};

TEST_F(GtkHotKeyTest, VirtualKeysTranslateToKeySymbols)
{
    struct Case {
        _dword mVirtualKey;
        _dword mKeySym;
    };
    // Each pair is checked in both directions, so a key symbol belongs here only if it is the one
    // its virtual key translates to. Other symbols for the same key, such as the right Control,
    // are checked one way below.
    const Case cases[] = {{0x41, XK_a}, {0x5A, XK_z}, {0x30, XK_0}, {0x70, XK_F1}, {0x87, XK_F24}, {0x60, XK_KP_0},
                          {0x1B, XK_Escape}, {0xBA, XK_semicolon}, {0x25, XK_Left}, {0x11, XK_Control_L}};
    for (const Case& c : cases) {
        EXPECT_EQ(KeySymFromVirtualKey(c.mVirtualKey), c.mKeySym) << std::hex << c.mVirtualKey;
        EXPECT_EQ(VirtualKeyFromKeySym(c.mKeySym), c.mVirtualKey) << std::hex << c.mKeySym;
    }
    EXPECT_EQ(VirtualKeyFromKeySym(XK_Q), 0x51u) << "either case of a letter";
    EXPECT_EQ(VirtualKeyFromKeySym(XK_Control_R), 0x11u);
    // 0 stands for "no such key" and is not a usable key symbol.
    EXPECT_EQ(KeySymFromVirtualKey(0xFF), 0u);
}

TEST_F(GtkHotKeyTest, TheBossKeyIsPostedWithNumLockOnAndOnceWhileHeld)
{
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 100, 100);
    ASSERT_TRUE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_Z));
    EXPECT_FALSE(mWindows.RegisterHotKey(window, 1, _CONTROL_ALT_Z)) << "taken by this program";
    EXPECT_FALSE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_X)) << "the id is in use";
    // 0x600 has Control and Alt but an empty low byte; modifiers alone are refused.
    EXPECT_FALSE(mWindows.RegisterHotKey(window, 2, 0x600)) << "no key";

    // The lock state belongs to the X server and outlasts the test, so it is remembered here and
    // put back at the end.
    bool wasOn = NumLockOn();
    if (!wasOn)
        ToggleNumLock();
    // X counts NumLock as a modifier, and a grab matches the exact modifier state. A grab for
    // Control+Alt alone would miss the press below.
    ASSERT_TRUE(NumLockOn());
    procedure.mSeen.clear();
    // Two presses without a release are the key held down.
    PressCombination(XK_z, 2);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return !procedure.Seen(_MSG_HOT_KEY).empty(); }));
    // RunUntil returns at the first message. Settling gives an unwanted second one time to arrive
    // before the count is taken.
    Settle(mWindows);
    auto keys = procedure.Seen(_MSG_HOT_KEY);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].mWParam, 0u);
    EXPECT_EQ(keys[0].mLParam, std::intptr_t(_CONTROL_ALT_Z));
    ToggleNumLock();
    ASSERT_FALSE(NumLockOn());

    // Without NumLock too; and Z with only Control is not the key.
    PressCombination(XK_z);
    mX.Key(XK_Control_L, true);
    mX.Key(XK_z, true);
    mX.Key(XK_z, false);
    mX.Key(XK_Control_L, false);
    // The full count is now 2: one from the held press and one from the press without NumLock.
    // Control+Z would make it 3, which the check after settling would catch.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return procedure.Seen(_MSG_HOT_KEY).size() == 2; }));
    Settle(mWindows);
    EXPECT_EQ(procedure.Seen(_MSG_HOT_KEY).size(), 2u);

    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 0));
    EXPECT_FALSE(mWindows.UnregisterHotKey(window, 0));
    PressCombination(XK_z);
    Settle(mWindows);
    EXPECT_EQ(procedure.Seen(_MSG_HOT_KEY).size(), 2u);
    // The lock was switched off halfway through, so it needs turning on again if the test found it
    // on.
    if (wasOn)
        ToggleNumLock();
}

TEST_F(GtkHotKeyTest, AKeyAnotherProgramHoldsIsRefused)
{
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 100, 100);
    // A second connection plays the other program. The X server refuses a key grab that another
    // client holds, so this has to be a client of its own.
    XClient other;
    KeyCode x = XKeysymToKeycode(other.Native(), XK_x);
    XGrabKey(other.Native(), x, ControlMask | Mod1Mask, DefaultRootWindow(other.Native()), False, GrabModeAsync,
             GrabModeAsync);
    // Xlib buffers requests. Without this round trip the registration below, on a different
    // connection, could reach the server before the grab does.
    XSync(other.Native(), False);
    // The other client holds just the plain Control+Alt state, not the one with NumLock, yet one
    // refused combination has to refuse the whole key.
    EXPECT_FALSE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_X));
    XUngrabKey(other.Native(), x, ControlMask | Mod1Mask, DefaultRootWindow(other.Native()));
    XSync(other.Native(), False);
    // Nothing of the refused grab was left behind: once free, the key can be had.
    EXPECT_TRUE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_X));
    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 0));
}

// A Wayland session: keys go to the portal first.
class GtkPortalHotKeyTest : public GtkHotKeyTest {
protected:
    // Setting WAYLAND_DISPLAY is what makes this a Wayland session for the hot-key code; key
    // presses still go in through the X server. The private bus comes first, because the test
    // portal and the code under test meet there.
    void SetUp() override
    {
        ASSERT_FALSE(PrivateSessionBus().empty()) << "dbus-daemon did not start";
        setenv("WAYLAND_DISPLAY", "wayland-vexel-test", 1);
    }
    // The variable belongs to the whole process and would otherwise turn later tests into Wayland
    // sessions.
    void TearDown() override
    {
        unsetenv("WAYLAND_DISPLAY");
        GtkHotKeyTest::TearDown();
    }
};

TEST(PortalTriggerTest, StoredKeysBecomeTheTriggerTextOfTheDesktop)
{
    struct Case {
        _dword mKey;
        const char* mTrigger;
    };
    // Modifiers come out in the fixed order CTRL, ALT, SHIFT whatever their bits: 0x071B is 4 + 2
    // + 1 with key 0x1B, giving "CTRL+ALT+SHIFT+Escape". 0x06FF has valid modifiers, but 0xFF has
    // no key symbol, so the whole text is empty.
    const Case cases[] = {{_CONTROL_ALT_Z, "CTRL+ALT+z"}, {0x067B, "CTRL+ALT+F12"},  {0x0141, "SHIFT+a"},
                          {0x071B, "CTRL+ALT+SHIFT+Escape"}, {0x0221, "CTRL+Prior"}, {0x0460, "ALT+KP_0"},
                          {0x00BA, "semicolon"},           {0x0435, "ALT+5"},       {0x06FF, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutTrigger(c.mKey), c.mTrigger) << std::hex << c.mKey;
}

TEST_F(GtkPortalHotKeyTest, ThePortalBindsTheKeyAndEachActivationPostsIt)
{
    // The argument decides the portal's answer to a binding: 0 accepts it, 1, used in the next
    // test, refuses it.
    TestPortal portal(0);
    ASSERT_TRUE(portal.Owned());
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 100, 100);
    ASSERT_TRUE(mWindows.RegisterHotKey(window, 3, _CONTROL_ALT_X));
    auto bindings = portal.Bindings();
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].mTrigger, "CTRL+ALT+x");
    EXPECT_EQ(bindings[0].mDescription, "Hide and show the game");

    // The portal has the key, the X server has no grab of it.
    procedure.mSeen.clear();
    // A real press of the same combination must do nothing. If the key were also grabbed on the X
    // server, one press could be posted twice.
    PressCombination(XK_x);
    Settle(mWindows);
    EXPECT_TRUE(procedure.Seen(_MSG_HOT_KEY).empty());

    // The first two presses each have one wrong part, the key id and then the session. Both parts
    // have to match, so just the last two count.
    portal.Press(bindings[0].mSession, "another-key");
    portal.Press("/org/freedesktop/portal/desktop/session/other", bindings[0].mId);
    portal.Press(bindings[0].mSession, bindings[0].mId);
    portal.Press(bindings[0].mSession, bindings[0].mId);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return procedure.Seen(_MSG_HOT_KEY).size() == 2; }));
    Settle(mWindows);
    auto keys = procedure.Seen(_MSG_HOT_KEY);
    ASSERT_EQ(keys.size(), 2u) << "once per activation, none for other keys or sessions";
    // The message looks the same as one from a grab, with the registration id and the packed key,
    // so a window procedure need not know which way it came.
    EXPECT_EQ(keys[0].mWParam, 3u);
    EXPECT_EQ(keys[0].mLParam, std::intptr_t(_CONTROL_ALT_X));

    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 3));
    // The session is closed over the bus, so the portal may learn of it after UnregisterHotKey has
    // returned.
    EXPECT_TRUE(RunUntil(mWindows, [&] { return portal.Closed(bindings[0].mSession); }));
}

TEST_F(GtkPortalHotKeyTest, AKeyThePortalRefusesOrCannotTakeIsGrabbedOnTheXServer)
{
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 100, 100);
    auto refusing = std::make_unique<TestPortal>(1);
    ASSERT_TRUE(refusing->Owned());
    // Succeeds although the portal says no: the refusal leads to a grab on the X server, and the
    // caller sees no difference.
    ASSERT_TRUE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_Z));
    auto bindings = refusing->Bindings();
    ASSERT_EQ(bindings.size(), 1u) << "the portal was asked";
    // The refused session is closed as well and not left open beside the grab.
    EXPECT_TRUE(RunUntil(mWindows, [&] { return refusing->Closed(bindings[0].mSession); }));
    procedure.mSeen.clear();
    PressCombination(XK_z);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return procedure.Seen(_MSG_HOT_KEY).size() == 1; }));
    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 0));

    // Destroying the portal takes it off the bus, so the next registration finds nobody to ask and
    // has to go straight to the grab.
    refusing.reset();
    ASSERT_TRUE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_Z)) << "without a portal";
    PressCombination(XK_z);
    // The count includes the press made before the portal went away, hence 2.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return procedure.Seen(_MSG_HOT_KEY).size() == 2; }));
    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 0));
}

} // namespace
