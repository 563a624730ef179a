#include "e2e/x_display.h"

#include "e2e/child_process.h"
#include "e2e/e2e_paths.h"
#include "support/test_support.h"

#include <X11/Xlib.h>
#include <cairo.h>

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>

namespace VexelTest {

namespace {

// Runs an X tool to its end and gives its standard output.
std::string RunTool(const std::vector<std::string>& command)
{
    // Declared before the process object, so it is destroyed after it.
    TempDir scratch;
    ChildProcess tool;
    // A tool that cannot be started or waited for gives the same empty string as one that prints
    // nothing, so callers cannot tell the two apart.
    if (!tool.Start(command, "", {}, scratch / "out", scratch / "err") || !tool.WaitForExit())
        return "";
    return tool.Output();
}

// The test's X errors: a window gone while asked about, a grab another program has. Xlib's own
// handler would end the test program on the first.
int sLastError = 0;
int NoteError(Display*, XErrorEvent* error)
{
    sLastError = error->error_code;
    return 0;
}

// The test's own connection for questions to the X server; it stays open for the program's life.
Display* Server()
{
    static Display* sDisplay = [] {
        XSetErrorHandler(NoteError);
        return XOpenDisplay(nullptr);
    }();
    return sDisplay;
}

// The window's parent; 0 when the server does not know the window.
::Window ParentOf(Display* display, ::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        XFree(children);
    return parent;
}

// The window's ancestor that is a child of the root (the manager's frame round it, or itself).
::Window TopLevelOf(Display* display, ::Window window)
{
    for (::Window parent; window != 0 && (parent = ParentOf(display, window)) != DefaultRootWindow(display);)
        window = parent;
    return window;
}

// A window property of 32-bit items, empty without it.
std::vector<long> Numbers(Display* display, ::Window window, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<long> numbers;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType, &type,
                           &format, &items, &left, &data) == Success &&
        format == 32)
        numbers.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
    if (data != nullptr)
        XFree(data);
    return numbers;
}

// A window of the process's own on the screen: a child of the root, or one a window manager manages
// (it gives it WM_STATE) inside its frame. Not an icon embedded in a panel's tray, which is
// viewable too but lies in the panel's window.
bool TopLevel(unsigned long window)
{
    Display* display = Server();
    return display != nullptr && (ParentOf(display, window) == DefaultRootWindow(display) ||
                                  !Numbers(display, window, "WM_STATE").empty());
}

// Takes the first executable match in three fixed directories, without consulting PATH, and falls
// back to the bare name.
std::string Tool(const std::string& name)
{
    for (const char* directory : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        std::string path = std::string(directory) + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return name;
}

} // namespace

std::vector<XWindow> VisibleWindows(pid_t pid)
{
    std::vector<XWindow> windows;
    std::istringstream ids(RunTool({Tool("xdotool"), "search", "--onlyvisible", "--pid", std::to_string(pid)}));
    for (unsigned long id; ids >> id;) {
        if (!TopLevel(id))
            continue;
        XWindow window;
        window.mId = id;
        // xwininfo's absolute corner is the window's own, also inside a window manager's frame.
        std::istringstream info(RunTool({Tool("xwininfo"), "-id", std::to_string(id)}));
        for (std::string line; std::getline(info, line);) {
            std::size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string name = line.substr(0, colon);
            name.erase(0, name.find_first_not_of(' '));
            int value = std::atoi(line.c_str() + colon + 1);
            if (name == "Absolute upper-left X") window.mX = value;
            if (name == "Absolute upper-left Y") window.mY = value;
            if (name == "Width") window.mWidth = value;
            if (name == "Height") window.mHeight = value;
        }
        window.mName = RunTool({Tool("xdotool"), "getwindowname", std::to_string(id)});
        while (!window.mName.empty() && window.mName.back() == '\n')
            window.mName.pop_back();
        windows.push_back(window);
    }
    return windows;
}

XWindow FindWindow(pid_t pid, int width, int height)
{
    // Width and height are tested separately, so 800 and 0 match the first window that is 800
    // wide, whatever its height.
    for (const XWindow& window : VisibleWindows(pid))
        if ((width == 0 || window.mWidth == width) && (height == 0 || window.mHeight == height))
            return window;
    return XWindow();
}

