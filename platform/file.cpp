/*
 * Implements file access on POSIX descriptors. A File holds one open descriptor, and the free
 * functions build whole-file reads, writes, copies, moves and comparisons on it or on the same
 * system calls. Paths pass through NativePath before the system sees them. Copies, and writes that
 * have data, first fill a temporary file beside the target and rename it into place, so a reader
 * finds either the old or the new content. The loops that transfer data retry interrupted system
 * calls.
 */
#include "platform/file.h"

#include "common/assert.h"
#include "common/engine_globals.h"
#include "common/packing.h"
#include "platform/native_path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Vexel {

namespace fs = std::filesystem;

namespace {

// The block size of copies and comparisons.
constexpr _dword _BLOCK = 65536;

// Adds owner write permission to an existing read-only file (what clearing the read-only attribute
// does elsewhere).
void MakeWritable(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0)
        ::chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR);
}

bool IsRegularFile(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool CreateParentDirectories(const std::string& path)
{
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty())
        return true;
    std::error_code error;
    fs::create_directories(parent, error);
    // This check decides the result, since create_directories also returns false when the
    // directory was there already.
    return fs::is_directory(parent, error);
}

bool WriteAll(int handle, const _byte* data, std::size_t size)
{
    // write may take fewer bytes than asked, so the rest is offered again from where it stopped.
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

// Writes a new version of the file beside it and renames it over the file, so a failure leaves the
// old file untouched. The new file gets mode, or with mode 0 the old file's permissions (made
// writable, as Create does). False without touching anything when no temporary can be made there.
bool ReplaceThroughTemporary(const std::string& path, mode_t mode, const std::function<bool(int)>& fill)
{
    // A link keeps pointing at the file: the file it names is the one replaced.
    std::string target = path;
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = ::realpath(path.c_str(), _null);
        if (resolved == _null)
            return false;
        target = resolved;
        std::free(resolved);
    }
    // Process id and counter keep the names of concurrent writers apart: process 120 with counter
    // 3 turns "a.txt" into "a.txt.120-3~".
    static std::atomic<unsigned> sCounter{0};
    std::string temporary;
    int handle = -1;
    for (int attempt = 0; attempt < 16 && handle < 0; attempt++) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), ".%d-%u~", int(::getpid()), sCounter.fetch_add(1));
        temporary = target + suffix;
        // O_EXCL makes the open fail when the name exists, so a file left by someone else is not
        // written to. Only that failure is worth another name.
        handle = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle < 0 && errno != EEXIST)
            return false;
    }
    if (handle < 0)
        return false;
    struct stat old;
    // An old mode of 0444 becomes 0644. With no old file mode stays 0, and the new file keeps what
    // open gave it, 0666 less the umask.
    if (mode == 0 && ::stat(target.c_str(), &old) == 0)
        mode = (old.st_mode & 07777) | S_IWUSR;
    // fchmod sets a wanted mode exactly, where the mode given to open is cut by the umask. It
    // comes before the content, so the data does not lie under the temporary's first permissions.
    bool ok = (mode == 0 || ::fchmod(handle, mode) == 0) && fill(handle);
    // close runs whatever happened before, and its result counts because some file systems report
    // a failed write only then.
    ok = ::close(handle) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

// Moves exactly count bytes at position through call(bytes done, position), which does one pread
// or pwrite; short and interrupted calls are resumed.
template <typename Call>
bool TransferAt(int handle, const void* buffer, _dword count, _qword position, std::atomic<_dword>& counter, Call call)
{
    // The subtraction cannot wrap, as count has 32 bits, and the test keeps position + done within
    // the signed 64-bit range.
    if (handle < 0 || position > _qword(INT64_MAX) - count)
        return false;
    if (count == 0)
        return true;
    if (!VEXEL_CHECK(buffer != _null))
        return false;
    counter.fetch_add(1, std::memory_order_relaxed);
    for (_dword done = 0; done < count;) {
        ssize_t moved = call(done, off_t(position + done));
        if (moved < 0 && errno == EINTR)
            continue;
        // Reaching the end of the file is a failure: 100 bytes asked at position 50 of a 120-byte
        // file bring 70, then 0, and the result is false.
        if (moved <= 0)
            return false;
        done += _dword(moved);
    }
    return true;
}

} // namespace

File& File::operator=(File&& other) noexcept
{
    // The descriptor changes hands: this object closes its own first and other is left with
    // _INVALID, so one object owns it. Without the check, assigning an object to itself would
    // close its file.
    if (this != &other) {
        Close();
        mHandle = other.mHandle;
        other.mHandle = _INVALID;
    }
    return *this;
}

