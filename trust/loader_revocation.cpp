/*
 * Turns a fetched revocation list into records and looks loaders up in them.
 * ReadSignedRevocationList checks the signature before ParseRevocationList sees the signed
 * content. DigestsOf computes the two digests of a loader, and FindRevocation accepts a match on
 * either.
 */
#include "trust/loader_revocation.h"

#include "platform/signature_trailer.h"
#include "trust/program_trust.h"

#include <cstring>

namespace Vexel {

namespace {

constexpr std::size_t _DIGEST_SIZE = 16;
constexpr std::size_t _COUNT_SIZE = 4;

} // namespace

Array<RevocationRecord> ParseRevocationList(const _byte* data, std::size_t size)
{
    Array<RevocationRecord> records;
    std::size_t offset = 0;
    // Each advance of offset is covered by a check of the bytes left, so offset never passes size
    // and the unsigned subtraction cannot wrap. A tail shorter than a digest is ignored.
    while (data != _null && size - offset >= _DIGEST_SIZE) {
        RevocationRecord record;
        for (int word = 0; word < 4; word++, offset += 4)
            record.mDigest.mWords[word] = _dword(data[offset]) | (_dword(data[offset + 1]) << 8)
                                        | (_dword(data[offset + 2]) << 16) | (_dword(data[offset + 3]) << 24);
        if (size - offset >= _COUNT_SIZE) {
            // Held in 64 bits so that doubling it cannot wrap: a count of 0x80000000 needs
            // 0x100000000 bytes and fails the size check instead of passing as 0.
            _qword count = _dword(data[offset]) | (_dword(data[offset + 1]) << 8) | (_dword(data[offset + 2]) << 16)
                         | (_dword(data[offset + 3]) << 24);
            offset += _COUNT_SIZE;
            if (count * 2 <= size - offset) {
                std::u16string text;
                for (_qword i = 0; i < count; i++, offset += 2)
                    text += char16_t(data[offset] | (data[offset + 1] << 8));
                record.mMessage = String(std::u16string_view(text));
            }
        }
        records.Append(std::move(record));
    }
    return records;
}

LoaderDigests DigestsOf(const _byte* data, std::size_t size)
{
    LoaderDigests digests;
    digests.mFile = ResourceDigest(data, size);
    SignatureTrailer trailer;
    digests.mContent = ReadSignatureTrailer(data, size, trailer) == SignatureResult::_VALID
                         ? ResourceDigest(data, trailer.mContentSize)
                         : digests.mFile;
    return digests;
}

// The result points into records, so it is good only while that array lives and is not changed.
const RevocationRecord* FindRevocation(const Array<RevocationRecord>& records, const LoaderDigests& loader)
{
    for (const RevocationRecord& record : records)
        if (record.mDigest == loader.mFile || record.mDigest == loader.mContent)
            return &record;
    return _null;
}

bool ReadSignedRevocationList(const _byte* data, std::size_t size, const LoaderSettings& settings,
                              Array<RevocationRecord>& records, String& reason)
{
    // Cleared before the check, so a refused list does not leave the caller with the records of an
    // earlier one.
    records.Clear();
    if (!SignedFor(data, size, settings, TrustPurpose::_REVOCATION, reason))
        return false;
    SignatureTrailer trailer;
    ReadSignatureTrailer(data, size, trailer);
    // Parsing stops at the end of the signed content; beyond it the signature's own bytes would be
    // read as further records.
    records = ParseRevocationList(data, trailer.mContentSize);
    return true;
}

} // namespace Vexel
