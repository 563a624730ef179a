// The boss key as a key grab on the X server's root window, pressed through the X test extension;
// on a Wayland session also through the desktop's global shortcuts portal, which a test portal stands in
// for, and which takes the key over once it is bound.
#include "gtk_test_support.h"
#include "test_portal.h"
#include "ui/gtk/portal_hot_keys.h"
#include "ui/gtk/system_hot_keys.h"
#include "ui/gtk/virtual_key.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

using namespace Vexel;
using namespace VexelTest;

namespace {

// Control+Alt+F1 is the X server's own (it switches the console), so the tests use letters.
constexpr _dword _CONTROL_ALT_Z = 0x065A;
// The low byte is the virtual key and the high byte the modifiers, 1 for Shift, 2 for Control and
// 4 for Alt: 0x0658 is 0x02 + 0x04 with 0x58, the letter X.
constexpr _dword _CONTROL_ALT_X = 0x0658;

class GtkHotKeyTest : public GtkWindowTest {
protected:
    // The modifiers go down before the key, since a grab is matched against the modifiers held at
    // the moment the key is pressed. The key goes down as many times as asked but is released
    // once, which is how a held key looks.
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
    bool NumLockOn()
    {
        unsigned state = 0;
        XkbGetIndicatorState(mX.Native(), XkbUseCoreKbd, &state);
        return (state & 2) != 0;  // the second indicator is NumLock
    }
    // The lock is state of the X server and outlasts the test, so a caller that changes it has to
    // put it back.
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
    // Each pair is checked in both directions, so a symbol listed here must be the one its virtual
    // key gives back. The function keys run in step: 0x87 - 0x70 = 23, and F1 plus 23 is F24.
    const Case cases[] = {{0x41, XK_a}, {0x5A, XK_z}, {0x30, XK_0}, {0x70, XK_F1}, {0x87, XK_F24}, {0x60, XK_KP_0},
                          {0x1B, XK_Escape}, {0xBA, XK_semicolon}, {0x25, XK_Left}, {0x11, XK_Control_L}};
    for (const Case& c : cases) {
        EXPECT_EQ(KeySymFromVirtualKey(c.mVirtualKey), c.mKeySym) << std::hex << c.mVirtualKey;
        EXPECT_EQ(VirtualKeyFromKeySym(c.mKeySym), c.mVirtualKey) << std::hex << c.mKeySym;
    }
    EXPECT_EQ(VirtualKeyFromKeySym(XK_Q), 0x51u) << "either case of a letter";
    // The way back is not one to one: the right Control key also gives 0x11, while 0x11 gives the
    // left one.
    EXPECT_EQ(VirtualKeyFromKeySym(XK_Control_R), 0x11u);
    // Zero means that no key symbol belongs to the virtual key.
    EXPECT_EQ(KeySymFromVirtualKey(0xFF), 0u);
}

TEST_F(GtkHotKeyTest, TheBossKeyIsPostedWithNumLockOnAndOnceWhileHeld)
{
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 100, 100);
    // One combination and one id can each be registered once; the three refusals that follow break
    // the first rule, the second, and the need for a key in the low byte.
    ASSERT_TRUE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_Z));
    EXPECT_FALSE(mWindows.RegisterHotKey(window, 1, _CONTROL_ALT_Z)) << "taken by this program";
    EXPECT_FALSE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_X)) << "the id is in use";
    EXPECT_FALSE(mWindows.RegisterHotKey(window, 2, 0x600)) << "no key";

    // X matches a grab against the exact modifier state, and NumLock counts as a modifier. A grab
    // for Control+Alt alone would therefore miss the key while NumLock is on, so both states are
    // tried.
    bool wasOn = NumLockOn();
    if (!wasOn)
        ToggleNumLock();
    ASSERT_TRUE(NumLockOn());
    procedure.mSeen.clear();
    // Two presses without a release are the key held down.
    PressCombination(XK_z, 2);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return !procedure.Seen(_MSG_HOT_KEY).empty(); }));
    // The wait above ends at the first message; this gives a wrong second one time to arrive
    // before the count is checked.
    Settle(mWindows);
    auto keys = procedure.Seen(_MSG_HOT_KEY);
    ASSERT_EQ(keys.size(), 1u);
    // The message carries the registered id in mWParam and the stored key, modifiers included, in
    // mLParam.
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
    // mSeen was not cleared after the first part, so the count runs on: one from the held key and
    // one from this press make 2, and Control+Z must add nothing.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return procedure.Seen(_MSG_HOT_KEY).size() == 2; }));
    Settle(mWindows);
    EXPECT_EQ(procedure.Seen(_MSG_HOT_KEY).size(), 2u);

    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 0));
    EXPECT_FALSE(mWindows.UnregisterHotKey(window, 0));
    PressCombination(XK_z);
    Settle(mWindows);
    EXPECT_EQ(procedure.Seen(_MSG_HOT_KEY).size(), 2u);
    // NumLock is off at this point, so only a lock that was on at the start needs another toggle.
    if (wasOn)
        ToggleNumLock();
}

