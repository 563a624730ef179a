#include "support/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace VexelBench {

namespace {

// Reads what was added to the file since offset and looks for the text in it, keeping enough of
// the earlier bytes to find a text split across two writes.
class Reader {
public:
    Reader(const std::string& path, const std::string& text) : mPath(path), mText(text) {}

    bool Found()
    {
        std::ifstream file(mPath, std::ios::binary);
        if (!file)
            return false;
        file.seekg(std::streamoff(mOffset));
        std::string added((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        mOffset += added.size();
        mWindow += added;
        if (mWindow.find(mText) != std::string::npos)
            return true;
        if (mWindow.size() > mText.size())
            mWindow.erase(0, mWindow.size() - mText.size());
        return false;
    }

private:
    std::string mPath;
    std::string mText;
    std::size_t mOffset = 0;
    std::string mWindow;
};

} // namespace

bool WaitForText(const std::string& path, const std::string& text, const std::function<bool()>& alive,
                 std::chrono::seconds bound)
{
    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        return false;
    // The directory is watched: the file may be created after this call.
    std::string directory = std::filesystem::path(path).parent_path().string();
    inotify_add_watch(watch, directory.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
    Reader reader(path, text);
    auto deadline = std::chrono::steady_clock::now() + bound;
    bool found = reader.Found();
    while (!found && alive() && std::chrono::steady_clock::now() < deadline) {
        // The timeout only lets a writer that ended be noticed; changes wake the wait at once.
        pollfd event{watch, POLLIN, 0};
        if (poll(&event, 1, 100) > 0) {
            char buffer[4096];
            while (read(watch, buffer, sizeof(buffer)) > 0) {
            }
        }
        found = reader.Found();
    }
    // A writer that ended may have written the text just before.
    found = found || reader.Found();
    close(watch);
    return found;
}

} // namespace VexelBench
