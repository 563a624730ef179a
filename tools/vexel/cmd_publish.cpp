// vexel publish PROGRAM OUTDIR: the files a site serves for self-update, side by side: OUTDIR/NAME
// (PROGRAM's bytes, executable) and OUTDIR/NAME.md5 (its resource digest, the 32 digits with no
// line end, which is all the launcher accepts), NAME being PROGRAM's file name. The program is
// written before its digest, so a site never offers a digest whose program is not there yet.
#include "commands.h"
#include "tool_files.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace VexelTool {

namespace {

int RunPublish(const Arguments& arguments)
{
    if (arguments.size() != 2)
        return Fail("publish", "expected PROGRAM OUTDIR (see 'vexel publish --help')");
    const std::string& program = arguments[0];
    std::filesystem::path directory = arguments[1];
    std::string error;
    Vexel::ByteBuffer bytes;
    if (!ReadInput(program, bytes, error))
        return Fail("publish", error);
    std::error_code code;
    std::filesystem::create_directories(directory, code);
    if (code || !std::filesystem::is_directory(directory))
        return Fail("publish", directory.string() + ": cannot make the directory" +
                                   (code ? " (" + code.message() + ")" : std::string(" (a file is in the way)")));
    std::string name = std::filesystem::path(program).filename().string();
    std::string target = (directory / name).string(), digestFile = target + ".md5";
    if (std::filesystem::equivalent(program, target, code))
        return Fail("publish", target + ": is PROGRAM itself; publish into another directory");
    std::string digest = NarrowText(Vexel::DigestText(Vexel::ResourceDigest(bytes.Data(), bytes.Size())));
    if (!WriteOutput(target, bytes.Data(), bytes.Size(), error))
        return Fail("publish", error);
    if (::chmod(target.c_str(), 0755) != 0)
        return Fail("publish", target + ": cannot make it executable");
    if (!WriteOutput(digestFile, digest.data(), digest.size(), error))
        return Fail("publish", error);
    std::printf("%s (%u bytes)\n%s (%s)\n", target.c_str(), unsigned(bytes.Size()), digestFile.c_str(), digest.c_str());
    return 0;
}

Registration sPublish{{"publish", "PROGRAM OUTDIR",
    "Write OUTDIR/NAME and OUTDIR/NAME.md5, PROGRAM and its digest as a site serves them for self-update "
    "(the launcher script's checkMC addresses point at the two)", RunPublish}};

} // namespace

} // namespace VexelTool
