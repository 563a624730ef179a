// The GTK window system under test on the X server of xvfb-run: one system per process (GTK is
// one per process), a private session bus for the tray, the user's hands through the X test
// extension, and pixels read back from the server.
#pragma once

#include "ui/gtk/gtk_window_system.h"
#include "ui/gtk/toolkit_log_check.h"
#include "ui/window_test_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
// After the test framework: X11 defines names as macros that it uses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#undef CursorShape
#include "ui/gtk/x_window_facts.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace VexelTest {

// The address of a session bus of the tests' own, started once; "" when dbus-daemon fails.
inline std::string PrivateSessionBus()
{
    static std::string sAddress = [] {
        int out[2];
        if (pipe(out) != 0)
            return std::string();
        pid_t child = fork();
        if (child == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string address;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            address += c;
        close(out[0]);
        static pid_t sDaemon = child;
        std::atexit([] { kill(sDaemon, SIGTERM); });
        return address;
    }();
    return sAddress;
}

// A connection of its own to the private session bus, for a service a test stands in for.
inline GDBusConnection* PrivateBusConnection()
{
    return g_dbus_connection_new_for_address_sync(
        PrivateSessionBus().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// The one window system of the test process.
inline Vexel::GtkWindowSystem& Gtk()
{
    static Vexel::GtkWindowSystem* sSystem = [] {
        FailTestsOnToolkitComplaints();
        // GTK's accessibility bridge would look for a bus of its own; the tray uses the private one.
        setenv("NO_AT_BRIDGE", "1", 1);
        std::string bus = PrivateSessionBus();
        if (!bus.empty())
            setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        Vexel::GtkWindowSystem* system = Vexel::GtkWindowSystem::Create().release();
        if (system == nullptr)
            std::abort();  // these tests run under xvfb-run
        return system;
    }();
    return *sSystem;
}

// Takes and dispatches messages (waiting in the GLib loop between them) until the condition holds;
// the bound only keeps a broken build from hanging.
inline bool RunUntil(Vexel::IWindowSystem& windows, const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Vexel::WindowMessage message;
        if (windows.PeekMessage(message)) {
            if (message.mMessage != Vexel::_MSG_QUIT)
                windows.Dispatch(message);
        } else {
            windows.Wait(20);
        }
    }
    return true;
}

// Takes in what the X server has sent in reply to every request made so far, and dispatches it:
// every event the server made before (the user's input of XClient included) has been handled. It
// does not wait for what the program asks of the server later in its loop (GTK sends a window's
// move or map on a later turn): wait on the server for those (GtkWindowTest::WaitUntilAt).
inline void Settle(Vexel::IWindowSystem& windows)
{
    gdk_display_sync(gdk_display_get_default());
    windows.Wait(0);
    Pump(windows);
}

// A second client of the X server: the user's pointer and keyboard, and the screen's pixels.
class XClient {
public:
    XClient() : mDisplay(XOpenDisplay(nullptr)) {}
    ~XClient() { XCloseDisplay(mDisplay); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Display* Native() const { return mDisplay; }
    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(mDisplay, -1, x, y, CurrentTime);
        XSync(mDisplay, False);
    }
    void Button(bool press)
    {
        XTestFakeButtonEvent(mDisplay, 1, press ? True : False, CurrentTime);
        XSync(mDisplay, False);
        mPressed = press;
    }
    // A test that stopped half-way may leave the button down.
    void ReleaseButton()
    {
        if (mPressed)
            Button(false);
    }
    void Click(int x, int y)
    {
        MoveTo(x, y);
        Button(true);
        Button(false);
    }
    void Key(unsigned long keySym, bool press)
    {
        XTestFakeKeyEvent(mDisplay, XKeysymToKeycode(mDisplay, keySym), press ? True : False, CurrentTime);
        XSync(mDisplay, False);
    }
    // 0xRRGGBB of a screen pixel.
    unsigned Pixel(int x, int y)
    {
        XImage* image = XGetImage(mDisplay, DefaultRootWindow(mDisplay), x, y, 1, 1, AllPlanes, ZPixmap);
        unsigned pixel = unsigned(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    // Writes the screen's rectangle as a PNG into the tests' output folder.
    void SaveScreen(const Vexel::WindowRect& rect, const std::string& name)
    {
        const char* folder = std::getenv("VEXEL_TEST_OUTPUT");
        std::filesystem::path path = folder != nullptr ? folder : ".";
        std::filesystem::create_directories(path);
        XImage* image = XGetImage(mDisplay, DefaultRootWindow(mDisplay), rect.mLeft, rect.mTop, unsigned(rect.Width()),
                                  unsigned(rect.Height()), AllPlanes, ZPixmap);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, rect.Width(), rect.Height());
        unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < rect.Height(); y++)
            for (int x = 0; x < rect.Width(); x++)
                reinterpret_cast<uint32_t*>(data + y * stride)[x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        cairo_surface_mark_dirty(surface);
        cairo_surface_write_to_png(surface, (path / (name + ".png")).c_str());
        cairo_surface_destroy(surface);
        XDestroyImage(image);
    }

private:
    Display* mDisplay;
    bool mPressed = false;
};

// A procedure that paints its client area in one colour and answers hit tests through a function.
class PaintingProcedure : public RecordingProcedure {
public:
    explicit PaintingProcedure(unsigned color) : mColor(color)
    {
        mHandler = [this](const Vexel::WindowMessage& message, std::intptr_t& result) {
            if (message.mMessage == Vexel::_MSG_PAINT) {
                auto* cr = reinterpret_cast<cairo_t*>(message.mWParam);
                cairo_set_source_rgb(cr, ((mColor >> 16) & 0xFF) / 255.0, ((mColor >> 8) & 0xFF) / 255.0,
                                     (mColor & 0xFF) / 255.0);
                cairo_paint(cr);
                mPaints++;
                return true;
            }
            if (message.mMessage == Vexel::_MSG_HIT_TEST && mHitTest) {
                result = mHitTest(Vexel::PairLow(message.mLParam), Vexel::PairHigh(message.mLParam));
                return true;
            }
            return false;
        };
    }
    // The messages of this number seen so far.
    std::vector<Vexel::WindowMessage> Seen(Vexel::_dword number) const
    {
        std::vector<Vexel::WindowMessage> found;
        for (const Vexel::WindowMessage& message : mSeen)
            if (message.mMessage == number)
                found.push_back(message);
        return found;
    }

    unsigned mColor;
    int mPaints = 0;
    std::function<std::intptr_t(int x, int y)> mHitTest;
};

// A top-level window made, shown and painted, destroyed with the fixture.
class GtkWindowTest : public ::testing::Test {
protected:
    Vexel::GtkWindowSystem& mWindows = Gtk();

    // A top-level window's description at that place.
    static Vexel::WindowDesc PlacedDesc(RecordingProcedure& procedure, int x, int y, int width, int height,
                                        Vexel::WindowKind kind = Vexel::WindowKind::_FRAME,
                                        Vexel::_dword style = Vexel::_STYLE_POPUP, Vexel::_dword exStyle = 0)
    {
        Vexel::WindowDesc desc;
        desc.mKind = kind;
        desc.mStyle = style;
        desc.mExStyle = exStyle;
        desc.mX = x;
        desc.mY = y;
        desc.mWidth = width;
        desc.mHeight = height;
        desc.mProcedure = &procedure;
        return desc;
    }

    Vexel::WindowHandle ShowWindow(PaintingProcedure& procedure, int x, int y, int width, int height,
                                   Vexel::WindowKind kind = Vexel::WindowKind::_FRAME, Vexel::_dword style = Vexel::_STYLE_POPUP,
                                   Vexel::_dword exStyle = 0)
    {
        Vexel::WindowHandle window = mWindows.CreateWindow(PlacedDesc(procedure, x, y, width, height, kind, style, exStyle));
        mMade.push_back(window);
        mWindows.Show(window, Vexel::ShowCommand::_SHOW);
        // Shown where asked and painted, on the server: the test's clicks and pixels land on it.
        Vexel::WindowRect rect{x, y, x + width, y + height};
        EXPECT_TRUE(RunUntil(mWindows, [&] {
            return procedure.mPaints > 0 && Viewable(window) && ServerRect(window) == rect &&
                   mX.Pixel(x + width / 2, y + height / 2) == procedure.mColor;
        })) << "the server has the window at " << ::testing::PrintToString(ServerRect(window));
        Settle(mWindows);
        return window;
    }

    // The X window of a top-level window; 0 before GTK made it.
    ::Window XWindowOf(Vexel::WindowHandle window)
    {
        GtkWidget* shell = mWindows.ShellWidget(window);
        GdkWindow* native = shell != nullptr ? gtk_widget_get_window(shell) : nullptr;
        return native != nullptr ? gdk_x11_window_get_xid(native) : 0;
    }
    // Where the server has the top-level window now; empty while it has none.
    Vexel::WindowRect ServerRect(Vexel::WindowHandle window)
    {
        Vexel::WindowRect rect;
        ::Window id = XWindowOf(window);
        if (id == 0 || !VexelTest::ServerRect(mX.Native(), id, rect))
            return Vexel::WindowRect();
        return rect;
    }
    bool Viewable(Vexel::WindowHandle window)
    {
        ::Window id = XWindowOf(window);
        return id != 0 && VexelTest::Viewable(mX.Native(), id);
    }
    // Runs the loop until the server has the top-level window at the rectangle.
    bool WaitUntilAt(Vexel::WindowHandle window, const Vexel::WindowRect& rect)
    {
        return RunUntil(mWindows, [&] { return ServerRect(window) == rect; });
    }

    void TearDown() override
    {
        mX.ReleaseButton();
        for (Vexel::WindowHandle window : mMade)
            mWindows.DestroyWindow(window);
        Settle(mWindows);
    }

    std::vector<Vexel::WindowHandle> mMade;
    XClient mX;
};

} // namespace VexelTest
