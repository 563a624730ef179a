// The tray icon as a StatusNotifierItem, against a watcher of the test's own on a private session bus.
#include "gtk_test_support.h"

#include "support/test_support.h"

#include <gio/gio.h>

using namespace Vexel;
using namespace VexelTest;

namespace {

// Stands in for the desktop's panel: keeps the items that register with it.
class TestWatcher {
public:
    // Exports the object before asking for the bus name, so whoever sees the name finds the method
    // behind it. The name is granted through the main loop, so the watcher is not ready until the
    // loop has run and mOwned is true.
    TestWatcher()
    {
        mBus = PrivateBusConnection();
        static GDBusNodeInfo* sNode = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.kde.StatusNotifierWatcher'>"
            "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
            "</interface></node>",
            nullptr);
        static const GDBusInterfaceVTable sVTable = {
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
                // The "&s" format lends a pointer into parameters instead of copying; push_back
                // makes the std::string that outlives the call.
                const gchar* service = nullptr;
                g_variant_get(parameters, "(&s)", &service);
                static_cast<TestWatcher*>(data)->mItems.push_back(service);
                // A null value is the empty reply. Without it the item's registration call would
                // stay open until its timeout.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        // The raw this goes to GIO as user data here and for the name below, so the watcher must
        // stay at one address until its destructor has withdrawn both.
        mObject = g_dbus_connection_register_object(mBus, "/StatusNotifierWatcher", sNode->interfaces[0], &sVTable,
                                                    this, nullptr, nullptr);
        mOwner = g_bus_own_name_on_connection(mBus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              +[](GDBusConnection*, const gchar*, gpointer data) {
                                                  static_cast<TestWatcher*>(data)->mOwned = true;
                                              },
                                              nullptr, this, nullptr);
    }
    // Undoes the constructor in reverse order; the connection goes last because the first two
    // calls still use it.
    ~TestWatcher()
    {
        g_bus_unown_name(mOwner);
        g_dbus_connection_unregister_object(mBus, mObject);
        g_object_unref(mBus);
    }

    // Calls a method of an item without waiting for it (the item answers from the same loop).
    void Call(const std::string& service, const char* interface, const char* method, GVariant* parameters,
              GVariant** reply)
    {
        // The reply slot is written later, from the loop, so it must outlive the call. A failed
        // call leaves null in it, which a waiting test sees as its condition never coming true.
        g_dbus_connection_call(mBus, service.c_str(), "/StatusNotifierItem", interface, method, parameters, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               +[](GObject* source, GAsyncResult* result, gpointer data) {
                                   GVariant** out = static_cast<GVariant**>(data);
                                   // Null data means the caller wants no reply, as with Activate
                                   // below.
                                   if (out != nullptr)
                                       *out = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                               },
                               reply);
    }

    GDBusConnection* mBus;
    guint mObject = 0;
    guint mOwner = 0;
    bool mOwned = false;
    std::vector<std::string> mItems;
};

class GtkTrayTest : public GtkWindowTest {};

TEST_F(GtkTrayTest, AnActivationOfTheItemReachesTheWindow)
{
    ASSERT_FALSE(PrivateSessionBus().empty()) << "dbus-daemon did not start";
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 100, 100);
    TestWatcher watcher;
    // The watcher must own its name before the icon is added, so that there is someone to register
    // with.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return watcher.mOwned; }));

    ASSERT_TRUE(mWindows.AddTrayIcon(window, u"Vexel launcher"));
    EXPECT_FALSE(mWindows.AddTrayIcon(window, u"again")) << "one icon per window";
    ASSERT_TRUE(RunUntil(mWindows, [&] { return !watcher.mItems.empty(); }));
    EXPECT_EQ(Wide(watcher.mItems[0]), std::u16string(mWindows.TrayBusName(window).Text()));

    GVariant* title = nullptr;
    watcher.Call(watcher.mItems[0], "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Title"), &title);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return title != nullptr; }));
    GVariant* value = nullptr;
    // Get answers with a variant inside a tuple. Unpacking "(v)" gives a new reference, so value
    // and title are each released, after the string borrowed from value has been compared.
    g_variant_get(title, "(v)", &value);
    EXPECT_STREQ(g_variant_get_string(value, nullptr), "Vexel launcher");
    g_variant_unref(value);
    g_variant_unref(title);

    procedure.mSeen.clear();
    // No reply slot is passed: the proof of the activation is the tray message that reaches the
    // window.
    watcher.Call(watcher.mItems[0], "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 5, 5), nullptr);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return !procedure.Seen(_MSG_TRAY).empty(); }));
    auto trays = procedure.Seen(_MSG_TRAY);
    EXPECT_EQ(trays[0].mWParam, 0u);
    EXPECT_EQ(trays[0].mLParam, std::intptr_t(_MSG_LBUTTON_DOWN));

    EXPECT_TRUE(mWindows.RemoveTrayIcon(window));
    // The second removal finds no icon and says so; the bus name is gone with the icon.
    EXPECT_FALSE(mWindows.RemoveTrayIcon(window));
    EXPECT_EQ(mWindows.TrayBusName(window), String());
}

} // namespace
