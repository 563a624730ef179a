// vexel package build DIR PACKAGE MANIFEST: one chunk file with every file below DIR, and its
// text manifest (offsets, sizes, digests). With an archive key (--key KEY, --key-file FILE or
// VEXEL_ARCHIVE_KEY) every resource is stored scrambled with
// that archive key, and its digest is that of the stored bytes, which is what a downloader checks
// before it descrambles them.
#include "commands.h"
#include "tool_files.h"

#include "common/digest.h"
#include "platform/file.h"
#include "storage/resource_manifest.h"
#include "storage/scramble.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace VexelTool {

namespace {

namespace fs = std::filesystem;
using namespace Vexel;

const std::string sShortUsage = std::string("build DIR PACKAGE MANIFEST [--name N] [--version V] [--group G] ")
                                + _KEY_USAGE;
const std::string sUsage = sShortUsage + "\n\n" + _KEY_HELP;
// Manifest offsets and sizes are signed 32-bit numbers.
constexpr _qword _MAX_PACKAGE = 0x7FFFFFFF;

// What the manifest stores the version as: leading 'v's, then decimal digits, signed 32 bits.
bool IsManifestVersion(const std::string& text)
{
    std::size_t start = text.find_first_not_of('v');
    if (start == std::string::npos || start == text.size())
        return false;
    long long value = 0;
    for (std::size_t i = start; i < text.size(); i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
        if (value > 0x7FFFFFFF)
            return false;
    }
    return true;
}

int Build(const Arguments& arguments)
{
    Arguments paths;
    Arguments options = arguments;
    std::string name, version, group, key, keyError;
    // An empty key would silently store the data plain.
    if (!TakeArchiveKey(options, key, keyError))
        return Fail("package", keyError);
    for (std::size_t i = 0; i < options.size(); i++) {
        std::string* option = options[i] == "--name" ? &name
                              : options[i] == "--version" ? &version
                              : options[i] == "--group" ? &group
                                                        : nullptr;
        if (option != nullptr && i + 1 < options.size())
            *option = options[++i];
        else if (option != nullptr)
            return Fail("package", options[i] + " needs a value");
        else
            paths.push_back(options[i]);
    }
    if (paths.size() != 3)
        return Fail("package", "usage: vexel package " + sShortUsage);
    if (!version.empty() && !IsManifestVersion(version))
        return Fail("package", "--version " + version + ": a manifest's version is a whole number from 0 to "
                               "2147483647, optionally after a 'v' (3 or v3; not 1.0.0)");
    const std::string& directory = paths[0];
    std::error_code error;
    if (!fs::is_directory(directory, error))
        return Fail("package", directory + ": no such directory");
    if (fs::weakly_canonical(fs::absolute(paths[1], error), error) == fs::weakly_canonical(fs::absolute(paths[2], error), error))
        return Fail("package", paths[1] + ": the package and the manifest must be two files");
    std::vector<fs::path> files;
    std::string listError;
    if (!ListTreeFiles("package", directory, files, listError))
        return Fail("package", listError);
    // Resource names ignore case and take "\" and "/" alike: two such files would share one entry.
    StoredNames stored;
    for (const fs::path& file : files) {
        std::string collision;
        if (!stored.Add(file.lexically_relative(directory).generic_string(), file.string(), collision))
            return Fail("package", collision);
    }

    const bool scrambling = !key.empty();
    const Digest scrambleKey = scrambling ? MakeScrambleKey(WideText(key)) : Digest();
    ResourceManifest manifest;
    manifest.SetName(WideText(name));
    manifest.SetVersion(WideText(version));
    // The package goes to a temporary file first: a failure leaves no partial PACKAGE.
    std::string temporary = paths[1] + ".tmp";
    File package;
    if (!package.Create(WideText(temporary)))
        return Fail("package", paths[1] + ": cannot be written");
    _qword offset = 0;
    for (const fs::path& file : files) {
        ByteBuffer data;
        std::string readError;
        if (!ReadInput(file.string(), data, readError)) {
            package.Close();
            DeleteFileForced(WideText(temporary));
            return Fail("package", readError);
        }
        if (scrambling)
            ScrambleBytes(data.Data(), data.Size(), 0, scrambleKey);
        if (offset + data.Size() > _MAX_PACKAGE || !package.Write(data.Data(), data.Size())) {
            package.Close();
            DeleteFileForced(WideText(temporary));
            return Fail("package", paths[1] + (offset + data.Size() > _MAX_PACKAGE ? ": larger than 2 GiB"
                                                                                   : ": write failed"));
        }
        std::string relative = file.lexically_relative(directory).generic_string();
        std::replace(relative.begin(), relative.end(), '/', '\\');
        manifest.SetEntry(WideText(relative), int(data.Size()), int(offset), ResourceDigest(data.Data(), data.Size()),
                          WideText(group));
        offset += data.Size();
    }
    package.Close();
    if (!MoveFileTo(WideText(temporary), WideText(paths[1]))) {
        DeleteFileForced(WideText(temporary));
        return Fail("package", paths[1] + ": cannot be written");
    }
    std::string writeError;
    if (!WriteOutput(paths[2], "", 0, writeError) || !manifest.SaveText(WideText(paths[2])))
        return Fail("package", paths[2] + ": cannot be written");
    std::printf("%s: %zu files, %llu bytes\n", paths[1].c_str(), files.size(), (unsigned long long)offset);
    return 0;
}

int RunPackage(const Arguments& arguments)
{
    if (arguments.empty() || arguments[0] != "build")
        return Fail("package", "usage: vexel package " + sShortUsage);
    return Build(Arguments(arguments.begin() + 1, arguments.end()));
}

Registration sPackage{{"package", sUsage.c_str(), "Build a package file and its manifest from a directory", RunPackage}};

} // namespace

} // namespace VexelTool
