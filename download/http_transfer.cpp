#include "download/http_transfer.h"

#include "common/array.h"
#include "common/log.h"
#include "common/memory.h"
#include "common/string_encoding.h"
#include "common/string_formatter.h"
#include "download/web_job.h"
#include "download/worker_thread.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <string_view>

namespace Vexel {

// A URL is followed through at most this many remembered redirects; a loop stops there.
static constexpr _dword _MAX_REDIRECTS = 8;
// The connect phase gives up after 5 s, so a dead host fails the attempt and the worker retries.
static constexpr long _CONNECT_TIMEOUT_MS = 5000;
// Abort when fewer than 1 byte/s arrives for 10 s.
static constexpr long _LOW_SPEED_LIMIT = 1;
static constexpr long _LOW_SPEED_TIME = 10;
// The longest wait for socket activity; a stop request wakes the wait at once.
static constexpr int _POLL_WAIT_MS = 1000;
// What the progress function returns to abort a transfer.
static constexpr int _ABORT_TRANSFER = 42;
// Receive buffer of a handle: two package chunks, so that a chunk usually arrives in one or two
// data callbacks instead of the default buffer's four or more.
static constexpr long _RECEIVE_BUFFER = 128 * 1024;

// The targets learned for one requested URL, oldest first. If A answered with B and B with C, mURL
// is A and mTargets is {B, C}; the next download of A asks C directly.
struct RedirectEntry {
    String mURL;
    Array<String> mTargets;
};

// State that belongs to one easy handle and lives exactly as long as it. ContextOf finds it again
// through CURLOPT_PRIVATE.
struct WebContext {
    // Owned here. libcurl keeps the pointer instead of copying the list, so it may be freed only
    // after the easy handle is gone.
    curl_slist* mHeaders = _null;
    // Set by the first Configure. Once is enough, because later headers are appended behind the
    // same list head.
    bool mHeadersInstalled = false;
    // The CURLOPT_CONNECT_TO mapping ("::address:"), or null.
    curl_slist* mConnectTo = _null;
    // Not owned; lent to jobs that bring no worker of their own.
    WorkerThread* mWorker = _null;
    // Runs the handle's transfers (keeping its connections alive); with mHandOver the caller drives
    // it through PollWebHandle.
    CURLM* mMulti = _null;
    // Needed beside mMulti: Perform gives plain handles a multi too, so a non-null mMulti does not
    // tell the two modes apart.
    bool mHandOver = false;
    // Owned; the one transfer handed over and not yet ended.
    WebJob* mPendingJob = _null;
    Array<RedirectEntry> mRedirects;
};

// _REDIRECTED is no result yet: the job has to go through Configure again, which then picks the
// new target.
enum class Outcome { _FINISHED, _FAILED, _REDIRECTED };

// Copies the converted bytes and frees the converter's buffer; a failed conversion gives an empty
// string. Callers may pass c_str() of the temporary result straight on, since libcurl copies
// string options and list entries.
static std::string ToUTF8(StringPtr text)
{
    _dword length = 0;
    char* bytes = StringEncoding::UnicodeToUTF8(_null, 0, text.Text(), -1, &length);
    std::string result(bytes != _null ? bytes : "", bytes != _null ? length : 0);
    Free(bytes);
    return result;
}

static String FromUTF8(const char* text)
{
    _dword length = 0;
    char16_t* units = StringEncoding::UTF8ToUnicode(_null, 0, text, -1, &length);
    String result(units != _null ? units : u"", units != _null ? int(length) : 0);
    Free(units);
    return result;
}

// In HTTP a line break ends a header line, so text holding one must not get into a header, the
// cookie or the connect mapping.
static bool HasLineBreak(StringPtr text)
{
    return text.IndexOf(u'\r') >= 0 || text.IndexOf(u'\n') >= 0;
}

// Several workers may make their first handle at the same moment; call_once lets one run the
// global set-up while the others wait for it.
static void InitialiseCurl()
{
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// Gives null for a null handle too, so the public functions need no check beyond this one.
static WebContext* ContextOf(CURL* handle)
{
    char* context = _null;
    if (handle == _null || curl_easy_getinfo(handle, CURLINFO_PRIVATE, &context) != CURLE_OK)
        return _null;
    return reinterpret_cast<WebContext*>(context);
}

// 0 until a status line has arrived, which is neither a success nor a redirect.
static long ResponseCode(CURL* handle)
{
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

static bool IsSuccess(long code)
{
    return code >= 200 && code <= 299;
}

static bool IsRedirect(long code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// Rounds down but not below 1, because libcurl takes 0 as no limit: 500 gives 1, 1999 gives 1,
// 2500 gives 2, and 0 or less gives 0.
long WebTimeoutSeconds(int timeLimit)
{
    if (timeLimit <= 0)
        return 0;
    return timeLimit / 1000 > 1 ? timeLimit / 1000 : 1;
}

// With multi false the handle gets its multi only on the first Perform. When any part cannot be
// made, the parts that exist are freed and null is returned.
WebHandle CreateWebHandle(bool multi)
{
    InitialiseCurl();
    CURL* handle = curl_easy_init();
    if (handle == _null)
        return _null;
    auto* context = new WebContext();
    context->mHandOver = multi;
    if (multi)
        context->mMulti = curl_multi_init();
    context->mHeaders = curl_slist_append(_null, "Accept: */*");
    // The result is kept apart from mHeaders: a failed append returns null but leaves the first
    // entry allocated, and the failure branch still needs its head to free it.
    curl_slist* headers = context->mHeaders != _null ? curl_slist_append(context->mHeaders, "Connection: Keep-Alive") : _null;
    if (headers == _null || (multi && context->mMulti == _null)) {
        curl_slist_free_all(context->mHeaders);
        if (context->mMulti != _null)
            curl_multi_cleanup(context->mMulti);
        delete context;
        curl_easy_cleanup(handle);
        return _null;
    }
    // From here on FreeWebHandle can find the context and takes care of everything; before this
    // line each part has to be freed by hand.
    curl_easy_setopt(handle, CURLOPT_PRIVATE, context);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, _CONNECT_TIMEOUT_MS);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    // Keeps libcurl from using signals for its timeouts, which do not go together with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, _RECEIVE_BUFFER);
    // Requests go out at once (no waiting to fill a segment), and a kept-alive connection that
    // died quietly is noticed.
    curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    // Addresses come from pages and servers: never let them reach local files or other schemes.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // CURLOPT_FOLLOWLOCATION stays at its default, off, so a 3xx answer comes back to Conclude
    // instead of being followed inside libcurl.
    return handle;
}

// Takes things down in the order libcurl asks for: the easy handle leaves the multi, is cleaned
// up, and only then does the multi go.
void FreeWebHandle(WebHandle webHandle)
{
    auto* handle = static_cast<CURL*>(webHandle);
    if (handle == _null)
        return;
    // Read before the clean-up below, as the pointer is stored inside the easy handle.
    WebContext* context = ContextOf(handle);
    if (context != _null && context->mMulti != _null)
        curl_multi_remove_handle(context->mMulti, handle);
    curl_easy_cleanup(handle);
    if (context == _null)
        return;
    if (context->mMulti != _null)
        curl_multi_cleanup(context->mMulti);
    // Only now, because the handle's callbacks carried this job's address and its options pointed
    // at both lists.
    delete context->mPendingJob;
    curl_slist_free_all(context->mHeaders);
    curl_slist_free_all(context->mConnectTo);
    delete context;
}

void AddWebHeader(WebHandle handle, StringPtr header)
{
    WebContext* context = ContextOf(static_cast<CURL*>(handle));
    if (context == _null || header.IsEmpty())
        return;
    if (HasLineBreak(header)) {
        WarningLog(u"[WS] Header with a line break ignored : %ls", header.Text());
        return;
    }
    // The list keeps its head when it grows, so a list already installed on the handle stays valid.
    curl_slist* headers = curl_slist_append(context->mHeaders, ToUTF8(header).c_str());
    // When the append fails the old list is still whole, and just this header is lost.
    if (headers != _null)
        context->mHeaders = headers;
}

// Takes effect at the next Configure; a job that already has a worker keeps it.
void SetWebHandleWorker(WebHandle handle, WorkerThread* worker)
{
    WebContext* context = ContextOf(static_cast<CURL*>(handle));
    if (context != _null)
        context->mWorker = worker;
}

// The mapping reads host:port:new host:new port. For the address "mirror" it is "::mirror:": the
// empty first two fields match every host and port, the empty last one keeps the port. A bad
// address ends like an empty one, with no mapping.
void SetWebConnectAddress(WebHandle webHandle, StringPtr address)
{
    auto* handle = static_cast<CURL*>(webHandle);
    WebContext* context = ContextOf(handle);
    if (context == _null)
        return;
    curl_slist* mapping = _null;
    // A ':' or a line break would change what the mapping says.
    if (!address.IsEmpty() && address.IndexOf(u':') < 0 && !HasLineBreak(address))
        mapping = curl_slist_append(_null, ("::" + ToUTF8(address) + ":").c_str());
    else if (!address.IsEmpty())
        WarningLog(u"[WS] Bad connect address : %ls", address.Text());
    // The new list is installed before the old one is freed, since the handle holds a pointer to
    // it. Null clears the mapping.
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, mapping);
    curl_slist_free_all(context->mConnectTo);
    context->mConnectTo = mapping;
}

void SetWebTrustFile(WebHandle handle, StringPtr pemFile)
{
    if (handle != _null && !pemFile.IsEmpty())
        curl_easy_setopt(static_cast<CURL*>(handle), CURLOPT_CAINFO, ToUTF8(pemFile).c_str());
}

bool IsMultiWebHandle(WebHandle handle)
{
    WebContext* context = ContextOf(static_cast<CURL*>(handle));
    return context != _null && context->mHandOver;
}

// libcurl's write callback. Returning any other number than the bytes offered makes libcurl fail
// the transfer, which is how the two refusals below end it.
static size_t Receive(char* data, size_t size, size_t count, void* user)
{
    auto& job = *static_cast<WebJob*>(user);
    size_t bytes = size * count;
    WebResponse& response = job.mResponse;
    // Looked at once per request, on the first block, when the status is known. Configure makes a
    // new WebResponse for each request, so every redirect target is checked afresh.
    if (!response.mChecked) {
        response.mChecked = true;
        long code = ResponseCode(job.mHandle);
        // The body is read and dropped instead of refused: the transfer then ends normally, its
        // connection can be used again, and Conclude judges by the status.
        if (!IsSuccess(code))
            response.mDiscard = true;
        else if (response.mRangeAsked && code != 206) {
            WarningLog(u"[WS] The server ignores byte ranges (answered %d to a range request) : %ls", int(code),
                       job.mURL.Text());
            return 0;  // the whole resource where a part was asked: its bytes would land in the wrong place
        }
    }
    if (response.mDiscard)
        return bytes;
    // Tested before AcceptData, so the block that goes too far is refused as a whole. With a limit
    // of 100 and 60 delivered, a block of 50 ends the transfer and the job keeps its 60.
    if (response.mLimit != 0 && response.mDelivered + bytes > response.mLimit)
        return 0;  // more than the range asked for
    response.mDelivered += bytes;
    job.AcceptData(reinterpret_cast<const _byte*>(data), _dword(bytes));
    return bytes;
}

// Only "Content-Range: bytes a-b/N" (or "bytes */N") is of interest: N is the resource's size.
static size_t ReceiveHeader(char* data, size_t size, size_t count, void* user)
{
    auto& job = *static_cast<WebJob*>(user);
    // A header line from libcurl is not zero-terminated, hence the view with an explicit length.
    std::string_view line(data, size * count);
    constexpr std::string_view name = "content-range:";
    if (line.size() > name.size()
        && std::equal(name.begin(), name.end(), line.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
        std::size_t slash = line.find('/');
        long long total = 0;
        bool digits = false;
        // Without a slash i wraps to 0, but the npos test stops the loop before line[i] is read.
        // Reading also stops once total reaches 2^50, so the next total * 10 cannot overflow.
        for (std::size_t i = slash + 1; slash != std::string_view::npos && i < line.size() && line[i] >= '0'
                                        && line[i] <= '9' && total < (1LL << 50);
             i++) {
            total = total * 10 + (line[i] - '0');
            digits = true;
        }
        if (digits)
            job.mResponse.mTotalSize = total;
    }
    return size * count;
}

// libcurl calls this during the transfer, also while no data comes; a value other than 0 aborts
// it.
static int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto& job = *static_cast<WebJob*>(user);
    // The body of an error page or a redirect must not move the job's progress.
    if (IsSuccess(ResponseCode(job.mHandle)))
        job.UpdateProgress(double(total), double(now));
    return job.AbortRequested() ? _ABORT_TRANSFER : 0;
}

static RedirectEntry* FindRedirects(WebContext& context, StringPtr url)
{
    for (RedirectEntry& entry : context.mRedirects)
        if (entry.mURL.Compare(url) == 0)
            return &entry;
    return _null;
}

// Scheme, host and port of an address, as curl reads it ("" when it cannot).
static std::string Origin(StringPtr url)
{
    CURLU* parsed = curl_url();
    std::string origin;
    if (parsed != _null && curl_url_set(parsed, CURLUPART_URL, ToUTF8(url).c_str(), 0) == CURLUE_OK) {
        for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
            char* text = _null;
            if (curl_url_get(parsed, part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) {
                origin.clear();
                break;
            }
            origin.append(text).append("|");
            curl_free(text);
        }
    }
    curl_url_cleanup(parsed);
    for (char& c : origin)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return origin;
}

static bool SameOrigin(StringPtr a, StringPtr b)
{
    std::string origin = Origin(a);
    return !origin.empty() && origin == Origin(b);
}


// Sets every option of the attempt, also those an earlier download on the handle may have set.
static bool Configure(WebJob& job, CURL* handle, WebContext& context)
{
    if (!context.mHeadersInstalled) {
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, context.mHeaders);
        context.mHeadersInstalled = true;
    }
    StringPtr url = job.mURL;
    if (RedirectEntry* entry = FindRedirects(context, job.mURL); entry != _null && entry->mTargets.Length() > 0)
        url = entry->mTargets.Last();
    if (job.mWorker == _null)
        job.mWorker = context.mWorker;

    if (curl_easy_setopt(handle, CURLOPT_URL, ToUTF8(url).c_str()) != CURLE_OK) {
        WarningLog(u"[WS] Bad download address : %ls", url.Text());
        return false;
    }
    // The cookies were chosen for the address asked for: a redirect elsewhere (another host or
    // port, or from https to http) gets none of them.
    if (!job.mCookie.IsEmpty() && !HasLineBreak(job.mCookie) && SameOrigin(url, job.mURL))
        curl_easy_setopt(handle, CURLOPT_COOKIE, ToUTF8(job.mCookie).c_str());
    else
        curl_easy_setopt(handle, CURLOPT_COOKIE, static_cast<char*>(_null));
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, ReceiveHeader);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, _LOW_SPEED_LIMIT);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, _LOW_SPEED_TIME);
    if (job.mProgress != _null || job.mWorker != _null) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &job);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    } else {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    }

    job.mResponse = WebResponse();
    job.mCallbackTotal = 0;
    // An open-ended resume is asked as the range "start-" too: unlike libcurl's resume option it
    // leaves a redirect answer readable, and Receive checks the 206 itself.
    std::string range;
    if (job.mRangeStart >= 0) {
        long long start = (long long)job.mRangeStart + job.mReceived;
        long long end = job.mRangeEnd;
        if (end == -1 && start != 0) {
            range = std::to_string(start) + "-";
        } else if (end != -1 && start < end) {
            range = std::to_string(start) + "-" + std::to_string(end - 1);
            job.mResponse.mLimit = _qword(end - start);
        }
    }
    job.mResponse.mRangeAsked = !range.empty();
    curl_easy_setopt(handle, CURLOPT_RANGE, range.empty() ? static_cast<char*>(_null) : range.c_str());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, WebTimeoutSeconds(job.mTimeLimit));
    return true;
}

