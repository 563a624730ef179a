// vexel manifest show MANIFEST: a text or binary (possibly packed) manifest, entry by entry.
#include "commands.h"
#include "tool_files.h"

#include "common/packing.h"
#include "common/text_buffer.h"
#include "storage/resource_manifest.h"

#include <cstdio>

namespace VexelTool {

namespace {

using namespace Vexel;

// Loads a manifest, unpacking it if needed, and prints a short header followed by one
// tab-separated line per entry. RunManifest does the loading and passes PrintEntry to the
// manifest's enumeration as the callback; its two untyped arguments go unused, hence the nulls.
// The columns printed here must stay in step with the heading line that RunManifest writes.
bool PrintEntry(StringPtr name, int size, int offset, const Digest& digest, StringPtr group, void*, void*)
{
    std::printf("%s\t%d\t%d\t%s\t%s\n", NarrowText(name).c_str(), size, offset, NarrowText(DigestText(digest)).c_str(),
                NarrowText(group).c_str());
    return true;
}

int RunManifest(const Arguments& arguments)
{
    if (arguments.size() != 2 || arguments[0] != "show")
        return Fail("manifest", "usage: vexel manifest show MANIFEST");
    TextBuffer buffer;
    std::string error;
    if (!ReadInput(arguments[1], buffer, error))
        return Fail("manifest", error);
    // Has to come before LoadText, which is given the unpacked form. Plain data passes through
    // unchanged, so both kinds share this path.
    if (!UnpackBuffer(buffer))
        return Fail("manifest", arguments[1] + ": corrupt packed data");
    ResourceManifest manifest;
    if (!manifest.LoadText(buffer))
        return Fail("manifest", arguments[1] + ": no entries (not a manifest?)");
    std::printf("name\t%s\nversion\t%s\ntotal size\t%u\nentries\t%u\n", NarrowText(manifest.GetName()).c_str(),
                NarrowText(manifest.GetVersion()).c_str(), manifest.GetTotalSize(), manifest.GetCount());
    std::printf("# name\tsize\toffset\tdigest\tgroup\n");
    manifest.Enumerate(PrintEntry, _null, _null);
    return 0;
}

Registration sManifest{{"manifest", "show MANIFEST", "Show a manifest (text or binary form)", RunManifest}};

} // namespace

} // namespace VexelTool
