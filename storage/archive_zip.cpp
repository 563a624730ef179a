/*
 * Reads a ZIP image and stores its files through the inherited Write, so they live in the same
 * table as those of a memory archive. A failed extraction ends Open with false, and entries
 * written before it stay in the table.
 */
#include "storage/archive_zip.h"

#include "common/string_formatter.h"
#include "common/zip_reader.h"
#include "platform/file.h"

namespace Vexel {

bool ZipArchive::Open(const void* image, _dword size)
{
    ByteBuffer source;
    ZipReader reader;
    if (!source.Assign(image, size, false) || !reader.Open(source))
        return false;
    for (_dword i = 0; i < reader.EntryCount(); i++) {
        const ZipEntry& entry = reader.Entry(i);
        if (entry.mName.IsEmpty() || entry.mName[entry.mName.Length() - 1] == u'/')
            continue;  // a directory
        // Without this filter Write would append the extension to other files, storing "a.txt" as
        // "a.txt.dat" in a "dat" archive.
        if (!mExtension.IsEmpty() && !StringFormatter::GetExtension(entry.mName).IsEqual(mExtension))
            continue;
        ByteBuffer data;
        if (!reader.Extract(i, data))
            return false;
        Digest digest;
        digest.mWords[0] = entry.mCRC;
        // A name that would leave the archive is refused (with a warning) and skipped.
        Write(entry.mName, data.Data(), data.Size(), digest);
    }
    mFlag = 0;
    return true;
}

bool ZipArchive::OpenFile(StringPtr path)
{
    ByteBuffer image;
    return ReadFileToBuffer(image, path) && Open(image.Data(), image.Size());
}

} // namespace Vexel
