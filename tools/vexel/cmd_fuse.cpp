// vexel fuse PROGRAM RESOURCE_DIR OUT [TRUST OPTIONS] [--version VERSION]: a copy of PROGRAM
// carrying the files below RESOURCE_DIR as its resources (a ZIP image appended to the program
// file), so an operator can brand a built launcher without a compiler. An image PROGRAM already
// carries is replaced, all but its loading animation, which stays when RESOURCE_DIR brings none: it
// is the launcher's, not the skin's. RESOURCE_DIR must hold launcher.lua: without it a branded
// launcher opens a blank window.
//
// The trust options write the program's one set of trust settings (trust/trust_resource.h): each
// setting given replaces the build's, the others keep the build's. Without any, the set PROGRAM
// already carries is kept. So that a program carries exactly one set, and its version only where
// the option put it, RESOURCE_DIR may hold neither a trust.cfg nor a version file.
#include "commands.h"
#include "tool_files.h"

#include "common/zip_reader.h"
#include "common/zip_writer.h"
#include "platform/directory_walk.h"
#include "platform/file.h"
#include "platform/module_resource.h"
#include "trust/program_version.h"
#include "trust/trust_resource.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace VexelTool {

namespace {

// The options that make the trust settings, each with the line it writes.
struct TrustOption {
    const char* mOption;
    const char* mSetting;
};
constexpr TrustOption _TRUST_OPTIONS[] = {
    {"--loader-publisher", Vexel::_TRUST_LOADER_PUBLISHER},     {"--update-publisher", Vexel::_TRUST_UPDATE_PUBLISHER},
    {"--installer-publisher", Vexel::_TRUST_INSTALLER_PUBLISHER}, {"--revocation-signer", Vexel::_TRUST_REVOCATION_SIGNER},
    {"--loader-digest", Vexel::_TRUST_LOADER_DIGEST},           {"--revocation-url", Vexel::_TRUST_REVOCATION_URL},
    {"--support-contact", Vexel::_TRUST_SUPPORT_CONTACT},
};

// The entry an image carries, by name (names compare without regard to case); false when none.
bool CarriedEntry(const Vexel::ZipReader& image, Vexel::StringPtr name, Vexel::ByteBuffer& bytes)
{
    int index = image.IsOpen() ? image.Find(name) : -1;
    return index >= 0 && image.Extract(Vexel::_dword(index), bytes);
}

int RunFuse(const Arguments& all)
{
    Arguments arguments;
    std::string trustText, version, error;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& argument = all[i];
        if (argument.rfind("--", 0) != 0) {
            arguments.push_back(argument);
            continue;
        }
        if (i + 1 >= all.size())
            return Fail("fuse", argument + " needs a value");
        const std::string& value = all[++i];
        if (argument == "--version") {
            Vexel::Array<Vexel::_dword> numbers;
            if (!Vexel::ParseVersion(WideText(value), numbers))
                return Fail("fuse", "--version " + value + ": not dotted decimal numbers (such as 2.1.0)");
            version = value;
            continue;
        }
        if (argument == "--trust-anchors") {
            Vexel::ByteBuffer pem;
            if (!ReadInput(value, pem, error))
                return Fail("fuse", error);
            std::string text(reinterpret_cast<const char*>(pem.Data()), pem.Size());
            if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
                return Fail("fuse", value + ": holds no PEM certificate");
            trustText += text + "\n";
            continue;
        }
        const TrustOption* option = nullptr;
        for (const TrustOption& known : _TRUST_OPTIONS)
            if (argument == known.mOption)
                option = &known;
        if (option == nullptr || value.find_first_of("\r\n") != std::string::npos)
            return Fail("fuse", option == nullptr ? "unexpected argument " + argument : argument + ": one line only");
        trustText += std::string(option->mSetting) + "=" + value + "\n";
    }
    if (arguments.size() != 3)
        return Fail("fuse", "expected PROGRAM RESOURCE_DIR OUT (see 'vexel fuse --help')");
    const std::string& program = arguments[0];
    const std::string& directory = arguments[1];
    const std::string& output = arguments[2];
    // The launcher reads the set as the tool wrote it: what it would refuse is refused here.
    Vexel::LoaderSettings check;
    if (!trustText.empty() && !Vexel::ReadTrustText(trustText, check, error))
        return Fail("fuse", "the trust options do not make a valid set: " + error);
    Vexel::ByteBuffer bytes;
    if (!ReadInput(program, bytes, error))
        return Fail("fuse", error);
    struct stat status;
    if (::stat(program.c_str(), &status) != 0)
        return Fail("fuse", program + ": cannot read its permissions");
    if (!Vexel::DirectoryExists(WideText(directory)))
        return Fail("fuse", directory + ": not a directory");
    if (Vexel::FindFolderResource(WideText(directory), u"launcher.lua").IsEmpty())
        return Fail("fuse", directory + ": holds no launcher.lua (a launcher without its script shows a blank "
                                        "window; 'vexel init DIR' makes a working folder)");

