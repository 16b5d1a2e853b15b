#include "platform/jack/JackClientOpen.h"

#include "platform/jack/JackServerPresence.h"
#include "platform/os/SystemTime.h"

#include <pthread.h>

namespace vq::jack_client
{
namespace
{

// A server that answered and then refused the client has, as a rule, had its socket to the client taken by a
// client of the same name opening on another server of the user at that moment (libjack names that socket
// after the client and the user, not the server): asked again a moment later, it takes the client. A missing
// server (no answer at all) is not asked again, so a start without JACK waits no longer.
constexpr int kRefusedOpenAttempts = 5;

void Ignore(const char*) {}

} // namespace

int HoldCancellation()
{
    int held = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &held);
    return held;
}

void ResumeCancellation(int held)
{
    pthread_setcancelstate(held, nullptr);
}

jack_client_t* Open(const std::string& clientName, const std::string& serverName)
{
    // Where no server listens, libjack would only fail, after paging in the code of its metadata database and
    // making the database's files; a start without JACK asks several times (the driver list, the MIDI lists).
    if (!ServerMayAnswer(serverName)) return nullptr;
    int options = JackNoStartServer;
    if (!serverName.empty()) options |= JackServerName;
    void (*const printError)(const char*) = jack_error_callback;
    jack_set_error_function(&Ignore);
    jack_client_t* client = nullptr;
    for (int attempt = 1;; ++attempt)
    {
        jack_status_t status{};
        client = serverName.empty()
                     ? jack_client_open(clientName.c_str(), static_cast<jack_options_t>(options), &status)
                     : jack_client_open(clientName.c_str(), static_cast<jack_options_t>(options), &status,
                                        serverName.c_str());
        if (client != nullptr || (status & JackServerError) == 0 || attempt == kRefusedOpenAttempts) break;
        vq::os::SleepMicros(20000 * attempt);
    }
    jack_set_error_function(printError);
    return client;
}

} // namespace vq::jack_client
