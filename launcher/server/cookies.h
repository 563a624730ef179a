// The embedded browser's cookies for a host, read from the Mozilla-format cookie file the browser
// keeps (launcher/startup/browser_data.h): one cookie a line, seven fields separated by tabs (domain,
// subdomains TRUE/FALSE, path, secure TRUE/FALSE, expiry in Unix seconds or 0, name, value, and
// as libsoup writes them an eighth, the SameSite policy); lines of HttpOnly cookies start with
// "#HttpOnly_", other lines starting with "#" are comments.
#pragma once

#include "common/string.h"

#include <cstdint>
#include <string_view>

namespace Vexel {

// The host of a URL: the first "/"-separated piece that is not empty and does not start with
// "http", cut at ":".
String UrlHost(StringPtr url);
// "name=value; name=value" of the cookies the file text holds for a request to the root of host
// ("http://host/", or "https://host/" with secure true); expired cookies (expiry before now, in
// Unix seconds) and lines that are not well formed are left out.
std::string CookieHeaderFor(std::string_view fileText, std::string_view host, bool secure, std::int64_t now);
// The cookies of the embedded browser for url's host, as a request's cookie header; "" when none.
// A trace line names the URL, never the cookies.
String CookiesFor(StringPtr url);

} // namespace Vexel
