#include "platform/jack/JackClientOpen.h"

#include "platform/jack/JackServerPresence.h"
#include "platform/os/SystemTime.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace vq::jack_client
{
namespace
{

// A server that answered and then refused the client has, as a rule, had its socket to the client taken by a
// client of the same name opening on another server of the user at that moment (libjack names that socket
// after the client and the user, not the server): asked again a moment later, it takes the client. A missing
// server (no answer at all) is not asked again, so a start without JACK waits no longer.
constexpr int kRefusedOpenAttempts = 5;

// A server answers a client in well under a second, a loaded machine's in a few. Longer, and libjack waits on
// something that may never come: every client of the user shares one metadata store (/dev/shm/jack_db-<uid>),
// whose lock a program killed while it opened its client keeps for good.
constexpr int64_t kDefaultAnswerMillis = 15000;
std::atomic<int64_t> gAnswerMillis{kDefaultAnswerMillis};

void Ignore(const char*) {}

jack_client_t* OpenAskingAgain(const std::string& clientName, const std::string& serverName)
{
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

// One open under way on a thread of its own; the caller waits for it only so long.
struct pending_open
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;               // guarded by mutex
    bool givenUp = false;            // guarded by mutex
    jack_client_t* client = nullptr; // guarded by mutex
};

// While an open given up on is still inside libjack it holds libjack's own open lock: every further open of
// the process would wait behind it, so none is asked until it returns.
std::atomic<bool> gOpenStuck{false};

} // namespace

void SetAnswerLimitForTests(int64_t milliseconds)
{
    gAnswerMillis.store(milliseconds > 0 ? milliseconds : kDefaultAnswerMillis, std::memory_order_release);
}

bool OpenStuck()
{
    return gOpenStuck.load(std::memory_order_acquire);
}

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
    if (OpenStuck()) return nullptr;
    auto pending = std::make_shared<pending_open>();
    try
    {
        std::thread(
            [pending, clientName, serverName]
            {
                pthread_setname_np(pthread_self(), "jack open");
                jack_client_t* client = OpenAskingAgain(clientName, serverName);
                std::unique_lock lock(pending->mutex);
                if (pending->givenUp)
                {
                    lock.unlock();
                    // Nobody took it: the program went on without JACK.
                    if (client != nullptr) jack_client_close(client);
                    gOpenStuck.store(false, std::memory_order_release);
                    return;
                }
                pending->client = client;
                pending->done = true;
                pending->answered.notify_all();
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        return OpenAskingAgain(clientName, serverName);
    }
    std::unique_lock lock(pending->mutex);
    if (pending->answered.wait_for(lock,
                                   std::chrono::milliseconds(gAnswerMillis.load(std::memory_order_acquire)),
                                   [&pending] { return pending->done; }))
        return pending->client;
    pending->givenUp = true;
    gOpenStuck.store(true, std::memory_order_release);
    std::fprintf(stderr,
                 "The JACK server did not answer a new client: going on without JACK. A JACK program that "
                 "ended while it connected can leave JACK's shared store locked; with no JACK program "
                 "running, removing /dev/shm/jack_db-%u mends it.\n",
                 static_cast<unsigned>(::getuid()));
    return nullptr;
}

} // namespace vq::jack_client