// Runs on the thread that asks for the stop; curl_multi_wakeup may be called from a thread other
// than the one that polls.
static void WakeTransfer(void* multi)
{
    curl_multi_wakeup(static_cast<CURLM*>(multi));
}

// One transfer at a time runs on a multi, so the first finished message is the right one. The
// result is copied out because the message does not outlive the removal of the handle.
static bool TakeResult(CURLM* multi, CURLcode& result)
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
            return true;
        }
    }
    return false;
}

// Runs the transfer to its end, or until the job's worker is asked to stop.
static CURLcode Perform(WebJob& job, CURL* handle, WebContext& context)
{
    // Made on first use and then kept: the multi holds the connection pool, so freeing it after
    // each transfer would lose the kept-alive connections.
    if (context.mMulti == _null && (context.mMulti = curl_multi_init()) == _null)
        return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(context.mMulti, handle) != CURLM_OK)
        return CURLE_FAILED_INIT;
    WorkerThread* worker = job.mWorker;
    // Installed before the loop, so that a stop arriving at any point of it ends the wait. A
    // wake-up sent before the poll begins makes that poll return at once.
    if (worker != _null)
        worker->SetStopNotify(WakeTransfer, context.mMulti);
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(context.mMulti, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // Asked before AbortRequested: a transfer that ended in the same round as a stop request
        // still counts with its own result.
        if (TakeResult(context.mMulti, result))
            break;
        if (job.AbortRequested()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(context.mMulti, _null, 0, _POLL_WAIT_MS, _null);
    }
    // Taken back before returning, so that a later stop does not wake a multi that may be gone by
    // then.
    if (worker != _null)
        worker->SetStopNotify(_null, _null);
    // Needed on every way out of the loop, as a handle still attached cannot be added again. It
    // keeps the answer's details, which Conclude reads next.
    curl_multi_remove_handle(context.mMulti, handle);
    return result;
}

