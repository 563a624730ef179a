// The file layer: one open file with explicit open modes, and whole-file and path operations.
//
// Paths are UTF-16; "\" and "/" both separate directories. Nothing here logs: every operation
// reports failure by its result.
#pragma once

#include "common/byte_buffer.h"
#include "common/digest.h"
#include "common/string.h"

namespace Vexel {

class File {
public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : mHandle(other.mHandle) { other.mHandle = _INVALID; }
    File& operator=(File&& other) noexcept;

    // Read and write; truncates an existing file, creates a missing one with its directories, and
    // makes a read-only file writable first.
    bool Create(StringPtr path);
    // Read only; the file must exist.
    bool Open(StringPtr path);
    // Read and write without truncating; the file must exist. Makes a read-only file writable.
    bool OpenUpdate(StringPtr path);
    void Close();
    bool IsOpen() const { return mHandle != _INVALID; }

    // With an out count: true when the call succeeded, the count says how much moved. Without:
    // true only when all count bytes moved. A count of 0 is true at once.
    bool Read(void* buffer, _dword count, _dword* read = _null);
    bool Write(const void* buffer, _dword count, _dword* written = _null);
    // At an absolute position, without using or moving the file position (one call where a seek
    // and a transfer take two). True only when all count bytes moved; a count of 0 is true at once.
    bool ReadAt(void* buffer, _dword count, _qword position);
    bool WriteAt(const void* buffer, _dword count, _qword position);

    _qword GetSize() const;
    bool Seek(_qword position);
    _qword Tell() const;
    // Sets the end of file at size; the position is kept.
    bool SetSize(_qword size);
    // The whole file (below 2 GiB) into an owned buffer.
    bool ReadAll(ByteBuffer& buffer);

private:
    static constexpr int _INVALID = -1;
    bool OpenWith(StringPtr path, int flags);

    int mHandle = _INVALID;
};

// The largest file that ReadAll and in-place decompression take (2 GiB - 1).
inline constexpr _qword _MAX_WHOLE_FILE = 0x7FFFFFFF;

// On success the buffer's name becomes the path.
bool ReadFileToBuffer(ByteBuffer& buffer, StringPtr path);
// The file ends up exactly size bytes long: data (when given) replaces its contents through a
// temporary file, so a failed write leaves the old file as it was.
bool WriteBufferToFile(const void* data, _dword size, StringPtr path);
bool FileExists(StringPtr path);
bool DirectoryExists(StringPtr path);
bool DeleteFileForced(StringPtr path);
// The source must be an existing file; the target's directory is created and an existing target
// is replaced whole (never left half-copied).
bool CopyFileTo(StringPtr from, StringPtr to);
bool MoveFileTo(StringPtr from, StringPtr to);
bool CreateDirectories(StringPtr path);
// Removes a directory and everything below it. Symbolic links inside are removed, not followed.
bool RemoveDirectoryTree(StringPtr path);
// Same size and same bytes; two empty files are equal.
bool FilesEqual(StringPtr a, StringPtr b);
// The resource digest of the file's bytes; the zero digest when it cannot be read.
Digest FileDigest(StringPtr path);
// The file starts with a packed-container header.
bool IsCompressedFile(StringPtr path);
// Replaces a packed file by its unpacked bytes (through "<path>.tmp"); a plain file is left alone
// and gives true. On failure the file is as it was.
bool DecompressFileInPlace(StringPtr path);
// Bytes available to the caller on the volume that holds path (which need not exist yet).
_qword GetFreeSpace(StringPtr path);
// "" when it cannot be read.
String CurrentDirectory();
// Creates path (all levels) and makes it current; returns the directory that was current before.
String EnterDirectory(StringPtr path);
// The absolute form of path (created when missing; "" when it cannot be), or the current directory
// for an empty path, without trailing separators. The case is kept: file names are case-sensitive.
String MakeAbsoluteDirectory(StringPtr path);

} // namespace Vexel
