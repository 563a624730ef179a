// Reads a server-information answer as the launcher does: both member forms at the top level and
// in "data", the server-list entries split on the raw text, and the short answer's inner object.
#include "launcher/server/server_answer.h"

#include <cstdint>
#include <string_view>

using namespace Vexel;

namespace {

void ReadMembers(const ServerAnswer& answer, bool inData)
{
    for (const char16_t* name : {u"status", u"nick", u"name", u"url", u"data", u""}) {
        answer.Plain(name, inData);
        answer.NameForm(name, inData);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    ServerAnswer answer;
    answer.Parse(reply);
    ReadMembers(answer, false);
    ReadMembers(answer, answer.HasData());
    for (std::string_view entry : ServerListEntries(reply)) {
        if (entry.size() > _MAX_SERVER_ENTRY)
            continue;
        ServerAnswer server;
        server.Parse(entry);
        ReadMembers(server, false);
    }
    ServerAnswer inner;
    inner.Parse(FirstInnerObject(reply));
    ReadMembers(inner, false);
    NameFormText(reply);
    return 0;
}
