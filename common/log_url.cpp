/*
 * Builds the log text from left to right: the part through the host, the path, then the query and
 * fragment. Each step starts where the one before stopped; without a scheme the path step starts
 * at offset 0.
 */
#include "common/log_url.h"

#include <string_view>

namespace Vexel {

namespace {

constexpr std::u16string_view _HIDDEN = u"…";

} // namespace

String LogURL(StringPtr url)
{
    std::u16string_view text = url.View();
    std::u16string out;
    std::size_t scheme = text.find(u"://");
    std::size_t authority = 0;
    if (scheme != std::u16string_view::npos && text.substr(0, scheme).find_first_of(u"/?#") == std::u16string_view::npos) {
        authority = scheme + 3;
        std::size_t end = text.find_first_of(u"/?#", authority);
        std::u16string_view host = text.substr(authority, end - authority);
        // A user name and password before the host stay out of the line.
        std::size_t at = host.rfind(u'@');
        out.append(text.substr(0, authority));
        // The last '@' counts, so "a:b@c@host" leaves only "host".
        out.append(at == std::u16string_view::npos ? host : host.substr(at + 1));
        authority = end == std::u16string_view::npos ? text.size() : end;
    }
    std::size_t query = text.find_first_of(u"?#", authority);
    out.append(text.substr(authority, query - authority));
    if (query == std::u16string_view::npos)
        return String(std::u16string_view(out));
    // If '#' comes first, fragment equals query and the pair loop is skipped, so a later '?' is
    // hidden with the fragment.
    std::size_t fragment = text.find(u'#', query);
    if (text[query] == u'?') {
        std::u16string_view pairs = text.substr(query + 1, fragment == std::u16string_view::npos ? std::u16string_view::npos
                                                                                                  : fragment - query - 1);
        out += u'?';
        // Names stay (they say what was sent), values go.
        for (std::size_t start = 0; start <= pairs.size();) {
            std::size_t next = pairs.find(u'&', start);
            std::u16string_view pair = pairs.substr(start, next - start);
            std::size_t equals = pair.find(u'=');
            if (start != 0)
                out += u'&';
            // A pair without '=' may itself be a value, so it is hidden whole; empty pairs keep
            // their '&': "a=1&tok&" becomes "a=…&…&".
            if (equals != std::u16string_view::npos) {
                out.append(pair.substr(0, equals + 1));
                out.append(_HIDDEN);
            } else if (!pair.empty())
                out.append(_HIDDEN);
            if (next == std::u16string_view::npos)
                break;
            start = next + 1;
        }
    }
    if (fragment != std::u16string_view::npos) {
        out += u'#';
        out.append(_HIDDEN);
    }
    return String(std::u16string_view(out));
}

} // namespace Vexel
