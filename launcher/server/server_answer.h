// The operator server's JSON answer about a login, read the way its members are used: the
// members of the top-level object and of its "data" object, each string with both its decoded
// text and its raw text between the quotes (escapes as sent), as the name form needs.
#pragma once

#include "common/string.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Vexel {

// Server-list entries longer than this are skipped.
inline constexpr std::size_t _MAX_SERVER_ENTRY = 1000;

class ServerAnswer {
public:
    // Parses text as one JSON document (RFC 8259). False for anything else; no member is kept then.
    bool Parse(std::string_view text);

    // Whether the top-level object has the member "data" (of any type).
    bool HasData() const { return mHasData; }
    // The plain form: the decoded string (a number: its text) converted from the system code
    // page, at most 1024 units; "" when the member is missing or of another type.
    String Plain(StringPtr name, bool inData) const;
    // The name form: the raw string text, "\uXXXX" as that code unit, any other escape dropped
    // with the character after the backslash, every other byte as the code unit of its value.
    String NameForm(StringPtr name, bool inData) const;

    struct Member {
        std::string mName;
        bool mIsText = false;     // a string or a number
        std::string mDecoded;     // the string decoded, or the number's text
        std::string mRaw;         // a string's text between the quotes, as sent
    };

private:
    const Member* Find(StringPtr name, bool inData) const;

    std::vector<Member> mTop;
    std::vector<Member> mData;
    bool mHasData = false;
};

// The name form of raw string text.
String NameFormText(std::string_view raw);
// The server list's entries in the raw reply: the stretch after the first "[" and before the
// first "]", split before each "," followed by "{" (with any JSON whitespace between them, as
// json.dumps writes ", {"); each entry after the first starts at its "{".
std::vector<std::string_view> ServerListEntries(std::string_view reply);
// The piece of the reply from the first "{" after its first byte through the first "}"; empty
// when there is none or the "}" comes first.
std::string_view FirstInnerObject(std::string_view reply);

} // namespace Vexel
