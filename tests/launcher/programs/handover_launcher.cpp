// The launcher without a display, as the self-update test runs it: a downloaded program passes
// the signature check when its resource digest is the one VEXEL_TEST_TRUSTED_DIGEST names (standing in
// for a signature by an accepted publisher). It runs until it quits or is ended by a signal.
#include "common/digest.h"
#include "launcher/startup/startup.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "trust/downloaded_program.h"
#include "ui/headless/headless_window_system.h"

#include <cstdlib>
#include <string>

namespace {

bool TrustedByTest(const Vexel::ByteBuffer& bytes)
{
    const char* trusted = std::getenv("VEXEL_TEST_TRUSTED_DIGEST");
    return trusted != nullptr
        && Vexel::NarrowText(Vexel::DigestText(Vexel::ResourceDigest(bytes.Data(), bytes.Size()))) == trusted;
}

} // namespace

int main(int argc, char** argv)
{
    Vexel::SetDownloadedProgramCheck(TrustedByTest);
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += argv[i];
    }
    Vexel::HeadlessWindowSystem windows;
    Vexel::StartupOptions options;
    options.mCommandLine = Vexel::WideText(commandLine.c_str());
    return Vexel::RunLauncher(windows, options);
}
