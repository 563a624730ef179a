// vexel archive create|add|list|extract|rm|verify [--key KEY | --key-file FILE]: operate on hash archive files. With
// the archive key, add scrambles the data it stores and extract and verify descramble what they
// read, as an engine with that key does.
#include "commands.h"
#include "tool_files.h"

#include "common/digest.h"
#include "platform/file.h"
#include "storage/archive_hash.h"
#include "storage/confined_write.h"
#include "storage/format_constants.h"
#include "storage/resource_key.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace VexelTool {

namespace {

namespace fs = std::filesystem;
using namespace Vexel;

// sArchive at the end of the file takes sUsage.c_str(), and objects at namespace scope in one
// source file are built in the order they stand, so this string has to stay above it.
const std::string sUsage = std::string("create ARCHIVE [--items N] | add ARCHIVE PATH... | list ARCHIVE | "
                                        "extract ARCHIVE DIR | rm ARCHIVE NAME... | verify ARCHIVE; each takes ")
                           + _KEY_USAGE + "\n\n" + _KEY_HELP;
// The shorter text for RunArchive's messages when the action is missing or unknown.
const std::string sShortUsage = std::string("create|add|list|extract|rm|verify ARCHIVE ... ") + _KEY_USAGE;

// One entry of a listing. The archive calls use mKeyName to find the item, since mName can be
// empty; mName serves for sorting, for display and as the path that extract writes to.
struct Item {
    String mKeyName;  // "<" and the key text: always finds the item
    String mName;     // the stored name, empty for items stored under a key
};

// Callback for Enumerate. ListItems passes its vector as the argument, so the cast here has to
// match that type. The stored name stays empty until ListItems fills it in.
bool CollectItem(StringPtr name, void* argument, void*)
{
    static_cast<std::vector<Item>*>(argument)->push_back({String(name), String()});
    return true;
}

// Gathers the key names first, then asks for each stored name by key name, then sorts. Items
// without a stored name compare as empty text and come first, in no fixed order among themselves,
// because std::sort does not keep the order of equals.
std::vector<Item> ListItems(HashArchive& archive)
{
    std::vector<Item> items;
    archive.Enumerate(CollectItem, &items, _null);
    for (Item& item : items)
        archive.GetStoredName(item.mKeyName, item.mName);
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return NarrowText(a.mName) < NarrowText(b.mName);
    });
    return items;
}

std::string DisplayName(const Item& item)
{
    return NarrowText(item.mName.IsEmpty() ? item.mKeyName : item.mName);
}

// Opens the item by its key name, so items without a stored name are read the same way. False
// comes from a stream that did not open or from ReadAll.
bool ReadItem(HashArchive& archive, const Item& item, ByteBuffer& data)
{
    IDataStream* stream = archive.OpenStream(item.mKeyName);
    if (stream == _null)
        return false;
    bool read = stream->ReadAll(data, false);
    // The reference is given up after a failed read too, which is why the result waits in a
    // variable. The stream is deleted here only when DropReference returns true.
    if (stream->DropReference())
        delete stream;
    return read;
}

// Takes --items before or after ARCHIVE, and a repeated --items replaces the earlier number. A
// path that exists is refused before the archive's own Create is called.
int Create(StorageContext& context, const Arguments& arguments)
{
    _dword items = 1024;
    Arguments paths;
    for (std::size_t i = 0; i < arguments.size(); i++) {
        if (arguments[i] == "--items" && i + 1 < arguments.size()) {
            const std::string& text = arguments[++i];
            // Digits only (strtoul would take "-1" as a huge number), and no more than fit.
            bool digits = !text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string::npos;
            // Malformed text becomes 0, which the range check below refuses with the same message
            // as a number out of range. Six digits keep the value at 999999 or less, so std::stoul
            // cannot overflow: "2048" gives 2048, while "-1" and "1234567" give 0.
            items = digits ? _dword(std::stoul(text)) : 0;
            if (items < 1 || items > _HASH_MAX_ITEMS)
                return Fail("archive", "--items takes a number from 1 to " + std::to_string(_HASH_MAX_ITEMS) + ", not '"
                                           + text + "'");
        } else {
            paths.push_back(arguments[i]);
        }
    }
    if (paths.size() != 1)
        return Fail("archive", "usage: vexel archive create ARCHIVE [--items N]");
    std::error_code error;
    if (fs::exists(paths[0], error))
        return Fail("archive", paths[0] + ": already exists");
    HashArchive archive(&context, u"");
    if (!archive.Create(WideText(paths[0]), items))
        return Fail("archive", paths[0] + ": cannot be created");
    // Prints the capacity the archive reports, not the number that was asked for.
    std::printf("%s: room for %u items\n", paths[0].c_str(), archive.GetItemCapacity());
    return 0;
}

