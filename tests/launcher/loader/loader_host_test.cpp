// The game loader host on the headless window system with a clock the test turns, driving the real
// sample loader (signed at build time with the example key) and downloading it from loopback
// servers: 127.0.0.1 is the loader's own host, 127.0.0.2 and 127.0.0.3 its CDN addresses.
#include "common/variable.h"
#include "launcher/core/launcher_messages.h"
#include "launcher/loader/loader_host.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/signature_trailer.h"
#include "trust/code_signature.h"
#include "trust/loader_revocation.h"
#include "support/http_test_server.h"
#include "support/test_support.h"
#include "ui/headless/headless_window_system.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Vexel;
using namespace VexelTest;

namespace {

String W(const std::string& text)
{
    return String(std::u16string_view(Wide(text)));
}

const std::string _SAMPLES = VEXEL_SAMPLE_LOADERS;
const std::string _KEYS = VEXEL_EXAMPLE_KEYS;
// The message by which the tests question the sample loader; its wParam picks the question. As
// used below, 0 gives the number of parameters, 2 a pointer to the foaparam text, 3 whether the
// game is paused, 4 the host's answer to the login message, and 5 the number of frames drawn.
constexpr _dword _QUERY = 1024;

std::string Sample(const std::string& name)
{
    return _SAMPLES + "/" + name;
}

// Lays the digest out as a revocation list holds it, low byte of each word first: 0x04030201
// becomes 01 02 03 04.
std::string DigestBytes(const Digest& digest)
{
    std::string bytes;
    for (_dword word : digest.mWords)
        for (int i = 0; i < 4; i++)
            bytes += char(word >> (8 * i));
    return bytes;
}

// A 32-bit number, low byte first. In a revocation record it gives the length of the message in
// UTF-16 units, not bytes: "Revoked" needs Count(7) and is followed by 14 bytes.
std::string Count(_dword n)
{
    return {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
}

// For ASCII text only: each byte gets a zero byte after it, which is UTF-16 low byte first. A
// UTF-8 sequence of several bytes would be split into wrong units; W handles such text.
std::string Utf16(const std::string& text)
{
    std::string bytes;
    for (char c : text)
        bytes += {c, '\0'};
    return bytes;
}

// A certificate authority made for one test, and server certificates it signs (EC P-256, valid
// for a day): nothing of it outlives the test's directory.
class ThrowAwayAuthority {
public:
    // Makes the key and a self-signed certificate with the openssl program. A failure does not
    // throw; it is kept in mMade for the test to ask. The paths go into a shell command without
    // quotes, so the directory must contain no spaces.
    explicit ThrowAwayAuthority(const std::filesystem::path& dir) : mDir(dir)
    {
        std::filesystem::create_directories(dir);
        mMade = Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
                    "'/CN=Vexel Test CA' -keyout " + Path("ca.key") + " -out " + Path("ca.pem"));
    }

    bool Made() const { return mMade; }
    std::string Certificate() const { return Path("ca.pem"); }

    // Writes <name>.pem and <name>.key for the host name; false when openssl failed.
    bool Issue(const std::string& name)
    {
        // The name goes into subjectAltName because TLS clients check the host name there rather
        // than in the common name. The temporary stream closes at the end of the statement, so
        // openssl reads a finished file.
        std::ofstream(mDir / (name + ".ext")) << "subjectAltName=DNS:" << name << "\n";
        // The order counts: the first command makes the server's key and its request, the second
        // signs that request with the authority's key. The chain stops at the first failure, and
        // does not begin without an authority.
        return mMade &&
               Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" + name + "' -keyout " +
                   Path(name + ".key") + " -out " + Path(name + ".csr")) &&
               Run("openssl x509 -req -days 1 -in " + Path(name + ".csr") + " -CA " + Path("ca.pem") + " -CAkey " +
                   Path("ca.key") + " -CAcreateserial -extfile " + Path(name + ".ext") + " -out " + Path(name + ".pem"));
    }

    std::string Path(const std::string& file) const { return (mDir / file).string(); }

private:
    static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    std::filesystem::path mDir;
    bool mMade = false;
};

// An HTTPS server on a loopback address with the certificate of one name. It records the name each
// handshake asked for (SNI) and the Host header and target of each request.
class TlsTestServer {
public:
    // The authority must have issued the name before, because the server reads <name>.pem and
    // <name>.key here. If that or the binding fails, the port stays -1 and no thread starts, so a
    // test has to check Port().
    TlsTestServer(const ThrowAwayAuthority& authority, const std::string& name, const std::string& address, int port,
                  const std::string& body)
        : mServer(authority.Path(name + ".pem").c_str(), authority.Path(name + ".key").c_str())
    {
        if (!mServer.is_valid())
            return;
        // OpenSSL hands this pointer back in the callback, which is a plain function and cannot
        // capture. The object therefore has to stay at its address while the server runs.
        SSL_CTX_set_tlsext_servername_arg(mServer.ssl_context(), this);
        SSL_CTX_set_tlsext_servername_callback(mServer.ssl_context(), +[](SSL* ssl, int*, void* self) {
            const char* asked = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
            auto* server = static_cast<TlsTestServer*>(self);
            std::lock_guard<std::mutex> lock(server->mLock);
            server->mHandshakeNames.push_back(asked != nullptr ? asked : "");
            // Accepts whatever name was asked, so the server presents its one certificate in every
            // handshake and the decision about a wrong name is left to the client.
            return SSL_TLSEXT_ERR_OK;
        });
        mServer.Get("/vexel3d.lod", [this, body](const httplib::Request& request, httplib::Response& response) {
            {
                // Requests are handled on the server's threads while the test reads the records,
                // hence the lock. It covers just the record, not the sending of the body.
                std::lock_guard<std::mutex> lock(mLock);
                mRequests.push_back(request.get_header_value("Host") + " " + request.target);
            }
            response.set_content(body, "application/octet-stream");
        });
        // Port 0 takes a free port; another value has to be had exactly. Servers on different
        // loopback addresses can so share one port, which the tests need because a CDN address
        // replaces the host of a URL but not its port.
        mPort = port == 0 ? mServer.bind_to_any_port(address) : (mServer.bind_to_port(address, port) ? port : -1);
        if (mPort > 0)
            mThread = std::thread([this] { mServer.listen_after_bind(); });
    }

    ~TlsTestServer()
    {
        // Stopping comes first, as the thread returns only when listening ends. The thread is not
        // joinable when the constructor failed to bind.
        mServer.stop();
        if (mThread.joinable())
            mThread.join();
    }

    int Port() const { return mPort; }
    std::vector<std::string> HandshakeNames() const
    {
        // Returns a copy made under the lock, so the caller can walk through it while more
        // handshakes arrive.
        std::lock_guard<std::mutex> lock(mLock);
        return mHandshakeNames;
    }
    // "<Host header> <target>" of each request.
    std::vector<std::string> Requests() const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mRequests;
    }

private:
    httplib::SSLServer mServer;
    int mPort = -1;
    std::thread mThread;
    mutable std::mutex mLock;
    std::vector<std::string> mHandshakeNames;
    std::vector<std::string> mRequests;
};

