// Appended code signatures: the input is checked as a whole file, and once more with the trailer
// (record and closing marker) built around it, its first two bytes giving the signature length,
// so that the CMS reader sees the bytes without having to guess the marker first.
#include "common/log.h"
#include "trust/code_signature.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

using namespace Vexel;

namespace {

const std::string& Anchors()
{
    static const std::string sAnchors = [] {
        std::ifstream file(VEXEL_EXAMPLE_KEYS "/ca.pem", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    return sAnchors;
}

void Check(const std::string& file)
{
    const auto* bytes = reinterpret_cast<const _byte*>(file.data());
    String signer, reason;
    CheckSignature(bytes, file.size(), Anchors(), &signer, &reason);
    SignerNameOf(bytes, file.size(), Anchors());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetLogEnabled(false);
    std::string input(reinterpret_cast<const char*>(data), size);
    Check(input);
    if (size < 2)
        return 0;
    std::size_t length = (std::size_t(data[0]) << 8 | data[1]) % (size - 1);
    std::string file = input.substr(2);
    std::string record = {0, 0, 2, 0, 0, 0, 0, 0, char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    Check(file + record + "~Module signature appended~\n");
    return 0;
}