// Opens ARCHIVE for the commands that need an existing archive.
bool OpenArchive(HashArchive& archive, const std::string& path, bool writable)
{
    // A missing path or a directory gets its own message here, before Open is tried. Both failures
    // are reported by the time false comes back, so callers return 1 without a second message.
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        Fail("archive", path + ": no such archive file");
        return false;
    }
    if (!archive.Open(WideText(path), writable, 0)) {
        Fail("archive", archive.GetFailure().IsEmpty() ? path + ": not a readable hash archive"
                                                       : NarrowText(archive.GetFailure()));
        return false;
    }
    return true;
}

// The item's bytes as stored, checked against the digest stored with them: a wrong key or a
// damaged file gives other bytes.
bool ReadCheckedItem(HashArchive& archive, const Item& item, ByteBuffer& data, std::string& error)
{
    _dword size = 0;
    Digest stored;
    archive.GetInfo(item.mKeyName, size, stored);
    if (!ReadItem(archive, item, data)) {
        error = DisplayName(item) + ": cannot be read";
        return false;
    }
    // The digest is computed over what was read, so data is already filled when the comparison
    // fails. After false its content must not be used.
    Digest computed = ResourceDigest(data.Data(), data.Size());
    if (!(computed == stored)) {
        error = DisplayName(item) + ": digest mismatch (stored " + NarrowText(DigestText(stored)) + ", read "
                + NarrowText(DigestText(computed)) + "; wrong key or damaged archive?)";
        return false;
    }
    return true;
}

// Works in three passes: find the files, derive their stored names, then read and write. A missing
// path or a name collision ends the command before anything is written; in the last pass a failed
// file is counted and the others are still added.
int Add(StorageContext& context, const Arguments& arguments)
{
    if (arguments.size() < 2)
        return Fail("archive", "usage: vexel archive add ARCHIVE PATH...");
    HashArchive archive(&context, u"");
    if (!OpenArchive(archive, arguments[0], true))
        return 1;
    std::error_code error;
    fs::path current = fs::current_path(error);
    std::vector<fs::path> files;
    for (std::size_t i = 1; i < arguments.size(); i++) {
        fs::path path = arguments[i];
        std::string listError;
        if (fs::is_directory(path, error)) {
            if (!ListTreeFiles("archive", arguments[i], files, listError))
                return Fail("archive", listError);
        } else if (fs::is_regular_file(path, error)) {
            files.push_back(path);
        } else {
            return Fail("archive", arguments[i] + ": no such file or directory");
        }
    }
    // Stored under the names relative to the current directory; two files of one stored name
    // would leave only the last.
    std::vector<std::string> names;
    StoredNames stored;
    for (const fs::path& file : files) {
        // Works on the path text without following links. With /work as the current directory,
        // "maps/../data/a.bin" becomes "/work/maps/../data/a.bin", then "/work/data/a.bin", then
        // "data/a.bin".
        names.push_back(fs::absolute(file, error).lexically_normal().lexically_relative(current).generic_string());
        std::string collision;
        // An empty name skips the collision check but keeps its place in the list, so names[k]
        // still belongs to files[k]. The write loop then counts that file as failed.
        if (!names.back().empty() && !stored.Add(names.back(), file.string(), collision))
            return Fail("archive", collision);
    }
    int failures = 0;
    for (std::size_t k = 0; k < files.size(); k++) {
        const fs::path& file = files[k];
        const std::string& name = names[k];
        ByteBuffer data;
        std::string readError;
        if (!ReadInput(file.string(), data, readError)) {
            failures++;
            Fail("archive", readError);
            continue;
        }
        // Taken over the bytes as read from disk, because ReadCheckedItem compares it with a
        // digest of the bytes it gets back.
        Digest digest = ResourceDigest(data.Data(), data.Size());
        if (name.empty() || !archive.Write(WideText(name), data.Data(), data.Size(), digest)) {
            failures++;
            Fail("archive", file.string() + ": not added (outside the current directory, or the archive is full)");
        }
    }
    return failures == 0 ? 0 : 1;
}

// Prints name, size and stored digest, split by tabs. The item data is not read, so the digest is
// shown without being checked; verify does that.
int List(StorageContext& context, const Arguments& arguments)
{
    if (arguments.size() != 1)
        return Fail("archive", "usage: vexel archive list ARCHIVE");
    HashArchive archive(&context, u"");
    if (!OpenArchive(archive, arguments[0], false))
        return 1;
    for (const Item& item : ListItems(archive)) {
        _dword size = 0;
        Digest digest;
        archive.GetInfo(item.mKeyName, size, digest);
        std::printf("%s\t%u\t%s\n", DisplayName(item).c_str(), size, NarrowText(DigestText(digest)).c_str());
    }
    return 0;
}

