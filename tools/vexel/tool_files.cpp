#include "tools/vexel/tool_files.h"

#include "common/memory.h"
#include "common/string_encoding.h"
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace VexelTool {

namespace {

std::string Reason(const std::string& path, int error)
{
    return path + ": " + std::strerror(error);
}

bool WriteAll(int handle, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t done = ::write(handle, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= std::size_t(done);
    }
    return true;
}

} // namespace

Vexel::String WideText(const std::string& text)
{
    char16_t* wide = Vexel::StringEncoding::AnsiToUnicode(Vexel::_null, 0, text.c_str());
    Vexel::String result(wide);
    Vexel::Free(wide);
    return result;
}

std::string NarrowText(Vexel::StringPtr text)
{
    char* narrow = Vexel::StringEncoding::UnicodeToAnsi(Vexel::_null, 0, text.Text());
    std::string result = narrow != Vexel::_null ? narrow : "";
    Vexel::Free(narrow);
    return result;
}

bool ReadInput(const std::string& path, Vexel::ByteBuffer& buffer, std::string& error)
{
    errno = 0;
    if (std::filesystem::is_directory(path)) {
        error = path + ": is a directory";
        return false;
    }
    if (Vexel::ReadFileToBuffer(buffer, WideText(path)))
        return true;
    int code = errno;
    error = code != 0 ? Reason(path, code) : path + ": cannot be read (larger than 2 GiB?)";
    return false;
}

bool DigestInput(const std::string& path, Vexel::DigestContext& context, std::string& error)
{
    if (std::filesystem::is_directory(path)) {
        error = path + ": is a directory";
        return false;
    }
    Vexel::File file;
    errno = 0;
    if (!file.Open(WideText(path))) {
        error = Reason(path, errno != 0 ? errno : ENOENT);
        return false;
    }
    static constexpr Vexel::_dword _BLOCK = 65536;
    Vexel::ByteBuffer block;
    if (!block.Allocate(_BLOCK)) {
        error = Reason(path, ENOMEM);
        return false;
    }
    for (;;) {
        Vexel::_dword read = 0;
        errno = 0;
        if (!file.Read(block.Data(), _BLOCK, &read)) {
            error = Reason(path, errno != 0 ? errno : EIO);
            return false;
        }
        if (read == 0)
            return true;
        context.Update(block.Data(), read);
    }
}

bool WriteOutput(const std::string& path, const void* data, std::size_t size, std::string& error)
{
    std::filesystem::path target(path);
    std::filesystem::path directory = target.parent_path().empty() ? "." : target.parent_path();
    std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    int handle = ::mkstemp(temporary.data());
    if (handle < 0) {
        error = Reason(path, errno);
        return false;
    }
    bool written = WriteAll(handle, static_cast<const char*>(data), size) && ::fsync(handle) == 0;
    int code = written ? 0 : errno;
    if (::close(handle) != 0 && written) {
        written = false;
        code = errno;
    }
    if (written) {
        // mkstemp makes the file private; give it the usual permissions of a new file.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temporary.c_str(), 0666 & ~mask);
        if (::rename(temporary.c_str(), path.c_str()) == 0)
            return true;
        code = errno;
    }
    ::unlink(temporary.c_str());
    error = Reason(path, code != 0 ? code : EIO);
    return false;
}

} // namespace VexelTool
