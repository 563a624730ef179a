#include "platform/module_resource.h"

#include "platform/native_path.h"
#include "platform/system_info.h"
#include "platform/signature_trailer.h"

#include <dlfcn.h>
#include <link.h>

namespace Vexel {

namespace {

bool ReadFromFile(void* context, _qword offset, void* buffer, _dword size)
{
    File* file = static_cast<File*>(context);
    return file->Seek(offset) && file->Read(buffer, size);
}

// The program's image, copied into memory on first use.
struct ProgramResources {
    ByteBuffer mImage;
    ZipReader mZip;

    ProgramResources()
    {
        File file;
        ZipReader onDisk;
        if (!OpenResourceImage(u"/proc/self/exe", file, onDisk))
            return;
        _qword size = SizeWithoutSignature(file) - onDisk.ImageStart();
        if (size > _MAX_WHOLE_FILE || !mImage.Allocate(_dword(size)) || !file.Seek(onDisk.ImageStart()) ||
            !file.Read(mImage.Data(), _dword(size)) || !mZip.Open(mImage)) {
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

} // namespace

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
