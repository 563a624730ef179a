// The trust decision and the loading of the game loader.
//
// dlopen runs a library's constructors at once, so what is checked must be exactly what is loaded:
// the file is read once, its signature (or digest) is checked on those bytes, and those same bytes
// are loaded from a sealed memory file. The path is never opened again after the check.
#include "common/log.h"
#include "common/string_formatter.h"
#include "launcher/loader/loader_host.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "trust/code_signature.h"
#include "trust/loader_revocation.h"
#include "trust/program_trust.h"

#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace Vexel {

namespace {

constexpr const char16_t* _PLUGIN_PARAMETER = u"foaparam";
constexpr const char16_t* _PLUGIN_VERSION = u"pluginver|0x00010003";

// The names of loaders that stayed in the process after they were unloaded.
Array<String> sStaleModules;

// True, with a trace line, when a module loaded under path, or a loader that stayed after its
// unload, is still in the process: a new loader would share its symbols or be that module.
bool StaleModuleLoaded(const std::string& path, StringPtr name)
{
    Array<String> names = sStaleModules;
    names.Append(WideText(path.c_str()));
    for (const String& stale : names) {
        void* module = dlopen(NarrowText(stale).c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (module == _null)
            continue;
        dlclose(module);
        TraceLog(u"[MC] A loader that was unloaded stays loaded (%ls): %ls is not loaded beside it", stale.Text(),
                 name.Text());
        return true;
    }
    return false;
}

// The module's name as the dynamic linker knows it.
String ModuleName(void* module)
{
    link_map* map = _null;
    return dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != _null && map->l_name != _null ? WideText(map->l_name)
                                                                                             : String();
}

// Loads the bytes as a shared object through a sealed memory file; null on failure.
void* LoadFromMemory(const ByteBuffer& bytes, StringPtr name)
{
    int fd = memfd_create(NarrowText(StringFormatter::GetFileName(name, true)).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        TraceLog(u"[MC] Cannot make a memory file for %ls", name.Text());
        return _null;
    }
    _dword written = 0;
    while (written < bytes.Size()) {
        ssize_t count = write(fd, bytes.Data() + written, bytes.Size() - written);
        if (count <= 0)
            break;
        written += _dword(count);
    }
    void* module = _null;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    // The loader takes the name its memory file has; a module of that name still in the process
    // (one that could not be unloaded) would be handed back instead of these bytes.
    if (StaleModuleLoaded(path, name)) {
        close(fd);
        return _null;
    }
    if (written == bytes.Size()
        && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0) {
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == _null) {
            const char* error = dlerror();
            TraceLog(u"[MC] Load loader %ls fail: %ls", name.Text(), WideText(error != _null ? error : "").Text());
        }
    }
    // The mapping keeps the memory file alive.
    close(fd);
    return module;
}

String MarkerName(void* module)
{
    return StringFormatter::Format(u"[VexelLoader-%llx]", (unsigned long long)(reinterpret_cast<std::uintptr_t>(module)));
}

template <typename Function>
Function Entry(void* module, const char* name)
{
    return reinterpret_cast<Function>(dlsym(module, name));
}

} // namespace

bool LoaderHost::Refuse(StringPtr text, StringPtr reason)
{
    mErrorText = StringFormatter::Format(u"%ls%ls (%ls)", text.Text(), mSettings.mSupportContact.Text(), reason.Text());
    TraceLog(u"[MC] %ls (%ls)", mErrorText.Text(), mLoaderPath.Text());
    return false;
}

