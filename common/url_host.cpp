#include "common/url_host.h"

#include "common/array.h"
#include "common/string_formatter.h"

namespace Vexel {

String UrlHost(StringPtr url)
{
    Array<String> pieces;
    StringFormatter::Split(url, pieces, u"/", u" \t");
    for (const String& piece : pieces) {
        if (piece.IsEmpty() || piece.StartsWith(u"http", true))
            continue;
        int colon = piece.IndexOf(u':');
        return colon < 0 ? piece : piece.SubString(0, colon);
    }
    return String();
}

} // namespace Vexel
