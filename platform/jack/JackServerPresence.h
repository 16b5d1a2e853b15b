#pragma once

#include <string>

namespace vq::jack_client
{

// The socket by which a JACK 2 server of that name (empty: the default server, $JACK_DEFAULT_SERVER or else
// "default") takes the clients of this process, as libjack spells it: in /dev/shm, after the server's name
// (its slashes made underscores) and the user, or after the name alone while $JACK_PROMISCUOUS_SERVER is set
// (a server that several users share).
std::string ServerSocketPath(const std::string& serverName = {});

// False only where no server of that name can take a client now: the loaded libjack is JACK 2's own and
// nothing is listening at its socket's path. Asked afresh each time, so a server started since is seen at
// once. Another libjack (PipeWire's, JACK 1) finds its server its own way and is always asked.
bool ServerMayAnswer(const std::string& serverName = {});

} // namespace vq::jack_client
