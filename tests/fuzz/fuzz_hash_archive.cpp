// Opens arbitrary bytes as a hash archive (read-only and for writing), reads every item, and
// writes and deletes a few items on top: nothing may be followed outside the file.
#include "common/log.h"
#include "storage/archive_hash.h"

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace Vexel;

namespace {

// Enumeration callback whose argument is the archive itself, so items are opened while the
// enumeration is still running. It returns true even when no stream opens, so that the walk goes
// on.
bool ReadItem(StringPtr name, void* argument, void*)
{
    HashArchive* archive = static_cast<HashArchive*>(argument);
    IDataStream* stream = archive->OpenStream(name);
    if (stream != nullptr) {
        ByteBuffer data;
        stream->ReadAll(data, false);
        // A true result leaves the deletion to the caller.
        if (stream->DropReference())
            delete stream;
    }
    String stored;
    archive->GetStoredName(name, stored);
    return true;
}

// The process id keeps parallel fuzzing processes off each other's file. The path is plain ASCII,
// so widening it character by character is exact.
const std::u16string& FuzzPath()
{
    static const std::u16string sPath = [] {
        std::string path = "/tmp/fuzz-hash-archive-" + std::to_string(getpid()) + ".pak";
        return std::u16string(path.begin(), path.end());
    }();
    return sPath;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetLogEnabled(false);
    std::string path(FuzzPath().begin(), FuzzPath().end());
    // The file is rewritten for each mode, so both passes start from the same input bytes.
    for (bool writable : {false, true}) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return 0;
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        // Declared before the archive that points to it, so it is destroyed afterwards, also on
        // the early continue.
        StorageContext context;
        HashArchive archive(&context, u"f");
        if (!archive.Open(FuzzPath().c_str(), writable, 0))
            continue;
        archive.Enumerate(ReadItem, &archive, nullptr);
        if (writable) {
            // Lengths run from 0 to 699: an input of 1500 bytes gives 100, and one of 700 gives an
            // empty payload.
            std::string payload(size % 700, 'p');
            archive.Write(u"fuzz\\a", payload.data(), _dword(payload.size()), Digest());
            archive.Write(u"fuzz\\b", data, _dword(size < 300 ? size : 300), Digest());
            archive.Delete(u"fuzz\\a");
            archive.Enumerate(ReadItem, &archive, nullptr);
            // Delete whatever the file claimed to hold: exercises free-list merging on its records.
            for (int i = 0; i < 4; i++) {
                // The callback stores one name and returns false to stop, so the deletion happens
                // after the enumeration has ended. An empty name, as when nothing was enumerated,
                // ends the loop.
                struct First {
                    String mName;
                } first;
                archive.Enumerate([](StringPtr name, void* argument, void*) {
                    static_cast<First*>(argument)->mName = name;
                    return false;
                }, &first, nullptr);
                if (first.mName.IsEmpty())
                    break;
                archive.Delete(first.mName);
            }
        }
    }
    unlink(path.c_str());
    return 0;
}