// Holds one loader host with its windows and clock. The clock moves only when a test changes mNow,
// so stalls and waits take no real time, while the servers answer in real time; tests therefore
// wait for the network first and move the clock afterwards.
class LoaderHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mHost.mSettings.mTrustAnchors = ReadFileBytes(_KEYS + "/ca.pem");
        mHost.mSettings.mPublishers.Clear();
        // The accepted publisher stands second on purpose: the list has to be searched beyond its
        // first entry, and the trust test can take out index 1 and still have a list.
        mHost.mSettings.mPublishers.Append(u"Someone Else");
        mHost.mSettings.mPublishers.Append(u"Vexel Example Loader");
        // With no accepted digest an unsigned loader is refused; the trust test adds one where it
        // wants it to load.
        mHost.mSettings.mAcceptedDigests.Clear();
        mHost.mSettings.mRevocationURL.Clear();
        mHost.mSettings.mSupportContact = u"help@example.org";
        mMain = mWindows.CreateWindow(Desc(WindowKind::_MAIN, 0));
        mGameHost = mWindows.CreateWindow(Desc(WindowKind::_GAME_HOST, mMain));
        // The variable decides whether the host adds the plug-in version to foaparam, so a value
        // left in the environment would change the results.
        unsetenv("[MICRO-CLIENT]");
    }

    void TearDown() override { mHost.Reset(); }

    // A window with a parent becomes a child window, one without a top-level window. The size of
    // 640 by 480 is also the one the loading screen tests draw at.
    static WindowDesc Desc(WindowKind kind, WindowHandle parent)
    {
        WindowDesc desc;
        desc.mKind = kind;
        desc.mParent = parent;
        desc.mStyle = parent != 0 ? _STYLE_CHILD : 0;
        desc.mWidth = 640;
        desc.mHeight = 480;
        return desc;
    }

    // Initialises the host with a local loader file and loads it.
    bool LoadLocal(const std::string& path)
    {
        // This path is where a download would go. With a local source the host takes the source's
        // own path instead, as the test of the loaded game checks.
        mHost.mLoaderPath = W(mDir / "vexel3d.lod");
        mHost.SetLoaderSource(W("\tlocal://" + path + "\t"), u"");
        // Initialise answers true when nothing has to be downloaded, and only then is there a file
        // for VerifyAndLoad to judge.
        return mHost.Initialise(mGameHost) && mHost.VerifyAndLoad();
    }

    // Goes the way of the launcher's own messages, so it also gives 0 before the game's first
    // frame and after the module is unloaded.
    std::intptr_t Query(std::uintptr_t what)
    {
        return mHost.ForwardMessage(WindowMessage{mGameHost, _QUERY, what, 0});
    }

    // Steps until the game has drawn its first frame.
    void Start()
    {
        // Focus comes before the step so that the game starts in the active state. Moving the
        // clock by 16 ms makes the step happen at a later time than the loading.
        mWindows.Focus(mGameHost);
        mNow += 16;
        mHost.Step();
        ASSERT_TRUE(mHost.mStarted);
    }

    _dword mNow = 1000;
    // The window system reads mNow through this function at each clock query. The members' order
    // matters: the clock is there before the window system, and the window system before the host
    // that uses it.
    HeadlessWindowSystem mWindows{[this] { return mNow; }};
    LoaderHost mHost{mWindows};
    TempDir mDir;
    WindowHandle mMain = 0;
    WindowHandle mGameHost = 0;
};

} // namespace

TEST(LoaderRequestTest, HostPartAndCdnAddresses)
{
    EXPECT_EQ(UrlHost(u"http://game.example:8080/x/vexel3d.lod"), u"game.example");
    EXPECT_EQ(UrlHost(u" HTTPS://cdn.example/vexel3d.lod"), u"cdn.example");
    EXPECT_EQ(UrlHost(u"//plain.example/a"), u"plain.example");
    EXPECT_EQ(UrlHost(u""), u"");

    Array<String> cdn;
    cdn.Append(u"1.2.3.4");
    cdn.Append(u"");
    struct Case {
        const char16_t* mSource;
        _dword mIndex;
        const char16_t* mURL;
        const char16_t* mConnect;
    } cases[] = {
        {u"http://game.example:81/game.example/l.lod", 0, u"http://game.example:81/game.example/l.lod?pv=10003", u""},
        {u"http://game.example:81/game.example/l.lod", 1, u"http://1.2.3.4:81/1.2.3.4/l.lod?pv=10003", u""},
        {u"http://game.example/l.lod", 2, u"http://game.example/l.lod?pv=10003", u""},
        {u"http://game.example/l.lod", 3, u"http://game.example/l.lod?pv=10003", u""},
        // HTTPS keeps its address (and so its certificate check) and connects elsewhere.
        {u"https://game.example/l.lod", 1, u"https://game.example/l.lod?pv=10003", u"1.2.3.4"},
    };
    for (const Case& c : cases) {
        LoaderRequest request = MakeLoaderRequest(c.mSource, cdn, c.mIndex);
        EXPECT_EQ(request.mURL, c.mURL) << Narrow(c.mSource) << " " << c.mIndex;
        EXPECT_EQ(request.mConnectAddress, c.mConnect) << Narrow(c.mSource) << " " << c.mIndex;
    }
}

TEST_F(LoaderHostTest, ParametersSplitAtEqualsAndCdnAddressesAreReplaced)
{
    // A given key keeps its value as it is. With an empty key the text is split at the first
    // equals sign, so "key=a=b" gives "key" and "a=b".
    mHost.AddLoaderParameter(u"param1", u"plain");
    mHost.AddLoaderParameter(u"", u"key=a=b");
    mHost.AddLoaderParameter(u"", u"cdnip= 1.2.3.4 |\t5.6.7.8");
    mHost.AddLoaderParameter(u"cdnip", u"9.9.9.9");
    // Both cdnip entries are counted: they stay in the parameter list for the game, although for
    // the host's own address list the later one replaces the earlier two addresses.
    ASSERT_EQ(mHost.mParamKeys.Length(), 4u);
    EXPECT_EQ(mHost.mParamKeys[0], u"param1");
    EXPECT_EQ(mHost.mParamValues[0], u"plain");
    EXPECT_EQ(mHost.mParamKeys[1], u"key");
    EXPECT_EQ(mHost.mParamValues[1], u"a=b");
    ASSERT_EQ(mHost.mCdnAddresses.Length(), 1u);
    EXPECT_EQ(mHost.mCdnAddresses[0], u"9.9.9.9");
    mHost.AddLoaderParameter(u"CDNIP", u"1.1.1.1|2.2.2.2");
    EXPECT_EQ(mHost.mCdnAddresses.Length(), 1u) << "the key is case-sensitive";
}

