// vexel-demo-site: the demo operator's web site on 127.0.0.1, for trying the launcher out and for
// the end-to-end tests that run it.
//
// It serves the pages in --root (default: the "site" folder beside the program, where the build
// puts them, or share/vexel/demo-site beside an installed one) (the login page, the game page, the IM and video pages,
// ...) and the files in --data (default: the "data" folder beside the program, where the build puts
// them) (the signed sample loader, its revocation list, and under mc/ a link to the build's
// launcher, offered for self-update unless --launcher names another) with byte ranges, and answers what
// an operator's server answers: the login, the game page with its "param" elements, the signed
// server-information request, the launcher program and its digest for self-update, the
// channel report. Every answer is written to standard output, one line each, and the notes worth a
// test's look (channel reports, server-information checks) are kept for GET /_demo/records.
#include "tool_files.h"

#include <httplib.h>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

using namespace VexelTool;

namespace {

using Arguments = std::vector<std::string>;

namespace fs = std::filesystem;

constexpr const char* _NAME = "vexel-demo-site";
constexpr int _DEFAULT_PORT = 8765;
constexpr const char* _HOST = "127.0.0.1";
// The advertiser whose frame the game page carries: another origin, on the same port.
constexpr const char* _AD_HOST = "127.0.0.2";
// The launcher's default script signs "{platform}{game key}{skey}{types}{secret}".
constexpr const char* _DEFAULT_SIGN_TEMPLATE = "1001vexeldemo{skey}1,2,3";
constexpr const char* _DEFAULT_PASSWORD = "demo";
constexpr const char* _SESSION_COOKIE = "vexel_session";
// The loader each game server runs, under the data directory; the third server runs a loader on
// the revocation list and is listed only when that file is there.
constexpr const char* _LOADER = "loader/vexel3d.lod";
constexpr const char* _REVOKED_LOADER = "loader/revoked/vexel3d.lod";
// The signed revocation list, under the data directory, which names the revoked loader.
constexpr const char* _REVOCATION_LIST = "/loader/revoked.lst";
// The game's data size in MiB, as the page tells the launcher.
constexpr int _GAME_SIZE_MIB = 64;
// A throttled file goes out in pieces this often.
constexpr std::chrono::milliseconds _THROTTLE_STEP{100};

struct Options {
    int mPort = _DEFAULT_PORT;
    std::string mRoot;
    std::string mData;
    std::string mLauncher;
    std::string mSignTemplate = _DEFAULT_SIGN_TEMPLATE;
    std::string mSignSecret;
    std::string mPassword = _DEFAULT_PASSWORD;
    std::size_t mThrottle = 0;  // bytes a second for files; 0 = as fast as possible
};

struct GameServer {
    std::string mId;
    std::string mName;  // UTF-8
    std::string mLoader;
    std::string mSky;   // the sample game's sky colour on this server, 0xRRGGBB
};

struct Session {
    std::string mUser;
};

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A JSON string with every character outside printable ASCII as \u escapes: the launcher reads
// names from the raw text and decodes \u escapes only.
std::string JsonString(const std::string& utf8)
{
    std::u16string wide;
    Vexel::String converted = WideText(utf8);
    for (const char16_t* p = converted.Text(); *p != 0; p++)
        wide += *p;
    std::string out = "\"";
    for (char16_t unit : wide) {
        if (unit == u'"' || unit == u'\\') {
            out += '\\';
            out += char(unit);
        } else if (unit >= 0x20 && unit < 0x7F) {
            out += char(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", unsigned(unit));
            out += escape;
        }
    }
    return out + "\"";
}

std::string ContentType(const fs::path& path)
{
    static const std::map<std::string, std::string> sTypes = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},   {".png", "image/png"},
        {".svg", "image/svg+xml"},             {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"}, {".md5", "text/plain"},
    };
    auto found = sTypes.find(path.extension().string());
    return found != sTypes.end() ? found->second : "application/octet-stream";
}

bool ReadText(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

void Replace(std::string& text, const std::string& placeholder, const std::string& value)
{
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string MD5Text(const std::string& text)
{
    return NarrowText(Vexel::MD5Text(Vexel::MD5(text.data(), text.size())));
}

class DemoSite {
public:
    explicit DemoSite(Options options) : mOptions(std::move(options)), mBase("http://127.0.0.1:" + std::to_string(mOptions.mPort)) {}

    void SetPort(int port)
    {
        mBase = "http://" + std::string(_HOST) + ":" + std::to_string(port);
        mPort = port;
    }
    std::string AdBase() const { return "http://" + std::string(_AD_HOST) + ":" + std::to_string(mPort); }

    // The advertiser's own server: its frame, and nothing else.
    void InstallAd(httplib::Server& server)
    {
        server.Get("/ad.html", [this](const httplib::Request&, httplib::Response& response) {
            std::string page;
            if (!ReadText(fs::path(mOptions.mRoot) / "ad.html", page)) {
                response.status = 404;
                return;
            }
            response.set_content(page, "text/html; charset=utf-8");
        });
        server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
            std::printf("%s %s%s %d\n", request.method.c_str(), AdBase().c_str(), request.target.c_str(), response.status);
            std::fflush(stdout);
        });
    }

    void Install(httplib::Server& server)
    {
        server.Get("/login", [this](const httplib::Request& request, httplib::Response& response) { Login(request, response); });
        server.Get("/logout", [this](const httplib::Request& request, httplib::Response& response) { Logout(request, response); });
        server.Get("/game/play.html", [this](const httplib::Request& request, httplib::Response& response) { GamePage(request, response); });
        server.Get("/serverinfo.json", [this](const httplib::Request& request, httplib::Response& response) { ServerInfo(request, response); });
        server.Get("/session.json", [this](const httplib::Request& request, httplib::Response& response) { SessionInfo(request, response); });
        server.Get("/channel.html", [this](const httplib::Request& request, httplib::Response& response) { Channel(request, response); });
        server.Get("/mc/vexel-launcher", [this](const httplib::Request& request, httplib::Response& response) { Program(request, response); });
        server.Get("/mc/vexel-launcher.md5", [this](const httplib::Request& request, httplib::Response& response) { ProgramDigest(request, response); });
        server.Get(_REVOCATION_LIST, [this](const httplib::Request& request, httplib::Response& response) { RevocationList(request, response); });
        server.Get("/_demo/records", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(mMutex);
            std::string text;
            for (const std::string& line : mRecords)
                text += line + "\n";
            response.set_content(text, "text/plain; charset=utf-8");
        });
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) { File(request, response); });
        server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
            std::printf("%s %s %d\n", request.method.c_str(), request.target.c_str(), response.status);
            std::fflush(stdout);
        });
    }