TEST_F(GtkHotKeyTest, AKeyAnotherProgramHoldsIsRefused)
{
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 100, 100);
    // A second connection to the server acts as the other program, because X refuses a key grab
    // only when a different client holds the same combination.
    XClient other;
    KeyCode x = XKeysymToKeycode(other.Native(), XK_x);
    XGrabKey(other.Native(), x, ControlMask | Mod1Mask, DefaultRootWindow(other.Native()), False, GrabModeAsync,
             GrabModeAsync);
    // Xlib buffers requests, so without this the grab might reach the server after the launcher's
    // own attempt and there would be no conflict. The same goes for the release below.
    XSync(other.Native(), False);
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
    void SetUp() override
    {
        ASSERT_FALSE(PrivateSessionBus().empty()) << "dbus-daemon did not start";
        // The environment belongs to the whole process, so TearDown has to remove the variable
        // again or the tests that run afterwards would see a Wayland session too.
        setenv("WAYLAND_DISPLAY", "wayland-vexel-test", 1);
    }
    void TearDown() override
    {
        unsetenv("WAYLAND_DISPLAY");
        GtkHotKeyTest::TearDown();
    }
    // Whatever the portal sent before this has reached the launcher's loop and been handled: the portal
    // answers this call after it.
    void RoundTrip()
    {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // D-Bus keeps the order of messages from one sender, so once the reply is here the
        // portal's earlier signals have also arrived. Their handlers still need the main loop,
        // which is why Settle follows.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties",
            "Get", g_variant_new("(ss)", "org.freedesktop.portal.GlobalShortcuts", "version"), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        EXPECT_NE(reply, nullptr);
        // The expectation above does not stop the function, so a failed call still gets here with
        // a null reply.
        if (reply != nullptr)
            g_variant_unref(reply);
        g_object_unref(bus);
        Settle(mWindows);
    }
};

TEST(PortalTriggerTest, StoredKeysBecomeTheTriggerTextOfTheDesktop)
{
    struct Case {
        _dword mKey;
        const char* mTrigger;
    };
    // Modifiers come out in the order CTRL, ALT, SHIFT, whatever the bits: 0x071B has all three
    // and 0x1B is Escape. A key without a symbol, as in 0x06FF, gives an empty text even though
    // its modifiers are known.
    const Case cases[] = {{_CONTROL_ALT_Z, "CTRL+ALT+z"}, {0x067B, "CTRL+ALT+F12"},  {0x0141, "SHIFT+a"},
                          {0x071B, "CTRL+ALT+SHIFT+Escape"}, {0x0221, "CTRL+Prior"}, {0x0460, "ALT+KP_0"},
                          {0x00BA, "semicolon"},           {0x0435, "ALT+5"},       {0x06FF, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutTrigger(c.mKey), c.mTrigger) << std::hex << c.mKey;
}

TEST_F(GtkPortalHotKeyTest, TheKeyWorksAtOnceAndThePortalAloneReportsItOnceTheUserAgrees)
{
    // The first argument is the portal's answer, 0 to agree and 1 to refuse; the second holds that
    // answer back until AnswerBind is called.
    TestPortal portal(0, true);
    ASSERT_TRUE(portal.Owned());
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 100, 100);
    // An id other than 0 lets the check of mWParam below tell a passed-on id from a default.
    ASSERT_TRUE(mWindows.RegisterHotKey(window, 3, _CONTROL_ALT_X));
    ASSERT_TRUE(RunUntil(mWindows, [&] { return portal.Bindings().size() == 1; }));
    auto bindings = portal.Bindings();
    EXPECT_EQ(bindings[0].mTrigger, "CTRL+ALT+x");
    EXPECT_EQ(bindings[0].mDescription, "Hide and show the game");

    // The user has not decided yet: the X server's grab reports the key meanwhile.
    procedure.mSeen.clear();
    PressCombination(XK_x);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return procedure.Seen(_MSG_HOT_KEY).size() == 1; }));

    // Bound: the grab is gone, and each activation of this key and session posts it once.
    portal.AnswerBind();
    // The answer has to be handled before the next key press, or the X grab might still be there
    // to report it.
    RoundTrip();
    PressCombination(XK_x);
    Settle(mWindows);
    // The count stays at 1 because a key typed on the X server no longer reaches the launcher by
    // the grab; a grab left in place would report each press a second time.
    EXPECT_EQ(procedure.Seen(_MSG_HOT_KEY).size(), 1u);
    portal.Press(bindings[0].mSession, "another-key");
    portal.Press("/org/freedesktop/portal/desktop/session/other", bindings[0].mId);
    portal.Press(bindings[0].mSession, bindings[0].mId);
    portal.Press(bindings[0].mSession, bindings[0].mId);
    RoundTrip();
    auto keys = procedure.Seen(_MSG_HOT_KEY);
    // One message came from the grab and two from the matching activations; the wrong key and the
    // wrong session add none.
    ASSERT_EQ(keys.size(), 3u) << "once per activation, none for other keys or sessions";
    EXPECT_EQ(keys[2].mWParam, 3u);
    EXPECT_EQ(keys[2].mLParam, std::intptr_t(_CONTROL_ALT_X));

    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 3));
    EXPECT_TRUE(RunUntil(mWindows, [&] { return portal.Closed(bindings[0].mSession); }));
}