TEST_F(LoaderHostTest, TrustDecisionOnTheLoaderBytes)
{
    std::string signedLoader = ReadFileBytes(Sample("vexel3d.lod"));
    std::string tampered = signedLoader;
    // Flips one bit in the middle of the file. The signature is still there but no longer fits the
    // bytes.
    tampered[2000] ^= 0x01;
    std::string unsignedLoader = ReadFileBytes(Sample("libsample_loader.so"));
    std::string rogue = mDir / "rogue.lod";
    // Signs the plain library with a signer whose authority is not among the trust anchors: the
    // signature fits the bytes, yet nothing vouches for the signer.
    ASSERT_EQ(std::system((std::string(VEXEL_TOOL) + " sign --key " + _KEYS + "/rogue-signer-key.pem --cert " + _KEYS
                           + "/rogue-signer.pem " + Sample("libsample_loader.so") + " --out " + rogue + " >/dev/null")
                              .c_str()),
              0);
    // The messages tell three refusals apart: a good signature by an unlisted publisher names that
    // publisher, a broken or unanchored signature is called refused, and an unsigned file is
    // judged by its digest alone.
    struct Case {
        const char* mName;
        std::string mBytes;
        bool mPublisherListed;
        bool mDigestAccepted;
        bool mLoads;
        const char16_t* mError;
    } cases[] = {
        {"valid signer", signedLoader, true, false, true, u""},
        {"signer outside the list", signedLoader, false, false, false,
         u"Invalid signature of loader, contact help@example.org (signed by Vexel Example Loader, not an accepted publisher)"},
        {"tampered byte", tampered, true, false, false,
         u"Invalid signature of loader, contact help@example.org (its signature was refused)"},
        {"untrusted CA", ReadFileBytes(rogue), true, false, false,
         u"Invalid signature of loader, contact help@example.org (its signature was refused)"},
        {"unsigned, digest not accepted", unsignedLoader, true, false, false,
         u"Invalid loader, contact help@example.org (unsigned, and not a known build)"},
        {"unsigned, digest accepted", unsignedLoader, true, true, true, u""},
    };
    for (const Case& c : cases) {
        std::string path = mDir.Write("case.lod", c.mBytes);
        if (!c.mPublisherListed)
            mHost.mSettings.mPublishers.RemoveAt(1);
        // The digest is taken from the file just written, so precisely this build becomes a known
        // one.
        if (c.mDigestAccepted)
            mHost.mSettings.mAcceptedDigests.Append(FileDigest(W(path)));
        EXPECT_EQ(LoadLocal(path), c.mLoads) << c.mName;
        EXPECT_EQ(mHost.IsLoaded(), c.mLoads) << c.mName;
        EXPECT_EQ(mHost.mErrorText, c.mError) << c.mName;
        // Run again to bring back the publisher list and empty the accepted digests; without it a
        // changed setting would carry over into the next case.
        SetUp();
        mHost.Reset();
    }
}

TEST_F(LoaderHostTest, MissingExportOrFailedCreateLeaveNoGameAndNoMessage)
{
    EXPECT_FALSE(LoadLocal(Sample("vexel3d-noexport.lod")));
    EXPECT_FALSE(mHost.IsLoaded()) << "a missing export unloads the module";
    EXPECT_EQ(mHost.mErrorText, u"");
    mHost.Reset();

    // Here the exports are found but creating the game fails. The module therefore stays loaded
    // until Reset, a step must not start it, and as with the missing export the player sees no
    // error text.
    EXPECT_FALSE(LoadLocal(Sample("vexel3d-nocreate.lod")));
    EXPECT_TRUE(mHost.IsLoaded()) << "kept until the reset";
    EXPECT_EQ(mHost.mProgress.load(), 1.0f);
    mHost.Step();
    EXPECT_FALSE(mHost.mStarted);
    EXPECT_EQ(mHost.mErrorText, u"");
}

TEST_F(LoaderHostTest, LoadedGameIsDrivenAndAnswersMessages)
{
    mHost.AddLoaderParameter(u"", u"stars=5");
    mHost.AddLoaderParameter(u"", u"player=tester");
    // An entry with an empty key ends the list for the game: of the four parameters it counts two.
    mHost.AddLoaderParameter(u"", u"");
    mHost.AddLoaderParameter(u"", u"after=the empty key");
    ASSERT_TRUE(LoadLocal(Sample("vexel3d.lod")));
    EXPECT_EQ(mHost.mLoaderPath, W(Sample("vexel3d.lod")));

    // The module's marker names the file while it is loaded.
    char name[64];
    // The variable's name holds the module's address in hexadecimal, so it has to be built before
    // Unload, while the handle is still known.
    std::snprintf(name, sizeof name, "[VexelLoader-%llx]", (unsigned long long)reinterpret_cast<std::uintptr_t>(mHost.mModule));
    String marker;
    ASSERT_TRUE(GetEnvironmentText(W(name), marker));
    EXPECT_EQ(marker, mHost.mLoaderPath);

    EXPECT_EQ(Query(0), 0) << "nothing reaches the game before its first frame";
    // KillTimer tells whether the timer existed, so it serves as the probe. It also removes the
    // timer, which is why the next line sets it again for the first frame to stop.
    EXPECT_EQ(mWindows.KillTimer(mGameHost, _TICK_TIMER_ID), true) << "the tick timer runs while loading";
    mWindows.SetTimer(mGameHost, _TICK_TIMER_ID, _TICK_INTERVAL);
    Start();
    EXPECT_EQ(mHost.mActiveState, 1);
    EXPECT_FALSE(mWindows.KillTimer(mGameHost, _TICK_TIMER_ID)) << "stopped by the first frame";
    EXPECT_EQ(Query(0), 2) << "the parameters stop at the first empty key";
    EXPECT_EQ(mHost.ForwardMessage(WindowMessage{mGameHost, 1091, 1, 0}), 1);

    // Focus on an ancestor changes nothing; elsewhere the game is told it is inactive.
    mWindows.Focus(mMain);
    // The main window is the parent of the game host. Focus there still counts as the game's,
    // whereas the separate frame window made below pauses it.
    mHost.Step();
    EXPECT_EQ(Query(3), 0);
    WindowHandle other = mWindows.CreateWindow(Desc(WindowKind::_FRAME, 0));
    mWindows.Focus(other);
    mHost.Step();
    EXPECT_EQ(mHost.mActiveState, 0);
    EXPECT_EQ(Query(3), 1) << "paused";
    mWindows.Focus(mGameHost);
    mHost.Step();
    EXPECT_EQ(Query(3), 0);

    mHost.Unload();
    EXPECT_FALSE(mHost.IsLoaded());
    // The variable is still found after the unload, but its text is empty.
    ASSERT_TRUE(GetEnvironmentText(W(name), marker));
    EXPECT_EQ(marker, u"");
    EXPECT_EQ(Query(0), 0);
}

TEST_F(LoaderHostTest, PluginModeAddsThePluginVersionOnce)
{
    // Without the variable, or with zeros in it, the host works in plug-in mode: bars at the ends
    // of the value are trimmed and the version is appended, so "|a|" becomes
    // "a|pluginver|0x00010003". The value 00000001 turns this off and the text passes through with
    // its bars.
    struct Case {
        const char* mMicroClient;
        const char16_t* mValue;
        const char16_t* mExpected;
    } cases[] = {
        {nullptr, u"|a|", u"a|pluginver|0x00010003"},
        {nullptr, u"", u"pluginver|0x00010003"},
        {"00000000", u"x", u"x|pluginver|0x00010003"},
        {"00000001", u"|a|", u"|a|"},
    };
    for (const Case& c : cases) {
        if (c.mMicroClient != nullptr)
            setenv("[MICRO-CLIENT]", c.mMicroClient, 1);
        mHost.AddLoaderParameter(u"foaparam", c.mValue);
        ASSERT_TRUE(LoadLocal(Sample("vexel3d.lod")));
        Start();
        // The answer is a pointer into the running game, so it is compared before Reset unloads
        // the module.
        EXPECT_EQ(StringPtr(reinterpret_cast<const char16_t*>(Query(2))), c.mExpected) << Narrow(c.mValue);
        mHost.Reset();
        unsetenv("[MICRO-CLIENT]");
    }
}