private:
    void Record(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRecords.push_back(line);
    }

    std::vector<GameServer> Servers() const
    {
        std::vector<GameServer> servers = {{"1", "双线一服", _LOADER, "0x101830"}, {"2", "双线二服", _LOADER, "0x402050"}};
        if (!mOptions.mData.empty() && fs::is_regular_file(fs::path(mOptions.mData) / _REVOKED_LOADER))
            servers.push_back({"3", "测试服", _REVOKED_LOADER, "0x303030"});
        return servers;
    }

    const GameServer* FindServer(const std::vector<GameServer>& servers, const std::string& id) const
    {
        for (const GameServer& server : servers)
            if (server.mId == id)
                return &server;
        return nullptr;
    }

    // The login key of a game page is the session and the server: "<session>_<server id>"; the
    // launcher may put an "S" in front of it.
    bool SplitKey(std::string key, std::string& token, std::string& serverId) const
    {
        if (!key.empty() && key[0] == 'S')
            key.erase(0, 1);
        std::size_t at = key.find('_');
        if (at == std::string::npos)
            return false;
        token = key.substr(0, at);
        serverId = key.substr(at + 1);
        return true;
    }

    bool FindSession(const std::string& token, Session& session)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = mSessions.find(token);
        if (found == mSessions.end())
            return false;
        session = found->second;
        return true;
    }

    std::string GameURL(const std::string& token, const std::string& serverId) const
    {
        return mBase + "/game/play.html?skey=" + token + "_" + serverId;
    }

    void Redirect(httplib::Response& response, const std::string& url)
    {
        response.status = 302;
        response.set_header("Location", url);
    }

    void Login(const httplib::Request& request, httplib::Response& response)
    {
        std::string user = request.get_param_value("user");
        if (user.empty() || user.size() > 32 || request.get_param_value("password") != mOptions.mPassword) {
            Redirect(response, mBase + "/login.html?error=1");
            return;
        }
        std::string token = NewToken();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mSessions[token] = Session{user};
        }
        response.set_header("Set-Cookie", std::string(_SESSION_COOKIE) + "=" + token + "; Path=/; HttpOnly");
        std::string serverId = request.get_param_value("server");
        if (FindServer(Servers(), serverId) == nullptr)
            serverId = "1";
        Redirect(response, GameURL(token, serverId));
    }

    void Logout(const httplib::Request& request, httplib::Response& response)
    {
        std::string token, serverId;
        if (SplitKey(request.get_param_value("skey"), token, serverId)) {
            std::lock_guard<std::mutex> lock(mMutex);
            mSessions.erase(token);
        }
        response.set_header("Set-Cookie", std::string(_SESSION_COOKIE) + "=; Path=/; Max-Age=0");
        Redirect(response, mBase + "/login.html");
    }

    void GamePage(const httplib::Request& request, httplib::Response& response)
    {
        std::string token, serverId;
        Session session;
        std::vector<GameServer> servers = Servers();
        const GameServer* server = nullptr;
        if (SplitKey(request.get_param_value("skey"), token, serverId) && FindSession(token, session))
            server = FindServer(servers, serverId);
        if (server == nullptr) {
            Redirect(response, mBase + "/login.html?expired=1");
            return;
        }
        std::string page;
        if (!ReadText(fs::path(mOptions.mRoot) / "game" / "play.html", page)) {
            response.status = 500;
            return;
        }
        std::string digest;
        fs::path loader = fs::path(mOptions.mData.empty() ? mOptions.mRoot : mOptions.mData) / server->mLoader;
        Vexel::DigestContext context;
        std::string error;
        if (DigestInput(loader.string(), context, error))
            digest = NarrowText(Vexel::DigestText(context.FinishResource()));
        Replace(page, "{{libmd5}}", HtmlEscape(digest));
        Replace(page, "{{liburl}}", HtmlEscape(mBase + "/" + server->mLoader));
        Replace(page, "{{size}}", std::to_string(_GAME_SIZE_MIB));
        Replace(page, "{{server}}", HtmlEscape(server->mId));
        Replace(page, "{{sky}}", HtmlEscape(server->mSky));
        Replace(page, "{{server_name}}", HtmlEscape(server->mName));
        Replace(page, "{{user}}", HtmlEscape(session.mUser));
        Replace(page, "{{site}}", HtmlEscape(mBase));
        Replace(page, "{{ad}}", HtmlEscape(AdBase() + "/ad.html"));
        response.set_content(page, "text/html; charset=utf-8");
    }

    // GET /serverinfo.json?skey=K&sign=S: S must be the MD5 of the sign template with K in it.
    void ServerInfo(const httplib::Request& request, httplib::Response& response)
    {
        std::string key = request.get_param_value("skey");
        std::string signedText = mOptions.mSignTemplate + mOptions.mSignSecret;
        Replace(signedText, "{skey}", key);
        std::string sign = Lower(request.get_param_value("sign"));
        std::string token, serverId;
        Session session;
        std::string cookie = SessionCookie(request);
        if (sign != MD5Text(signedText)) {
            Record("serverinfo skey=" + key + " sign=bad");
            response.status = 403;
            response.set_content("{\"errno\":\"403\",\"message\":\"bad signature\"}", "application/json");
            return;
        }
        std::vector<GameServer> servers = Servers();
        const GameServer* server = nullptr;
        if (SplitKey(key, token, serverId) && FindSession(token, session))
            server = FindServer(servers, serverId);
        if (server == nullptr) {
            Record("serverinfo skey=" + key + " sign=ok session=unknown");
            response.set_content("{\"errno\":\"2\",\"message\":\"no such login\"}", "application/json");
            return;
        }
        // The login's session cookie proves the request comes from the player's browser: without
        // it, or with another login's, the key alone gets nothing.
        if (cookie != token) {
            Record("serverinfo skey=" + key + " sign=ok cookie=" + (cookie.empty() ? "absent" : "wrong"));
            response.set_content("{\"errno\":\"3\",\"message\":\"not logged in\"}", "application/json");
            return;
        }
        Record("serverinfo skey=" + key + " sign=ok cookie=matched servers=" + std::to_string(servers.size()));
        std::string list;
        for (const GameServer& entry : servers) {
            if (!list.empty())
                list += ",";
            list += "{\"server_name\":" + JsonString(entry.mName) + ",\"server_url\":" +
                    JsonString(GameURL(token, entry.mId)) + "}";
        }
        std::string key0 = token + "_" + server->mId;
        std::string answer = "{\"errno\":\"0\",\"data\":{\"user_name\":" + JsonString(session.mUser) +
                             ",\"server_name\":" + JsonString(server->mName) + ",\"logout_url\":" +
                             JsonString(mBase + "/logout?skey=" + key0) + ",\"gsurl\":" +
                             JsonString(mBase + "/im.html?skey=" + key0) + ",\"servers\":[" + list + "]}}";
        response.set_content(answer, "application/json");
    }

    // What the site's own pages (server list, IM) show about a login.
    void SessionInfo(const httplib::Request& request, httplib::Response& response)
    {
        std::string token, serverId;
        Session session;
        std::string key = request.get_param_value("skey");
        if (key.empty())
            token = SessionCookie(request);
        else
            SplitKey(key, token, serverId);
        if (token.empty() || !FindSession(token, session)) {
            response.status = 404;
            response.set_content("{}", "application/json");
            return;
        }
        std::vector<GameServer> servers = Servers();
        const GameServer* server = FindServer(servers, serverId);
        std::string list;
        for (const GameServer& entry : servers) {
            if (!list.empty())
                list += ",";
            list += "{\"name\":" + JsonString(entry.mName) + ",\"url\":" + JsonString(GameURL(token, entry.mId)) + "}";
        }
        response.set_content("{\"user\":" + JsonString(session.mUser) + ",\"server\":" +
                                 JsonString(server != nullptr ? server->mName : "") + ",\"servers\":[" + list + "]}",
                             "application/json");
    }

    void Channel(const httplib::Request& request, httplib::Response& response)
    {
        Record("channel eno=" + request.get_param_value("eno") + " mac=" + request.get_param_value("mac"));
        response.set_content("<!doctype html><title>ok</title>ok\n", "text/html; charset=utf-8");
    }

    // The signed list the build made (vexel revocation add); a site without one has none to give.
    void RevocationList(const httplib::Request& request, httplib::Response& response)
    {
        fs::path list = mOptions.mData.empty() ? fs::path() : fs::path(mOptions.mData) / fs::path(_REVOCATION_LIST).relative_path();
        if (list.empty() || !fs::is_regular_file(list)) {
            response.status = 404;
            return;
        }
        SendFile(list, request, response);
    }

    fs::path LauncherProgram() const
    {
        if (!mOptions.mLauncher.empty())
            return mOptions.mLauncher;
        return mOptions.mData.empty() ? fs::path() : fs::path(mOptions.mData) / "mc" / "vexel-launcher";
    }

    void Program(const httplib::Request& request, httplib::Response& response)
    {
        SendFile(LauncherProgram(), request, response);
    }

    // Exactly the 32 digits of the program's resource digest, without a line end.
    void ProgramDigest(const httplib::Request&, httplib::Response& response)
    {
        Vexel::DigestContext context;
        std::string error;
        fs::path program = LauncherProgram();
        if (program.empty() || !DigestInput(program.string(), context, error)) {
            response.status = 404;
            return;
        }
        response.set_content(NarrowText(Vexel::DigestText(context.FinishResource())), "text/plain");
    }

    void File(const httplib::Request& request, httplib::Response& response)
    {
        fs::path relative = fs::path(request.path).relative_path();
        for (const fs::path& part : relative)
            if (part == ".." || part == ".") {
                response.status = 404;
                return;
            }
        if (request.path.empty() || request.path.back() == '/')
            relative /= "index.html";
        // The data directory first: it holds what a build made (the loaders); then the pages.
        for (const std::string& directory : {mOptions.mData, mOptions.mRoot}) {
            if (directory.empty())
                continue;
            fs::path path = fs::path(directory) / relative;
            if (!fs::is_regular_file(path))
                continue;
            if (path.extension() == ".html") {
                std::string page;
                if (!ReadText(path, page)) {
                    response.status = 500;
                    return;
                }
                Replace(page, "{{site}}", HtmlEscape(mBase));
        Replace(page, "{{ad}}", HtmlEscape(AdBase() + "/ad.html"));
                // The demo player's password is the site's setting, shown on its own login page.
                Replace(page, "{{demo_password}}", HtmlEscape(mOptions.mPassword));
                response.set_content(page, ContentType(path));
                return;
            }
            SendFile(path, request, response);
            return;
        }
        response.status = 404;
        response.set_content("<!doctype html><title>Not found</title><p>Not found: " + HtmlEscape(request.path) + "\n",
                             "text/html; charset=utf-8");
    }

    // Files go out through a provider of known length, so byte ranges work, and at the throttle's
    // pace when one is set.
    void SendFile(const fs::path& path, const httplib::Request& request, httplib::Response& response)
    {
        std::error_code error;
        if (path.empty() || !fs::is_regular_file(path, error)) {
            response.status = 404;
            return;
        }
        std::uintmax_t size = fs::file_size(path, error);
        if (error) {
            response.status = 500;
            return;
        }
        auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
        auto started = std::make_shared<bool>(false);
        std::size_t throttle = mOptions.mThrottle;
        std::string target = request.target;
        response.set_content_provider(
            std::size_t(size), ContentType(path),
            [file, started, throttle, target](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // A line when the body starts: a slow answer is seen under way, not only at its end.
                if (!*started) {
                    *started = true;
                    std::printf("SENDING %s from byte %zu\n", target.c_str(), offset);
                    std::fflush(stdout);
                }
                std::size_t piece = throttle > 0 ? std::max<std::size_t>(1, throttle / 10) : 64 * 1024;
                std::vector<char> bytes(std::min(length, piece));
                file->seekg(std::streamoff(offset));
                file->read(bytes.data(), std::streamsize(bytes.size()));
                if (file->gcount() != std::streamsize(bytes.size()))
                    return false;
                if (!sink.write(bytes.data(), bytes.size()))
                    return false;
                if (throttle > 0)
                    std::this_thread::sleep_for(_THROTTLE_STEP);
                return true;
            });
    }

    static std::string SessionCookie(const httplib::Request& request)
    {
        std::string cookies = request.get_header_value("Cookie");
        std::string name = std::string(_SESSION_COOKIE) + "=";
        for (std::size_t at = cookies.find(name); at != std::string::npos; at = cookies.find(name, at + 1)) {
            if (at != 0 && cookies[at - 1] != ' ' && cookies[at - 1] != ';')
                continue;
            std::size_t end = cookies.find(';', at);
            return cookies.substr(at + name.size(), end == std::string::npos ? std::string::npos : end - at - name.size());
        }
        return "";
    }

    std::string NewToken()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::uniform_int_distribution<int> digit(0, 15);
        std::string token;
        for (int i = 0; i < 16; i++)
            token += "0123456789abcdef"[digit(mRandom)];
        return token;
    }

    Options mOptions;
    std::string mBase;
    int mPort = 0;
    std::mutex mMutex;
    std::map<std::string, Session> mSessions;
    std::vector<std::string> mRecords;
    std::mt19937_64 mRandom{std::random_device{}()};
};