// False when the answer names no target or the URL already has 8 of them; Conclude then counts the
// 3xx as a failed attempt.
static bool RegisterRedirect(WebContext& context, WebJob& job, CURL* handle)
{
    char* target = _null;
    if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || target == _null || target[0] == 0)
        return false;
    RedirectEntry* entry = FindRedirects(context, job.mURL);
    if (entry != _null && entry->mTargets.Length() >= _MAX_REDIRECTS)
        return false;
    if (entry == _null) {
        entry = &context.mRedirects[context.mRedirects.Append(RedirectEntry())];
        entry->mURL = job.mURL;
    }
    entry->mTargets.Append(FromUTF8(target));
    job.DropReceived();
    return true;
}

static String Endpoint(CURL* handle, CURLINFO ipInfo, CURLINFO portInfo)
{
    char* ip = _null;
    long port = 0;
    if (curl_easy_getinfo(handle, ipInfo, &ip) != CURLE_OK || ip == _null || ip[0] == 0 ||
        curl_easy_getinfo(handle, portInfo, &port) != CURLE_OK)
        return String(u"NA");
    return StringFormatter::Format(u"%hs:%d", ip, int(port));
}

static Outcome Conclude(WebJob& job, CURL* handle, WebContext& context, CURLcode result)
{
    long code = ResponseCode(handle);
    // Whatever became of its body (a resumed request fails on any answer but 206), a redirect
    // answer names the next place to ask.
    if (IsRedirect(code) && RegisterRedirect(context, job, handle))
        return Outcome::_REDIRECTED;
    job.mResponse.mStatus = code;
    if (job.mStatus != _null)
        job.mStatus->store(code != 0 ? code : -long(result));
    // Also after a failed transfer, so that the next attempt resumes behind what arrived.
    job.FinishAttempt();
    bool finished = result == CURLE_OK && IsSuccess(code) && !(job.mResponse.mRangeAsked && code != 206);
    if (result == CURLE_OK)
        job.SetProgress(finished ? 1.0f : 0.0f);
    if (job.mOwnsHandle) {
        String local = Endpoint(handle, CURLINFO_LOCAL_IP, CURLINFO_LOCAL_PORT);
        String remote = Endpoint(handle, CURLINFO_PRIMARY_IP, CURLINFO_PRIMARY_PORT);
        TraceLog(u"[WS] Web download finish : %ls <-> %ls (%d)", local.Text(), remote.Text(), int(code));
    }
    return finished ? Outcome::_FINISHED : Outcome::_FAILED;
}