TEST_F(LoaderHostTest, DownloadCyclesThroughCdnAddressesOnStallsAndWrongBytes)
{
    std::string loader = ReadFileBytes(Sample("vexel3d.lod"));
    HttpTestServer own;
    HttpReply stall;
    stall.mStallMs = 60000;
    HttpReply good;
    good.mBody = loader;
    // The replies are given in turn: the first request to the own host hangs, the second gets the
    // loader.
    own.Serve("/vexel3d.lod", std::vector<HttpReply>{stall, good});
    // The CDN servers bind the own server's port, because the host puts their addresses into the
    // URL and leaves the port as it is.
    HttpTestServer stalling("127.0.0.2", own.Port());
    stalling.Serve("/vexel3d.lod", stall);
    HttpTestServer wrong("127.0.0.3", own.Port());
    HttpReply bad;
    bad.mBody = "not the loader";
    wrong.Serve("/vexel3d.lod", bad);

    mHost.ChooseDataDirectory(u"", 0, true);
    mHost.mLoaderPath = W(mDir / "vexel3d.lod");
    // The expected digest is what lets the host reject the third server's body, which arrives
    // complete and with a good status.
    mHost.SetLoaderSource(W(own.Url("/vexel3d.lod")), DigestText(FileDigest(W(Sample("vexel3d.lod")))));
    mHost.AddLoaderParameter(u"", u"cdnip=127.0.0.2|127.0.0.3");
    ASSERT_FALSE(mHost.Initialise(mGameHost));

    // Own host stalls: after more than 5 s without a byte the first CDN address is tried.
    ASSERT_TRUE(own.WaitForRequests("/vexel3d.lod", 1));
    EXPECT_FALSE(mHost.PollDownload());
    // The limit has to be exceeded, not just reached: at exactly _STALL_MILLISECONDS the index
    // stays 0, and one millisecond more moves it to 1.
    mNow += _STALL_MILLISECONDS;
    EXPECT_FALSE(mHost.PollDownload());
    EXPECT_EQ(mHost.mCdnIndex, 0u) << "5 s exactly is not yet a stall";
    mNow += 1;
    EXPECT_FALSE(mHost.PollDownload());
    EXPECT_EQ(mHost.mCdnIndex, 1u);
    ASSERT_TRUE(stalling.WaitForRequests("/vexel3d.lod", 1));
    EXPECT_FALSE(mHost.PollDownload());
    mNow += _STALL_MILLISECONDS + 1;
    EXPECT_FALSE(mHost.PollDownload());
    EXPECT_EQ(mHost.mCdnIndex, 2u);
    // The wrong bytes of the second address end the round: the own host is asked again after a
    // wait, and now answers.
    ASSERT_TRUE(WaitUntil([&] { return mHost.mProgress.load() == 1.0f; }));
    // Progress 1 says that the body has arrived; the digest is compared in this poll. It fails,
    // and as index 2 was the last address the index goes back to 0.
    EXPECT_FALSE(mHost.PollDownload());
    EXPECT_EQ(mHost.mCdnIndex, 0u);
    EXPECT_TRUE(mHost.mWaitingRetry);
    // Still one request: while the clock stands, the waiting host does not ask again. The 2000 ms
    // added below are enough to end the wait.
    EXPECT_EQ(own.Requests("/vexel3d.lod").size(), 1u);
    mNow += 2000;
    ASSERT_TRUE(WaitUntil([&] { return mHost.PollDownload(); }));
    EXPECT_EQ(ReadFileBytes(mDir / "vexel3d.lod"), loader);

    for (const HttpTestServer* server : {&own, &stalling, &wrong})
        for (const HttpRequestRecord& request : server->Requests("/vexel3d.lod")) {
            EXPECT_EQ(request.mTarget, "/vexel3d.lod?pv=10003");
            // CDN servers get the loader's own host name in the Host header, not the address they
            // were reached at, so one server can tell which site is meant.
            EXPECT_EQ(request.Header("host"), "127.0.0.1");
        }
    EXPECT_EQ(wrong.Requests("/vexel3d.lod").size(), 1u);
    EXPECT_EQ(own.Requests("/vexel3d.lod").size(), 2u);

    EXPECT_TRUE(mHost.VerifyAndLoad());
    Start();
}

TEST_F(LoaderHostTest, HttpsCdnAddressesKeepTheHostNameAndTheCertificateCheck)
{
    // The loader's host name resolves nowhere (".invalid"); its CDN addresses are reached by
    // connecting there. The first presents a certificate for another name, the second the right
    // one; both are signed by an authority only this test trusts.
    const std::string name = "loader-cdn.vexel.invalid";
    ThrowAwayAuthority ca(mDir.Path() / "tls");
    ASSERT_TRUE(ca.Made() && ca.Issue(name) && ca.Issue("elsewhere.vexel.invalid")) << "openssl could not make certificates";
    std::string loader = ReadFileBytes(Sample("vexel3d.lod"));
    TlsTestServer elsewhere(ca, "elsewhere.vexel.invalid", "127.0.0.2", 0, loader);
    ASSERT_GT(elsewhere.Port(), 0);
    // Takes the port the first server was given, since the URL names one port for whichever
    // address is used.
    TlsTestServer right(ca, name, "127.0.0.3", elsewhere.Port(), loader);
    ASSERT_GT(right.Port(), 0);

    // Makes the test's authority the trusted one for servers. Both certificates are then properly
    // signed, and the name is the one thing that sets them apart.
    mHost.mSettings.mServerTrustFile = W(ca.Certificate());
    mHost.ChooseDataDirectory(u"", 0, true);
    mHost.mLoaderPath = W(mDir / "vexel3d.lod");
    std::string url = "https://" + name + ":" + std::to_string(right.Port()) + "/vexel3d.lod";
    mHost.SetLoaderSource(W(url), DigestText(FileDigest(W(Sample("vexel3d.lod")))));
    mHost.AddLoaderParameter(u"", u"cdnip=127.0.0.2|127.0.0.3");
    ASSERT_FALSE(mHost.Initialise(mGameHost));

    // Nothing comes from the name itself: after the stall time the first CDN address is tried.
    EXPECT_FALSE(mHost.PollDownload());
    mNow += _STALL_MILLISECONDS + 1;
    EXPECT_FALSE(mHost.PollDownload());
    ASSERT_EQ(mHost.mCdnIndex, 1u);
    // Its handshakes ask for the loader's host name and fail on the certificate: the download
    // tries again and no request is ever sent there.
    ASSERT_TRUE(WaitUntil([&] { return elsewhere.HandshakeNames().size() >= 2; }));
    for (const std::string& asked : elsewhere.HandshakeNames())
        EXPECT_EQ(asked, name);
    EXPECT_FALSE(mHost.PollDownload());
    // The client breaks off during the handshake, so the server sees no HTTP request and could not
    // have delivered a byte of the loader.
    EXPECT_TRUE(elsewhere.Requests().empty());

    // Failed handshakes bring no data, so the same stall limit leads on to the second address.
    mNow += _STALL_MILLISECONDS + 1;
    EXPECT_FALSE(mHost.PollDownload());
    ASSERT_EQ(mHost.mCdnIndex, 2u);
    ASSERT_TRUE(WaitUntil([&] { return mHost.PollDownload(); }));
    EXPECT_EQ(ReadFileBytes(mDir / "vexel3d.lod"), loader);
    // One request, sent with the host name of the URL although the connection went to 127.0.0.3.
    EXPECT_EQ(right.Requests(), std::vector<std::string>{name + " /vexel3d.lod?pv=10003"});
    ASSERT_FALSE(right.HandshakeNames().empty());
    EXPECT_EQ(right.HandshakeNames().front(), name);
    EXPECT_TRUE(mHost.VerifyAndLoad());
    // The kept-alive connection ends before the servers do.
    mHost.Reset();
}

