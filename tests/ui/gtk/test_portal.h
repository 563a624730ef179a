// Stands in for the desktop's portal on the private session bus: offers global shortcuts, answers
// each request with the response the test chose (BindShortcuts, if the test says so, only once it lets
// it: a user taking their time over the desktop's dialog), and keeps what it was asked.
//
// It serves from a thread of its own, so that the test's loop is the launcher's alone.
#pragma once

#include "gtk_test_support.h"

#include <gio/gio.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VexelTest {

class TestPortal {
public:
    struct Binding {
        std::string mSession;
        std::string mId;
        std::string mDescription;
        std::string mTrigger;
    };

    // bindResponse: what BindShortcuts answers (0 bound, 1 refused by the user); held: it answers only
    // when AnswerBind is called.
    explicit TestPortal(unsigned bindResponse, bool held = false)
        : mBindResponse(bindResponse), mHeld(held), mContext(g_main_context_new())
    {
        // Calls to the objects are dispatched to the context they were registered from: the thread's.
        g_main_context_push_thread_default(mContext);
        mBus = PrivateBusConnection();
        mObject = g_dbus_connection_register_object(mBus, "/org/freedesktop/portal/desktop", Interface(0), &sVTable,
                                                    this, nullptr, nullptr);
        g_main_context_pop_thread_default(mContext);
        // Taken and given back synchronously, so that the bus has the name exactly while this lives.
        GVariant* reply = BusCall("RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u));
        if (reply != nullptr) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            mOwned = result == 1;
            g_variant_unref(reply);
        }
        mLoop = g_main_loop_new(mContext, FALSE);
        mThread = std::thread([this] {
            g_main_context_push_thread_default(mContext);
            g_main_loop_run(mLoop);
            g_main_context_pop_thread_default(mContext);
        });
    }
    ~TestPortal()
    {
        if (GVariant* reply = BusCall("ReleaseName", g_variant_new("(s)", "org.freedesktop.portal.Desktop")))
            g_variant_unref(reply);
        g_main_loop_quit(mLoop);
        mThread.join();
        for (guint object : mSessionObjects)
            g_dbus_connection_unregister_object(mBus, object);
        g_dbus_connection_unregister_object(mBus, mObject);
        g_main_loop_unref(mLoop);
        g_main_context_unref(mContext);
        g_object_unref(mBus);
    }
    TestPortal(const TestPortal&) = delete;
    TestPortal& operator=(const TestPortal&) = delete;

