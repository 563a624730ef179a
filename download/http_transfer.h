// The HTTP transfer layer: connection handles and one attempt of a WebJob. The only code that
// talks to libcurl.
//
// A connection handle keeps its header list ("Accept: */*", "Connection: Keep-Alive" and what
// AddWebHeader adds), the worker whose stop aborts its transfers, and a table of redirects seen
// per requested URL (at most 8 targets each; a further redirect is not followed). Connections
// are kept alive between downloads on the same handle. Only http and https are fetched, also
// after a redirect.
#pragma once

#include "common/string.h"

namespace Vexel {

class WebJob;
class WorkerThread;

// A connection handle made by CreateWebHandle (a libcurl easy handle).
using WebHandle = void*;

// What the transfer keeps about the answer under way.
struct WebResponse {
    bool mRangeAsked = false;
    // The status was looked at (done on the first block of the body).
    bool mChecked = false;
    // The body is not delivered: an error page, a redirect, or a range answered with the whole file.
    bool mDiscard = false;
    // Most bytes the asked range may deliver (0: no limit), and bytes delivered so far.
    _qword mLimit = 0;
    _qword mDelivered = 0;
    // The status of the last answer (0: none arrived), and the whole resource's size as its
    // Content-Range header gives it (-1: not given).
    long mStatus = 0;
    long long mTotalSize = -1;
};

// null when libcurl cannot make a handle. With multi, downloads on the handle are only handed over
// to the handle's multi interface and driven by PollWebHandle.
WebHandle CreateWebHandle(bool multi);
// Also frees a transfer still handed over.
void FreeWebHandle(WebHandle handle);
// Ignores an empty header and one holding a line break (it would smuggle in further headers).
void AddWebHeader(WebHandle handle, StringPtr header);
void SetWebHandleWorker(WebHandle handle, WorkerThread* worker);
// Connections of the handle go to address (a host name or IPv4 address) instead of the URL's host,
// on the URL's port; the request keeps its host name, so its Host header and the server
// certificate check still name that host. Empty: connect to the URL's host again. Only between
// downloads on the handle.
void SetWebConnectAddress(WebHandle handle, StringPtr address);
// HTTPS servers of the handle are checked against the certificate authorities in this PEM file
// instead of the system's. Empty: left as it is. Only between downloads on the handle.
void SetWebTrustFile(WebHandle handle, StringPtr pemFile);
bool IsMultiWebHandle(WebHandle handle);

// One attempt of the job: true when it finished with a successful answer.
bool RunWebAttempt(WebJob& job);
// Hands the job over to the multi interface of its handle, which then owns it.
void HandOverWebJob(WebJob* job);
// Drives a handed-over transfer for at most waitMilliseconds; true while it is still running.
// When it ends the job is finished like any attempt and freed.
bool PollWebHandle(WebHandle handle, int waitMilliseconds);

// The transfer time limit in whole seconds for a limit in milliseconds (0: none).
long WebTimeoutSeconds(int timeLimit);

} // namespace Vexel
