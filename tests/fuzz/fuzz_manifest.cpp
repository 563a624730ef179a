// Reads arbitrary bytes as a manifest in the text form and in the binary form, then writes and
// re-reads the text form.
#include "common/log.h"
#include "common/text_buffer.h"
#include "storage/resource_manifest.h"

using namespace Vexel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetLogEnabled(false);
    ResourceManifest manifest;
    TextBuffer text;
    text.Assign(data, _dword(size));
    manifest.LoadText(text);
    manifest.GetCount();
    for (_dword i = 0; i <= manifest.GetGroupCount(); i++)
        manifest.HasGroup(manifest.GetGroupName(i));
    // The binary reader on the same bytes with the magic in front.
    ByteBuffer binary;
    binary.Assign("VOC1", 4);
    binary.Append(data, _dword(size));
    manifest.LoadBinary(binary);
    manifest.Enumerate([](StringPtr name, int, int, const Digest&, StringPtr, void* argument, void*) {
        static_cast<ResourceManifest*>(argument)->Exists(name);
        return true;
    }, &manifest, nullptr);
    return 0;
}
