#pragma once

#include <jack/jack.h>

#include <chrono>
#include <thread>

namespace jack_test
{

// Waits (at most the time given) until the port has count connections in the graph the server runs: a new
// connection joins it at the start of a period, but only once every client has finished the period before, so
// a client late for its period holds it back while the periods go on, and what is played meanwhile does not
// pass. The count libjack gives is read from that graph. False when it did not come in time.
inline bool WaitForConnectionsInForce(jack_port_t* port, int count,
                                      std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (jack_port_connected(port) < count)
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace jack_test