// The folder beside the program.
fs::path ProgramDirectory()
{
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

// The pages: "site" beside the program (a build), else share/vexel/demo-site beside its bin folder.
std::string DefaultRoot()
{
    fs::path here = ProgramDirectory();
    if (fs::is_directory(here / "site"))
        return (here / "site").string();
    return (here.parent_path() / "share" / "vexel" / "demo-site").string();
}

// The build's files for the site (the signed sample loaders): "data" beside the program, if there.
std::string DefaultData()
{
    fs::path data = ProgramDirectory() / "data";
    return fs::is_directory(data) ? data.string() : std::string();
}

// "vexel-demo-site: " and the message, to standard error; returns 1.
int Fail(const char* name, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", name, message.c_str());
    return 1;
}

bool ParseNumber(const std::string& text, long long low, long long high, long long& value)
{
    try {
        std::size_t used = 0;
        value = std::stoll(text, &used);
        return used == text.size() && value >= low && value <= high;
    } catch (const std::exception&) {
        return false;
    }
}

int RunDemoSite(const Arguments& arguments)
{
    Options options;
    std::string secretFile;
    for (std::size_t i = 0; i < arguments.size(); i++) {
        const std::string& option = arguments[i];
        if (i + 1 >= arguments.size())
            return Fail(_NAME, "unknown or incomplete option '" + option + "' (see --help)");
        const std::string& value = arguments[++i];
        long long number = 0;
        if (option == "--port") {
            if (!ParseNumber(value, 0, 65535, number))
                return Fail(_NAME, "--port takes a number from 0 to 65535, not '" + value + "'");
            options.mPort = int(number);
        } else if (option == "--throttle") {
            if (!ParseNumber(value, 0, 1LL << 40, number))
                return Fail(_NAME, "--throttle takes bytes a second, not '" + value + "'");
            options.mThrottle = std::size_t(number);
        } else if (option == "--root") {
            options.mRoot = value;
        } else if (option == "--data") {
            options.mData = value;
        } else if (option == "--launcher") {
            options.mLauncher = value;
        } else if (option == "--sign-template") {
            options.mSignTemplate = value;
        } else if (option == "--sign-secret-file") {
            secretFile = value;
        } else if (option == "--password") {
            options.mPassword = value;
        } else {
            return Fail(_NAME, "unknown option '" + option + "' (see --help)");
        }
    }
    if (options.mRoot.empty())
        options.mRoot = DefaultRoot();
    if (options.mData.empty())
        options.mData = DefaultData();
    if (!fs::is_regular_file(fs::path(options.mRoot) / "login.html"))
        return Fail(_NAME, options.mRoot + ": not a demo site (no login.html)");
    if (!options.mData.empty() && !fs::is_directory(options.mData))
        return Fail(_NAME, options.mData + ": no such directory");
    if (!options.mLauncher.empty() && !fs::is_regular_file(options.mLauncher))
        return Fail(_NAME, options.mLauncher + ": no such file");
    if (!secretFile.empty()) {
        if (!ReadText(secretFile, options.mSignSecret))
            return Fail(_NAME, secretFile + ": cannot be read");
        while (!options.mSignSecret.empty() && std::isspace(static_cast<unsigned char>(options.mSignSecret.back())))
            options.mSignSecret.pop_back();
    }

    // SIGINT and SIGTERM are taken by one thread that stops the server; the server's threads,
    // started after this, inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server server;
    int port = options.mPort;
    std::string root = options.mRoot;
    DemoSite site(options);
    site.Install(server);
    // The library's default also sets SO_REUSEPORT: a second site on a port in use would share it
    // with the first, each taking part of the requests, instead of being told the port is taken.
    server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    if (port == 0)
        port = server.bind_to_any_port(_HOST);
    else if (!server.bind_to_port(_HOST, port))
        port = -1;
    if (port <= 0)
        return Fail(_NAME, "cannot listen on 127.0.0.1:" + std::to_string(options.mPort) + " (is it in use?)");
    site.SetPort(port);
    std::printf("vexel-demo-site: serving %s on http://127.0.0.1:%d/\n", root.c_str(), port);
    std::fflush(stdout);

    // The advertiser, where the system lets a second loopback address be used.
    httplib::Server ads;
    site.InstallAd(ads);
    std::thread adThread;
    if (ads.bind_to_port(_AD_HOST, port))
        adThread = std::thread([&ads]() { ads.listen_after_bind(); });
    else
        std::printf("vexel-demo-site: cannot listen on %s:%d, the game page's ad stays empty\n", _AD_HOST, port);

    std::thread stopper([&server, &ads, stopSignals]() {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
        ads.stop();
    });
    bool listened = server.listen_after_bind();
    ads.stop();
    if (adThread.joinable())
        adThread.join();
    // The listener can also end on its own (a socket failure): wake the stopper to let it go.
    // Not a kill: the stopper waits for SIGTERM in sigwait (blocked in every thread), which takes it.
    pthread_kill(stopper.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
    stopper.join();
    return listened ? 0 : Fail(_NAME, "the server stopped on an error");
}

constexpr const char* _USAGE =
    "Usage: vexel-demo-site [--port P] [--root DIR] [--data DIR] [--launcher FILE] [--throttle BYTES]\n"
    "                       [--sign-template T] [--sign-secret-file FILE] [--password TEXT]\n\n"
    "Serves the demo operator site on 127.0.0.1 (default port 8765) until Ctrl+C.\n";

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(_USAGE, stdout);
            return 0;
        }
    }
    return RunDemoSite(arguments);
}
