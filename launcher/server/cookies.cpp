#include "launcher/server/cookies.h"

#include "common/array.h"
#include "common/log.h"
#include "common/log_url.h"
#include "common/string_formatter.h"
#include "platform/file.h"
#include "platform/native_path.h"

#include <charconv>
#include <ctime>
#include <string>
#include <vector>

namespace Vexel {

namespace {

constexpr std::string_view _HTTP_ONLY = "#HttpOnly_";
// Newer writers add fields after the value (libsoup 3: SameSite).
constexpr std::size_t _FIELD_COUNT = 7;

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// The cookie's domain covers host: the same name, or a parent domain when subdomains are allowed
// (a leading "." means the same).
bool DomainMatches(std::string_view domain, bool subdomains, std::string_view host)
{
    if (!domain.empty() && domain.front() == '.') {
        domain.remove_prefix(1);
        subdomains = true;
    }
    if (domain.empty())
        return false;
    if (EqualsIgnoringCase(domain, host))
        return true;
    return subdomains && host.size() > domain.size() && host[host.size() - domain.size() - 1] == '.'
        && EqualsIgnoringCase(host.substr(host.size() - domain.size()), domain);
}

// Text that would break the cookie header or add a cookie of its own (control characters, ";",
// "=" in a name) is not sent.
bool IsHeaderSafe(std::string_view text, bool name)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ';' || (name && c == '='))
            return false;
    return true;
}

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

} // namespace

String CookieAddress(StringPtr url)
{
    String host = UrlHost(url);
    if (host.IsEmpty())
        return String();
    bool secure = String(url).Trim(u" \t").StartsWith(u"https:", true);
    return String(secure ? u"https://" : u"http://") + host + u"/";
}

String CookieHeader(const Array<PageCookie>& cookies)
{
    std::string header;
    for (const PageCookie& cookie : cookies) {
        std::string name = NarrowText(cookie.mName), value = NarrowText(cookie.mValue);
        if (name.empty() || !IsHeaderSafe(name, true) || !IsHeaderSafe(value, false))
            continue;
        if (!header.empty())
            header += "; ";
        header.append(name).append("=").append(value);
    }
    return WideText(header.c_str());
}

std::string CookieHeaderFor(std::string_view fileText, std::string_view host, bool secure, std::int64_t now)
{
    std::string header;
    while (!fileText.empty()) {
        std::size_t end = fileText.find('\n');
        std::string_view line = fileText.substr(0, end);
        fileText.remove_prefix(end == std::string_view::npos ? fileText.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, _HTTP_ONLY.size()) == _HTTP_ONLY)
            line.remove_prefix(_HTTP_ONLY.size());
        else if (line.empty() || line.front() == '#')
            continue;
        std::vector<std::string_view> fields = SplitFields(line);
        if (fields.size() < _FIELD_COUNT)
            continue;
        std::int64_t expiry = 0;
        std::string_view expiryText = fields[4];
        auto [rest, error] = std::from_chars(expiryText.data(), expiryText.data() + expiryText.size(), expiry);
        if (error != std::errc() || rest != expiryText.data() + expiryText.size())
            continue;
        std::string_view path = fields[2], name = fields[5], value = fields[6];
        bool secureOnly = fields[3] == "TRUE";
        if (!DomainMatches(fields[0], fields[1] == "TRUE", host) || (path != "/" && !path.empty())
            || (secureOnly && !secure) || (expiry != 0 && expiry < now) || name.empty() || !IsHeaderSafe(name, true)
            || !IsHeaderSafe(value, false))
            continue;
        if (!header.empty())
            header += "; ";
        header.append(name).append("=").append(value);
    }
    return header;
}

void QueryCookiesFor(IWindowSystem& windows, StringPtr cookieFile, StringPtr url,
                     std::function<void(StringPtr header)> answer)
{
    TraceLog(u"[MC] Read cookies for %ls", LogURL(url).Text());
    String address = CookieAddress(url);
    if (address.IsEmpty()) {
        answer(u"");
        return;
    }
    if (windows.QueryPageCookies(address, [answer](const Array<PageCookie>& cookies) { answer(CookieHeader(cookies)); }))
        return;
    ByteBuffer file;
    if (!ReadFileToBuffer(file, cookieFile)) {
        answer(u"");
        return;
    }
    std::string_view text(reinterpret_cast<const char*>(file.Data()), file.Size());
    std::string header = CookieHeaderFor(text, NarrowText(UrlHost(url)), address.StartsWith(u"https:"),
                                         std::int64_t(std::time(nullptr)));
    answer(WideText(header.c_str()));
}

} // namespace Vexel
