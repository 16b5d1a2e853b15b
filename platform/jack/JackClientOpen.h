#pragma once

#include <jack/jack.h>

#include <string>

namespace vq::jack_client
{

// Opens a client of the default server (serverName empty) or of the named one, never starting a server, with
// libjack's own error printing silenced meanwhile (the caller reports a missing server in its own words).
// Null when there is no server or it refuses the client; libjack is not asked at all where no server of that
// name listens (ServerMayAnswer).
// libjack is asked on a thread of its own and waited for a limited time (15 s): one that does not answer
// by then (its metadata store left locked by a program killed while it connected) gives null, with a line
// on stderr saying why, and no later open of the process asks libjack until that one has returned.
jack_client_t* Open(const std::string& clientName, const std::string& serverName = {});

// Whether an open given up on is still waiting inside libjack: JACK is left out until it returns.
bool OpenStuck();

// The wait for libjack's answer (milliseconds; 0 or less: the default), for tests that hold libjack.
void SetAnswerLimitForTests(int64_t milliseconds);

// libjack runs a client's callbacks on threads of its own that take asynchronous cancellation, and its
// deactivate and close cancel those threads: a callback still running then would be cut off wherever it
// stands (a lock held, a block half rendered), or the process would end where the cut meets a frame that
// lets no exception out. So each callback holds cancellation off while it runs: HoldCancellation first,
// ResumeCancellation as its last call, in a plain function with nothing left to destroy, since a close that
// came meanwhile (and waits for the thread) ends the thread right there.
int HoldCancellation();
void ResumeCancellation(int held);

} // namespace vq::jack_client