TEST_F(LoaderHostTest, LoaderWithTheExpectedDigestIsNotDownloaded)
{
    std::string path = mDir.Write("vexel3d.lod", ReadFileBytes(Sample("vexel3d.lod")));
    mHost.mLoaderPath = W(path);
    std::string digest = Narrow(DigestText(FileDigest(W(path))).View());
    // The digest is given in capitals to show that the comparison ignores case. Were it
    // case-sensitive, the file would count as wrong and a download would begin.
    for (char& c : digest)
        c = char(std::toupper(c));
    mHost.SetLoaderSource(u"http://127.0.0.1:9/never.lod", W(digest));
    // True at once: the file on disk has the expected digest, so no download object is made and
    // the address is not contacted.
    EXPECT_TRUE(mHost.Initialise(mGameHost));
    EXPECT_EQ(mHost.mDownload, nullptr);
    EXPECT_TRUE(mHost.VerifyAndLoad());
}

TEST_F(LoaderHostTest, LockedLoaderFileGetsATemporaryNameDeletedAtReset)
{
    std::string loader = ReadFileBytes(Sample("vexel3d.lod"));
    HttpTestServer own;
    HttpReply good;
    good.mBody = loader;
    own.Serve("/vexel3d.lod", good);
    // A directory in the loader's place cannot be deleted like a file.
    std::filesystem::create_directories(mDir.Path() / "vexel3d.lod" / "inside");
    mHost.mLoaderPath = W(mDir / "vexel3d.lod");
    mHost.SetLoaderSource(W(own.Url("/vexel3d.lod")), DigestText(FileDigest(W(Sample("vexel3d.lod")))));
    ASSERT_FALSE(mHost.Initialise(mGameHost));
    ASSERT_TRUE(WaitUntil([&] { return mHost.PollDownload(); }));
    EXPECT_TRUE(mHost.mTempLoaderFile);
    char expected[32];
    // The replacement name carries the thread's id as eight hexadecimal digits; id 4660 would give
    // vexel3d-00001234.lod. The name matches because the poll runs on this same thread.
    std::snprintf(expected, sizeof expected, "vexel3d-%.8x.lod", unsigned(gettid()));
    EXPECT_EQ(mHost.mLoaderPath, W(mDir / expected));
    EXPECT_EQ(ReadFileBytes(mDir / expected), loader);
    // mTempLoaderFile marks the file as the host's own, so Reset deletes it; a loader under its
    // regular name is meant to stay for the next start.
    mHost.Reset();
    EXPECT_FALSE(std::filesystem::exists(mDir / expected));
}

TEST_F(LoaderHostTest, FileReplacedAfterTheDownloadIsCheckedAsItIsNow)
{
    std::string loader = ReadFileBytes(Sample("vexel3d.lod"));
    HttpTestServer own;
    HttpReply good;
    good.mBody = loader;
    own.Serve("/vexel3d.lod", good);
    mHost.mLoaderPath = W(mDir / "vexel3d.lod");
    mHost.SetLoaderSource(W(own.Url("/vexel3d.lod")), DigestText(FileDigest(W(Sample("vexel3d.lod")))));
    ASSERT_FALSE(mHost.Initialise(mGameHost));
    ASSERT_TRUE(WaitUntil([&] { return mHost.PollDownload(); }));
    // Another program swaps the file before it is loaded: the check sees (and would load) the new bytes.
    mDir.Write("vexel3d.lod", ReadFileBytes(Sample("libsample_loader.so")));
    // The matching digest at download time does not count any more. The file is judged anew when
    // loaded, and the unsigned library that replaced it is refused as such.
    EXPECT_FALSE(mHost.VerifyAndLoad());
    EXPECT_FALSE(mHost.IsLoaded());
    EXPECT_EQ(mHost.mErrorText, u"Invalid loader, contact help@example.org (unsigned, and not a known build)");
}

// The list signed the way `vexel revocation` signs it, by the given example signer.
std::string SignedList(const std::string& records, const std::string& signer = "revocation-signer")
{
    ByteBuffer bytes;
    bytes.Assign(records.data(), _dword(records.size()));
    String error;
    // The signature is appended to the buffer in place. EXPECT rather than ASSERT, since ASSERT
    // returns without a value and this function has to return the list.
    EXPECT_TRUE(AppendSignature(bytes, W(_KEYS + "/" + signer + "-key.pem"), W(_KEYS + "/" + signer + ".pem"), error));
    return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
}

TEST_F(LoaderHostTest, RevokedLoaderIsUnloadedWithItsMessage)
{
    HttpTestServer server;
    mHost.mRevocationFile = W(mDir / "revoked.lst");
    std::string loader = ReadFileBytes(Sample("vexel3d.lod"));
    // Two digests of one loader: mFile covers the whole file, mContent leaves out the signature. A
    // list that names the content still hits the loader after it has been signed again.
    LoaderDigests digests = DigestsOf(reinterpret_cast<const _byte*>(loader.data()), loader.size());
    // The same signed content with its signature encoded anew (one more certificate in it): another
    // file digest, the same content.
    SignatureTrailer trailer;
    // Reading the trailer gives the size of the signed content; cutting there yields the bare
    // bytes to which a new signature can be appended.
    ASSERT_EQ(ReadSignatureTrailer(reinterpret_cast<const _byte*>(loader.data()), loader.size(), trailer),
              SignatureResult::_VALID);
    ByteBuffer reencoded;
    reencoded.Assign(loader.data(), _dword(trailer.mContentSize));
    std::string chain = mDir.Write("chain.pem", ReadFileBytes(_KEYS + "/signer.pem") + ReadFileBytes(_KEYS + "/ca.pem"));
    String error;
    ASSERT_TRUE(AppendSignature(reencoded, W(_KEYS + "/signer-key.pem"), W(chain), error));
    std::string variant = mDir.Write("variant.lod", std::string(reinterpret_cast<const char*>(reencoded.Data()), reencoded.Size()));
    // Makes sure that the variant really differs as a file; otherwise the case below would prove
    // nothing about the content digest.
    ASSERT_NE(DigestText(FileDigest(W(variant))), DigestText(digests.mFile));
    Digest other;
    other.mWords[0] = 1;
    // One record of the list: the digest, the message length in units, then the message. A length
    // of 0, or a list that ends right after the digest, gives the standard text with the support
    // contact.
    std::string named = DigestBytes(digests.mContent) + Count(7) + Utf16("Revoked");
    // Five lists are accepted and four of them block the loader. The last two name the loader as
    // well but do not count, one for want of a signature and one because the loader's publisher
    // may not sign revocations, so the game goes on.
    struct Case {
        const char* mName;
        std::string mList;
        std::string mLoader;
        bool mBlocked;
        const char16_t* mError;
        bool mListAccepted = true;
    } cases[] = {
        {"listed with a message", SignedList(DigestBytes(other) + Count(0) + named), Sample("vexel3d.lod"), true, u"Revoked"},
        {"signature encoded anew", SignedList(named), variant, true, u"Revoked"},
        {"listed by file digest", SignedList(DigestBytes(digests.mFile) + Count(0)), Sample("vexel3d.lod"), true,
         u"Illegle loader, contact help@example.org"},
        {"listed at the very end", SignedList(DigestBytes(digests.mContent)), variant, true,
         u"Illegle loader, contact help@example.org"},
        {"not listed", SignedList(DigestBytes(other) + Count(2) + Utf16("no")), variant, false, u""},
        {"unsigned list", named, variant, false, u"", false},
        {"list signed by the loader's publisher", SignedList(named, "signer"), variant, false, u"", false},
    };
    for (const Case& c : cases) {
        // The host keeps a good list on disk and reads it when loading. Left from the case before,
        // it would refuse the loader before this case's list is fetched.
        std::filesystem::remove(mDir / "revoked.lst");
        HttpReply list;
        list.mBody = c.mList;
        server.Serve("/revoked.bin", list);
        mHost.mSettings.mRevocationURL = W(server.Url("/revoked.bin"));
        LogCapture log;
        // Loading succeeds even for a revoked loader, because the list arrives later; the block
        // comes while the game is already running.
        ASSERT_TRUE(LoadLocal(c.mLoader)) << c.mName;
        Start();
        // The step that finds the list complete reads it and ends its download.
        ASSERT_TRUE(WaitUntil([&] {
            mHost.Step();
            return mHost.mDownload == nullptr;
        })) << c.mName;
        EXPECT_EQ(mHost.mBlocked, c.mBlocked) << c.mName;
        EXPECT_EQ(mHost.IsLoaded(), !c.mBlocked) << c.mName;
        EXPECT_EQ(mHost.mErrorText, c.mError) << c.mName;
        EXPECT_EQ(log.TraceContains("[MC] Revocation list from http://127.0.0.1:"), !c.mListAccepted) << c.mName;
        if (c.mBlocked) {
            EXPECT_EQ(Query(0), 0) << "nothing reaches a revoked loader";
            // The block outlasts the unload: trying to load again is refused without a new fetch.
            EXPECT_FALSE(mHost.VerifyAndLoad());
        }
        mHost.Reset();
    }
}

