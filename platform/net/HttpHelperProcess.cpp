#include "platform/net/HttpHelperProcess.h"

#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpWireFormat.h"
#include "platform/os/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace vq::net
{
namespace
{

std::mutex gHelperMutex;
std::string gHelperProgram; // guarded by gHelperMutex

// Beyond the body's cap, room for the response's other fields.
constexpr size_t kAnswerSlack = 64 * 1024;
// A request the helper reads is at most this large: anything longer is not ours.
constexpr size_t kMostRequestBytes = 64 * 1024 * 1024;
// How long past its own time-out a helper may take to start, answer and end before it is ended.
constexpr auto kHelperGrace = std::chrono::seconds(5);
constexpr int kPollMs = 50;

http_response Failed(http_error error, std::string text)
{
    http_response response;
    response.error = error;
    response.errorText = std::move(text);
    return response;
}

void EndHelper(pid_t child)
{
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
}

// Talks to the started helper over its end of the socket: the request out, the answer in, until the helper
// closes its end. Empty when the exchange was ended (cancel, time-out, an answer too large), with why.
std::optional<std::string> Exchange(int socket, const http_request& request, http_response& ended)
{
    const std::string out = EncodeRequest(request);
    size_t sent = 0;
    std::string answer;
    const size_t answerCap =
        request.bodyCap > SIZE_MAX - kAnswerSlack ? SIZE_MAX : request.bodyCap + kAnswerSlack;
    const auto started = std::chrono::steady_clock::now();
    const bool timed = request.totalTimeoutMs > 0;
    const auto deadline = started + std::chrono::milliseconds(request.totalTimeoutMs) + kHelperGrace;
    bool writing = true;
    for (;;)
    {
        if (request.cancel != nullptr && request.cancel->load(std::memory_order_acquire))
        {
            ended = Failed(http_error::kCancelled, "");
            return std::nullopt;
        }
        if (timed && std::chrono::steady_clock::now() > deadline)
        {
            ended = Failed(http_error::kTimeout, "the network helper did not answer in time");
            return std::nullopt;
        }
        pollfd wait{socket, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        const int ready = poll(&wait, 1, kPollMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (writing && (wait.revents & POLLOUT) != 0)
        {
            const ssize_t n = send(socket, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
            // A helper that went before reading all of it answers nothing: what it wrote, if anything, is
            // read below and refused as no answer.
            if (sent == out.size() || (n < 0 && errno != EAGAIN && errno != EINTR))
            {
                shutdown(socket, SHUT_WR);
                writing = false;
            }
        }
        if ((wait.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            char buffer[16384];
            const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
            if (n == 0) break;
            if (n < 0)
            {
                if (errno == EAGAIN || errno == EINTR) continue;
                break;
            }
            if (answer.size() + static_cast<size_t>(n) > answerCap)
            {
                ended = Failed(http_error::kTooLarge,
                               "reply larger than " + std::to_string(request.bodyCap) + " bytes");
                return std::nullopt;
            }
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    return answer;
}

struct started_helper
{
    pid_t child = 0;
    int socket = -1; // our end, non-blocking
};

// A helper started ahead of its request, waiting for it (guarded by gHelperMutex).
std::optional<started_helper> gWaitingHelper;

std::optional<started_helper> TakeWaitingHelper()
{
    std::lock_guard guard(gHelperMutex);
    return std::exchange(gWaitingHelper, std::nullopt);
}

std::optional<started_helper> StartHelper(const std::string& program)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // One socket is the helper's input and its output; its standard error stays ours.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    started_helper helper;
    const int spawned = vq::os::SpawnHelper(&helper.child, program.c_str(), &actions, argv);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0)
    {
        close(ends[0]);
        return std::nullopt;
    }
    helper.socket = ends[0];
    fcntl(helper.socket, F_SETFL, fcntl(helper.socket, F_GETFL) | O_NONBLOCK);
    return helper;
}

} // namespace

void SetHttpHelperProgram(std::string path)
{
    std::optional<started_helper> waiting;
    {
        std::lock_guard guard(gHelperMutex);
        gHelperProgram = std::move(path);
        waiting = std::exchange(gWaitingHelper, std::nullopt);
    }
    // One started ahead was the earlier program's.
    if (waiting)
    {
        close(waiting->socket);
        EndHelper(waiting->child);
    }
}

std::string HttpHelperProgram()
{
    std::lock_guard guard(gHelperMutex);
    return gHelperProgram;
}

http_response PerformHttpRequestApart(const http_request& request)
{
    if (request.url.empty()) return PerformHttpRequest(request);
    std::optional<started_helper> helper = TakeWaitingHelper();
    if (!helper)
    {
        const std::string program = HttpHelperProgram();
        if (!program.empty()) helper = StartHelper(program);
    }
    // Without its helper the program still gets its answer, at the cost of the libraries.
    if (!helper) return PerformHttpRequest(request);
    http_response ended;
    const std::optional<std::string> answer = Exchange(helper->socket, request, ended);
    close(helper->socket);
    // Its answer is whole once it closed its end; one that lingers past that, or was cut off, is ended here.
    EndHelper(helper->child);
    if (!answer) return ended;
    std::optional<http_response> response = DecodeResponse(*answer);
    if (!response) return Failed(http_error::kTransfer, "the network helper ended without an answer");
    return std::move(*response);
}

bool StartHttpHelperAhead()
{
    const std::string program = HttpHelperProgram();
    if (program.empty()) return false;
    {
        std::lock_guard guard(gHelperMutex);
        if (gWaitingHelper) return true;
    }
    std::optional<started_helper> helper = StartHelper(program);
    if (!helper) return false;
    std::lock_guard guard(gHelperMutex);
    if (gWaitingHelper)
    {
        // Another thread was quicker: one waiting helper is enough.
        close(helper->socket);
        EndHelper(helper->child);
        return true;
    }
    gWaitingHelper = helper;
    return true;
}

int RunHttpHelper(int input, int output)
{
    // A program that went away while the answer was written is told by write's error, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Loaded before the request is read: a helper started ahead has the library ready when its request
    // comes (a library that cannot be loaded is told in the response).
    Curl();
    std::string bytes;
    char buffer[16384];
    for (;;)
    {
        const ssize_t n = read(input, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0)
        {
            if (errno == EINTR) continue;
            return 2;
        }
        if (bytes.size() + static_cast<size_t>(n) > kMostRequestBytes) return 2;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    const std::optional<http_request> request = DecodeRequest(bytes);
    if (!request) return 2;
    const std::string answer = EncodeResponse(PerformHttpRequest(*request));
    size_t written = 0;
    while (written < answer.size())
    {
        const ssize_t n = write(output, answer.data() + written, answer.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 3;
        written += static_cast<size_t>(n);
    }
    return 0;
}

} // namespace vq::net