bool RunWebAttempt(WebJob& job)
{
    // The handle made here stays on the job, so further attempts of the same job use it again.
    if (job.mHandle == _null) {
        job.mHandle = CreateWebHandle(false);
        if (job.mHandle == _null)
            return false;
        job.mOwnsHandle = true;
    }
    auto* handle = static_cast<CURL*>(job.mHandle);
    WebContext* context = ContextOf(handle);
    if (context == _null)
        return false;
    // A range that arrived whole in an earlier attempt, which failed after its last byte.
    if (job.mReceived > 0 && job.mRangeStart >= 0 && job.mRangeEnd >= 0 &&
        (long long)job.mRangeStart + job.mReceived >= job.mRangeEnd) {
        job.SetProgress(1.0f);
        return true;
    }
    // Ends because RegisterRedirect stops at 8 targets per URL: from an empty table that is nine
    // requests at most.
    for (;;) {
        if (!Configure(job, handle, *context))
            return false;
        Outcome outcome = Conclude(job, handle, *context, Perform(job, handle, *context));
        if (outcome != Outcome::_REDIRECTED)
            return outcome == Outcome::_FINISHED;
    }
}

// Takes the job over at once and deletes it on every failing path, so the caller must not touch it
// afterwards. Nothing is transferred until PollWebHandle is called.
void HandOverWebJob(WebJob* job)
{
    auto* handle = static_cast<CURL*>(job->mHandle);
    WebContext* context = ContextOf(handle);
    if (context == _null || context->mMulti == _null) {
        delete job;
        return;
    }
    // A new job replaces the one under way. That one has to leave the multi before it is deleted,
    // because its address is still set for the callbacks.
    if (context->mPendingJob != _null) {
        curl_multi_remove_handle(context->mMulti, handle);
        delete context->mPendingJob;
    }
    context->mPendingJob = job;
    if (!Configure(*job, handle, *context) || curl_multi_add_handle(context->mMulti, handle) != CURLM_OK) {
        context->mPendingJob = _null;
        delete job;
    }
}