bool LoaderHost::VerifyAndLoad()
{
    if (mModule != _null || mBlocked)
        return false;
    ByteBuffer bytes;
    if (!ReadFileToBuffer(bytes, mLoaderPath)) {
        TraceLog(u"[MC] Cannot read loader %ls", mLoaderPath.Text());
        return false;
    }
    LoaderDigests digests = DigestsOf(bytes.Data(), bytes.Size());
    Digest digest = digests.mFile;
    String signer, reason;
    switch (CheckSignature(bytes.Data(), bytes.Size(), mSettings.mTrustAnchors, &signer, &reason)) {
    case SignatureResult::_VALID: {
        bool accepted = false;
        for (const String& publisher : PublishersFor(mSettings, TrustPurpose::_LOADER))
            accepted = accepted || publisher.Compare(signer) == 0;
        if (!accepted) {
            TraceLog(u"[MC] Loader signer %ls is not accepted", signer.Text());
            return Refuse(u"Invalid signature of loader, contact ",
                          StringFormatter::Format(u"signed by %ls, not an accepted publisher", signer.Text()));
        }
        break;
    }
    case SignatureResult::_INVALID:
        TraceLog(u"[MC] Loader signature invalid: %ls", reason.Text());
        return Refuse(u"Invalid signature of loader, contact ", u"its signature was refused");
    case SignatureResult::_UNSIGNED: {
        bool accepted = false;
        for (const Digest& known : mSettings.mAcceptedDigests)
            accepted = accepted || known == digest;
        if (!accepted)
            return Refuse(u"Invalid loader, contact ", u"unsigned, and not a known build");
        break;
    }
    }

    // A loader the last good list names never runs, also while a new list is on its way.
    mLoadedDigests = digests;
    if (ApplyRevocation(StoredRevocations()))
        return false;

    void* module = LoadFromMemory(bytes, mLoaderPath);
    if (module == _null)
        return false;
    String marker = MarkerName(module);
    String inUse;
    if (GetEnvironmentText(marker, inUse) && !inUse.IsEmpty()) {
        TraceLog(u"[MC] Loader module already in use: %ls", inUse.Text());
        dlclose(module);
        return false;
    }
    SetEnvironmentText(marker, mLoaderPath);
    mModule = module;
    TraceLog(u"[MC] Loader loaded %ls", mLoaderPath.Text());
    mCreate = Entry<VexelCreateFunction>(module, "_VexelCreate");
    mDelete = Entry<VexelDeleteFunction>(module, "_VexelDelete");
    mSetup = Entry<VexelSetupFunction>(module, "_VexelSetup");
    mUpdate = Entry<VexelUpdateFunction>(module, "_VexelUpdate");
    mRender = Entry<VexelRenderFunction>(module, "_VexelRender");
    mMessage = Entry<VexelMessageFunction>(module, "_VexelMessage");
    mProgressEntry = Entry<VexelProgressFunction>(module, "_VexelProgress");
    mConnect = Entry<VexelConnectFunction>(module, "_VexelConnect");
    if (mCreate == _null || mDelete == _null || mSetup == _null || mUpdate == _null || mRender == _null
        || mMessage == _null) {
        TraceLog(u"[MC] Loader %ls lacks an entry point", mLoaderPath.Text());
        Unload();
        return false;
    }
    mLastTick = mFrameTick = mWindows->Now();
    mLoaderThread = std::this_thread::get_id();
    if (mConnect != _null) {
        mHostInterface.size = sizeof(VexelHost);
        mHostInterface.context = this;
        mHostInterface.send = [](void* host, unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
            return static_cast<LoaderHost*>(host)->SendFromGame(message, wparam, lparam);
        };
        mHostInterface.set_frame_rate = [](void* host, unsigned rate) {
            static_cast<LoaderHost*>(host)->mFrameRate = rate <= _MAX_FRAME_RATE ? rate : _MAX_FRAME_RATE;
        };
        mConnect(&mHostInterface);
    }
    if (mCreate(VexelWindow(mWindows->NativeId(mHostWindow)), u"", u"", u"", 1) == 0) {
        TraceLog(u"[MC] Loader create failed");
        // A game that was not created is neither driven nor deleted; the module stays until the reset.
        mDelete = _null;
        mUpdate = _null;
        mMessage = _null;
        return false;
    }
    ApplyParameters();
    StartRevocationDownload();
    return true;
}

void LoaderHost::ApplyParameters()
{
    _dword microClient = 0;
    bool pluginMode = !GetEnvironmentHex(u"[MICRO-CLIENT]", microClient) || microClient == 0;
    bool versionAdded = false;
    for (_dword i = 0; i < mParamKeys.Length() && !mParamKeys[i].IsEmpty(); i++) {
        String value = mParamValues[i];
        if (pluginMode && !versionAdded && mParamKeys[i] == _PLUGIN_PARAMETER) {
            value.Trim(u"|");
            if (!value.IsEmpty())
                value += u"|";
            value += _PLUGIN_VERSION;
            versionAdded = true;
        }
        mSetup(mParamKeys[i].Text(), value.Text());
    }
}

void LoaderHost::Unload()
{
    if (mModule == _null)
        return;
    if (mDelete != _null) {
        mDeleting = true;
        mDelete(VexelWindow(mWindows->NativeId(mHostWindow)));
        mDeleting = false;
    }
    void* module = mModule;
    mModule = _null;
    mCreate = _null;
    mDelete = _null;
    mSetup = _null;
    mUpdate = _null;
    mRender = _null;
    mMessage = _null;
    mProgressEntry = _null;
    mConnect = _null;
    SetEnvironmentText(MarkerName(module), u"");
    String name = ModuleName(module);
    dlclose(module);
    void* stays = name.IsEmpty() ? _null : dlopen(NarrowText(name).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (stays != _null) {
        dlclose(stays);
        sStaleModules.Append(name);
        TraceLog(u"[MC] Loader %ls stays loaded after its unload", mLoaderPath.Text());
    }
    TraceLog(u"[MC] Loader unloaded %ls", mLoaderPath.Text());
}

} // namespace Vexel
