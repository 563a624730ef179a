// A sample game loader: a small catch-the-star game drawn with cairo into the X11 window the
// launcher gives it. Stars drift across a night sky; a click on a star catches it (the score shows
// in the corner), the arrow keys steer the wind, and losing the focus pauses the game.
//
// Parameters (_VexelSetup): "sky" the background colour as 0xRRGGBB, "stars" how many stars fly
// (1-50), "player" a name shown with the score, "foaparam" the launcher's plug-in parameters
// (shown at the bottom), "kick" the operator's log-off command (default "back_login"), "home"
// the address the game's refresh goes to, "fps" the frames a second it asks for (0: the
// display's); any other key is counted.
// Answers to messages: 513 (left button down) 1 when a star was caught, else 0; 256 (key down)
// 1; 1091 (refresh) restarts the game and answers 1; 6 (activate) pauses or resumes and answers 0;
// 1024 answers with wparam 0 the parameter count, 1 the score, 2 the "foaparam" text (a
// const char16_t* that lives until the next setup call), 3 whether the game is paused, 4 the
// launcher's answer to the last message the game sent, 5 the frames presented so far.
// What it tells its launcher, as a game does: "logindone" once it runs; a platform event (1, the
// score, the player, "star") for every star caught; and, as the game's menu keys, K the server's
// kick (the kick command), R a refresh to "home", Q the close notice.
// Without a window (0), or with one it cannot reach, the game runs the same way and draws nothing.
#include "sdk/vexel_loader.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr unsigned _MSG_ACTIVATE = 6;
constexpr unsigned _MSG_KEY_DOWN = 256;
constexpr unsigned _MSG_LBUTTON_DOWN = 513;
constexpr unsigned _MSG_QUERY = 1024;
constexpr unsigned _MSG_REFRESH = 1091;
constexpr unsigned _KEY_LEFT = 37;
constexpr unsigned _KEY_RIGHT = 39;
constexpr unsigned _KEY_K = 0x4B, _KEY_Q = 0x51, _KEY_R = 0x52;
constexpr int _EVENT_STAR = 1;
constexpr int _MAX_STARS = 50;
constexpr double _STAR_RADIUS = 14.0;
// The test variant whose creation fails.
#ifdef VEXEL_SAMPLE_CREATE_FAILS
constexpr bool _CREATE_FAILS = true;
#else
constexpr bool _CREATE_FAILS = false;
#endif

struct Star {
    double mX, mY, mSpeed, mPhase;
};

struct Game {
    Display* mDisplay = nullptr;
    VexelWindow mWindow = 0;
    cairo_surface_t* mSurface = nullptr;
    // The frame is drawn in the game's own memory and copied to the window in one piece, so the X
    // server only takes pixels (no drawing of its own, no pixmap per frame).
    cairo_surface_t* mFrame = nullptr;
    int mWidth = 640, mHeight = 480;
    unsigned mSky = 0x101830;
    int mStarCount = 8;
    std::string mPlayer;
    std::u16string mPlayerText;
    std::u16string mPluginParameters;
    std::u16string mKick = u"back_login";
    std::u16string mHome;
    bool mLoginSent = false;
    int mFrames = 0;
    intptr_t mLastAnswer = 0;
    int mParameters = 0;
    int mScore = 0;
    double mWind = 0.0;
    double mTime = 0.0;
    bool mPaused = false;
    bool mDrawn = false;
    std::vector<Star> mStars;
    std::mt19937 mRandom{12345};
};

Game* sGame = nullptr;
const VexelHost* sHost = nullptr;

// A message to the launcher; its answer is kept for the query message.
void Tell(Game& game, unsigned message, uintptr_t wparam, intptr_t lparam)
{
    if (sHost != nullptr && sHost->send != nullptr)
        game.mLastAnswer = sHost->send(sHost->context, message, wparam, lparam);
}

