// Slow and broken servers, cancellation, and the window thread staying free while a request runs.
#include "ai/AIHelper.h"
#include "ai/AIRequestRunner.h"

#include "tests/ai/ChatTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>

using chat_test::ChatReply;
using chat_test::ChatTestServer;
using chat_test::ModelList;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace
{

// The leak checks search for this text as a substring of prompts, headers, replies, files and the
// saved chat. It therefore has to be distinctive enough that no other output contains it by
// chance.
constexpr const char* kSecret = "sk-live-SECRETKEY-9f8e7d6c5b4a";

// The window thread's queue as the test sees it: the worker appends, the test's own thread pumps.
class WindowQueue
{
public:
    // Called on the worker thread. It only stores the call, so whatever the call touches is
    // touched later, on the thread that runs Pump.
    void Append(std::function<void()> call)
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fCalls.push_back(std::move(call));
    }
    // Runs what is queued; how long the pass took.
    Clock::duration Pump()
    {
        const auto start = Clock::now();
        std::deque<std::function<void()>> calls;
        {
            // The batch is swapped out under the lock and run after the lock is released. The
            // worker can go on appending meanwhile, and a call may append another without
            // deadlock; what arrives during the pass waits for the next Pump.
            std::lock_guard<std::mutex> lock(fMutex);
            calls.swap(fCalls);
        }
        for (auto& call : calls)
            call();
        return Clock::now() - start;
    }

private:
    std::mutex fMutex;
    // Guarded by fMutex; calls run in the order they were appended.
    std::deque<std::function<void()>> fCalls;
};

// Written only by the posted call, on the pumping thread, so it needs no lock. It lives on the
// test's stack and must outlive the pumping that fills it.
struct outcome
{
    // Counts deliveries, so a dropped reply (0) and a doubled one (2) both differ from the normal
    // 1. The default code of 0 proves nothing by itself.
    int calls = 0;
    int code = 0;
    std::string text;
};

class AIHelperTransportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder, its server port or a working helper.
        ASSERT_TRUE(scratch.Ok());
        ASSERT_NE(server.Port(), 0);
        server.SetJsonReply("models", ModelList({"gpt-4"}));
        helper.fService = 10;
        helper.fBaseURL = server.BaseURL().c_str();
        helper.fAPIKey = kSecret;
        // Short, so that a server which never answers costs a test about two seconds. The cancel
        // test raises it.
        helper.fTransport.totalTimeoutMs = 2000;
        ASSERT_EQ(helper.Init(), 0);
    }

    // Starts a single request on the runner; the outcome arrives on the pumped queue.
    void StartRequest(outcome* result)
    {
        // The job gets the helper and a post function from the runner. The reply goes from the
        // request's callback through post into WindowQueue, and reaches the result only when the
        // test pumps.
        ASSERT_TRUE(runner.Start(
            [result](AIHelper& h, const AIRequestRunner::Post& post)
            {
                h.SendSingleRequest("q",
                                    [&post, result](int code, const PString& text)
                                    {
                                        // The text comes by reference and the posted call runs
                                        // later on another thread, so the call carries its own
                                        // copy.
                                        std::string copy(text.View());
                                        post(
                                            [result, code, copy]
                                            {
                                                ++result->calls;
                                                result->code = code;
                                                result->text = copy;
                                            });
                                    });
            }));
    }

    // Pumps the window queue every frame until the runner is idle; the longest pass.
    Clock::duration PumpUntilIdle(std::chrono::seconds limit = std::chrono::seconds(20))
    {
        Clock::duration longest{};
        // Bounds the wait so that a hung request cannot hang the test run. Reaching the limit is
        // not reported here; callers notice it through the outcome, the elapsed time or IsBusy.
        const auto end = Clock::now() + limit;
        while (Clock::now() < end)
        {
            longest = std::max(longest, window.Pump());
            if (!runner.IsBusy()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        // The worker may post its reply after the pass above and turn idle before the IsBusy
        // check. Without this last pass that reply would stay in the queue and the test would see
        // no call.
        longest = std::max(longest, window.Pump());
        return longest;
    }

    // Member order matters. The folder exists before the environment variable and the server that
    // use it, and the runner comes last because it refers to helper and window; destruction runs
    // in reverse, so the runner goes while both still exist.
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch.Path()};
    ChatTestServer server{scratch};
    AIHelper helper;
    WindowQueue window;
    AIRequestRunner runner{helper, [this](std::function<void()> call) { window.Append(std::move(call)); }};
};

