/*
 * Finds a program's version text and turns it into numbers that can be ordered. CarriedVersion
 * treats the program's bytes as a zip archive read from memory, while RunningVersion loads the
 * module's resource and falls back on the build constant. VersionText cleans what either resource
 * holds. ParseVersion and CompareVersions then do the ordering for callers.
 */
#include "trust/program_version.h"

#include "common/byte_buffer.h"
#include "common/zip_reader.h"
#include "platform/module_resource.h"
#include "platform/native_path.h"
#include "platform/signature_trailer.h"
#include "trust/trust_settings.h"

#include <string>

namespace Vexel {

namespace {

// A version is short; anything longer is no version text.
constexpr std::size_t _MAX_VERSION_TEXT = 64;

// The context behind ReadMemory. It does not own the bytes, so they and this struct must stay
// alive while the zip reader is in use.
struct MemorySource {
    const _byte* mData;
    std::size_t mSize;
};

bool ReadMemory(void* context, _qword offset, void* buffer, _dword size)
{
    const MemorySource& source = *static_cast<const MemorySource*>(context);
    // Compared by subtraction because offset + size could wrap. With 100 bytes, offset 90 and size
    // 20, only 10 are left and the read is refused.
    if (offset > source.mSize || size > source.mSize - offset)
        return false;
    std::copy(source.mData + offset, source.mData + offset + size, static_cast<_byte*>(buffer));
    return true;
}

String VersionText(const ByteBuffer& bytes)
{
    std::string text(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
    // Lets the resource end like a text file: "2.1.0\r\n" becomes "2.1.0". Leading blanks stay and
    // make ParseVersion fail.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // WideText takes a C string and would stop at an embedded NUL, so such a text is refused whole
    // instead of being cut.
    if (text.size() > _MAX_VERSION_TEXT || text.find('\0') != std::string::npos)
        return String();
    return WideText(text.c_str());
}

} // namespace

bool ParseVersion(StringPtr text, Array<_dword>& numbers)
{
    numbers.Clear();
    _qword number = 0;
    bool digits = false;
    // The terminating 0 closes the last number just as a dot closes the others, so text must be
    // terminated. Each close needs a digit before it, which refuses "", "1." and "1..2". After a
    // failure numbers may hold the parts read so far.
    for (_dword i = 0;; i++) {
        char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            number = number * 10 + _dword(c - u'0');
            // Tested after each digit, so number fits 32 bits before the next multiplication and
            // the 64-bit value cannot wrap.
            if (number > 0xFFFFFFFFu)
                return false;
            digits = true;
            continue;
        }
        if ((c != u'.' && c != 0) || !digits)
            return false;
        numbers.Append(_dword(number));
        number = 0;
        digits = false;
        if (c == 0)
            return true;
    }
}

int CompareVersions(const Array<_dword>& a, const Array<_dword>& b)
{
    // Compares numbers, not characters: 2.10 is above 2.9 because 10 is above 9.
    for (_dword i = 0; i < a.Length() || i < b.Length(); i++) {
        _dword x = i < a.Length() ? a[i] : 0, y = i < b.Length() ? b[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

String CarriedVersion(const _byte* data, std::size_t size)
{
    // The resources end the signed content, not the file.
    SignatureTrailer trailer;
    if (ReadSignatureTrailer(data, size, trailer) == SignatureResult::_VALID)
        size = trailer.mContentSize;
    MemorySource source{data, size};
    ZipReader zip;
    ByteBuffer bytes;
    int index = zip.Open(ReadMemory, &source, size) ? zip.Find(_VERSION_RESOURCE) : -1;
    if (index < 0 || !zip.Extract(_dword(index), bytes))
        return String();
    return VersionText(bytes);
}

String RunningVersion()
{
    ByteBuffer bytes;
    if (LoadModuleResource(_null, _VERSION_RESOURCE, bytes))
        return VersionText(bytes);
    return _LAUNCHER_VERSION;
}

} // namespace Vexel
