// vexel pack [--lzma] IN OUT and vexel unpack IN OUT: the engine's packed container.
#include "commands.h"
#include "tool_files.h"

#include "common/log.h"
#include "common/packing.h"

namespace VexelTool {

namespace {

int RunPack(const Arguments& arguments)
{
    Vexel::_dword method = Vexel::_PACK_DEFLATE;
    Arguments paths;
    for (const std::string& argument : arguments) {
        if (argument == "--lzma")
            method = Vexel::_PACK_LZMA;
        else
            paths.push_back(argument);
    }
    if (paths.size() != 2)
        return Fail("pack", "expected IN and OUT (usage: vexel pack [--lzma] IN OUT)");
    Vexel::ByteBuffer buffer;
    std::string error;
    if (!ReadInput(paths[0], buffer, error))
        return Fail("pack", error);
    // Packed even when it already looks packed: unpack must give back exactly this file.
    if (!Vexel::PackBufferAlways(buffer, method))
        return Fail("pack", paths[0] + ": compression failed");
    if (!WriteOutput(paths[1], buffer.Data(), buffer.Size(), error))
        return Fail("pack", error);
    return 0;
}

int RunUnpack(const Arguments& arguments)
{
    if (arguments.size() != 2)
        return Fail("unpack", "expected IN and OUT (usage: vexel unpack IN OUT)");
    Vexel::ByteBuffer buffer;
    std::string error;
    if (!ReadInput(arguments[0], buffer, error))
        return Fail("unpack", error);
    // Plain data unpacks to itself.
    if (!Vexel::UnpackBuffer(buffer))
        return Fail("unpack", arguments[0] + ": corrupt or truncated packed data (or its stated size is wrong)");
    if (!WriteOutput(arguments[1], buffer.Data(), buffer.Size(), error))
        return Fail("unpack", error);
    return 0;
}

Registration sPack{{"pack", "[--lzma] IN OUT", "Pack a file into the engine's container (zlib, or LZMA)", RunPack}};
Registration sUnpack{{"unpack", "IN OUT", "Unpack a packed file (plain files are copied as they are)", RunUnpack}};

} // namespace

} // namespace VexelTool
