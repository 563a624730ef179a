/*
 * Turns resource names into four-word keys and decides whether a name stays inside its archive.
 * MakeResourceKey parses a "<" reference directly, while other names are cleaned and then hashed
 * by ResourceKeyOfStorageName.
 */
#include "storage/resource_key.h"

#include "common/log.h"
#include "common/string_formatter.h"

namespace Vexel {

static char16_t UpperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
}

// For "ab", words 1 and 2 are built from "AB": word 1 is 65 * 31 + 66 = 2081 and word 2 is 0x4241.
// A fifth character would add to the first sum again.
ResourceKey ResourceKeyOfStorageName(StringPtr storageName)
{
    ResourceKey key;
    key.mWords[0] = StringHash(storageName.Text());
    _dword h = 0;
    _dword sums[4] = {0, 0, 0, 0};
    const char16_t* text = storageName.Text();
    for (_dword i = 0; text[i] != 0; i++) {
        char16_t c = UpperAscii(text[i]);
        h = h * 31 + c;
        sums[i % 4] += c & 0xFF;
    }
    key.mWords[1] = h;
    // The sums are not masked, so a first sum above 0xFF also sets bits in the second byte;
    // masking would change existing keys.
    key.mWords[2] = sums[0] | (sums[1] << 8) | (sums[2] << 16) | (sums[3] << 24);
    key.mWords[3] = 0;
    return key;
}

ResourceKey MakeResourceKey(StringPtr name, String* storageName)
{
    if (name[0] == u'<') {
        if (storageName != _null)
            storageName->Clear();
        return ParseDigest(name + 1);
    }
    String cleaned = StringFormatter::ResourceName(name);
    // Hashed before the move below gives cleaned away.
    ResourceKey key = ResourceKeyOfStorageName(cleaned);
    if (storageName != _null)
        *storageName = std::move(cleaned);
    return key;
}

bool IsContainedResourceName(StringPtr storageName)
{
    std::u16string_view name = storageName.View();
    bool contained = !(StringFormatter::IsAbsolutePath(storageName) || name.starts_with(u"\\")
                       || name.starts_with(u"/"));
    // Look at every segment: only ".." can climb, and cleaning leaves it only at the start of a
    // name (or where a leading dot switched folding off).
    for (std::size_t start = 0; contained && start <= name.size();) {
        std::size_t end = name.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos)
            end = name.size();
        // Only a whole segment counts: "a\..\b" is refused, "a..b" is not.
        if (name.substr(start, end - start) == u"..")
            contained = false;
        start = end + 1;
    }
    if (!contained)
        WarningLog(u"[RM] Resource name leaves its archive, refused : %ls", storageName.Text());
    return contained;
}

} // namespace Vexel