TEST_F(LoaderHostTest, LastGoodRevocationListHoldsWhenTheFetchFails)
{
    HttpTestServer server;
    mHost.mRevocationFile = W(mDir / "revoked.lst");
    std::string loader = ReadFileBytes(Sample("vexel3d.lod"));
    LoaderDigests digests = DigestsOf(reinterpret_cast<const _byte*>(loader.data()), loader.size());
    // Names the sample loader by its content, with a message of four units.
    std::string list = SignedList(DigestBytes(digests.mContent) + Count(4) + Utf16("Gone"));
    // An earlier run kept a good list naming the loader: it does not even load.
    mDir.Write("revoked.lst", list);
    mHost.mSettings.mRevocationURL = W(server.Url("/revoked.bin"));
    // The server has no list to give yet; the kept one alone is enough to refuse the loader at
    // load time.
    EXPECT_FALSE(LoadLocal(Sample("vexel3d.lod")));
    EXPECT_FALSE(mHost.IsLoaded());
    EXPECT_EQ(mHost.mErrorText, u"Gone");
    mHost.Reset();

    // The list is kept once fetched; a later fetch that stalls gives up after its time and the kept list holds.
    std::filesystem::remove(mDir / "revoked.lst");
    HttpReply good;
    good.mBody = SignedList(DigestBytes(Digest()) + Count(0));
    server.Serve("/revoked.bin", good);
    ASSERT_TRUE(LoadLocal(Sample("vexel3d.lod")));
    Start();
    ASSERT_TRUE(WaitUntil([&] {
        mHost.Step();
        return mHost.mDownload == nullptr;
    }));
    // The list is stored byte for byte with its signature, so a later run can check it again
    // instead of relying on the file.
    EXPECT_EQ(ReadFileBytes(mDir / "revoked.lst"), good.mBody);
    mHost.Reset();
    mDir.Write("revoked.lst", list);
    HttpReply stall;
    stall.mStallMs = 60000;
    server.Serve("/revoked.bin", stall);
    LogCapture log;
    mHost.mLoaderPath = W(mDir / "vexel3d.lod");
    mHost.SetLoaderSource(W("local://" + Sample("vexel3d.lod")), u"");
    // Not refused at load: pretend the kept list arrived after the load.
    std::filesystem::remove(mDir / "revoked.lst");
    // Loads because the kept list was removed a line before. The list comes back only after this
    // call, so that the running game, not the load, has to meet it.
    ASSERT_TRUE(mHost.Initialise(mGameHost) && mHost.VerifyAndLoad());
    mDir.Write("revoked.lst", list);
    Start();
    mHost.Step();
    // While the fetch may still be answered, the kept list is not applied to the running game.
    EXPECT_FALSE(mHost.mBlocked);
    // One millisecond past the limit ends the fetch. The next step falls back to the kept list,
    // which names the loader, and blocks it.
    mNow += _REVOCATION_TIME_LIMIT + 1;
    mHost.Step();
    EXPECT_TRUE(mHost.mBlocked);
    EXPECT_EQ(mHost.mErrorText, u"Gone");
    EXPECT_TRUE(log.TraceContains("(no answer in time): the last good list holds"));
    server.Stop();
}

TEST_F(LoaderHostTest, DataDirectoryIsChosenAndRemembered)
{
    // Choosing a data directory changes the current directory of the whole process, so it is noted
    // here and restored at the end for the other tests.
    std::string original = std::filesystem::current_path().string();
    setenv("XDG_DATA_HOME", (mDir / "data").c_str(), 1);
    // Only the last part of the name is used: "games/star" leads to vexel/star under the data
    // home.
    mHost.ChooseDataDirectory(u"games/star", 0, false);
    std::string chosen = mDir / "data/vexel/star";
    EXPECT_EQ(mHost.mLoaderPath, W(chosen + "/vexel3d.lod"));
    EXPECT_EQ(std::filesystem::current_path().string(), chosen);
    EXPECT_EQ(ReadFileBytes(chosen + "/install.inf"), Utf16(chosen));

    // A remembered directory that exists is used as it is.
    std::filesystem::create_directories(mDir / "elsewhere");
    // The record points out of the data home, and following it moves the loader path to
    // "elsewhere" without the folder being created anew.
    mDir.Write("data/vexel/star/install.inf", Utf16(mDir / "elsewhere"));
    mHost.ChooseDataDirectory(u"star", 1, false);
    EXPECT_EQ(mHost.mLoaderPath, W(mDir / "elsewhere/vexel3d.lod"));

    // No volume has room for a game that large: the profile form is kept.
    std::filesystem::remove(chosen + "/install.inf");
    mHost.ChooseDataDirectory(u"star", 0x7FFFFFFF, false);
    EXPECT_EQ(mHost.mLoaderPath, W(chosen + "/vexel3d.lod"));

    mHost.ChooseDataDirectory(u"", 0, false);
    EXPECT_EQ(mHost.mLoaderPath, W(chosen + "/vexel3d.lod")) << "the current directory";
    std::filesystem::current_path(original);
    unsetenv("XDG_DATA_HOME");
}

TEST_F(LoaderHostTest, LoadingScreenRepaintsOnlyWhenItChanges)
{
    mHost.mLoaderPath = W(mDir / "vexel3d.lod");
    mHost.Initialise(mGameHost);
    _dword before = mWindows.InvalidateCount(mGameHost);
    mHost.Step();
    _dword first = mWindows.InvalidateCount(mGameHost);
    EXPECT_GT(first, before);
    mHost.Step();
    // The clock has not moved and the text is the same, so a further repaint would be wasted work
    // on each turn of the loop. After 84 ms the animation is on frame 1 and the window is
    // invalidated again.
    EXPECT_EQ(mWindows.InvalidateCount(mGameHost), first) << "same frame, same text";
    mNow += 84;
    mHost.Step();
    EXPECT_EQ(mHost.mAnimFrame, 1u);
    EXPECT_GT(mWindows.InvalidateCount(mGameHost), first);
}