// The shared way to open. Whatever was open is closed first and mHandle is set only at the end, so
// after a failure the object holds no file.
bool File::OpenWith(StringPtr path, int flags)
{
    Close();
    std::string native = NativePath(path);
    if (native.empty())
        return false;
    if ((flags & O_ACCMODE) != O_RDONLY)
        MakeWritable(native);
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    int handle;
    do
        handle = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
    while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return false;
    // Opening a directory read-only succeeds on this platform; it is not a file.
    struct stat status;
    if (::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(handle);
        return false;
    }
    mHandle = handle;
    Globals().mFileOpens.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Empties an existing file and makes missing parent directories. The descriptor can be read as
// well as written.
bool File::Create(StringPtr path)
{
    Close();
    std::string native = NativePath(path);
    if (native.empty() || !CreateParentDirectories(native))
        return false;
    return OpenWith(path, O_RDWR | O_CREAT | O_TRUNC);
}

bool File::Open(StringPtr path)
{
    return OpenWith(path, O_RDONLY);
}

bool File::OpenUpdate(StringPtr path)
{
    return OpenWith(path, O_RDWR);
}

void File::Close()
{
    if (mHandle != _INVALID) {
        ::close(mHandle);
        mHandle = _INVALID;
    }
}

// With read given, a short read is a success and *read tells how much came, 0 at the end of the
// file. Without it only the full count will do: 20 bytes asked of a 12-byte file return false.
bool File::Read(void* buffer, _dword count, _dword* read)
{
    if (read != _null)
        *read = 0;
    if (mHandle == _INVALID)
        return false;
    if (count == 0)
        return true;
    if (!VEXEL_CHECK(buffer != _null))
        return false;
    Globals().mFileReads.fetch_add(1, std::memory_order_relaxed);
    _byte* at = static_cast<_byte*>(buffer);
    _dword total = 0;
    while (total < count) {
        ssize_t done = ::read(mHandle, at + total, count - total);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        if (done == 0)
            break;
        total += _dword(done);
        if (read != _null)
            *read = total;
    }
    return read != _null || total == count;
}

bool File::Write(const void* buffer, _dword count, _dword* written)
{
    if (written != _null)
        *written = 0;
    if (mHandle == _INVALID)
        return false;
    if (count == 0)
        return true;
    if (!VEXEL_CHECK(buffer != _null))
        return false;
    Globals().mFileWrites.fetch_add(1, std::memory_order_relaxed);
    const _byte* at = static_cast<const _byte*>(buffer);
    _dword total = 0;
    bool failed = false;
    while (total < count && !failed) {
        ssize_t done = ::write(mHandle, at + total, count - total);
        if (done < 0 && errno == EINTR)
            continue;
        failed = done <= 0;
        if (!failed)
            total += _dword(done);
    }
    if (written != _null)
        *written = total;
    // With written given, a partial write still returns true and *written tells how far it got;
    // false then means that not one byte was written. Without it anything short of count is a
    // failure.
    return written != _null ? !failed || total > 0 : total == count;
}

// Uses pread, which leaves alone the position that Read, Seek and Tell share, so requests for
// different places do not disturb each other.
bool File::ReadAt(void* buffer, _dword count, _qword position)
{
    return TransferAt(mHandle, buffer, count, position, Globals().mFileReads, [&](_dword done, off_t at) {
        return ::pread(mHandle, static_cast<_byte*>(buffer) + done, count - done, at);
    });
}

bool File::WriteAt(const void* buffer, _dword count, _qword position)
{
    return TransferAt(mHandle, buffer, count, position, Globals().mFileWrites, [&](_dword done, off_t at) {
        return ::pwrite(mHandle, static_cast<const _byte*>(buffer) + done, count - done, at);
    });
}

_qword File::GetSize() const
{
    struct stat status;
    if (mHandle == _INVALID || ::fstat(mHandle, &status) != 0)
        return 0;
    return _qword(status.st_size);
}

bool File::Seek(_qword position)
{
    return mHandle != _INVALID && position <= _qword(INT64_MAX) && ::lseek(mHandle, off_t(position), SEEK_SET) >= 0;
}

_qword File::Tell() const
{
    if (mHandle == _INVALID)
        return 0;
    off_t position = ::lseek(mHandle, 0, SEEK_CUR);
    return position < 0 ? 0 : _qword(position);
}

bool File::SetSize(_qword size)
{
    // ftruncate leaves the position alone, as the operation promises.
    return mHandle != _INVALID && size <= _qword(INT64_MAX) && ::ftruncate(mHandle, off_t(size)) == 0;
}

bool File::ReadAll(ByteBuffer& buffer)
{
    if (mHandle == _INVALID)
        return false;
    _qword size = GetSize();
    // The size must pass the limit before it is narrowed to 32 bits. Seeking to the start makes
    // the result independent of earlier reads.
    if (size > _MAX_WHOLE_FILE || !Seek(0))
        return false;
    if (!buffer.Allocate(_dword(size)))
        return false;
    // Without a count argument Read fails when the file became shorter after GetSize, so the
    // caller gets the whole file or a cleared buffer.
    if (!Read(buffer.Data(), _dword(size))) {
        buffer.Clear();
        return false;
    }
    return true;
}

bool ReadFileToBuffer(ByteBuffer& buffer, StringPtr path)
{
    File file;
    if (!file.Open(path) || !file.ReadAll(buffer))
        return false;
    buffer.SetName(path);
    return true;
}

bool WriteBufferToFile(const void* data, _dword size, StringPtr path)
{
    std::string native = NativePath(path);
    if (native.empty() || !CreateParentDirectories(native))
        return false;
    if (data != _null && size > 0) {
        // Mode 0 asks for the old file's permissions to be kept. An empty write does not come here
        // and goes straight to the sizing below.
        bool replaced = ReplaceThroughTemporary(native, 0, [&](int handle) {
            return WriteAll(handle, static_cast<const _byte*>(data), size);
        });
        if (replaced)
            return true;
        // A directory where no temporary can be made (not writable, say) may still hold a
        // writable file: fall back to writing it in place.
        if (!IsRegularFile(native))
            return false;
    }
    File file;
    if (!file.OpenUpdate(path) && !file.Create(path))
        return false;
    // Cuts what a longer old file would leave behind: 10 bytes written over 30 must leave 10. With
    // null data this is the whole job, and any growth reads as zeros.
    if (!file.SetSize(size))
        return false;
    return data == _null || size == 0 || file.Write(data, size);
}

bool FileExists(StringPtr path)
{
    struct stat status;
    std::string native = NativePath(path);
    return !native.empty() && ::stat(native.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool DirectoryExists(StringPtr path)
{
    struct stat status;
    std::string native = NativePath(path);
    return !native.empty() && ::stat(native.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool DeleteFileForced(StringPtr path)
{
    // Read-only files need no attribute change here: deleting depends on the directory only.
    std::string native = NativePath(path);
    return !native.empty() && ::unlink(native.c_str()) == 0;
}

bool CopyFileTo(StringPtr from, StringPtr to)
{
    std::string source = NativePath(from), target = NativePath(to);
    struct stat status;
    if (source.empty() || target.empty() || ::stat(source.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (!CreateParentDirectories(target))
        return false;
    int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return false;
    bool ok = ReplaceThroughTemporary(target, status.st_mode & 07777, [&](int output) {
        _byte block[_BLOCK];
        for (;;) {
            ssize_t done = ::read(input, block, sizeof(block));
            if (done < 0 && errno == EINTR)
                continue;
            // Zero is the end of the source and a success; a negative value is a read error and
            // discards the temporary.
            if (done <= 0)
                return done == 0;
            if (!WriteAll(output, block, std::size_t(done)))
                return false;
        }
    });
    ::close(input);
    return ok;
}

bool MoveFileTo(StringPtr from, StringPtr to)
{
    std::string source = NativePath(from), target = NativePath(to);
    if (source.empty() || target.empty() || !IsRegularFile(source) || !CreateParentDirectories(target))
        return false;
    if (::rename(source.c_str(), target.c_str()) == 0)
        return true;
    // Across volumes a move is a copy and a delete.
    return errno == EXDEV && CopyFileTo(from, to) && ::unlink(source.c_str()) == 0;
}

bool CreateDirectories(StringPtr path)
{
    std::string native = NativePath(path);
    if (native.empty())
        return false;
    std::error_code error;
    fs::create_directories(native, error);
    // An existing directory is a success and a file of that name is not, because this check alone
    // decides.
    return fs::is_directory(native, error);
}

bool RemoveDirectoryTree(StringPtr path)
{
    std::string native = NativePath(path);
    struct stat status;
    // Only a real directory: a link to one is not ours to empty.
    if (native.empty() || ::lstat(native.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    std::error_code error;
    // remove_all deletes links inside the tree without following them. After an error part of the
    // tree may already be gone.
    fs::remove_all(native, error);
    return !error;
}

bool FilesEqual(StringPtr a, StringPtr b)
{
    File first, second;
    if (!first.Open(a) || !second.Open(b) || first.GetSize() != second.GetSize())
        return false;
    std::vector<_byte> blockA(_BLOCK), blockB(_BLOCK);
    for (;;) {
        _dword readA = 0, readB = 0;
        if (!first.Read(blockA.data(), _BLOCK, &readA) || !second.Read(blockB.data(), _BLOCK, &readB))
            return false;
        if (readA != readB)
            return false;
        if (readA == 0)
            return true;
        // Only the first readA bytes count: the second block of a 70000-byte file holds 4464 new
        // bytes, with data from the first block behind them.
        if (!std::equal(blockA.begin(), blockA.begin() + readA, blockB.begin()))
            return false;
    }
}

Digest FileDigest(StringPtr path)
{
    File file;
    if (!file.Open(path))
        return Digest();
    DigestContext context;
    std::vector<_byte> block(_BLOCK);
    for (;;) {
        _dword read = 0;
        // A failed read gives the same default Digest as a file that cannot be opened, not the
        // digest of the part read so far.
        if (!file.Read(block.data(), _BLOCK, &read))
            return Digest();
        if (read == 0)
            return context.FinishResource();
        context.Update(block.data(), read);
    }
}

bool IsCompressedFile(StringPtr path)
{
    // The packed-container header is 20 bytes long.
    _byte header[20];
    File file;
    // Without a count argument Read fails for a file shorter than the header, so IsPacked is asked
    // only about 20 bytes that were really read.
    return file.Open(path) && file.Read(header, sizeof(header)) && IsPacked(header, sizeof(header));
}

bool DecompressFileInPlace(StringPtr path)
{
    if (!IsCompressedFile(path))
        return true;
    File packed, unpacked;
    if (!packed.OpenUpdate(path) || packed.GetSize() > _MAX_WHOLE_FILE)
        return false;
    String temporary = String(path) + u".tmp";
    if (!unpacked.Create(temporary))
        return false;
    // These lambdas capture nothing, so each File travels through the void pointer. The reader
    // passes a count along, which lets a short last block through as a success.
    auto read = [](void* file, void* buffer, _dword size, _dword& bytesRead) {
        return static_cast<File*>(file)->Read(buffer, size, &bytesRead);
    };
    auto write = [](void* file, const void* buffer, _dword size) { return static_cast<File*>(file)->Write(buffer, size); };
    bool ok = UnpackStream(read, &packed, write, &unpacked);
    packed.Close();
    unpacked.Close();
    // Renaming over the packed file replaces it in one step: there is always a whole file at path.
    if (!ok || !MoveFileTo(temporary, path)) {
        DeleteFileForced(temporary);
        return false;
    }
    return true;
}

_qword GetFreeSpace(StringPtr path)
{
    // The nearest existing directory lies on the same volume as a missing path would, so nothing
    // needs to be created for the question.
    std::string native = NativePath(path);
    std::error_code error;
    fs::path at = fs::absolute(native.empty() ? fs::path(".") : fs::path(native), error);
    if (error)
        return 0;
    // Climbs until something exists: for /data/new/maps with only /data there, it ends at /data.
    // At the root has_relative_path is false, which stops the loop.
    while (!fs::exists(at, error) && at.has_relative_path())
        at = at.parent_path();
    fs::space_info space = fs::space(at, error);
    return error ? 0 : _qword(space.available);
}

String CurrentDirectory()
{
    std::error_code error;
    fs::path current = fs::current_path(error);
    return error ? String() : WideText(current.c_str());
}

// Returns the old directory whether or not the change worked, so a caller can hand it back to this
// function to return there. A missing directory is created first.
String EnterDirectory(StringPtr path)
{
    String saved = CurrentDirectory();
    std::string native = NativePath(path);
    if (!native.empty() && CreateDirectories(path))
        (void)::chdir(native.c_str());
    return saved;
}

String MakeAbsoluteDirectory(StringPtr path)
{
    String result;
    if (path.IsEmpty()) {
        result = CurrentDirectory();
    } else {
        // The absolute name without changing the process's current directory, which other threads
        // rely on.
        if (!CreateDirectories(path))
            return String();
        // realpath needs an existing path, which CreateDirectories has just ensured, and it also
        // resolves links. Its buffer belongs to the caller and is freed below.
        char* resolved = ::realpath(NativePath(path).c_str(), _null);
        if (resolved == _null)
            return String();
        result = WideText(resolved);
        std::free(resolved);
    }
    // The length check keeps the root, whose only character is a slash.
    while (result.Length() > 1 && (result[result.Length() - 1] == u'/' || result[result.Length() - 1] == u'\\'))
        result.Remove(result.Length() - 1);
    return result;
}

} // namespace Vexel
