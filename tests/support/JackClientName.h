#pragma once

#include <cstdlib>
#include <string>

namespace jack_test
{

// A client name of the test's own, made one of its server: libjack names the socket by which a server reaches
// its client after the client and the user alone, so two clients of one name opening at the same moment on
// two servers (two tests side by side) take each other's socket, and one or both are refused.
inline std::string OwnClientName(const std::string& base)
{
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    return server != nullptr ? base + "-" + server : base;
}

} // namespace jack_test