// A bad item does not end the run: it is reported and counted, the rest are still tried, and the
// exit code is then 1.
int Extract(StorageContext& context, const Arguments& arguments)
{
    if (arguments.size() != 2)
        return Fail("archive", "usage: vexel archive extract ARCHIVE DIR");
    HashArchive archive(&context, u"");
    if (!OpenArchive(archive, arguments[0], false))
        return 1;
    std::error_code made;
    fs::create_directories(arguments[1], made);
    int failures = 0;
    // For an item without a stored name, Text() + 1 below steps over the leading "<" of the key
    // name: "<12AB" is written as "12AB".
    for (const Item& item : ListItems(archive)) {
        // Items without a name are written under their key text; stored names are checked so
        // that a hostile archive cannot write outside DIR.
        String name = item.mName.IsEmpty() ? String(item.mKeyName.Text() + 1) : item.mName;
        if (!IsContainedResourceName(name)) {
            failures++;
            Fail("archive", DisplayName(item) + ": name leaves the target directory, skipped");
            continue;
        }
        ByteBuffer data;
        std::string error;
        // The whole item is read and its digest compared before writing starts, so an item that
        // fails the check puts nothing in the target directory.
        if (!ReadCheckedItem(archive, item, data, error)) {
            failures++;
            Fail("archive", error + ", not extracted");
            continue;
        }
        // Nothing is written through a symbolic link below DIR.
        if (!WriteBeneath(arguments[1], NarrowText(name), data.Data(), data.Size(), error)) {
            failures++;
            Fail("archive", error);
        }
    }
    return failures == 0 ? 0 : 1;
}

// A name that cannot be deleted is counted and the next one is still tried, so exit code 1 can go
// together with items that were removed.
int Remove(StorageContext& context, const Arguments& arguments)
{
    if (arguments.size() < 2)
        return Fail("archive", "usage: vexel archive rm ARCHIVE NAME...");
    HashArchive archive(&context, u"");
    if (!OpenArchive(archive, arguments[0], true))
        return 1;
    int failures = 0;
    for (std::size_t i = 1; i < arguments.size(); i++) {
        if (!archive.Delete(WideText(arguments[i]))) {
            failures++;
            Fail("archive", arguments[0] + ": no item " + arguments[i]);
        }
    }
    return failures == 0 ? 0 : 1;
}

int Verify(StorageContext& context, const Arguments& arguments)
{
    if (arguments.size() != 1)
        return Fail("archive", "usage: vexel archive verify ARCHIVE");
    HashArchive archive(&context, u"");
    if (!OpenArchive(archive, arguments[0], false))
        return 1;
    // The two counts are separate: bad takes in the archive's own damage notes as well as failed
    // items, checked only items. Two notes and one mismatch among ten items print "10 items
    // checked, 3 bad".
    int bad = 0, checked = 0;
    for (const String& damage : archive.GetDamage()) {
        bad++;
        Fail("archive", arguments[0] + ": " + NarrowText(damage));
    }
    for (const Item& item : ListItems(archive)) {
        ByteBuffer data;
        std::string error;
        if (!ReadCheckedItem(archive, item, data, error)) {
            bad++;
            Fail("archive", error);
        }
        checked++;
    }
    std::printf("%s: %d items checked, %d bad\n", arguments[0].c_str(), checked, bad);
    return bad == 0 ? 0 : 1;
}

int RunArchive(const Arguments& arguments)
{
    StorageContext context;
    Arguments rest = arguments;
    std::string key, error;
    // Comes before the action is looked at, and the key goes into the context before an action
    // runs, since each action builds its HashArchive from that context.
    if (!TakeArchiveKey(rest, key, error))
        return Fail("archive", error);
    if (!key.empty())
        context.SetArchiveKey(WideText(key));
    if (rest.empty())
        return Fail("archive", "usage: vexel archive " + sShortUsage);
    // A copy, not a reference: the erase below moves the next argument into rest[0], so a
    // reference would then name the archive.
    const std::string action = rest[0];
    rest.erase(rest.begin());
    if (action == "create")
        return Create(context, rest);
    if (action == "add")
        return Add(context, rest);
    if (action == "list")
        return List(context, rest);
    if (action == "extract")
        return Extract(context, rest);
    if (action == "rm")
        return Remove(context, rest);
    if (action == "verify")
        return Verify(context, rest);
    return Fail("archive", "unknown action '" + action + "' (usage: vexel archive " + sShortUsage + ")");
}

Registration sArchive{{"archive", sUsage.c_str(), "Create, fill, list, extract, prune and verify hash archives", RunArchive}};

} // namespace

} // namespace VexelTool
