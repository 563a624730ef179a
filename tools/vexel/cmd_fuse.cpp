// vexel fuse PROGRAM RESOURCE_DIR OUT: a copy of PROGRAM carrying the files below RESOURCE_DIR as
// its resources (a ZIP image appended to the program file), so an operator can brand a built
// launcher without a compiler. An image PROGRAM already carries is replaced, all but the loading
// animation, which stays when RESOURCE_DIR brings none: it is the launcher's, not the skin's.
// RESOURCE_DIR must hold launcher.lua: without it a branded launcher opens a blank window.
#include "commands.h"
#include "tool_files.h"

#include "common/zip_reader.h"
#include "common/zip_writer.h"
#include "platform/directory_walk.h"
#include "platform/file.h"
#include "platform/module_resource.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace VexelTool {

namespace {

int RunFuse(const Arguments& arguments)
{
    if (arguments.size() != 3)
        return Fail("fuse", "expected PROGRAM RESOURCE_DIR OUT (see 'vexel fuse --help')");
    const std::string& program = arguments[0];
    const std::string& directory = arguments[1];
    const std::string& output = arguments[2];
    std::string error;
    Vexel::ByteBuffer bytes;
    if (!ReadInput(program, bytes, error))
        return Fail("fuse", error);
    struct stat status;
    if (::stat(program.c_str(), &status) != 0)
        return Fail("fuse", program + ": cannot read its permissions");
    if (!Vexel::DirectoryExists(WideText(directory)))
        return Fail("fuse", directory + ": not a directory");

    if (Vexel::FindFolderResource(WideText(directory), u"launcher.lua").IsEmpty())
        return Fail("fuse", directory + ": holds no launcher.lua (a launcher without its script shows a blank "
                                        "window; 'vexel init DIR' makes a working folder)");

    // The program's own bytes end where an image it already carries begins.
    Vexel::_dword programSize = bytes.Size();
    Vexel::ZipReader carried;
    Vexel::ByteBuffer animation;
    if (carried.Open(bytes)) {
        programSize = Vexel::_dword(carried.ImageStart());
        int found = carried.Find(Vexel::_LOADING_ANIMATION_RESOURCE);
        if (found >= 0 && !carried.Extract(Vexel::_dword(found), animation))
            return Fail("fuse", program + ": its loading animation is damaged");
    }
    carried.Close();

    std::vector<std::filesystem::path> files;
    if (!ListTreeFiles("fuse", directory, files, error))
        return Fail("fuse", error);
    std::vector<std::string> names;
    Vexel::ZipWriter writer;
    // Offsets count from the program's start, as zip -A leaves them: unzip reads it cleanly.
    writer.StartAt(programSize);
    StoredNames stored;
    for (const std::filesystem::path& file : files) {
        Vexel::ByteBuffer contents;
        std::string name = file.lexically_relative(directory).generic_string();
        if (!stored.Add(name, file.string(), error))
            return Fail("fuse", error);
        names.push_back(name);
        if (!ReadInput(file.string(), contents, error))
            return Fail("fuse", error);
        if (!writer.Add(WideText(name), contents.Data(), contents.Size()))
            return Fail("fuse", directory + "/" + name + ": does not fit in a resource image");
    }
    std::string animationName = NarrowText(Vexel::_LOADING_ANIMATION_RESOURCE);
    if (animation.Size() > 0 && stored.Add(animationName, program, error)) {
        names.push_back(animationName);
        if (!writer.Add(Vexel::_LOADING_ANIMATION_RESOURCE, animation.Data(), animation.Size()))
            return Fail("fuse", program + ": its loading animation does not fit in the resource image");
    }
    Vexel::ByteBuffer image;
    if (!writer.Finish(image) || !bytes.Resize(programSize) || !bytes.Append(image.Data(), image.Size()))
        return Fail("fuse", output + ": out of memory");
    if (!WriteOutput(output, bytes.Data(), bytes.Size(), error))
        return Fail("fuse", error);
    if (::chmod(output.c_str(), status.st_mode & 07777) != 0)
        return Fail("fuse", output + ": cannot make it executable");
    std::printf("%s: %zu resources, %u bytes\n", output.c_str(), names.size(), unsigned(image.Size()));
    return 0;
}

Registration sFuse{{"fuse", "PROGRAM RESOURCE_DIR OUT",
    "Write OUT: PROGRAM carrying the files below RESOURCE_DIR (which must hold launcher.lua) as its "
    "resources, replacing any it has but its loading animation when RESOURCE_DIR brings none", RunFuse}};

} // namespace

} // namespace VexelTool
