#include "launcher/server/server_answer.h"

#include "common/string_encoding.h"
#include "platform/native_path.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <iterator>

namespace Vexel {

namespace {

constexpr int _MAX_PLAIN_UNITS = 1024;

// A character iterator that remembers the last character read. The JSON reader reads a string's
// closing quote last before it reports the string, so the raw text can be found behind it.
class TrackingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator() = default;
    TrackingIterator(const char* at, const char** last) : mAt(at), mLast(last) {}

    reference operator*() const
    {
        *mLast = mAt;
        return *mAt;
    }
    TrackingIterator& operator++()
    {
        ++mAt;
        return *this;
    }
    TrackingIterator operator++(int)
    {
        TrackingIterator before = *this;
        ++mAt;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return mAt == other.mAt; }
    bool operator!=(const TrackingIterator& other) const { return mAt != other.mAt; }

private:
    const char* mAt = nullptr;
    const char** mLast = nullptr;
};

// The raw text of the string whose closing quote is at close: back to the first quote that no
// odd run of backslashes escapes.
std::string RawStringBefore(const char* begin, const char* close)
{
    for (const char* at = close - 1; at >= begin; at--) {
        if (*at != '"')
            continue;
        std::size_t backslashes = 0;
        for (const char* before = at - 1; before >= begin && *before == '\\'; before--)
            backslashes++;
        if (backslashes % 2 == 0)
            return std::string(at + 1, close);
    }
    return std::string();
}

// Collects the members of the top-level object (depth 1) and of its first "data" object.
class MemberCollector : public nlohmann::json_sax<nlohmann::json> {
public:
    MemberCollector(const char* begin, const char** last, std::vector<ServerAnswer::Member>& top,
                    std::vector<ServerAnswer::Member>& data, bool& hasData)
        : mBegin(begin), mLast(last), mTop(top), mData(data), mHasData(hasData)
    {
    }