TEST_F(LoaderHostTest, LoadingScreenShowsAnimationPercentageAndError)
{
    mHost.mLoaderPath = W(mDir / "vexel3d.lod");
    mHost.SetLoaderSource(W("local://" + (mDir / "missing.lod")), u"");
    mHost.Initialise(mGameHost);
    // Progress and error are set by hand, so the picture depends on no real download.
    mHost.mProgress = 1.0f;
    mHost.mErrorText = u"Invalid loader, contact help@example.org";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 480);
    cairo_t* cr = cairo_create(surface);
    std::intptr_t result = -1;
    // The paint message carries the cairo context in its wParam.
    ASSERT_TRUE(mHost.OnMessage(WindowMessage{mGameHost, _MSG_PAINT, reinterpret_cast<std::uintptr_t>(cr), 0}, result));
    cairo_destroy(cr);
    // Cairo may hold back drawing; the flush brings it into the pixel memory before that is read
    // directly.
    cairo_surface_flush(surface);
    if (const char* directory = std::getenv("VEXEL_SCREENSHOT_DIR"))
        cairo_surface_write_to_png(surface, (std::string(directory) + "/loading-screen.png").c_str());
    auto pixel = [&](int x, int y) {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows are a stride apart, which can be more than the width. RGB24 stores a pixel in 32
        // bits with the top byte unused, hence the mask.
        return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4) & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(0, 0), 0x111111u);
    EXPECT_EQ(pixel(639, 479), 0x111111u);
    // The 64-pixel animation has its corner at the middle; the error text is under it.
    auto brightIn = [&](int left, int top, int right, int bottom) {
        // Counts pixels whose blue part is above 192. The background has 17 there, so it adds
        // nothing, and the count measures what is drawn over it.
        int count = 0;
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++)
                count += (pixel(x, y) & 0xFF) > 0xC0;
        return count;
    };
    EXPECT_GT(brightIn(319, 239, 383, 303), 20) << "animation and percentage";
    EXPECT_GT(brightIn(151, 303, 551, 363), 50) << "error text";
    EXPECT_EQ(brightIn(0, 0, 300, 230), 0);
    cairo_surface_destroy(surface);
}

namespace {

// The game host's procedure in these tests: records what the game sends, answers 7, and hands
// every message back to the game as the launcher does with those it leaves alone.
struct SentToHost : IWindowProcedure {
    // Paint and timer messages are declined, so the window system deals with them and they stay
    // out of the record; the other messages get the answer 7.
    bool OnMessage(const WindowMessage& message, std::intptr_t& result) override
    {
        if (message.mMessage == _MSG_PAINT || message.mMessage == _MSG_TIMER)
            return false;
        std::string line = std::to_string(message.mMessage);
        if (message.mMessage == 1086) {
            line += " " + Narrow(reinterpret_cast<const char16_t*>(message.mWParam));
            // The arguments are optional: a null lParam leaves just the text in the line. The
            // pointers belong to the sender, so their contents are copied into the line right
            // away.
            if (const auto* arguments = reinterpret_cast<const InvokeArguments*>(message.mLParam))
                for (const Variable& argument : *arguments)
                    line += " " + Narrow(argument.GetText().Text());
        } else if (message.mMessage == 1281) {
            const auto* event = reinterpret_cast<const VexelPlatformEvent*>(message.mWParam);
            line += " " + std::to_string(event->first) + " " + std::to_string(event->second) + " " + Narrow(event->text1)
                    + " " + Narrow(event->text2);
        }
        mLines.push_back(line);
        // Hands the message back while the game is still sending it. The host has to recognise
        // this and answer 0, or the two would go round in circles.
        mHandedBack.push_back(mHost->ForwardMessage(message));
        result = 7;
        return true;
    }
    // Has to be set before a message arrives, as OnMessage uses it without asking.
    LoaderHost* mHost = nullptr;
    std::vector<std::string> mLines;
    std::vector<std::intptr_t> mHandedBack;
};

} // namespace

TEST_F(LoaderHostTest, TheGameSendsItsMessagesToTheHostWindowAndGetsTheAnswer)
{
    SentToHost procedure;
    procedure.mHost = &mHost;
    WindowDesc desc = Desc(WindowKind::_GAME_HOST, mMain);
    desc.mProcedure = &procedure;
    // Takes the place of the window made in SetUp, so LoadLocal and Query work with the one whose
    // messages are recorded.
    mGameHost = mWindows.CreateWindow(desc);
    mHost.AddLoaderParameter(u"", u"player=tester");
    mHost.AddLoaderParameter(u"", u"kick=kicked_out");
    mHost.AddLoaderParameter(u"", u"home=http://op.test/servers");
    ASSERT_TRUE(LoadLocal(Sample("vexel3d.lod")));
    ASSERT_EQ(procedure.mLines, (std::vector<std::string>{"1086 pluginok"})) << "the host's own, at start";
    procedure.mLines.clear();
    procedure.mHandedBack.clear();
    Start();
    // Once it runs, the game tells the launcher it has logged in, and hears the answer.
    EXPECT_EQ(procedure.mLines, (std::vector<std::string>{"1086 logindone"}));
    // The game kept the answer it got to its login message: the 7 from the procedure came back
    // through the host to the sender.
    EXPECT_EQ(Query(4), 7);
    // Its menu keys: the server's kick, a refresh to its home page, the close notice.
    for (std::uintptr_t key : {0x4B, 0x52, 0x51})
        EXPECT_EQ(mHost.ForwardMessage(WindowMessage{mGameHost, _MSG_KEY_DOWN, key, 0}), 1);
    EXPECT_EQ(procedure.mLines, (std::vector<std::string>{"1086 logindone", "1086 kicked_out",
                                                          "1086 refresh http://op.test/servers", "1092"}));
    EXPECT_EQ(procedure.mHandedBack, (std::vector<std::intptr_t>(4, 0))) << "nothing the game sends comes back to it";
    EXPECT_EQ(Query(3), 0) << "the game still answers the launcher's own messages";

    // From another thread, the game's messages are refused.
    LogCapture log;
    std::intptr_t answer = -1;
    // The join makes sure that the answer is written before it is read. The refused call gives 0
    // and does not reach the procedure, whose record stays at four lines.
    std::thread([&] { answer = mHost.SendFromGame(1092, 0, 0); }).join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(procedure.mLines.size(), 4u);
    EXPECT_TRUE(log.TraceContains("[MC] Message 1092 from the game refused"));
}

TEST_F(LoaderHostTest, FramesArePacedAtTheDisplaysRateOrTheOneTheGameAsks)
{
    // Without a wish the display's rate of 60 holds, and a wish for 0 is treated as none.
    struct Case {
        const char16_t* mParameter;
        int mFrames;
    } cases[] = {{u"stars=3", 60}, {u"fps=30", 30}, {u"fps=0", 60}};
    for (const Case& c : cases) {
        mHost.AddLoaderParameter(u"", c.mParameter);
        ASSERT_TRUE(LoadLocal(Sample("vexel3d.lod")));
        Start();
        // The first frame was drawn in Start, so the count is compared with this value and not
        // with 0.
        int before = int(Query(5));
        // A loop turning every millisecond for a second.
        for (int i = 0; i < 1000; i++) {
            _dword wait = mHost.UntilNextStep();
            // At 30 frames a second the gap is 33.3 ms, so a wait of up to 34 ms is right; a
            // longer one would make the loop miss a frame.
            EXPECT_LE(wait, 34u);
            mNow += 1;
            mHost.Step();
        }
        EXPECT_NEAR(int(Query(5)) - before, c.mFrames, 1) << Narrow(c.mParameter);
        mHost.Reset();
    }
}