void Invoke(Game& game, const std::u16string& command, const VexelArguments* arguments)
{
    Tell(game, VEXEL_MSG_INVOKE, reinterpret_cast<uintptr_t>(command.c_str()), reinterpret_cast<intptr_t>(arguments));
}

std::string Narrow(const VexelChar* text)
{
    std::string result;
    for (; text != nullptr && *text != 0; ++text)
        result += *text < 0x80 ? char(*text) : '?';
    return result;
}

Star NewStar(Game& game, bool anywhere)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double y = anywhere ? unit(game.mRandom) * game.mHeight : -_STAR_RADIUS;
    return Star{unit(game.mRandom) * game.mWidth, y, 40.0 + unit(game.mRandom) * 80.0, unit(game.mRandom) * 6.28};
}

void Restart(Game& game)
{
    game.mScore = 0;
    game.mTime = 0.0;
    game.mStars.clear();
    for (int i = 0; i < game.mStarCount; ++i)
        game.mStars.push_back(NewStar(game, true));
}

void ReadSize(Game& game)
{
    if (game.mDisplay == nullptr)
        return;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(game.mDisplay, game.mWindow, &attributes) == 0)
        return;
    if (attributes.width != game.mWidth || attributes.height != game.mHeight) {
        // The host window may still be tiny when the game starts: spread the stars over the new width.
        for (Star& star : game.mStars)
            star.mX = star.mX * attributes.width / std::max(game.mWidth, 1);
        game.mWidth = attributes.width;
        game.mHeight = attributes.height;
        cairo_xlib_surface_set_size(game.mSurface, game.mWidth, game.mHeight);
    }
}

void DrawStar(cairo_t* cr, double x, double y, double radius, double turn)
{
    for (int i = 0; i < 10; ++i) {
        double r = i % 2 == 0 ? radius : radius * 0.45;
        double angle = turn + i * M_PI / 5.0;
        if (i == 0)
            cairo_move_to(cr, x + r * std::sin(angle), y - r * std::cos(angle));
        else
            cairo_line_to(cr, x + r * std::sin(angle), y - r * std::cos(angle));
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

cairo_surface_t* FrameSurface(Game& game)
{
    if (game.mFrame != nullptr && (cairo_image_surface_get_width(game.mFrame) != game.mWidth ||
                                   cairo_image_surface_get_height(game.mFrame) != game.mHeight)) {
        cairo_surface_destroy(game.mFrame);
        game.mFrame = nullptr;
    }
    // One image for every frame, copied to the window once a frame.
    if (game.mFrame == nullptr)
        game.mFrame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, game.mWidth, game.mHeight);
    return game.mFrame;
}

void Draw(Game& game)
{
    cairo_surface_t* frame = FrameSurface(game);
    cairo_t* cr = cairo_create(frame);
    cairo_set_source_rgb(cr, ((game.mSky >> 16) & 0xFF) / 255.0, ((game.mSky >> 8) & 0xFF) / 255.0,
                         (game.mSky & 0xFF) / 255.0);
    cairo_paint(cr);
    // The ground, with grass swaying in the wind.
    cairo_set_source_rgb(cr, 0.12, 0.35, 0.15);
    cairo_rectangle(cr, 0, game.mHeight - 30, game.mWidth, 30);
    cairo_fill(cr);
    for (int x = 0; x < game.mWidth; x += 12) {
        cairo_move_to(cr, x, game.mHeight - 30);
        cairo_line_to(cr, x + 6 * game.mWind / 60.0 + 3 * std::sin(game.mTime * 2 + x), game.mHeight - 42);
    }
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1.0, 0.85, 0.3);
    for (const Star& star : game.mStars)
        DrawStar(cr, star.mX, star.mY, _STAR_RADIUS, star.mPhase + game.mTime);
    char score[160];
    std::snprintf(score, sizeof score, "%s%s%d%s", game.mPlayer.c_str(), game.mPlayer.empty() ? "" : ": ", game.mScore,
                  game.mPaused ? " (paused)" : "");
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 18);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 12, 28);
    cairo_show_text(cr, score);
    if (!game.mPluginParameters.empty()) {
        cairo_set_font_size(cr, 11);
        cairo_move_to(cr, 12, game.mHeight - 10);
        cairo_show_text(cr, Narrow(game.mPluginParameters.c_str()).c_str());
    }
    cairo_destroy(cr);

    cairo_t* window = cairo_create(game.mSurface);
    cairo_set_operator(window, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(window, frame, 0, 0);
    cairo_paint(window);
    cairo_destroy(window);
    cairo_surface_flush(game.mSurface);
    XFlush(game.mDisplay);
}

