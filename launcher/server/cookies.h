// The embedded browser's cookies for the operator's server. They come from the window system's
// page cookie store (session and HttpOnly cookies included). A window system that cannot be asked
// (no browser) leaves the Mozilla-format text file the browser keeps
// (launcher/startup/browser_data.h): one cookie a line, seven or more fields separated by tabs
// (domain, subdomains TRUE/FALSE, path, secure TRUE/FALSE, expiry in Unix seconds or 0, name,
// value, then what newer writers add, such as SameSite); lines of HttpOnly cookies start with
// "#HttpOnly_", other lines starting with "#" are comments.
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "common/url_host.h"
#include "ui/window_system/window_system.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace Vexel {

// The address whose cookies a request to url carries: the root of url's host, "https://host/" when
// url is an https address, "http://host/" otherwise; "" without a host.
String CookieAddress(StringPtr url);
// "name=value; name=value"; cookies whose text would break the header are left out.
String CookieHeader(const Array<PageCookie>& cookies);
// The same for the cookies the file text holds for a request to the root of host ("http://host/",
// or "https://host/" with secure true); expired cookies (expiry before now, in Unix seconds) and
// lines that are not well formed are left out.
std::string CookieHeaderFor(std::string_view fileText, std::string_view host, bool secure, std::int64_t now);
// Asks for the cookies of url's host and hands the request's cookie header ("" when none) to
// answer: later, from a posted message, when the window system has a cookie store, else at once
// from the browser's cookie file. A trace line names the URL, never the cookies.
void QueryCookiesFor(IWindowSystem& windows, StringPtr cookieFile, StringPtr url,
                     std::function<void(StringPtr header)> answer);

} // namespace Vexel
