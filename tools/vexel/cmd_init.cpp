// vexel init DIR [--lang en|zh] | vexel init --from PROGRAM DIR: a launcher folder to brand from.
// The first writes the default launcher script (its texts in English or Chinese), a config.lua
// for the operator's settings, the default skin drawn in that language by vexel-skin (found beside
// this tool) and a README; the second takes the script and skin a built launcher carries. The
// folder is made beside DIR under another name and renamed to DIR when complete, so a failure
// leaves nothing half-made; DIR must not exist yet or be empty, so nothing of an operator's is
// overwritten.
#include "commands.h"
#include "tool_files.h"

#include "common/packing.h"
#include "platform/module_resource.h"
#include "storage/confined_write.h"
#include "trust/program_version.h"
#include "trust/trust_resource.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace VexelEmbedded {
extern const unsigned char DEFAULT_SCRIPT[];
extern const std::size_t DEFAULT_SCRIPT_SIZE;
} // namespace VexelEmbedded

namespace VexelTool {

namespace {

namespace fs = std::filesystem;

// The default script's Chinese texts and what an English launcher says instead.
constexpr struct {
    const char* mChinese;
    const char* mEnglish;
} _ENGLISH[] = {
    {"\"欢迎登录!\"", "\"Welcome!\""}, {"\"VIP专线\"", "\"VIP line\""}, {"\"刷新\"", "\"Refresh\""},
    {"\"官网\"", "\"Website\""},       {"\"论坛\"", "\"Forum\""},       {"\"老板键\"", "\"Boss key\""},
    {"\"换服\"", "\"Server\""},        {"local FONT = \"黑体\"", "local FONT = \"Sans\""},
};

std::string DefaultScript(bool english)
{
    std::string script(reinterpret_cast<const char*>(VexelEmbedded::DEFAULT_SCRIPT), VexelEmbedded::DEFAULT_SCRIPT_SIZE);
    if (!english)
        return script;
    for (const auto& text : _ENGLISH)
        for (std::size_t at = script.find(text.mChinese); at != std::string::npos;
             at = script.find(text.mChinese, at + std::strlen(text.mEnglish)))
            script.replace(at, std::strlen(text.mChinese), text.mEnglish);
    return script;
}

std::string ConfigScript(const std::string& name)
{
    std::string appName;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            appName += char(std::tolower(static_cast<unsigned char>(c)));
    if (appName.empty())
        appName = "mygame";
    return "-- The operator's settings, run before launcher.lua: each field of `operator` replaces the\r\n"
           "-- default of the same name at the top of launcher.lua.\r\n"
           "operator = {\r\n"
           "\ttitle = \"" + name + "\",\r\n"
           "\t-- The game's folder name under ~/.local/share/vexel/ (letters and digits).\r\n"
           "\tappName = \"" + appName + "\",\r\n"
           "\t-- Your site: the login page, the game page, server information and the self-update files.\r\n"
           "\tsite = \"http://127.0.0.1:8765\",\r\n"
           "\t-- The secret your server checks the server-information signature with (32 hexadecimal\r\n"
           "\t-- digits). Keep it out of version control; the demo site takes none.\r\n"
           "\tsignSecret = \"\",\r\n"
           "}\r\n";
}

const char* const _README =
    "# Your launcher folder\n\n"
    "- `launcher.lua`: the launcher script (windows, skin, menus, addresses). Its reference is\n"
    "  docs/script-api.md; `vexel-launcher --api-reference` prints it for your build.\n"
    "- `config.lua`: your settings (title, site address, signature secret), read first.\n"
    "- `*.png`: the skin. A name in launcher.lua is a file here; case does not matter.\n\n"
    "Work on it:\n\n"
    "```sh\n"
    "vexel-launcher --check .                 # runs the scripts; warnings name file and line\n"
    "vexel-launcher --check . --render out    # the windows as pictures: out/main.png, out/frameN-*.png\n"
    "vexel-launcher --dev .                   # the launcher itself, reloading as you save\n"
    "```\n\n"
    "Ship it:\n\n"
    "```sh\n"
    "vexel-launcher --check . --strict\n"
    "vexel fuse vexel-launcher . MyGame        # your branded launcher\n"
    "vexel publish MyGame site/mc             # the program and its digest, as your site serves them\n"
    "```\n\n"
    "docs/site-protocol.md says what your site must serve, docs/signing.md how to sign the game loader.\n";

// vexel-skin beside this program draws the skin in the language.
bool DrawSkin(const fs::path& directory, bool english, std::string& error)
{
    std::error_code code;
    fs::path skin = fs::read_symlink("/proc/self/exe", code).parent_path() / "vexel-skin";
    if (code || !fs::is_regular_file(skin)) {
        error = skin.string() + ": not found (vexel-skin draws the skin; it is installed beside vexel)";
        return false;
    }
    std::string program = skin.string(), lang = english ? "en" : "zh", out = directory.string();
    char langOption[] = "--lang";
    char* argv[] = {program.data(), langOption, lang.data(), out.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = program + ": could not draw the skin into " + out;
        return false;
    }
    return true;
}

bool WriteFile(const fs::path& directory, const std::string& name, const std::string& text, std::string& error)
{
    return Vexel::WriteBeneath(directory.string(), name, text.data(), text.size(), error);
}

// The script and skin PROGRAM carries. Its loading animation stays with the launcher, and its trust
// settings and version are written by `vexel fuse` from its options, never from a folder.
bool TakeResources(const std::string& program, const fs::path& directory, std::size_t& count, std::string& error)
{
    Vexel::File file;
    Vexel::ZipReader zip;
    if (!Vexel::FileExists(WideText(program))) {
        error = program + ": no such file";
        return false;
    }
    if (!Vexel::OpenResourceImage(WideText(program), file, zip)) {
        error = program + ": carries no resources (not a built launcher?)";
        return false;
    }
    bool script = false;
    for (Vexel::_dword i = 0; i < zip.EntryCount(); i++) {
        Vexel::String name = zip.Entry(i).mName;
        if (name.IsEqual(Vexel::_LOADING_ANIMATION_RESOURCE) || name.IsEqual(Vexel::_TRUST_RESOURCE) ||
            name.IsEqual(Vexel::_VERSION_RESOURCE) || name.IsEmpty() || name[name.Length() - 1] == u'/')
            continue;
        Vexel::ByteBuffer bytes;
        if (!zip.Extract(i, bytes)) {
            error = program + ": its resource " + NarrowText(name) + " is damaged";
            return false;
        }
        std::string target = NarrowText(name);
        // The launcher reads a packed script too; the folder holds the text to edit.
        if (name.IsEqual(u"launcher.lua")) {
            script = true;
            target = "launcher.lua";
            if (!Vexel::UnpackBuffer(bytes)) {
                error = program + ": its launcher script cannot be unpacked";
                return false;
            }
        }
        if (!Vexel::WriteBeneath(directory.string(), target, bytes.Data(), bytes.Size(), error))
            return false;
        count++;
    }
    if (!script) {
        error = program + ": carries no launcher.lua";
        return false;
    }
    return true;
}

int RunInit(const Arguments& arguments)
{
    std::string directory, from, lang = "en";
    for (std::size_t i = 0; i < arguments.size(); i++) {
        const std::string& word = arguments[i];
        if ((word == "--lang" || word == "--from") && i + 1 < arguments.size())
            (word == "--lang" ? lang : from) = arguments[++i];
        else if (!word.empty() && word[0] != '-' && directory.empty())
            directory = word;
        else
            return Fail("init", "unexpected '" + word + "' (usage: vexel init DIR [--lang en|zh] | --from PROGRAM DIR)");
    }
    if (directory.empty())
        return Fail("init", "no DIR given (usage: vexel init DIR [--lang en|zh] | --from PROGRAM DIR)");
    if (lang != "en" && lang != "zh")
        return Fail("init", "--lang " + lang + ": the languages are en and zh");
    fs::path target = fs::absolute(directory);
    while (!target.has_filename() && target.has_parent_path() && target != target.parent_path())
        target = target.parent_path();
    std::error_code code;
    if (fs::exists(target, code) && !(fs::is_directory(target, code) && fs::is_empty(target, code)))
        return Fail("init", directory + ": exists and is not empty (init makes a new folder; nothing is overwritten)");

    std::string staging = (target.parent_path() / ("." + target.filename().string() + ".init-XXXXXX")).string();
    if (::mkdtemp(staging.data()) == nullptr)
        return Fail("init", target.parent_path().string() + ": cannot make a folder there (" + std::strerror(errno) + ")");
    std::string error;
    std::size_t count = 0;
    bool made = !from.empty() ? TakeResources(from, staging, count, error)
                              : WriteFile(staging, "launcher.lua", DefaultScript(lang == "en"), error) &&
                                    WriteFile(staging, "config.lua", ConfigScript(target.filename().string()), error) &&
                                    DrawSkin(staging, lang == "en", error);
    made = made && WriteFile(staging, "README.md", _README, error);
    if (made && ::rename(staging.c_str(), target.c_str()) != 0) {
        error = directory + ": " + std::strerror(errno);
        made = false;
    }
    if (!made) {
        fs::remove_all(staging, code);
        return Fail("init", error);
    }
    std::size_t files = 0;
    for (auto at = fs::recursive_directory_iterator(target, code); !code && at != fs::recursive_directory_iterator();
         at.increment(code))
        files += at->is_regular_file() ? 1 : 0;
    std::printf("%s: a launcher folder of %zu files%s; try: vexel-launcher --check %s\n", directory.c_str(), files,
                from.empty() ? "" : (" (" + std::to_string(count) + " from " + from + ")").c_str(), directory.c_str());
    return 0;
}

Registration sInit{{"init", "DIR [--lang en|zh] | --from PROGRAM DIR",
    "Make DIR a launcher folder to brand: the default script, config.lua and skin in English (en, the default) "
    "or Chinese (zh), or with --from the script and skin PROGRAM carries; DIR must be new or empty", RunInit}};

} // namespace

} // namespace VexelTool