int sWindowError = 0;

int NoteError(Display*, XErrorEvent* event)
{
    sWindowError = event->error_code;
    return 0;
}

// Opens a display connection of the game's own and checks the window; a window that does not exist
// must not end the program through the default error handler.
bool OpenWindow(Game& game, XWindowAttributes& attributes)
{
    game.mDisplay = XOpenDisplay(nullptr);
    if (game.mDisplay == nullptr)
        return false;
    sWindowError = 0;
    XErrorHandler previous = XSetErrorHandler(NoteError);
    Status status = XGetWindowAttributes(game.mDisplay, game.mWindow, &attributes);
    XSync(game.mDisplay, False);
    XSetErrorHandler(previous);
    if (status != 0 && sWindowError == 0)
        return true;
    XCloseDisplay(game.mDisplay);
    game.mDisplay = nullptr;
    return false;
}

bool Catch(Game& game, int x, int y)
{
    for (Star& star : game.mStars) {
        double dx = star.mX - x, dy = star.mY - y;
        if (dx * dx + dy * dy <= (_STAR_RADIUS + 4) * (_STAR_RADIUS + 4)) {
            star = NewStar(game, false);
            ++game.mScore;
            // The game platform hears of every catch.
            VexelPlatformEvent event{_EVENT_STAR, game.mScore, game.mPlayerText.c_str(), u"star"};
            Tell(game, VEXEL_MSG_PLATFORM_EVENT, reinterpret_cast<uintptr_t>(&event), 0);
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" {

void _VexelConnect(const VexelHost* host)
{
    sHost = host;
}

int _VexelCreate(VexelWindow window, const VexelChar*, const VexelChar*, const VexelChar*, int)
{
    if (_CREATE_FAILS || sGame != nullptr)
        return 0;
    auto* game = new Game();
    game->mWindow = window;
    XWindowAttributes attributes;
    if (window != 0 && OpenWindow(*game, attributes)) {
        game->mWidth = attributes.width;
        game->mHeight = attributes.height;
        game->mSurface = cairo_xlib_surface_create(game->mDisplay, window, attributes.visual, game->mWidth, game->mHeight);
    } else if (window != 0) {
        std::fprintf(stderr, "sample loader: window %lu cannot be reached, running without drawing\n", window);
    }
    Restart(*game);
    sGame = game;
    return 1;
}

void _VexelSetup(const VexelChar* key, const VexelChar* value)
{
    if (sGame == nullptr)
        return;
    Game& game = *sGame;
    std::string name = Narrow(key), text = Narrow(value);
    ++game.mParameters;
    if (name == "sky")
        game.mSky = unsigned(std::strtoul(text.c_str(), nullptr, 0)) & 0xFFFFFF;
    else if (name == "stars")
        game.mStarCount = std::clamp(std::atoi(text.c_str()), 1, _MAX_STARS);
    else if (name == "player") {
        game.mPlayer = text;
        game.mPlayerText = value != nullptr ? value : u"";
    } else if (name == "kick")
        game.mKick = value != nullptr ? value : u"";
    else if (name == "home")
        game.mHome = value != nullptr ? value : u"";
    else if (name == "fps" && sHost != nullptr && sHost->set_frame_rate != nullptr)
        sHost->set_frame_rate(sHost->context, unsigned(std::strtoul(text.c_str(), nullptr, 10)));
    else if (name == "foaparam")
        game.mPluginParameters = value != nullptr ? value : u"";
    if (name == "stars")
        Restart(game);
}

int _VexelUpdate(VexelWindow, unsigned elapsed)
{
    if (sGame == nullptr)
        return 0;
    Game& game = *sGame;
    // Logged in to its game server: from now on the launcher's refresh is the game's to do.
    if (!std::exchange(game.mLoginSent, true))
        Invoke(game, u"logindone", nullptr);
    if (game.mPaused)
        return 0;
    double seconds = elapsed / 1000.0;
    game.mTime += seconds;
    for (Star& star : game.mStars) {
        star.mY += star.mSpeed * seconds;
        star.mX += game.mWind * seconds;
        if (star.mY > game.mHeight - 30 || star.mX < -_STAR_RADIUS || star.mX > game.mWidth + _STAR_RADIUS)
            star = NewStar(game, false);
    }
    return 1;
}

} // extern "C"

namespace {

// The test variant that lacks an entry point draws nothing.
[[maybe_unused]] void Render()
{
    if (sGame != nullptr && sGame->mSurface != nullptr) {
        ReadSize(*sGame);
        Draw(*sGame);
        // The moment a player first sees the game, for whoever times the start-up.
        if (!std::exchange(sGame->mDrawn, true))
            std::fprintf(stderr, "sample loader: first frame drawn\n");
    }
}

} // namespace

extern "C" {

#ifndef VEXEL_SAMPLE_WITHOUT_RENDER
void _VexelRender(VexelWindow)
{
    if (sGame != nullptr)
        sGame->mFrames++;
    Render();
}
#endif

intptr_t _VexelMessage(VexelWindow, unsigned message, uintptr_t wparam, intptr_t lparam)
{
    if (sGame == nullptr)
        return 0;
    Game& game = *sGame;
    switch (message) {
    case _MSG_ACTIVATE:
        game.mPaused = wparam == 0;
        return 0;
    case _MSG_LBUTTON_DOWN:
        return Catch(game, int(short(lparam & 0xFFFF)), int(short((lparam >> 16) & 0xFFFF))) ? 1 : 0;
    case _MSG_KEY_DOWN:
        if (wparam == _KEY_LEFT)
            game.mWind -= 20.0;
        else if (wparam == _KEY_RIGHT)
            game.mWind += 20.0;
        else if (wparam == _KEY_K)
            Invoke(game, game.mKick, nullptr);
        else if (wparam == _KEY_R && !game.mHome.empty()) {
            VexelArgument home{game.mHome.c_str(), 0};
            VexelArguments arguments{1, &home};
            Invoke(game, u"refresh", &arguments);
        } else if (wparam == _KEY_Q)
            Tell(game, VEXEL_MSG_CLOSE_NOTICE, 0, 0);
        return 1;
    case _MSG_REFRESH:
        Restart(game);
        return 1;
    case _MSG_QUERY:
        switch (wparam) {
        case 0: return game.mParameters;
        case 1: return game.mScore;
        case 2: return reinterpret_cast<intptr_t>(game.mPluginParameters.c_str());
        case 4: return game.mLastAnswer;
        case 5: return game.mFrames;
        default: return game.mPaused ? 1 : 0;
        }
    default:
        return 0;
    }
}

void _VexelDelete(VexelWindow)
{
    if (sGame == nullptr)
        return;
    if (sGame->mFrame != nullptr)
        cairo_surface_destroy(sGame->mFrame);
    if (sGame->mSurface != nullptr) {
        // The device (cairo's record of the display) is finished before its connection closes.
        cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(sGame->mSurface));
        cairo_surface_destroy(sGame->mSurface);
        cairo_device_finish(device);
        cairo_device_destroy(device);
    }
    if (sGame->mDisplay != nullptr)
        XCloseDisplay(sGame->mDisplay);
    delete sGame;
    sGame = nullptr;
    sHost = nullptr;
}

void _VexelProgress() {}

} // extern "C"