TEST_F(GtkPortalHotKeyTest, AKeyThePortalRefusesOrCannotTakeStaysGrabbedOnTheXServer)
{
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 100, 100);
    // Held by pointer so that the portal can leave the bus in the middle of the test.
    auto refusing = std::make_unique<TestPortal>(1);
    ASSERT_TRUE(refusing->Owned());
    ASSERT_TRUE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_Z));
    ASSERT_TRUE(RunUntil(mWindows, [&] { return refusing->Bindings().size() == 1; })) << "the portal was asked";
    std::string session = refusing->Bindings()[0].mSession;
    // After a refusal the session is of no more use and is closed, while the grab on the X server
    // stays and reports the press that follows.
    EXPECT_TRUE(RunUntil(mWindows, [&] { return refusing->Closed(session); }));
    procedure.mSeen.clear();
    PressCombination(XK_z);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return procedure.Seen(_MSG_HOT_KEY).size() == 1; }));
    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 0));

    refusing.reset();
    ASSERT_TRUE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_Z)) << "without a portal";
    PressCombination(XK_z);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return procedure.Seen(_MSG_HOT_KEY).size() == 2; }));
    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 0));
}

TEST_F(GtkPortalHotKeyTest, AKeyDroppedWhileThePortalAsksTheUserLeavesNothingBehind)
{
    TestPortal portal(0, true);
    ASSERT_TRUE(portal.Owned());
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 100, 100);
    ASSERT_TRUE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_Z));
    ASSERT_TRUE(RunUntil(mWindows, [&] { return portal.Bindings().size() == 1; }));
    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 0));
    std::string session = portal.Bindings()[0].mSession;
    EXPECT_TRUE(RunUntil(mWindows, [&] { return portal.Closed(session); }));

    // Hot keys that go away with their owner while the portal asks, as at the launcher's exit.
    std::vector<_dword> pressed;
    // This object is used without a window system around it, so its key presses go to the
    // callback. The vector is declared first because the callback holds a reference to it.
    auto other = std::make_unique<SystemHotKeys>([&](_dword key) { pressed.push_back(key); });
    ASSERT_TRUE(other->Grab(_CONTROL_ALT_X));
    // Bindings keeps the earlier requests, also those whose session is closed, so the counts in
    // this test go 1, 2, 3.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return portal.Bindings().size() == 2; }));
    other.reset();

    // The user agrees too late: no grab is taken or let go of, and nothing is posted.
    portal.AnswerBind();
    RoundTrip();
    procedure.mSeen.clear();
    PressCombination(XK_z);
    PressCombination(XK_x);
    for (const TestPortal::Binding& binding : portal.Bindings())
        portal.Press(binding.mSession, binding.mId);
    RoundTrip();
    // Both ways are tried for both keys, typed on the X server and activated through the portal,
    // and neither owner may hear of them.
    EXPECT_TRUE(procedure.Seen(_MSG_HOT_KEY).empty());
    EXPECT_TRUE(pressed.empty());

    // The portal is asked afresh for the key.
    ASSERT_TRUE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_Z));
    EXPECT_TRUE(RunUntil(mWindows, [&] { return portal.Bindings().size() == 3; }));
    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 0));
}

TEST_F(GtkPortalHotKeyTest, AKeyWhoseSessionTheDesktopClosesIsGrabbedAgain)
{
    TestPortal portal(0);
    ASSERT_TRUE(portal.Owned());
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 100, 100);
    ASSERT_TRUE(mWindows.RegisterHotKey(window, 0, _CONTROL_ALT_Z));
    ASSERT_TRUE(RunUntil(mWindows, [&] { return portal.Bindings().size() == 1; }));
    // A copy, since the session and id are needed again after the session is closed.
    TestPortal::Binding bound = portal.Bindings()[0];
    procedure.mSeen.clear();
    portal.Press(bound.mSession, bound.mId);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return procedure.Seen(_MSG_HOT_KEY).size() == 1; }));

    portal.CloseSession(bound.mSession);
    RoundTrip();
    PressCombination(XK_z);
    // Losing the session brings the grab back without a new registration: one message from the
    // portal and one from the X server make 2.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return procedure.Seen(_MSG_HOT_KEY).size() == 2; }));
    portal.Press(bound.mSession, bound.mId);
    RoundTrip();
    EXPECT_EQ(procedure.Seen(_MSG_HOT_KEY).size(), 2u) << "the closed session reports nothing";
    EXPECT_TRUE(mWindows.UnregisterHotKey(window, 0));
}

} // namespace
