#include "trust/downloaded_program.h"

#include "common/log.h"
#include "platform/file.h"
#include "trust/program_trust.h"

namespace Vexel {

namespace {

ProgramCheck sCheck = _null;

} // namespace

bool AdmitDownloadedProgram(StringPtr path)
{
    bool trusted = sCheck != _null ? sCheck(path) : ProgramIsTrusted(path);
    if (trusted)
        return true;
    DeleteFileForced(path);
    TraceLog(u"[MC] Deleted %ls: the program carries no trusted signature", path.Text());
    return false;
}

void SetDownloadedProgramCheck(ProgramCheck check)
{
    sCheck = check;
}

} // namespace Vexel