    bool null() override { return Value(nullptr); }
    bool boolean(bool) override { return Value(nullptr); }
    bool number_integer(number_integer_t value) override
    {
        std::string text = std::to_string(value);
        return Value(&text);
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        std::string text = std::to_string(value);
        return Value(&text);
    }
    bool number_float(number_float_t, const string_t& text) override { return Value(&text); }
    bool string(string_t& value) override
    {
        if (std::vector<ServerAnswer::Member>* members = Target()) {
            members->push_back({mKey, true, value, RawStringBefore(mBegin, *mLast)});
        }
        NoteDataValue();
        return true;
    }
    bool binary(binary_t&) override { return Value(nullptr); }
    bool start_object(std::size_t) override
    {
        if (InTopObject() && mKey == "data" && !mHasData)
            mInData = true;
        NoteDataValue();
        mObjects.push_back(true);
        return true;
    }
    bool end_object() override
    {
        mObjects.pop_back();
        if (mObjects.size() == 1)
            mInData = false;
        return true;
    }
    bool start_array(std::size_t) override
    {
        NoteDataValue();
        mObjects.push_back(false);
        return true;
    }
    bool end_array() override
    {
        mObjects.pop_back();
        return true;
    }
    bool key(string_t& value) override
    {
        mKey = value;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Where a value at the current depth belongs, or null when it is not a member we keep.
    // Directly inside the top-level object.
    bool InTopObject() const { return mObjects.size() == 1 && mObjects[0]; }
    std::vector<ServerAnswer::Member>* Target()
    {
        if (InTopObject())
            return &mTop;
        if (mInData && mObjects.size() == 2 && mObjects[1])
            return &mData;
        return nullptr;
    }
    void NoteDataValue()
    {
        if (InTopObject() && mKey == "data")
            mHasData = true;
    }
    bool Value(const std::string* text)
    {
        if (std::vector<ServerAnswer::Member>* members = Target()) {
            ServerAnswer::Member member;
            member.mName = mKey;
            member.mIsText = text != nullptr;
            if (text != nullptr)
                member.mDecoded = *text;
            members->push_back(std::move(member));
        }
        NoteDataValue();
        return true;
    }

    const char* mBegin;
    const char** mLast;
    std::vector<ServerAnswer::Member>& mTop;
    std::vector<ServerAnswer::Member>& mData;
    bool& mHasData;
    std::string mKey;
    // The open containers, outermost first: true for an object.
    std::vector<bool> mObjects;
    bool mInData = false;
};

} // namespace

bool ServerAnswer::Parse(std::string_view text)
{
    mTop.clear();
    mData.clear();
    mHasData = false;
    const char* last = text.data();
    MemberCollector collector(text.data(), &last, mTop, mData, mHasData);
    TrackingIterator first(text.data(), &last), end(text.data() + text.size(), &last);
    // The reader ends the text at a NUL, which no JSON text holds: bytes after it would pass unread.
    bool parsed = false;
    try {
        parsed = text.find('\0') == std::string_view::npos && nlohmann::json::sax_parse(first, end, &collector);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed) {
        mTop.clear();
        mData.clear();
        mHasData = false;
    }
    return parsed;
}

const ServerAnswer::Member* ServerAnswer::Find(StringPtr name, bool inData) const
{
    std::string wanted = NarrowText(name);
    for (const Member& member : inData ? mData : mTop)
        if (member.mName == wanted)
            return &member;
    return nullptr;
}

String ServerAnswer::Plain(StringPtr name, bool inData) const
{
    const Member* member = Find(name, inData);
    if (member == nullptr || !member->mIsText)
        return String();
    char16_t text[_MAX_PLAIN_UNITS + 1] = {};
    StringEncoding::AnsiToUnicode(text, _MAX_PLAIN_UNITS + 1, member->mDecoded.c_str());
    return String(text);
}

String ServerAnswer::NameForm(StringPtr name, bool inData) const
{
    const Member* member = Find(name, inData);
    return member == nullptr ? String() : NameFormText(member->mRaw);
}

String NameFormText(std::string_view raw)
{
    std::u16string text;
    for (std::size_t i = 0; i < raw.size(); i++) {
        if (raw[i] != '\\') {
            text += char16_t(static_cast<unsigned char>(raw[i]));
            continue;
        }
        if (i + 5 < raw.size() && raw[i + 1] == 'u') {
            unsigned value = 0;
            auto [end, error] = std::from_chars(raw.data() + i + 2, raw.data() + i + 6, value, 16);
            if (error == std::errc() && end == raw.data() + i + 6) {
                text += char16_t(value);
                i += 5;
                continue;
            }
        }
        // Any other escape goes with the character after the backslash.
        i++;
    }
    return String(std::u16string_view(text));
}

std::vector<std::string_view> ServerListEntries(std::string_view reply)
{
    std::vector<std::string_view> entries;
    std::size_t open = reply.find('['), close = reply.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return entries;
    std::string_view list = reply.substr(open + 1, close - open - 1);
    // Before each "," that JSON whitespace (none, in a compact answer) separates from a "{".
    auto nextObject = [list](std::size_t from, std::size_t& start) {
        for (std::size_t comma = list.find(',', from); comma != std::string_view::npos; comma = list.find(',', comma + 1)) {
            start = list.find_first_not_of(" \t\r\n", comma + 1);
            if (start != std::string_view::npos && list[start] == '{')
                return comma;
        }
        return std::string_view::npos;
    };
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t start = 0;
        std::size_t next = nextObject(at, start);
        entries.push_back(list.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos)
            break;
        at = start;
    }
    return entries;
}

std::string_view FirstInnerObject(std::string_view reply)
{
    std::size_t open = reply.size() > 1 ? reply.find('{', 1) : std::string_view::npos;
    std::size_t close = reply.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::string_view();
    return reply.substr(open, close - open + 1);
}

} // namespace Vexel
