// The only file that talks to PCRE2 (its 16-bit library: UTF-16 subjects as they are).
#include "launcher/server/page_key.h"

#include "common/log.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace Vexel {

namespace {

// The text after "<name>=" of the first match; false when none.
bool FindKey(StringPtr url, StringPtr name, String& key)
{
    if (name.IsEmpty())
        return false;
    String pattern = String(name) + u"=\\w+";
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.Text()), pattern.Length(), 0, &error,
                                     &errorOffset, _null);
    if (code == _null) {
        TraceLog(u"[MC] The key name %ls is no valid pattern", name.Text());
        return false;
    }
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, _null);
    bool found = match != _null
              && pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(url.Text()), url.Length(), 0, 0, match, _null) > 0;
    if (found) {
        const PCRE2_SIZE* range = pcre2_get_ovector_pointer(match);
        // The key follows the last "=" of the match ("\w+" holds none); a name that is a pattern
        // of its own may match without one.
        String matched(url.Text() + range[0], int(range[1] - range[0]));
        int equals = matched.LastIndexOf(u'=');
        found = equals >= 0;
        if (found)
            key = matched.SubString(_dword(equals + 1));
    }
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    return found;
}

} // namespace

String PageKey(StringPtr url, StringPtr keyName, StringPtr altKeyName)
{
    String key;
    if (FindKey(url, keyName, key) || FindKey(url, altKeyName, key))
        return key;
    return String();
}

} // namespace Vexel
