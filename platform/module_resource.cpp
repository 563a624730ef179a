#include "platform/module_resource.h"

#include "common/memory.h"

#include "platform/native_path.h"
#include "platform/system_info.h"
#include "platform/signature_trailer.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>

namespace Vexel {

namespace {

// Moves the file position, and Read without a count fails on a short read.
bool ReadFromFile(void* context, _qword offset, void* buffer, _dword size)
{
    File* file = static_cast<File*>(context);
    return file->Seek(offset) && file->Read(buffer, size);
}

// The program's image, copied into memory on first use, with as much before it as the reader's
// look for the end record reaches. The copy keeps the file's positions (the image's offsets may
// count from the file's start), so reads are shifted by where the copy starts.
struct ProgramResources {
    ByteBuffer mImage;
    _qword mStart = 0;
    ZipReader mZip;

    static bool ReadCopy(void* context, _qword offset, void* buffer, _dword size)
    {
        const ProgramResources* self = static_cast<const ProgramResources*>(context);
        if (offset < self->mStart || offset - self->mStart > self->mImage.Size() ||
            size > self->mImage.Size() - (offset - self->mStart))
            return false;
        CopyBytes(buffer, self->mImage.Data() + (offset - self->mStart), size);
        return true;
    }

    ProgramResources()
    {
        File file;
        ZipReader onDisk;
        if (!OpenResourceImage(u"/proc/self/exe", file, onDisk))
            return;
        _qword end = SizeWithoutSignature(file);
        mStart = onDisk.ImageStart();
        if (end - mStart < ZipReader::_END_SEARCH)
            mStart = end < ZipReader::_END_SEARCH ? 0 : end - ZipReader::_END_SEARCH;
        _qword size = end - mStart;
        if (size > _MAX_WHOLE_FILE || !mImage.Allocate(_dword(size)) || !file.Seek(mStart) ||
            !file.Read(mImage.Data(), _dword(size)) || !mZip.Open(ReadCopy, this, end)) {
            mZip.Close();
            mImage.Clear();
        }
    }
};

bool ExtractNamed(const ZipReader& zip, StringPtr name, ByteBuffer& buffer)
{
    int index = zip.Find(name);
    if (index < 0 || !zip.Extract(_dword(index), buffer))
        return false;
    if (buffer.Size() == 0)
        return false;
    return true;
}

String& ResourceFolderPath()
{
    static String sFolder;
    return sFolder;
}

bool SameFolded(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (FoldCase(char16_t(_byte(a[i]))) != FoldCase(char16_t(_byte(b[i]))))
            return false;
    return true;
}

} // namespace

void SetResourceFolder(StringPtr directory)
{
    ResourceFolderPath() = directory;
}

String FindFolderResource(StringPtr directory, StringPtr name)
{
    namespace fs = std::filesystem;
    fs::path at = NativePath(directory);
    std::string rest = NativePath(name);
    std::error_code code;
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find('/', start);
        std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? rest.size() + 1 : end + 1;
        if (part.empty() || part == "." || part == "..")
            return String();
        // The exact name first: most names are spelt as stored.
        if (fs::exists(at / part, code)) {
            at /= part;
            continue;
        }
        fs::path found;
        for (fs::directory_iterator entry(at, code), last; !code && entry != last; entry.increment(code))
            if (SameFolded(entry->path().filename().string(), part)) {
                found = entry->path();
                break;
            }
        if (found.empty())
            return String();
        at = found;
    }
    return fs::is_regular_file(at, code) ? WideText(at.c_str()) : String();
}

bool OpenResourceImage(StringPtr path, File& file, ZipReader& zip)
{
    zip.Close();
    // A signed program carries its resources before the signature.
    return file.Open(path) && zip.Open(ReadFromFile, &file, SizeWithoutSignature(file));
}

bool LoadModuleResource(void* module, StringPtr name, ByteBuffer& buffer)
{
    if (name.IsEmpty())
        return false;
    if (module == nullptr && !ResourceFolderPath().IsEmpty()) {
        String file = FindFolderResource(ResourceFolderPath(), name);
        if (!file.IsEmpty())
            return ReadFileToBuffer(buffer, file) && buffer.Size() > 0;
        if (!name.IsEqual(_LOADING_ANIMATION_RESOURCE))
            return false;
    }
    if (module == nullptr) {
        static const ProgramResources sProgram;
        return sProgram.mZip.IsOpen() && ExtractNamed(sProgram.mZip, name, buffer);
    }
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr || map->l_name[0] == 0)
        return false;
    File file;
    ZipReader zip;
    return OpenResourceImage(WideText(map->l_name), file, zip) && ExtractNamed(zip, name, buffer);
}

} // namespace Vexel