std::string WindowManagerName()
{
    // A manager names its check window on the root; the check window carries the manager's name.
    std::string check = RunTool({Tool("xprop"), "-root", "-notype", "_NET_SUPPORTING_WM_CHECK"});
    std::size_t at = check.find("# ");
    if (at == std::string::npos)
        return "";
    std::string id = check.substr(at + 2);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    std::string name = RunTool({Tool("xprop"), "-id", id, "-notype", "_NET_WM_NAME"});
    std::size_t quote = name.find('"');
    if (quote == std::string::npos)
        return "";
    return name.substr(quote + 1, name.rfind('"') - quote - 1);
}

bool StartWindowManager()
{
    const char* name = std::getenv("VEXEL_E2E_WINDOW_MANAGER");
    const char* compositor = std::getenv("VEXEL_E2E_COMPOSITOR");
    static TempDir sScratch;
    if (name != nullptr && *name != 0) {
        static ChildProcess sManager;
        if (!sManager.Start({Tool(name)}, sScratch.Path().string(), {}, sScratch / "out", sScratch / "err") ||
            !Eventually([] { return !WindowManagerName().empty(); }, 30))
            return false;
    }
    if (compositor == nullptr || *compositor == 0)
        return true;
    // A compositing manager owns the screen's compositing selection once it draws the screen.
    static ChildProcess sCompositor;
    if (!sCompositor.Start({Tool(compositor)}, sScratch.Path().string(), {}, sScratch / "compositor-out",
                           sScratch / "compositor-err"))
        return false;
    return Eventually([] {
        Display* display = Server();
        std::string selection = "_NET_WM_CM_S" + std::to_string(display != nullptr ? DefaultScreen(display) : 0);
        return display != nullptr && XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != 0;
    }, 30);
}

XWindow WorkArea()
{
    Display* display = Server();
    if (display == nullptr)
        return XWindow();
    XWindow area{0, 0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)), ""};
    std::vector<long> desktop = Numbers(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP");
    std::vector<long> areas = Numbers(display, DefaultRootWindow(display), "_NET_WORKAREA");
    std::size_t at = 4 * std::size_t(desktop.empty() ? 0 : desktop[0]);
    if (areas.size() >= at + 4)
        area = XWindow{0, int(areas[at]), int(areas[at + 1]), int(areas[at + 2]), int(areas[at + 3]), ""};
    return area;
}

bool StackedAbove(unsigned long upper, unsigned long lower)
{
    Display* display = Server();
    if (display == nullptr)
        return false;
    ::Window top = TopLevelOf(display, upper), bottom = TopLevelOf(display, lower);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (top == 0 || bottom == 0 || XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return false;
    // Bottom to top.
    int topAt = -1, bottomAt = -1;
    for (unsigned i = 0; i < count; i++) {
        topAt = children[i] == top ? int(i) : topAt;
        bottomAt = children[i] == bottom ? int(i) : bottomAt;
    }
    if (children != nullptr)
        XFree(children);
    return topAt >= 0 && bottomAt >= 0 && topAt > bottomAt;
}

unsigned long TopLevelUnderPointer()
{
    Display* display = Server();
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (display == nullptr || XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask) == 0)
        return 0;
    return child;
}

bool HasKeyboardFocus(unsigned long window)
{
    Display* display = Server();
    ::Window focus = 0;
    int revert = 0;
    if (display == nullptr || XGetInputFocus(display, &focus, &revert) == 0)
        return false;
    if (focus == PointerRoot) {
        // The top-level window under the pointer has it.
        unsigned long under = TopLevelUnderPointer();
        return under != 0 && under == TopLevelOf(display, window);
    }
    for (; focus != 0 && focus != DefaultRootWindow(display); focus = ParentOf(display, focus))
        if (focus == window)
            return true;
    return false;
}

bool WaitForKeyboardFocus(unsigned long window)
{
    return window != 0 && Eventually([&] { return HasKeyboardFocus(window); }, 30);
}