    // The program's own bytes end where an image it already carries begins.
    Vexel::_dword programSize = bytes.Size();
    Vexel::ZipReader carried;
    Vexel::ByteBuffer carriedTrust, carriedVersion, carriedAnimation;
    if (carried.Open(bytes)) {
        programSize = Vexel::_dword(carried.ImageStart());
        CarriedEntry(carried, Vexel::_TRUST_RESOURCE, carriedTrust);
        CarriedEntry(carried, Vexel::_VERSION_RESOURCE, carriedVersion);
        CarriedEntry(carried, Vexel::_LOADING_ANIMATION_RESOURCE, carriedAnimation);
    }
    carried.Close();
    if (trustText.empty())
        trustText.assign(reinterpret_cast<const char*>(carriedTrust.Data()), carriedTrust.Size());
    if (version.empty())
        version.assign(reinterpret_cast<const char*>(carriedVersion.Data()), carriedVersion.Size());

    std::vector<std::filesystem::path> files;
    if (!ListTreeFiles("fuse", directory, files, error))
        return Fail("fuse", error);
    std::vector<std::string> names;
    Vexel::ZipWriter writer;
    // Offsets count from the program's start, as zip -A leaves them: unzip reads it cleanly.
    writer.StartAt(programSize);
    StoredNames stored;
    for (const std::filesystem::path& file : files) {
        Vexel::ByteBuffer contents;
        std::string name = file.lexically_relative(directory).generic_string();
        if (!stored.Add(name, file.string(), error))
            return Fail("fuse", error);
        for (Vexel::StringPtr reserved : {Vexel::StringPtr(Vexel::_TRUST_RESOURCE), Vexel::StringPtr(Vexel::_VERSION_RESOURCE)})
            if (WideText(name).IsEqual(reserved))
                return Fail("fuse", directory + "/" + name + ": written from the options only (see 'vexel fuse --help')");
        names.push_back(name);
        if (!ReadInput(file.string(), contents, error))
            return Fail("fuse", error);
        if (!writer.Add(WideText(name), contents.Data(), contents.Size()))
            return Fail("fuse", directory + "/" + name + ": does not fit in a resource image");
    }
    std::string animationName = NarrowText(Vexel::_LOADING_ANIMATION_RESOURCE);
    if (carriedAnimation.Size() > 0 && stored.Add(animationName, program, error)) {
        names.push_back(animationName);
        if (!writer.Add(Vexel::_LOADING_ANIMATION_RESOURCE, carriedAnimation.Data(), carriedAnimation.Size()))
            return Fail("fuse", program + ": its loading animation does not fit in the resource image");
    }
    for (const auto& [name, text] : {std::pair{Vexel::_TRUST_RESOURCE, &trustText}, std::pair{Vexel::_VERSION_RESOURCE, &version}}) {
        if (text->empty())
            continue;
        names.push_back(NarrowText(name));
        if (!writer.Add(name, text->data(), Vexel::_dword(text->size())))
            return Fail("fuse", output + ": out of memory");
    }
    Vexel::ByteBuffer image;
    if (!writer.Finish(image) || !bytes.Resize(programSize) || !bytes.Append(image.Data(), image.Size()))
        return Fail("fuse", output + ": out of memory");
    if (!WriteOutput(output, bytes.Data(), bytes.Size(), error))
        return Fail("fuse", error);
    if (::chmod(output.c_str(), status.st_mode & 07777) != 0)
        return Fail("fuse", output + ": cannot make it executable");
    std::printf("%s: %zu resources, %u bytes\n", output.c_str(), names.size(), unsigned(image.Size()));
    return 0;
}

Registration sFuse{{"fuse",
    "PROGRAM RESOURCE_DIR OUT [--trust-anchors CA.pem]... [--loader-publisher NAME]... [--update-publisher NAME]... "
    "[--installer-publisher NAME]... [--revocation-signer NAME]... [--loader-digest DIGEST]... [--revocation-url URL] "
    "[--support-contact TEXT] [--version VERSION]",
    "Write OUT: PROGRAM carrying the files below RESOURCE_DIR (which must hold launcher.lua) as its resources, "
    "replacing any it has but its loading animation when RESOURCE_DIR brings none", RunFuse}};

} // namespace

} // namespace VexelTool
