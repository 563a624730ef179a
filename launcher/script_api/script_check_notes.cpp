#include "launcher/script_api/script_check_notes.h"

#include "common/byte_buffer.h"
#include "common/engine_globals.h"
#include "common/string_formatter.h"
#include "platform/module_resource.h"
#include "script/script_manager.h"
#include "ui/paint/image_loader.h"

#include <map>
#include <string>

namespace Vexel {

namespace {

bool sNoting = false;

Array<String>& Notes()
{
    static Array<String> sNotes;
    return sNotes;
}

std::map<std::string, String>& KeptPositions()
{
    static std::map<std::string, String> sPositions;
    return sPositions;
}

} // namespace

void BeginScriptCheckNotes()
{
    Notes().Clear();
    KeptPositions().clear();
    sNoting = true;
}

Array<String> EndScriptCheckNotes()
{
    sNoting = false;
    Array<String> notes = Notes();
    Notes().Clear();
    KeptPositions().clear();
    return notes;
}

String ScriptCallPosition()
{
    IScriptManager* manager = Globals().mScriptManager;
    return manager != _null ? manager->ScriptPosition() : String();
}

void KeepCallPosition(const char* method)
{
    if (sNoting)
        KeptPositions()[method] = ScriptCallPosition();
}

String KeptCallPosition(const char* method)
{
    auto found = KeptPositions().find(method);
    return found != KeptPositions().end() ? found->second : String();
}

void NoteScriptProblem(StringPtr text)
{
    NoteScriptProblemAt(ScriptCallPosition(), text);
}

void NoteScriptProblemAt(StringPtr position, StringPtr text)
{
    if (!sNoting)
        return;
    Notes().Append(position.IsEmpty() ? StringFormatter::Format(u"warning: %ls", text.Text())
                                      : StringFormatter::Format(u"%ls: warning: %ls", position.Text(), text.Text()));
}

ImagePtr LoadScriptImage(StringPtr name)
{
    ImagePtr image = LoadResourceImage(name);
    if (image != _null || name.IsEmpty() || !sNoting)
        return image;
    ByteBuffer bytes;
    NoteScriptProblem(LoadModuleResource(_null, name, bytes)
                          ? StringFormatter::Format(u"image %ls is not a picture (or larger than 8192 x 8192)", name.Text())
                          : StringFormatter::Format(u"image %ls does not exist", name.Text()));
    return image;
}

} // namespace Vexel