bool PollWebHandle(WebHandle webHandle, int waitMilliseconds)
{
    auto* handle = static_cast<CURL*>(webHandle);
    WebContext* context = ContextOf(handle);
    if (context == _null || context->mPendingJob == _null)
        return false;
    WebJob& job = *context->mPendingJob;
    int running = 0;
    CURLcode result = CURLE_OK;
    // A failing multi counts as the end of the transfer and goes through Conclude like any other
    // result.
    if (curl_multi_perform(context->mMulti, &running) != CURLM_OK)
        result = CURLE_FAILED_INIT;
    else if (!TakeResult(context->mMulti, result)) {
        // Waits only when nothing has ended yet; what arrives during the wait is read by the next
        // call.
        curl_multi_poll(context->mMulti, _null, 0, waitMilliseconds, _null);
        return true;
    }
    // The handle must be out of the multi before it is set up and added again for a redirect
    // target.
    curl_multi_remove_handle(context->mMulti, handle);
    if (Conclude(job, handle, *context, result) == Outcome::_REDIRECTED && Configure(job, handle, *context) &&
        curl_multi_add_handle(context->mMulti, handle) == CURLM_OK)
        return true;
    delete context->mPendingJob;
    context->mPendingJob = _null;
    return false;
}

} // namespace Vexel
