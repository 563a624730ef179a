// An operator's whole path with their own CA, as docs/ tell it: init a launcher folder, edit it,
// check and render it, fuse it with the operator's trust settings, sign the game loader, publish
// the launcher, serve the site with nginx in front of the documented example server, and play:
// the branded launcher under Xvfb logs the player in and runs the operator-signed loader.
#include "e2e/child_process.h"
#include "e2e/e2e_paths.h"
#include "e2e/player_session.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace VexelTest {
namespace {

namespace fs = std::filesystem;

// The operator's choices: the skin's background and the sky their site gives the first server.
constexpr std::uint32_t _OPERATOR_BACKGROUND = 0x2E4A62, _OPERATOR_SKY = 0x205030;
// The background of docs/examples/site/login.html.
constexpr std::uint32_t _LOGIN_PAGE = 0x1B2A3A;
const std::string _SECRET = "0123456789abcdef0123456789abcdef";

// A port nothing listens on now, for the servers the test starts.
int FreePort()
{
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

// The program's path on PATH (children are started by path); empty when it is not installed.
std::string Which(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t colon = folders.find(':', at);
        fs::path candidate = fs::path(folders.substr(at, colon == std::string::npos ? std::string::npos : colon - at)) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        at = colon == std::string::npos ? folders.size() + 1 : colon + 1;
    }
    return "";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class OperatorPathTest : public PlayerSession {
protected:
    // This run trusts the operator's CA, whatever the build trusts.
    void SetUp() override
    {
        for (std::string* program : {&mNginxProgram, &mPython, &mOpenssl}) {
            *program = Which(*program);
        }
        for (const auto& [program, name] : {std::pair{mNginxProgram, "nginx"}, {mPython, "python3"}, {mOpenssl, "openssl"}})
            if (program.empty())
                GTEST_SKIP() << name << " is not installed (scripts/setup.sh installs it)";
    }

    // Runs a program to its end in the test's directory; its standard output, or "" and a
    // failure naming its errors.
    std::string Run(const std::vector<std::string>& command)
    {
        ChildProcess process;
        std::string out = mDir / ("run-" + std::to_string(mRuns) + ".out"), err = mDir / ("run-" + std::to_string(mRuns) + ".err");
        mRuns++;
        if (!process.Start(command, mDir.Path().string(), {}, out, err) || !process.WaitForExit() ||
            process.ExitCode() != 0) {
            ADD_FAILURE() << ::testing::PrintToString(command) << " failed: " << process.Errors();
            return "";
        }
        return process.Output();
    }

    void MakeKeys()
    {
        fs::create_directories(mDir / "keys");
        std::string keys = mDir / "keys";
        Run({mOpenssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "30", "-keyout",
             keys + "/ca-key.pem", "-out", keys + "/ca.pem", "-subj", "/CN=My Game CA", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        mDir.Write("keys/signer.ext", "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                      "extendedKeyUsage=codeSigning\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
        for (const auto& [name, subject] : {std::pair{"loader", "My Game Loader"}, {"revocation", "My Game Revocation"}}) {
            std::string base = keys + "/" + name;
            Run({mOpenssl, "req", "-new", "-newkey", "rsa:2048", "-nodes", "-sha256", "-keyout", base + "-key.pem",
                 "-out", base + ".csr", "-subj", std::string("/CN=") + subject});
            Run({mOpenssl, "x509", "-req", "-sha256", "-days", "30", "-in", base + ".csr", "-CA", keys + "/ca.pem",
                 "-CAkey", keys + "/ca-key.pem", "-CAcreateserial", "-extfile", keys + "/signer.ext", "-out",
                 base + ".pem"});
        }
    }

    // The operator's own background: one colour, the size the default skin has.
    void PaintBackground(const std::string& path)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, _LAUNCHER_WIDTH, _LAUNCHER_HEIGHT);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, ((_OPERATOR_BACKGROUND >> 16) & 0xFF) / 255.0, ((_OPERATOR_BACKGROUND >> 8) & 0xFF) / 255.0,
                             (_OPERATOR_BACKGROUND & 0xFF) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
    }

    void StartServers()
    {
        // The documented example server behind nginx, which serves the files.
        std::string source = _DOCS + "/examples";
        fs::create_directories(mDir / "site");
        fs::copy_file(source + "/site/login.html", mDir / "site/login.html");
        mDir.Write("secret", _SECRET + "\n");
        mPort = FreePort();
        mSiteURL = "http://127.0.0.1:" + std::to_string(mPort);
        ASSERT_TRUE(mBackend.Start({mPython, source + "/example_site.py", "--port", "0", "--base", mSiteURL, "--data",
                                    mDir / "site", "--game-key", "mygame", "--secret-file", mDir / "secret",
                                    "--password", "demo"},
                                   mDir.Path().string(), {}, mDir / "backend.out", mDir / "backend.err"));
        // The match points into said, which outlives it.
        std::string said;
        std::smatch match;
        ASSERT_TRUE(Eventually([&] {
            said = mBackend.Output();
            return std::regex_search(said, match, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"));
        })) << mBackend.Errors();
        std::string backend = "http://127.0.0.1:" + match[1].str();
        fs::create_directories(mDir / "nginx/logs");
        fs::create_directories(mDir / "nginx/tmp");
        std::string proxy;
        for (const char* path : {"= /login", "= /game/play.html", "= /serverinfo.json", "= /channel.html"})
            proxy += std::string("    location ") + path + " { proxy_pass " + backend + "; }\n";
        mDir.Write("nginx/nginx.conf",
                   std::string(::geteuid() == 0 ? "user root;\n" : "") +
                       "daemon off;\nworker_processes 1;\npid " + (mDir / "nginx/nginx.pid") + ";\nerror_log " +
                       (mDir / "nginx/logs/error.log") + ";\nevents {}\nhttp {\n  access_log " +
                       (mDir / "nginx/logs/access.log") + ";\n  client_body_temp_path " + (mDir / "nginx/tmp") +
                       ";\n  proxy_temp_path " + (mDir / "nginx/tmp") + ";\n  fastcgi_temp_path " + (mDir / "nginx/tmp") +
                       ";\n  uwsgi_temp_path " + (mDir / "nginx/tmp") + ";\n  scgi_temp_path " + (mDir / "nginx/tmp") +
                       ";\n  types { text/html html; application/octet-stream lod lst; text/plain md5; }\n"
                       "  server {\n    listen 127.0.0.1:" + std::to_string(mPort) + ";\n    root " + (mDir / "site") +
                       ";\n" + proxy + "  }\n}\n");
        ASSERT_TRUE(mNginx.Start({mNginxProgram, "-p", mDir / "nginx", "-c", mDir / "nginx/nginx.conf"}, mDir.Path().string(), {},
                                 mDir / "nginx.out", mDir / "nginx.err"));
        ASSERT_TRUE(Eventually([&] { return HttpGet(mPort, "/login.html").mStatus == 200; })) << mNginx.Errors();
    }

    std::string Served(const std::string& path) { return ReadFileBytes(mDir / "nginx/logs/access.log").find("GET " + path) != std::string::npos ? path : ""; }

    std::string mNginxProgram = "nginx", mPython = "python3", mOpenssl = "openssl";
    int mRuns = 0;
    int mPort = 0;
    std::string mSiteURL;
    ChildProcess mBackend, mNginx;
};

TEST_F(OperatorPathTest, AnOperatorsOwnLauncherSignedWithTheirCALogsInAndPlays)
{
    MakeKeys();
    ASSERT_FALSE(HasFailure());
    StartServers();
    ASSERT_FALSE(HasFailure());

    // init, and the operator's edits: settings, the self-update addresses, the background.
    std::string folder = mDir / "mygame";
    Run({_VEXEL_TOOL, "init", folder});
    mDir.Write("mygame/config.lua", "operator = {\n\ttitle = \"My Game\",\n\tappName = \"mygame\",\n\tsite = \"" + mSiteURL +
                                        "\",\n\tgameKey = \"mygame\",\n\tsignSecret = \"" + _SECRET + "\",\n}\n");
    std::string script = ReadFileBytes(folder + "/launcher.lua");
    script = Replaced(script, "site .. \"/mc/vexel-launcher\"", "site .. \"/mc/MyGame\"");
    script = Replaced(script, "site .. \"/mc/vexel-launcher.md5\"", "site .. \"/mc/MyGame.md5\"");
    ASSERT_NE(script.find("/mc/MyGame.md5"), std::string::npos);
    mDir.Write("mygame/launcher.lua", script);
    PaintBackground(folder + "/bg.png");

    // check and render: the operator's background in the login window's picture.
    Run({_VEXEL_LAUNCHER, "--check", folder, "--strict", "--render", mDir / "render"});
    Picture render;
    ASSERT_TRUE(render.Load(mDir / "render/frame0-launcher.png"));
    EXPECT_GT(render.Count(0, 0, 400, 100, _OPERATOR_BACKGROUND), 30000) << "the folder's bg.png, not the built-in one";

    // fuse with the operator's trust settings; sign the loader; list a withdrawn one; publish.
    std::string keys = mDir / "keys", branded = mDir / "MyGame";
    std::string revocation = mSiteURL + "/loader/revoked.lst";
    Run({_VEXEL_TOOL, "fuse", _VEXEL_LAUNCHER, folder, branded, "--trust-anchors", keys + "/ca.pem", "--loader-publisher",
         "My Game Loader", "--revocation-signer", "My Game Revocation", "--revocation-url", revocation, "--version", "1.0.0"});
    fs::create_directories(mDir / "site/loader");
    Run({_VEXEL_TOOL, "sign", "--key", keys + "/loader-key.pem", "--cert", keys + "/loader.pem",
         _DEMO_SITE_DATA + "/loader/vexel3d.lod", "--out", mDir / "site/loader/vexel3d.lod"});
    EXPECT_EQ(Run({_VEXEL_TOOL, "verify", mDir / "site/loader/vexel3d.lod", "--trust", keys + "/ca.pem"}),
              "valid My Game Loader\n");
    mDir.Write("site/loader/vexel3d.lod.digest", Run({_VEXEL_TOOL, "digest", "--bare", mDir / "site/loader/vexel3d.lod"}));
    Run({_VEXEL_TOOL, "revocation", "add", mDir / "site/loader/revoked.lst", "--key", keys + "/revocation-key.pem", "--cert",
         keys + "/revocation.pem", "--message", "withdrawn", _DEMO_SITE_DATA + "/loader/revoked/vexel3d.lod"});
    Run({_VEXEL_TOOL, "publish", branded, mDir / "site/mc"});
    ASSERT_FALSE(HasFailure());
    std::string published = ReadFileBytes(mDir / "site/mc/MyGame.md5");
    ASSERT_EQ(published.size(), 32u);

    // The player runs the branded launcher, logs in and plays.
    fs::copy_file(branded, mLauncher.Program(), fs::copy_options::overwrite_existing);
    ASSERT_TRUE(mLauncher.Start(mSiteURL, {"/noshortcut"}));
    XWindow login;
    ASSERT_TRUE(WaitForLoginWindow(login)) << mLauncher.Trace();
    EXPECT_TRUE(WaitForColour(login, _OPERATOR_BACKGROUND, 30000, "operator-1-login")) << "the operator's skin";
    EXPECT_TRUE(mLauncher.WaitForTrace("[MC] Local mc md5 " + published + ", remote mc md5 " + published))
        << "self-update finds the published launcher is this one\n" << mLauncher.Trace();
    // The operator's login page (its dark blue) in its place; its Play button fills the middle.
    XWindow page = LoginPage(login);
    ASSERT_TRUE(WaitForColour(page, _LOGIN_PAGE, 100000, "operator-1-page")) << mLauncher.Trace();
    Click(page.mX + page.mWidth / 2, page.mY + page.mHeight / 2);
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Found game url, " + mSiteURL + "/game/play.html?skey=")) << mLauncher.Trace();
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Download loader " + mSiteURL + "/loader/vexel3d.lod")) << mLauncher.Trace();
    XWindow main;
    ASSERT_TRUE(Eventually([&]() { return (main = MainWindow()).mId != 0; })) << mLauncher.Trace();
    EXPECT_TRUE(WaitForColour(main, _OPERATOR_SKY, 20000, "operator-2-game")) << mLauncher.Trace();
    EXPECT_FALSE(Served("/loader/revoked.lst").empty()) << "the operator's revocation list is asked for";

    // Server information, signed with the operator's secret, answered by the example server.
    ASSERT_TRUE(mLauncher.WaitForTrace("[MC] Server data done")) << mLauncher.Trace();
    std::string log = ReadFileBytes(mDir / "nginx/logs/access.log");
    EXPECT_TRUE(std::regex_search(log, std::regex("GET /serverinfo\\.json\\?skey=S[0-9a-f]{16}_1&sign=[0-9a-f]{32} HTTP/1\\.1\" 200 ")))
        << "signed as the example server checks it\n" << log;
    mLauncher.Stop();
    EXPECT_EQ(mLauncher.Process().ExitCode(), 0);
    mNginx.Stop();
    mBackend.Stop();
}

} // namespace
} // namespace VexelTest