TEST_F(LoaderHostTest, APaintOfTheHostIsCoveredByTheNextFrameOfAPausedGame)
{
    ASSERT_TRUE(LoadLocal(Sample("vexel3d.lod")));
    Start();
    WindowHandle other = mWindows.CreateWindow(Desc(WindowKind::_FRAME, 0));
    mWindows.Focus(other);
    mNow += 20;
    // The step notices that the focus is elsewhere and pauses the game; its frame count then
    // stands still although time goes on.
    mHost.Step();
    ASSERT_EQ(Query(3), 1) << "paused";
    int frames = int(Query(5));
    mNow += 20;
    mHost.Step();
    EXPECT_EQ(Query(5), frames) << "a paused game presents nothing new";
    // The window was mapped again: the window system painted over it.
    std::intptr_t result = -1;
    // The paint asks for one more frame even from a paused game, as its picture is gone from the
    // window. The request is used up by the next step, so the step after that draws nothing.
    EXPECT_TRUE(mHost.OnMessage(WindowMessage{mGameHost, _MSG_PAINT, 0, 0}, result));
    mNow += 20;
    mHost.Step();
    EXPECT_EQ(Query(5), frames + 1);
    mNow += 20;
    mHost.Step();
    EXPECT_EQ(Query(5), frames + 1) << "once per paint";
}

TEST_F(LoaderHostTest, AFailingDownloadAsksLessAndLessOftenAndSaysWhy)
{
    std::string digest = Narrow(DigestText(FileDigest(W(Sample("vexel3d.lod")))).Text());
    HttpReply wrong;
    wrong.mBody = "not the loader";
    HttpReply missing;
    missing.mStatus = 404;
    // The simulated time is 20 or 30 seconds, that is 400 or 600 turns of the loop. Asking on each
    // turn would send hundreds of requests; growing waits keep them between 3 and 8.
    struct Case {
        const char* mName;
        HttpReply mReply;
        _dword mSeconds;
        std::string mReason;
    } cases[] = {
        {"wrong digest", wrong, 20, "wrong digest of the loader from 127.0.0.1"},
        {"not found", missing, 30, "not found at "},
    };
    for (const Case& c : cases) {
        HttpTestServer server;
        server.Serve("/vexel3d.lod", c.mReply);
        mHost.mLoaderPath = W(mDir / "vexel3d.lod");
        mHost.SetLoaderSource(W(server.Url("/vexel3d.lod")), W(digest));
        ASSERT_FALSE(mHost.Initialise(mGameHost));
        // The launcher's loop, turning every 50 ms; each request is answered before the clock moves.
        for (_dword start = mNow; mNow - start < c.mSeconds * 1000; mNow += 50) {
            if (mHost.mDownload != nullptr) {
                // Waits in real time for the answer before the clock moves. Otherwise the
                // simulated seconds would run ahead of the server and a quick answer would look
                // like a stall.
                ASSERT_TRUE(WaitUntil([&] { return mHost.mProgress.load() == 1.0f || mHost.mDownloadStatus.load() != 0; }));
            }
            mHost.PollDownload();
        }
        std::size_t requests = server.Requests("/vexel3d.lod").size();
        EXPECT_GE(requests, 3u) << c.mName;
        EXPECT_LE(requests, 8u) << c.mName << ": a handful, not a flood";
        EXPECT_TRUE(mHost.mDownloadFailed) << c.mName;
        // Searching backwards from position 0 can match just at the start, so this asks whether
        // the message begins with the reason; what follows, such as the address, is left open.
        EXPECT_EQ(Narrow(mHost.mErrorText.Text()).rfind("Invalid loader, contact help@example.org (" + c.mReason, 0), 0u)
            << c.mName << ": " << Narrow(mHost.mErrorText.Text());

        // The loading screen shows the message under the animation, and no percentage over it.
        auto paint = [&](int& animation, int& message) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 480);
            cairo_t* cr = cairo_create(surface);
            mHost.PaintLoadingScreen(cr, 640, 480);
            cairo_destroy(cr);
            cairo_surface_flush(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            auto bright = [&](int left, int top, int right, int bottom) {
                int count = 0;
                for (int y = top; y < bottom; y++)
                    for (int x = left; x < right; x++)
                        count += (data[y * cairo_image_surface_get_stride(surface) + x * 4] & 0xFF) > 0xC0;
                return count;
            };
            animation = bright(319, 239, 383, 303);
            message = bright(119, 303, 519, 363);
            cairo_surface_destroy(surface);
        };
        int animation = 0, message = 0, withPercentage = 0, ignored = 0;
        paint(animation, message);
        EXPECT_GT(message, 50) << c.mName;
        // With the flag cleared the percentage is drawn again. The clock has not moved, so both
        // pictures show the same animation frame and the extra bright pixels come from the
        // percentage.
        mHost.mDownloadFailed = false;
        paint(withPercentage, ignored);
        EXPECT_LT(animation, withPercentage) << c.mName << ": the percentage is gone";
        mHost.Reset();
    }
}

TEST_F(LoaderHostTest, AWriteThatFailsNamesTheFolderAndTheCause)
{
    std::string loader = ReadFileBytes(Sample("vexel3d.lod"));
    HttpTestServer server;
    HttpReply good;
    good.mBody = loader;
    server.Serve("/vexel3d.lod", good);
    // A disk smaller than the loader, and one mounted read-only: real file systems, where this
    // process may mount them; without that right, a folder it may not write to.
    struct Case {
        const char* mName;
        const char* mOptions;
        std::string mCause;
    } cases[] = {
        {"full disk", "size=16k", "the disk is full"},
        {"read-only disk", "size=1m,ro", "the disk is read-only"},
    };
    for (const Case& c : cases) {
        std::string folder = mDir / c.mName;
        std::filesystem::create_directories(folder);
        std::string cause = c.mCause;
        bool mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, c.mOptions) == 0;
        if (!mounted) {
            // Without the right to mount there is one other cause to show, so the first case
            // stands in for both and the second is passed over.
            if (std::string(c.mName) != "full disk")
                continue;
            // No right to mount: a folder without write permission shows the other cause.
            ::chmod(folder.c_str(), 0555);
            // A process with full rights can write despite mode 0555, and then no refusal can be
            // provoked.
            if (::access(folder.c_str(), W_OK) == 0)
                GTEST_SKIP() << "this process may neither mount a file system nor be refused a folder";
            cause = "no permission to write there";
        }
        mHost.mLoaderPath = W(folder + "/vexel3d.lod");
        mHost.SetLoaderSource(W(server.Url("/vexel3d.lod")), DigestText(FileDigest(W(Sample("vexel3d.lod")))));
        LogCapture log;
        ASSERT_FALSE(mHost.Initialise(mGameHost));
        // The download itself succeeds and lies in memory; writing the file is part of the poll
        // that follows, and that is where the disk refuses.
        ASSERT_TRUE(WaitUntil([&] { return mHost.mProgress.load() == 1.0f; }));
        EXPECT_FALSE(mHost.PollDownload());
        EXPECT_EQ(Narrow(mHost.mErrorText.Text()), "Cannot write the game into " + folder + ": " + cause) << c.mName;
        EXPECT_TRUE(log.TraceContains("[MC] Failed to create loader file " + folder + "/vexel3d.lod: " + cause))
            << c.mName;
        // On the full disk the file may have been begun, so a failed write has to remove it; a
        // partial loader must not be found at the next start.
        EXPECT_FALSE(std::filesystem::exists(folder + "/vexel3d.lod")) << "nothing half-written";
        mHost.Reset();
        // The detaching unmount works even while something still uses the folder. In the other
        // branch the write permission comes back, so that the temporary directory can be cleared.
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
        else
            ::chmod(folder.c_str(), 0755);
    }
}