TEST_F(AIHelperTransportTest, ReplyArrivesOnTheWindowThreadWhichNeverWaits)
{
    server.SetReply("completions", {{"status", 200}, {"delay", 0}, {"body", ChatReply("[Am]").dump()}});
    outcome result;
    StartRequest(&result);
    // The first request still occupies the runner, so this Start is refused and its empty job
    // never counts.
    EXPECT_FALSE(runner.Start([](AIHelper&, const AIRequestRunner::Post&) {})) << "one request at a time";
    const auto longest = PumpUntilIdle();
    // Limits one pass over the queue, not the whole request. A posted call that waited for the
    // network would show up here as a pass longer than a frame.
    EXPECT_LT(longest, std::chrono::milliseconds(16));
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.text, "[Am]");
}

TEST_F(AIHelperTransportTest, SlowAndBrokenServersEndWithinTheTimeOutOrAtTheCap)
{
    const struct
    {
        const char* label;
        json reply;
    } cases[] = {
        {"accepts and never answers", {{"mode", "never"}}},
        {"half a body, then stalls", {{"mode", "stall"}, {"body", ChatReply("[C]").dump()}}},
        {"a 100 MiB body", {{"mode", "huge"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        server.SetReply("completions", c.reply);
        outcome result;
        const auto start = Clock::now();
        StartRequest(&result);
        const auto longest = PumpUntilIdle();
        // The first two cases should end at the 2000 ms set in SetUp, the huge body at the size
        // cap. Ten seconds leaves room for a slow machine, yet is well below the 20 seconds at
        // which PumpUntilIdle gives up.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_LT(longest, std::chrono::milliseconds(16));
        EXPECT_EQ(result.calls, 1);
        // All three cases report the same error, so the half body that did arrive is not passed on
        // as a reply.
        EXPECT_EQ(result.code, -1);
        EXPECT_EQ(result.text, "Error sending request to server (empty reply)");
        // The count is 2 after each of the three failures, so failed requests do not pile up in
        // the conversation.
        EXPECT_EQ(helper.fConversation.CountItems(), 2);
    }
}

TEST_F(AIHelperTransportTest, CancelEndsTheRequestAndDropsItsReply)
{
    const struct
    {
        const char* label;
        json reply;
    } cases[] = {
        {"while the server thinks", {{"mode", "never"}}},
        {"during a slow reply", {{"mode", "stall"}, {"body", ChatReply("[C]").dump()}}},
    };
    // With a minute to go before the time-out, an end within three seconds can only come from the
    // cancel.
    helper.fTransport.totalTimeoutMs = 60000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        server.SetReply("completions", c.reply);
        // The server's record keeps growing over the cases, so arrival shows as a change from this
        // count, not as a non-empty list.
        const size_t before = server.Requests().size();
        outcome result;
        StartRequest(&result);
        // Wait until the request reached the server, so the cancel lands in the middle of it.
        for (int i = 0; i < 500 && server.Requests().size() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Started after the wait for arrival, which may take up to 500 x 10 ms = 5 s, so the limit
        // below measures the cancel alone.
        const auto start = Clock::now();
        runner.Cancel();
        PumpUntilIdle();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
        EXPECT_FALSE(runner.IsBusy());
        // A cancelled request is silent: the caller gets no error call either.
        EXPECT_EQ(result.calls, 0);
    }
    // The helper serves the next request normally.
    server.SetJsonReply("completions", ChatReply("again"));
    outcome next;
    StartRequest(&next);
    PumpUntilIdle();
    EXPECT_EQ(next.text, "again");
}

TEST_F(AIHelperTransportTest, AuthorizationNeverFollowsARedirectToAnotherHost)
{
    // The second server gets its own folder, which keeps its record of requests apart from the
    // first server's.
    ScratchFolder otherScratch;
    ChatTestServer other(otherScratch);
    other.SetJsonReply("completions", ChatReply("moved"));
    // "localhost" is another host name than 127.0.0.1, though the same machine.
    server.SetReply("completions", {{"redirect", "http://localhost:" + std::to_string(other.Port()) +
                                                     "/v1/chat/completions"}});
    outcome result;
    StartRequest(&result);
    PumpUntilIdle();
    const auto requests = other.Requests();
    // Fatal on purpose: with an empty list the header loop below would pass without checking
    // anything.
    ASSERT_EQ(requests.size(), 1u);
    // Only the other server answers "moved", so this shows that the redirect was followed and the
    // missing header is not due to a missing request.
    EXPECT_EQ(result.text, "moved");
    for (const json& request : requests)
        EXPECT_FALSE(request["headers"].contains("authorization"));
    // A redirect to another scheme is not followed at all.
    server.SetReply("completions", {{"redirect", "ftp://127.0.0.1/x"}});
    outcome refused;
    StartRequest(&refused);
    PumpUntilIdle();
    EXPECT_EQ(refused.code, -1);
}

// The key goes with a request over https or to this computer only: a plain-http service on another
// computer gets the request without it. The other computer is this test's server reached as a proxy, so
// that no request leaves the machine.
TEST_F(AIHelperTransportTest, TheKeyCrossesPlainHttpOnlyToThisComputer)
{
    server.SetJsonReply("completions", ChatReply("here"));
    outcome local;
    StartRequest(&local);
    PumpUntilIdle();
    ASSERT_EQ(local.text, "here");
    ASSERT_FALSE(server.Requests().empty());
    // The counterpart to the remote case: it shows that the key is sent at all. A missing header
    // yields "" and fails the comparison instead of throwing.
    EXPECT_EQ(server.Requests().back()["headers"].value("authorization", ""),
              std::string("Bearer ") + kSecret)
        << "to 127.0.0.1 the key goes";

    const char* saved = std::getenv("http_proxy");
    // Copied before setenv, which may invalidate the pointer from getenv. After that, saved serves
    // only to tell whether the variable was set.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(server.Port())).c_str(), 1);
    ::unsetenv("no_proxy");
    // Names under .invalid never resolve, so the request can arrive only through the proxy. A
    // proxied plain-http request carries the full URL, which is why the host name turns up in the
    // recorded path.
    helper.fBaseURL = "http://chat.example.invalid/v1/";
    ASSERT_EQ(helper.Init(), 0);
    outcome remote;
    StartRequest(&remote);
    PumpUntilIdle();
    // The environment belongs to the whole process; a proxy setting left behind would send later
    // tests to a server that no longer exists.
    if (saved != nullptr)
        ::setenv("http_proxy", previous.c_str(), 1);
    else
        ::unsetenv("http_proxy");
    EXPECT_EQ(remote.text, "here") << "the request itself still goes";
    const json last = server.Requests().back();
    EXPECT_NE(last["path"].get<std::string>().find("chat.example.invalid"), std::string::npos);
    EXPECT_FALSE(last["headers"].contains("authorization")) << "no key in the clear";
    // Checks both directions over the whole record: a request contains the key exactly when its
    // path lacks the remote host. The local one gives true == true, the proxied one false ==
    // false; dump() covers body and headers alike.
    for (const json& request : server.Requests())
        EXPECT_EQ(request.dump().find(kSecret) != std::string::npos,
                  request["path"].get<std::string>().find("chat.example.invalid") == std::string::npos);
}

// Lists regular files recursively, in whatever order the directory returns them. A folder that
// cannot be opened counts as empty, so callers must check that something was found.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return files;
    while (dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        // lstat does not follow symbolic links, so a link is neither entered nor listed and cannot
        // lead the recursion in a circle. An entry that has vanished meanwhile is skipped.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
        {
            const auto inner = FilesBelow(path);
            files.insert(files.end(), inner.begin(), inner.end());
        }
        else if (S_ISREG(st.st_mode))
            files.push_back(path);
    }
    ::closedir(dir);
    return files;
}

TEST_F(AIHelperTransportTest, TheKeyAppearsInNoFileTextOrLog)
{
    // A server that echoes the key back in its error and in a reply that gets logged.
    server.SetJsonReply("completions",
                        {{"error", {{"message", std::string("Incorrect API key: ") + kSecret}}}}, 401);
    outcome failed;
    StartRequest(&failed);
    PumpUntilIdle();
    EXPECT_EQ(failed.code, -1);
    EXPECT_EQ(failed.text.find(kSecret), std::string::npos) << failed.text;
    // The rest of the server's message must survive: the key is taken out of the text, not the
    // whole text dropped.
    EXPECT_NE(failed.text.find("Incorrect API key"), std::string::npos);

    server.SetJsonReply("completions", ChatReply(std::string("your key is ") + kSecret, "length"));
    outcome logged;
    StartRequest(&logged);
    PumpUntilIdle();
    const PBuffer chat = helper.SaveChat();
    // Built with an explicit length, so a zero byte in the buffer cannot end the search early.
    const std::string stored(reinterpret_cast<const char*>(chat.Data()), static_cast<size_t>(chat.Length()));
    EXPECT_EQ(stored.find(kSecret), std::string::npos);

    int filesRead = 0;
    for (const std::string& path : FilesBelow(scratch.Path()))
    {
        // The server's record rightly holds the key from the authorization header.
        if (path.find("/server/") != std::string::npos) continue; // the test server's own record
        ++filesRead;
        EXPECT_EQ(ReadTextFile(path).find(kSecret), std::string::npos) << path;
    }
    // Guards the loop above against passing because it found nothing to read.
    EXPECT_GT(filesRead, 0) << "chatlogjson.txt was written";
    struct stat st;
    ASSERT_EQ(::stat((scratch / "VelquorV6/Logs/chatlogjson.txt").c_str(), &st), 0);
    // The mask keeps only the permission bits. The log holds chat text, so the file must be open
    // to its owner alone, and so must its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((scratch / "VelquorV6/Logs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
