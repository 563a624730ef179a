/*
 * Finds and writes the fixed tail that closes a signed file, without checking the signature
 * itself. ReadSignatureTail does the parsing from the last bytes and the file size;
 * ReadSignatureTrailer applies it to a file in memory, and SizeWithoutSignature to an open file,
 * of which it reads just the tail. WriteSignatureTail produces the same record, so both directions
 * share the offsets below.
 */
#include "platform/signature_trailer.h"

#include "platform/file.h"

#include <algorithm>
#include <cstring>

namespace Vexel {

namespace {

constexpr char _MARKER[] = "~Module signature appended~\n";
constexpr std::size_t _MARKER_SIZE = sizeof(_MARKER) - 1;
// struct module_signature: algo, hash, id_type, signer_len, key_id_len, pad[3], sig_len (big-endian).
constexpr std::size_t _RECORD_SIZE = _SIGNATURE_TAIL_SIZE - _MARKER_SIZE;
constexpr _byte _ID_TYPE_PKCS7 = 2;
constexpr std::size_t _ID_TYPE_OFFSET = 2;
constexpr std::size_t _LENGTH_OFFSET = 8;

} // namespace

SignatureResult ReadSignatureTail(const _byte* tail, std::size_t tailSize, _qword fileSize, _qword& contentSize)
{
    // The marker is tested before the sizes, so a file too short for a record that still ends in
    // the marker is _INVALID, not _UNSIGNED.
    if (tail == _null || tailSize < _MARKER_SIZE || std::memcmp(tail + tailSize - _MARKER_SIZE, _MARKER, _MARKER_SIZE) != 0)
        return SignatureResult::_UNSIGNED;
    if (tailSize < _SIGNATURE_TAIL_SIZE || fileSize < _SIGNATURE_TAIL_SIZE)
        return SignatureResult::_INVALID;
    const _byte* record = tail + tailSize - _SIGNATURE_TAIL_SIZE;
    for (std::size_t i = 0; i < _LENGTH_OFFSET; ++i)
        if (record[i] != (i == _ID_TYPE_OFFSET ? _ID_TYPE_PKCS7 : 0))
            return SignatureResult::_INVALID;
    // Assembled byte by byte, so the result does not depend on the machine's byte order.
    _qword length = (_qword(record[8]) << 24) | (_qword(record[9]) << 16) | (_qword(record[10]) << 8) | _qword(record[11]);
    _qword room = fileSize - _SIGNATURE_TAIL_SIZE;
    if (length == 0 || length > room)
        return SignatureResult::_INVALID;
    // For a file of 1000 bytes with length 300, room is 960 and the content ends at 660.
    contentSize = room - length;
    return SignatureResult::_VALID;
}

SignatureResult ReadSignatureTrailer(const _byte* data, std::size_t size, SignatureTrailer& trailer)
{
    std::size_t tailSize = std::min(size, _SIGNATURE_TAIL_SIZE);
    _qword contentSize = 0;
    SignatureResult result = ReadSignatureTail(data == _null ? _null : data + size - tailSize, tailSize, size, contentSize);
    if (result != SignatureResult::_VALID)
        return result;
    // Reached for _VALID alone, so otherwise trailer keeps its old values. mSignature points into
    // data, which must outlive it.
    trailer.mContentSize = std::size_t(contentSize);
    trailer.mSignature = data + trailer.mContentSize;
    trailer.mSignatureSize = size - _SIGNATURE_TAIL_SIZE - trailer.mContentSize;
    return result;
}

void WriteSignatureTail(_byte (&tail)[_SIGNATURE_TAIL_SIZE], _dword signatureSize)
{
    std::memset(tail, 0, _RECORD_SIZE);
    tail[_ID_TYPE_OFFSET] = _ID_TYPE_PKCS7;
    // Highest byte first: a size of 291 (0x123) is stored as 0, 0, 1, 35.
    for (std::size_t i = 0; i < 4; ++i)
        tail[_LENGTH_OFFSET + i] = _byte(signatureSize >> (24 - 8 * i));
    std::memcpy(tail + _RECORD_SIZE, _MARKER, _MARKER_SIZE);
}

_qword SizeWithoutSignature(File& file)
{
    _qword size = file.GetSize();
    _byte tail[_SIGNATURE_TAIL_SIZE];
    // A file shorter than the tail is read whole, which keeps the seek offset from going below
    // zero.
    std::size_t tailSize = std::size_t(std::min<_qword>(size, _SIGNATURE_TAIL_SIZE));
    _qword contentSize = 0;
    if (!file.Seek(size - tailSize) || !file.Read(tail, _dword(tailSize)) ||
        ReadSignatureTail(tail, tailSize, size, contentSize) != SignatureResult::_VALID)
        return size;
    return contentSize;
}

} // namespace Vexel
