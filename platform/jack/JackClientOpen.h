#pragma once

#include <jack/jack.h>

#include <string>

namespace vq::jack_client
{

// Opens a client of the default server (serverName empty) or of the named one, never starting a server, with
// libjack's own error printing silenced meanwhile (the caller reports a missing server in its own words).
// Null when there is no server or it refuses the client.
jack_client_t* Open(const std::string& clientName, const std::string& serverName = {});

} // namespace vq::jack_client