    bool Owned() const { return mOwned; }
    std::vector<Binding> Bindings()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mBindings;
    }
    bool Closed(const std::string& session)
    {
        std::lock_guard<std::mutex> lock(mLock);
        return std::find(mClosed.begin(), mClosed.end(), session) != mClosed.end();
    }
    // The user decides on the held BindShortcuts requests.
    void AnswerBind()
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (const auto& [caller, request] : mWaiting)
            Respond(caller, request, mBindResponse, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
        mWaiting.clear();
    }
    // The desktop ends a session on its own (the user took the key away in its settings).
    void CloseSession(const std::string& session)
    {
        g_dbus_connection_emit_signal(mBus, nullptr, session.c_str(), "org.freedesktop.portal.Session", "Closed",
                                      g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                      nullptr);
    }
    // The user presses the shortcut and lets go of it.
    void Press(const std::string& session, const std::string& id)
    {
        for (const char* signal : {"Activated", "Deactivated"})
            g_dbus_connection_emit_signal(mBus, nullptr, "/org/freedesktop/portal/desktop",
                                          "org.freedesktop.portal.GlobalShortcuts", signal,
                                          g_variant_new("(ost@a{sv})", session.c_str(), id.c_str(), guint64(0),
                                                        g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                          nullptr);
    }

private:
    static GDBusInterfaceInfo* Interface(int index)
    {
        static GDBusNodeInfo* sNode = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.portal.GlobalShortcuts'>"
            "<property name='version' type='u' access='read'/>"
            "<method name='CreateSession'><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
            "<method name='BindShortcuts'><arg type='o' direction='in'/><arg type='a(sa{sv})' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
            "</interface>"
            "<interface name='org.freedesktop.portal.Session'><method name='Close'/></interface></node>",
            nullptr);
        return sNode->interfaces[index];
    }

    GVariant* BusCall(const char* method, GVariant* parameters)
    {
        return g_dbus_connection_call_sync(mBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    }

    static std::string Option(GVariant* options, const char* key)
    {
        const char* value = "";
        g_variant_lookup(options, key, "&s", &value);
        return value;
    }

    // The caller's bus name as a portal puts it in the paths of its objects.
    static std::string Caller(GDBusMethodInvocation* invocation)
    {
        std::string sender = g_dbus_method_invocation_get_sender(invocation) + 1;
        std::replace(sender.begin(), sender.end(), '.', '_');
        return sender;
    }

    // Replies with the request's handle, then answers on it, the way a portal does; a held request is
    // answered later.
    void Answer(GDBusMethodInvocation* invocation, GVariant* options, unsigned response, GVariant* results, bool held)
    {
        std::string caller = g_dbus_method_invocation_get_sender(invocation);
        std::string request =
            "/org/freedesktop/portal/desktop/request/" + Caller(invocation) + "/" + Option(options, "handle_token");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        if (!held)
            return Respond(caller, request, response, results);
        g_variant_unref(g_variant_ref_sink(results));
        mWaiting.emplace_back(caller, request);
    }
    void Respond(const std::string& caller, const std::string& request, unsigned response, GVariant* results)
    {
        g_dbus_connection_emit_signal(mBus, caller.c_str(), request.c_str(), "org.freedesktop.portal.Request",
                                      "Response", g_variant_new("(u@a{sv})", response, results), nullptr);
    }

    void OnCall(const gchar* path, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation)
    {
        std::lock_guard<std::mutex> lock(mLock);
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (std::string(method) == "CreateSession") {
            GVariant* options = g_variant_get_child_value(parameters, 0);
            std::string session = "/org/freedesktop/portal/desktop/session/" + Caller(invocation) + "/" +
                                  Option(options, "session_handle_token");
            mSessionObjects.push_back(g_dbus_connection_register_object(mBus, session.c_str(), Interface(1), &sVTable,
                                                                        this, nullptr, nullptr));
            g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
            Answer(invocation, options, 0, g_variant_builder_end(&results), false);
            g_variant_unref(options);
        } else if (std::string(method) == "BindShortcuts") {
            const char* session = nullptr;
            GVariantIter* shortcuts = nullptr;
            const char* parent = nullptr;
            GVariant* options = nullptr;
            g_variant_get(parameters, "(&oa(sa{sv})&s@a{sv})", &session, &shortcuts, &parent, &options);
            const char* id = nullptr;
            GVariant* info = nullptr;
            while (g_variant_iter_loop(shortcuts, "(&s@a{sv})", &id, &info))
                mBindings.push_back(Binding{session, id, Option(info, "description"), Option(info, "preferred_trigger")});
            g_variant_iter_free(shortcuts);
            Answer(invocation, options, mBindResponse, g_variant_builder_end(&results), mHeld);
            g_variant_unref(options);
        } else {
            mClosed.push_back(path);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            g_variant_builder_clear(&results);
        }
    }

    // Defined below the class: its callbacks call members, and the class is complete only there.
    static const GDBusInterfaceVTable sVTable;

    unsigned mBindResponse;
    bool mHeld;
    GMainContext* mContext;
    GMainLoop* mLoop = nullptr;
    GDBusConnection* mBus = nullptr;
    guint mObject = 0;
    bool mOwned = false;
    std::thread mThread;
    std::mutex mLock;
    std::vector<guint> mSessionObjects;
    std::vector<Binding> mBindings;
    std::vector<std::string> mClosed;
    // Held BindShortcuts requests: the caller's bus name and the request's path.
    std::vector<std::pair<std::string, std::string>> mWaiting;
};

inline const GDBusInterfaceVTable TestPortal::sVTable = {
    +[](GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method, GVariant* parameters,
        GDBusMethodInvocation* invocation, gpointer data) {
        static_cast<TestPortal*>(data)->OnCall(path, method, parameters, invocation);
    },
    +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
        return g_variant_new_uint32(1);
    },
    nullptr,
    {}};

} // namespace VexelTest
