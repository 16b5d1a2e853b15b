#include "platform/jack/JackServerPresence.h"

#include <jack/jack.h>

#include <cstdlib>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vq::jack_client
{
namespace
{

// JACK 2's libjack numbers its versions 1.9.x; PipeWire's stand-in says 3.0.0.0 and JACK 1's 0.x.
bool LibraryIsJack2()
{
    static const bool isJack2 = []
    {
        const char* version = jack_get_version_string();
        return version != nullptr && std::string_view(version).starts_with("1.9.");
    }();
    return isJack2;
}

} // namespace

std::string ServerSocketPath(const std::string& serverName)
{
    std::string name = serverName;
    if (name.empty())
    {
        // Set but empty is a name of its own to libjack, not the default.
        const char* fromEnvironment = std::getenv("JACK_DEFAULT_SERVER");
        name = fromEnvironment != nullptr ? fromEnvironment : "default";
    }
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    std::string path = "/dev/shm/jack_" + name + "_";
    if (std::getenv("JACK_PROMISCUOUS_SERVER") == nullptr) path += std::to_string(::getuid()) + "_";
    return path + "0";
}

bool ServerMayAnswer(const std::string& serverName)
{
    if (!LibraryIsJack2()) return true;
    const std::string path = ServerSocketPath(serverName);
    // A path longer than a socket address holds is left to libjack, whatever it makes of it.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return true;
    // A server killed outright leaves its socket behind: libjack is asked then and finds nobody, as before.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace vq::jack_client
