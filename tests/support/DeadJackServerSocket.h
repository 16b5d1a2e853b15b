// A socket at a JACK server's path, bound and never listened on, as a server killed outright leaves it:
// libjack is asked there and finds nobody. Gone with the object.
#pragma once

#include "platform/jack/JackServerPresence.h"

#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace jack_test
{

class DeadServerSocket
{
public:
    // name: the server's (empty: the default server's, JACK_DEFAULT_SERVER as the program reads it).
    explicit DeadServerSocket(const std::string& name) : fPath(vq::jack_client::ServerSocketPath(name))
    {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", fPath.c_str());
        fBound = listener >= 0 &&
                 ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        if (listener >= 0) ::close(listener);
    }
    ~DeadServerSocket() { ::unlink(fPath.c_str()); }
    DeadServerSocket(const DeadServerSocket&) = delete;
    DeadServerSocket& operator=(const DeadServerSocket&) = delete;
    bool Bound() const { return fBound; }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
    bool fBound = false;
};

} // namespace jack_test
