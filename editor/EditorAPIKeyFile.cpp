/*
 * Finds the user's configuration folder from the environment and reads, replaces or removes one
 * small file in it. No state is kept: each call works out the path again, so reading and writing
 * agree as long as the environment stays the same. Folders are made only when there is a key to
 * store.
 */
#include "editor/EditorAPIKeyFile.h"

#include "framework/PString.h"
#include "framework/SafeFileWriter.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* kAPIKeyFileName = "ai_api_key";
// No service hands out keys anywhere near this long; a bigger file is not a key.
constexpr size_t kMaxAPIKeyBytes = 16384;

} // namespace

bool MakePrivateFolders(const std::string& folder)
{
    // The search starts at index 1 so that the leading slash does not yield an empty first part:
    // "/a/b" makes "/a", then "/a/b" when no slash is left.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1))
    {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    // EEXIST is also what mkdir reports for a plain file of that name, so the type is checked
    // here.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string APIKeyFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/velquor";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/velquor";
    return {};
}

std::string APIKeyFilePath()
{
    const std::string folder = APIKeyFolder();
    return folder.empty() ? folder : folder + "/" + kAPIKeyFileName;
}

bool ReadAPIKey(PString* key)
{
    key->SetTo("");
    const std::string path = APIKeyFilePath();
    if (path.empty()) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // No file yet means no key, which is a success; other open errors are failures.
    if (fd < 0) return errno == ENOENT;
    std::string text;
    char chunk[1024];
    bool ok = true;
    for (;;)
    {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // Checked before appending, so the text never grows past the limit.
        if (got < 0 || text.size() + size_t(got) > kMaxAPIKeyBytes)
        {
            ok = false;
            break;
        }
        if (got == 0) break;
        text.append(chunk, size_t(got));
    }
    ::close(fd);
    if (!ok) return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    key->SetTo(text.c_str(), int(text.size()));
    return true;
}

int32_t WriteAPIKey(const PString& key)
{
    const std::string folder = APIKeyFolder();
    if (folder.empty()) return -1;
    const std::string path = folder + "/" + kAPIKeyFileName;
    // A file that was already absent counts as removed.
    if (key.IsEmpty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : -1;
    if (!MakePrivateFolders(folder)) return -1;
    SafeFileWriter writer(path.c_str());
    // Private before the first byte: the writer would otherwise give the new file the usual permissions or
    // the old file's.
    if (!writer.IsOpen() || ::fchmod(writer.FileDescriptor(), 0600) != 0) return -1;
    if (!writer.Write(key.String(), size_t(key.Length()))) return -1;
    return writer.Commit();
}
