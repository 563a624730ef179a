/*
 * Decides whether a file on disk may be started, and removes it when it may not.
 * AdmitDownloadedProgram reads the file into the caller's buffer and judges those bytes by their
 * signature, or by the replacement held in sCheck. For an update it then asks VersionRefusal as
 * well. Both kinds of refusal leave through the same clean-up.
 */
#include "trust/downloaded_program.h"

#include "common/log.h"
#include "platform/file.h"
#include "trust/program_version.h"

namespace Vexel {

namespace {

ProgramCheck sCheck = _null;

// Why a successor's version does not allow the update; "" when it does.
String VersionRefusal(const ByteBuffer& bytes)
{
    String carried = CarriedVersion(bytes.Data(), bytes.Size());
    String running = RunningVersion();
    Array<_dword> next, current;
    if (!ParseVersion(carried, next))
        return String(u"it carries no version");
    // An equal version is refused too: 2.1 against a running 2.1.0 compares as 0.
    if (ParseVersion(running, current) && CompareVersions(next, current) <= 0)
        return String(u"its version ") + carried + u" is not above this program's " + running;
    return String();
}

} // namespace

bool AdmitDownloadedProgram(StringPtr path, TrustPurpose purpose, ByteBuffer& bytes)
{
    // Built on the first call and kept for the life of the process, so later calls do not read the
    // resource again.
    static const LoaderSettings sSettings = LoaderSettings::BuiltIn();
    String reason;
    bool trusted = false;
    if (!ReadFileToBuffer(bytes, path))
        reason = u"it cannot be read";
    else if (sCheck != _null)
        trusted = sCheck(bytes);
    else
        trusted = SignedFor(bytes.Data(), bytes.Size(), sSettings, purpose, reason);
    if (!trusted) {
        TraceLog(u"[MC] Deleted %ls: the program carries no trusted signature (%ls)", path.Text(),
                 reason.IsEmpty() ? u"refused" : reason.Text());
    } else if (purpose == TrustPurpose::_UPDATE && !(reason = VersionRefusal(bytes)).IsEmpty()) {
        TraceLog(u"[MC] Deleted %ls: %ls", path.Text(), reason.Text());
        // Leads into the clean-up below, so an update refused for its version is deleted like an
        // unsigned one.
        trusted = false;
    }
    if (trusted)
        return true;
    bytes.Clear();
    DeleteFileForced(path);
    return false;
}

void SetDownloadedProgramCheck(ProgramCheck check)
{
    sCheck = check;
}

} // namespace Vexel
