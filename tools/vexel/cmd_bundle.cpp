// vexel bundle PROGRAM --deb|--rpm OUTDIR: a package of a branded launcher that players install like
// any Linux program. It holds the program under /usr/lib/<name>/, its menu entry and its icon in the
// hicolor theme, and names the shared libraries the program needs as dependencies (dpkg-shlibdeps
// for a .deb, rpm's own dependency finder for an .rpm). The name comes from the program's appName.
//
// The installed program is a bootstrap: at its first start for a player it copies itself into the
// player's data folder and runs from there, so it updates itself there and the package's file stays
// as installed. The package has no maintainer scripts: removing it never touches a home; each player
// removes their own files with "<program> --uninstall".
#include "commands.h"
#include "tool_files.h"

#include "common/zip_reader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp so that the tools started here get this process's environment. POSIX
// leaves this declaration to the program.
extern char** environ;

namespace VexelTool {

namespace {

namespace fs = std::filesystem;

// The command name passed to Fail. The Registration at the end spells the word out again, so both
// have to change together.
constexpr const char* _NAME = "bundle";
// The sizes the hicolor theme has folders for.
constexpr int _ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// State of one run, filled in stages: RunBundle sets what the command line gives,
// ReadConfiguration the package name and title, ReadIcon the icon and its size. The staging and
// build functions take it as const and count on those stages being done.
struct Bundle {
    std::string mProgram;
    std::string mKind;  // "deb" or "rpm"
    std::string mOutput;
    // Stands when --version is not given.
    std::string mVersion = "1.0";
    std::string mMaintainer;
    std::string mPackage;  // from appName
    std::string mTitle;
    Vexel::ByteBuffer mIcon;
    // Width and height in pixels; 0 until ReadIcon has matched a size.
    int mIconSize = 0;
};

// Runs a program without a shell, in directory when given, and keeps what it prints; true when it
// exited with 0.
bool Run(const std::vector<std::string>& command, const std::string& directory, std::string& output)
{
    // Only standard output goes into this pipe. Standard error is not redirected, so a tool's own
    // complaints do not end up in output.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return false;
    // These actions are carried out in the child, in the order added, before the program starts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // The pointers borrow the text of command, which outlives the call. posix_spawnp does not
    // change the strings; the cast only meets its parameter type. The list has to end with a null
    // pointer.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // The parent's write end has to be closed by now, or read would never see the end of the
    // output. Reading comes before waitpid because a child that fills the pipe blocks until
    // someone empties it.
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
        output.append(buffer, std::size_t(got));
    ::close(pipeEnds[0]);
    int status = 0;
    // The spawn error is tested first, since without a child there is nothing to wait for. A child
    // ended by a signal fails WIFEXITED and counts as failed.
    return error == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A package name from appName: lower-case letters, digits, "+", "-" and "." (what both package
// systems accept), starting with a letter or digit.
std::string PackageName(const std::string& appName)
{
    std::string name;
    for (char c : appName) {
        // Plain ASCII ranges keep the locale out of it. Each byte of a UTF-8 character outside
        // ASCII counts as not kept.
        char lower = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        bool kept = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '+' || lower == '-'
                 || lower == '.';
        // Other characters become "-", but not at the start or after another "-", so a run of them
        // leaves one. "My Game: Online!" gives "my-game-online-", and the last loop cuts the final
        // "-".
        if (kept || (!name.empty() && name.back() != '-'))
            name += kept ? lower : '-';
    }
    // Characters that are allowed further on may still not lead: "+-x1" is cut to "x1".
    while (!name.empty() && !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9')))
        name.erase(0, 1);
    while (!name.empty() && name.back() == '-')
        name.pop_back();
    // Fewer than two characters give an empty string, which ReadConfiguration reports as an error.
    // A name that passes holds no slash, so it can serve as a folder and file name.
    return name.size() >= 2 ? name : std::string();
}

// The appName and title the program's own script sets, from its check.
bool ReadConfiguration(Bundle& bundle, std::string& error)
{
    std::string output;
    // Made absolute because posix_spawnp looks for a bare file name in PATH, not in the current
    // directory.
    std::string program = fs::absolute(bundle.mProgram).string();
    if (!Run({program, "--check"}, "", output)) {
        error = bundle.mProgram + ": its '--check' failed: is it a launcher whose script runs?";
        return false;
    }
    // With exceptions off, text that is not JSON gives a discarded value. That is no object, so
    // appName stays empty and the error below is returned.
    nlohmann::json configuration = nlohmann::json::parse(output, nullptr, false);
    std::string appName = configuration.is_object() ? configuration.value("appName", "") : "";
    bundle.mPackage = PackageName(appName);
    bundle.mTitle = configuration.is_object() ? configuration.value("title", "") : "";
    if (bundle.mPackage.empty()) {
        error = bundle.mProgram + ": its appName '" + appName + "' gives no package name (two letters or digits at least)";
        return false;
    }
    // The title is shown to people, so it falls back to appName as written, not to the reduced
    // package name.
    if (bundle.mTitle.empty())
        bundle.mTitle = appName;
    return true;
}

// The program's icon resource and its size, which must be one the hicolor theme has.
bool ReadIcon(Bundle& bundle, std::string& error)
{
    Vexel::ByteBuffer bytes;
    if (!ReadInput(bundle.mProgram, bytes, error))
        return false;
    Vexel::ZipReader resources;
    // An index of -1 stands for both cases, a program whose resources do not open and one without
    // the icon, and they share one message.
    int index = resources.Open(bytes) ? resources.Find(u"appicon.png") : -1;
    // The minimum of 24 bytes covers the header reads below, the last of which is the height at
    // bytes 20 to 23.
    if (index < 0 || !resources.Extract(Vexel::_dword(index), bundle.mIcon) || bundle.mIcon.Size() < 24) {
        error = bundle.mProgram + ": carries no appicon.png (add one with 'vexel fuse')";
        return false;
    }
    // The PNG header: width and height, big-endian, at 16 and 20.
    const Vexel::_byte* header = bundle.mIcon.Data();
    // The bytes 0, 0, 1, 0 give 1 << 8, which is 256.
    auto word = [&](int at) { return int(header[at]) << 24 | int(header[at + 1]) << 16 | int(header[at + 2]) << 8 | int(header[at + 3]); };
    int width = word(16), height = word(20);
    // Both sides have to equal the same listed size: 64x48 matches nothing, mIconSize stays 0 and
    // the icon is refused. The message below spells the sizes out, so it has to follow
    // _ICON_SIZES.
    for (int size : _ICON_SIZES)
        if (width == size && height == size)
            bundle.mIconSize = size;
    if (bundle.mIconSize == 0) {
        error = bundle.mProgram + ": appicon.png is " + std::to_string(width) + "x" + std::to_string(height)
              + "; the menu's icon theme takes a square PNG of 16, 22, 24, 32, 48, 64, 128, 256 or 512 pixels";
        return false;
    }
    return true;
}

std::string Year()
{
    // tm_year counts from 1900, so 130 gives "2030". The year is taken in UTC.
    std::time_t now = std::time(nullptr);
    return std::to_string(std::gmtime(&now)->tm_year + 1900);
}

// Makes the missing folders above path first; the staging functions count on this and do not
// create them for their texts.
bool WriteText(const fs::path& path, const std::string& text, std::string& error)
{
    fs::create_directories(path.parent_path());
    return WriteOutput(path.string(), text.data(), text.size(), error);
}

// Replaces the whole mode, so the result does not depend on the umask. The error text is touched
// only on failure.
bool SetMode(const fs::path& path, fs::perms mode, std::string& error)
{
    std::error_code failure;
    fs::permissions(path, mode, failure);
    if (failure)
        error = path.string() + ": " + failure.message();
    return !failure;
}

// The path on the player's system: package "my-game" gives "/usr/lib/my-game/my-game". The desktop
// entry uses it as it is, while staging code drops the first slash.
std::string InstalledProgram(const Bundle& bundle)
{
    return "/usr/lib/" + bundle.mPackage + "/" + bundle.mPackage;
}

// The files the package installs, below root: the program, the menu entry, the icon and the
// documents Debian asks for.
bool StageFiles(const Bundle& bundle, const fs::path& root, std::string& error)
{
    // The leading slash has to go: joining root with an absolute path would give that absolute
    // path alone and lead out of the staging tree.
    fs::path program = root / InstalledProgram(bundle).substr(1);
    fs::create_directories(program.parent_path());
    std::error_code failure;
    fs::copy_file(bundle.mProgram, program, fs::copy_options::overwrite_existing, failure);
    if (failure) {
        error = program.string() + ": " + failure.message();
        return false;
    }
    // This is mode 0755, also used for folders, and the next one is 0644.
    const fs::perms executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                               | fs::perms::others_read | fs::perms::others_exec;
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    std::string exec = InstalledProgram(bundle);
    // Icon holds the bare package name, which the desktop looks up in the icon theme, so it has to
    // match the file name of the icon below. The word after Actions has to match the "Desktop
    // Action" group.
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + bundle.mTitle + "\nExec=" + exec
                      + "\nIcon=" + bundle.mPackage + "\nTerminal=false\nCategories=Game;\nActions=uninstall;\n\n"
                        "[Desktop Action uninstall]\nName=Uninstall\nExec=" + exec + " --uninstall\n";
    fs::path icon = root / ("usr/share/icons/hicolor/" + std::to_string(bundle.mIconSize) + "x"
                            + std::to_string(bundle.mIconSize) + "/apps/" + bundle.mPackage + ".png");
    fs::path documents = root / ("usr/share/doc/" + bundle.mPackage);
    // In this format the lines of the licence text start with a space, which is why one follows
    // the line break after "License: other".
    std::string copyright = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                            "Upstream-Name: " + bundle.mPackage + "\n\nFiles: *\nCopyright: " + Year() + " " + bundle.mMaintainer
                          + "\nLicense: other\n The game launcher " + bundle.mTitle
                          + " as its operator distributes it; ask the operator for its terms.\n";
    if (!SetMode(program, executable, error)
        || !WriteText(root / ("usr/share/applications/" + bundle.mPackage + ".desktop"), entry, error)
        || !WriteText(icon, std::string(reinterpret_cast<const char*>(bundle.mIcon.Data()), bundle.mIcon.Size()), error)
        || !WriteText(documents / "copyright", copyright, error))
        return false;
    // dpkg keeps the files' modes: every one readable by all, written by root.
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(root)) {
        // New files and folders got modes that depend on the umask, so they are set again here.
        // The program is left out because the readable mode would take away its execute bits; the
        // paths compare equal as both start from root.
        if (file.is_directory())
            fs::permissions(file.path(), executable);
        else if (file.path() != program)
            fs::permissions(file.path(), readable);
    }
    return true;
}

// The Debian changelog, compressed as Debian keeps it.
bool StageChangelog(const Bundle& bundle, const fs::path& root, std::string& error)
{
    char date[64];
    std::time_t now = std::time(nullptr);
    // The "+0000" is fixed text and holds because gmtime gives UTC.
    std::strftime(date, sizeof(date), "%a, %d %b %Y %H:%M:%S +0000", std::gmtime(&now));
    fs::path changelog = root / ("usr/share/doc/" + bundle.mPackage + "/changelog.gz");
    // The Debian changelog format sets the spacing: two spaces before the change, one before "--",
    // and two between maintainer and date.
    std::string text = bundle.mPackage + " (" + bundle.mVersion + ") unstable; urgency=medium\n\n  * Packaged with vexel bundle.\n\n -- "
                     + bundle.mMaintainer + "  " + date + "\n";
    std::string ignored;
    // gzip replaces the plain changelog with changelog.gz, so only the compressed one stays in the
    // tree. With -n the file name and time stamp are left out.
    if (!WriteText(changelog.parent_path() / "changelog", text, error)
        || !Run({"gzip", "-9n", "-f", (changelog.parent_path() / "changelog").string()}, "", ignored)) {
        // WriteText hands over its own message, but Run gives none, so an empty error here means
        // that gzip failed.
        if (error.empty())
            error = changelog.string() + ": gzip failed (is gzip installed?)";
        return false;
    }
    // StageFiles has already gone over the tree's modes when this file appears, so it needs its
    // own.
    fs::permissions(changelog, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    return true;
}

// "shlibs:Depends=libc6 (>= 2.34), ..." from dpkg-shlibdeps, which needs a debian/control beside it.
bool DebianDependencies(const Bundle& bundle, const fs::path& work, const fs::path& root, std::string& depends,
                        std::string& error)
{
    // A stub that only dpkg-shlibdeps reads. It lies beside root, not in it, so it stays out of
    // the package; the real control file is written by BuildDeb to root/DEBIAN.
    if (!WriteText(work / "debian/control", "Source: " + bundle.mPackage + "\n\nPackage: " + bundle.mPackage + "\nArchitecture: any\n", error))
        return false;
    std::string output;
    if (!Run({"dpkg-shlibdeps", "-O", "-e" + (root / InstalledProgram(bundle).substr(1)).string()}, work.string(), output)) {
        error = "dpkg-shlibdeps cannot name the libraries of " + bundle.mProgram
              + " (install dpkg-dev, and the packages of the libraries it links)";
        return false;
    }
    std::string key = "shlibs:Depends=";
    std::size_t at = output.find(key);
    if (at == std::string::npos) {
        error = "dpkg-shlibdeps named no dependencies for " + bundle.mProgram;
        return false;
    }
    // Keeps what follows the key up to the line's end: "shlibs:Depends=libc6 (>= 2.34)" gives
    // "libc6 (>= 2.34)". Without a line break the rest is taken whole.
    depends = output.substr(at + key.size());
    depends = depends.substr(0, depends.find('\n'));
    return true;
}

bool BuildDeb(const Bundle& bundle, const fs::path& work, std::string& packagePath, std::string& error)
{
    fs::path root = work / "root";
    std::string architecture, depends, ignored;
    // The order matters: StageFiles creates the program copy that DebianDependencies examines, and
    // the folder modes it sets cover the one the changelog goes into.
    if (!StageFiles(bundle, root, error) || !StageChangelog(bundle, root, error)
        || !DebianDependencies(bundle, work, root, depends, error))
        return false;
    if (!Run({"dpkg", "--print-architecture"}, "", architecture)) {
        error = "dpkg --print-architecture failed: bundling a .deb needs dpkg";
        return false;
    }
    // Cuts the line break from the output, as the text goes into a control field and the package's
    // file name.
    architecture = architecture.substr(0, architecture.find('\n'));
    // Adds up the bytes of the files staged so far. Installed-Size counts in units of 1024 bytes,
    // rounded up below: 2048 bytes give 2, 2049 give 3.
    std::uintmax_t size = 0;
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(root))
        if (file.is_regular_file())
            size += file.file_size();
    // Lines of the long description start with a space; without it, they would be read as new
    // fields.
    std::string control = "Package: " + bundle.mPackage + "\nVersion: " + bundle.mVersion + "\nArchitecture: " + architecture
                        + "\nMaintainer: " + bundle.mMaintainer + "\nInstalled-Size: " + std::to_string((size + 1023) / 1024)
                        + "\nDepends: " + depends + "\nSection: games\nPriority: optional\nDescription: " + bundle.mTitle
                        + " game launcher\n The launcher of " + bundle.mTitle
                        + ".\n It signs the player in, downloads the game and keeps it up to date\n in each player's"
                          " own data folder.\n";
    // The program's bytes go on after its ELF part (its resources, maybe its signature) and are the
    // bytes the operator publishes, which installed launchers compare when they update: stripping
    // would break both.
    std::string overrides = bundle.mPackage + ": unstripped-binary-or-object [" + InstalledProgram(bundle).substr(1) + "]\n";
    // This file and its two folders appear after StageFiles has set the modes, so theirs are set
    // one by one below.
    fs::path overridesFile = root / ("usr/share/lintian/overrides/" + bundle.mPackage);
    if (!WriteText(overridesFile, overrides, error) || !WriteText(root / "DEBIAN/control", control, error))
        return false;
    fs::permissions(overridesFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(overridesFile.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                                     | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(overridesFile.parent_path().parent_path(), fs::perms::owner_all | fs::perms::group_read
                                                     | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // dpkg-deb refuses a control directory whose mode is below 0755 or above 0775, which a strict
    // umask could bring about.
    fs::permissions(root / "DEBIAN", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                         | fs::perms::others_read | fs::perms::others_exec);
    packagePath = (fs::path(bundle.mOutput) / (bundle.mPackage + "_" + bundle.mVersion + "_" + architecture + ".deb")).string();
    std::string output;
    // With --root-owner-group the packaged files belong to root although an ordinary user builds
    // the package. -Zxz picks xz compression.
    if (!Run({"dpkg-deb", "--root-owner-group", "-Zxz", "--build", root.string(), packagePath}, "", output)) {
        error = "dpkg-deb could not build " + packagePath;
        return false;
    }
    return true;
}

bool BuildRpm(const Bundle& bundle, const fs::path& work, std::string& packagePath, std::string& error)
{
    fs::path root = work / "root";
    // The %files list in the spec below names what is staged here. A file added to StageFiles
    // needs an entry there too, since rpmbuild by default fails on files it finds but no list
    // covers.
    if (!StageFiles(bundle, root, error))
        return false;
    // rpmbuild copies the staged tree into its build root; its dependency finder reads the
    // program's libraries (AutoReq). No build-id links: the package adds no names but its own.
    std::string spec = "Name: " + bundle.mPackage + "\nVersion: " + bundle.mVersion + "\nRelease: 1\nSummary: " + bundle.mTitle
                     + " game launcher\nLicense: Distributable\nPackager: " + bundle.mMaintainer
                     + "\nAutoReqProv: yes\n%global debug_package %{nil}\n%global __strip /bin/true\n"
                       "%global __brp_strip /bin/true\n%global _build_id_links none\n\n%description\nThe launcher of " + bundle.mTitle
                     + ": it signs the player in, downloads the game and keeps it up to date in each player's own data"
                       " folder.\n\n%install\nmkdir -p %{buildroot}\ncp -a " + root.string() + "/. %{buildroot}/\n\n%files\n"
                     + "/usr/lib/" + bundle.mPackage + "\n/usr/share/applications/"
                     + bundle.mPackage + ".desktop\n/usr/share/icons/hicolor/" + std::to_string(bundle.mIconSize) + "x"
                     + std::to_string(bundle.mIconSize) + "/apps/" + bundle.mPackage + ".png\n%doc /usr/share/doc/"
                     + bundle.mPackage + "\n";
    fs::path specFile = work / (bundle.mPackage + ".spec");
    if (!WriteText(specFile, spec, error))
        return false;
    std::string output;
    if (!Run({"rpmbuild", "-bb", "--quiet", "--define", "_topdir " + (work / "rpmbuild").string(), specFile.string()}, "",
             output)) {
        error = "rpmbuild could not build the package of " + bundle.mProgram + " (is rpm installed?)";
        return false;
    }
    // rpmbuild picks the file name and a folder for the architecture, so the package is found by
    // its extension. It is copied to the output folder because RunBundle deletes the work folder.
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(work / "rpmbuild/RPMS")) {
        if (file.path().extension() != ".rpm")
            continue;
        packagePath = (fs::path(bundle.mOutput) / file.path().filename()).string();
        fs::copy_file(file.path(), packagePath, fs::copy_options::overwrite_existing);
        return true;
    }
    error = "rpmbuild wrote no package";
    return false;
}

// Who the package names as its maintainer: --maintainer, else DEBFULLNAME and DEBEMAIL.
std::string DefaultMaintainer()
{
    const char* name = std::getenv("DEBFULLNAME");
    const char* mail = std::getenv("DEBEMAIL");
    // Both variables have to be set and not empty. Otherwise the result is empty, and RunBundle
    // stops unless --maintainer supplies the value.
    if (name != nullptr && mail != nullptr && name[0] != 0 && mail[0] != 0)
        return std::string(name) + " <" + mail + ">";
    return std::string();
}

int RunBundle(const Arguments& arguments)
{
    Bundle bundle;
    // Set before the options are read, so that --maintainer replaces it.
    bundle.mMaintainer = DefaultMaintainer();
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); i++) {
        const std::string& word = arguments[i];
        if (word == "--deb" || word == "--rpm") {
            // A second kind is refused even when it repeats the first.
            if (!bundle.mKind.empty())
                return Fail(_NAME, "give one of --deb and --rpm");
            bundle.mKind = word.substr(2);
        } else if ((word == "--version" || word == "--maintainer") && i + 1 < arguments.size()) {
            (word == "--version" ? bundle.mVersion : bundle.mMaintainer) = arguments[++i];
        } else if (word.size() > 1 && word[0] == '-') {
            // An option that lacks its value, such as --version as the last word, ends up here
            // too. A single "-" does not and counts as positional.
            return Fail(_NAME, "unknown option '" + word + "' (see 'vexel bundle --help')");
        } else {
            positional.push_back(word);
        }
    }
    if (positional.size() != 2 || bundle.mKind.empty())
        return Fail(_NAME, "expected PROGRAM --deb|--rpm OUTDIR (see 'vexel bundle --help')");
    if (bundle.mMaintainer.empty() || bundle.mMaintainer.find('<') == std::string::npos)
        return Fail(_NAME, "name the maintainer: --maintainer \"Name <mail>\" (or set DEBFULLNAME and DEBEMAIL)");
    // The cast is needed because isdigit is undefined for negative char values. "_" is refused
    // because it separates name, version and architecture in the .deb file name.
    if (bundle.mVersion.empty() || !std::isdigit(static_cast<unsigned char>(bundle.mVersion[0]))
        || bundle.mVersion.find_first_of(" \t\n_") != std::string::npos)
        return Fail(_NAME, "--version '" + bundle.mVersion + "': a version starts with a digit and has no blanks or '_'");
    bundle.mProgram = positional[0];
    bundle.mOutput = positional[1];
    std::string error;
    // Both checks of the program come before the output folder is touched, so a program that fails
    // them leaves nothing behind there. The package name found here also names the work folder.
    if (!ReadConfiguration(bundle, error) || !ReadIcon(bundle, error))
        return Fail(_NAME, error);
    std::error_code failure;
    fs::create_directories(bundle.mOutput, failure);
    fs::path work = fs::path(bundle.mOutput) / (".bundle-" + bundle.mPackage);
    // Clears what an interrupted run may have left, as old files in the staging tree would be
    // packed along.
    fs::remove_all(work, failure);
    std::string packagePath;
    bool built = bundle.mKind == "deb" ? BuildDeb(bundle, work, packagePath, error) : BuildRpm(bundle, work, packagePath, error);
    // Done before the result is looked at, so the work folder goes after a failed build as well.
    // The finished package lies outside it, directly in the output folder.
    fs::remove_all(work, failure);
    if (!built)
        return Fail(_NAME, error);
    std::printf("%s: %s %s, installs %s\n", packagePath.c_str(), bundle.mPackage.c_str(), bundle.mVersion.c_str(),
                InstalledProgram(bundle).c_str());
    return 0;
}

Registration sBundle{{"bundle", "PROGRAM --deb|--rpm OUTDIR [--version VERSION] [--maintainer \"NAME <MAIL>\"]",
    "Package a branded launcher for dpkg or rpm: program under /usr/lib/NAME/, menu entry, icon, library dependencies",
    RunBundle}};

} // namespace

} // namespace VexelTool