HeldKey::~HeldKey()
{
    if (mDisplay != nullptr)
        XCloseDisplay(mDisplay);
}

bool HeldKey::Hold(const std::string& key)
{
    if (Server() == nullptr || (mDisplay == nullptr && (mDisplay = XOpenDisplay(nullptr)) == nullptr))
        return false;
    unsigned modifiers = 0;
    std::string rest = key;
    for (std::size_t plus; (plus = rest.find('+')) != std::string::npos; rest.erase(0, plus + 1)) {
        std::string modifier = rest.substr(0, plus);
        modifiers |= modifier == "ctrl" ? ControlMask : modifier == "shift" ? ShiftMask : modifier == "alt" ? Mod1Mask : 0;
    }
    KeyCode code = XKeysymToKeycode(mDisplay, XStringToKeysym(rest.c_str()));
    if (code == 0)
        return false;
    XSync(mDisplay, False);
    sLastError = 0;
    for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(mDisplay, code, modifiers | locks, DefaultRootWindow(mDisplay), False, GrabModeAsync, GrabModeAsync);
    XSync(mDisplay, False);
    // Refused only when another program holds the key already: it is taken all the same.
    return sLastError == 0 || sLastError == BadAccess;
}

// The X server takes the test extension's motion and button events in order, so the click lands
// where the pointer went; xdotool's "--sync" is not used: it waits for a motion that never comes
// when the pointer is already there (some 16 s).
void Click(int x, int y)
{
    RunTool({Tool("xdotool"), "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

void MovePointer(int x, int y)
{
    RunTool({Tool("xdotool"), "mousemove", std::to_string(x), std::to_string(y)});
}

void PressKey(const std::string& key)
{
    RunTool({Tool("xdotool"), "key", key});
}

bool Screenshot(const std::string& pngPath)
{
    RunTool({Tool("import"), "-window", "root", pngPath});
    // RunTool passes on no exit status, so success is judged by a readable file at the path.
    return access(pngPath.c_str(), R_OK) == 0;
}

bool Picture::Load(const std::string& pngPath)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(pngPath.c_str());
    // On failure cairo returns an error surface rather than null, and it is destroyed like a good
    // one. The picture keeps its earlier size and pixels.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(surface);
    mWidth = cairo_image_surface_get_width(surface);
    mHeight = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    mPixels.resize(std::size_t(mWidth) * std::size_t(mHeight));
    for (int y = 0; y < mHeight; y++) {
        // Rows lie stride bytes apart, which may be more than the width needs, so the offset is
        // taken in bytes before the cast. The mask below drops the top byte, leaving 0xRRGGBB.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < mWidth; x++)
            mPixels[std::size_t(y) * std::size_t(mWidth) + std::size_t(x)] = row[x] & 0xFFFFFF;
    }
    cairo_surface_destroy(surface);
    return true;
}

int Picture::Count(int x, int y, int width, int height, std::uint32_t colour, int tolerance) const
{
    int count = 0;
    // Clipping is needed because At checks no bounds: x = -5 with width 10 covers columns 0 to 4.
    for (int row = std::max(0, y); row < std::min(mHeight, y + height); row++)
        for (int column = std::max(0, x); column < std::min(mWidth, x + width); column++) {
            std::uint32_t pixel = At(column, row);
            bool near = true;
            // Compares blue, green and red in turn. With tolerance 8, 0x182838 matches 0x102030,
            // but 0x192030 does not, as its red differs by 9.
            for (int shift : {0, 8, 16})
                near &= std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= tolerance;
            count += near ? 1 : 0;
        }
    return count;
}

// Compares exact values, so two shades one step apart count as two. A rectangle wholly outside the
// picture gives 0.
int Picture::Colours(int x, int y, int width, int height) const
{
    std::set<std::uint32_t> colours;
    for (int row = std::max(0, y); row < std::min(mHeight, y + height); row++)
        for (int column = std::max(0, x); column < std::min(mWidth, x + width); column++)
            colours.insert(At(column, row));
    return int(colours.size());
}

} // namespace VexelTest
