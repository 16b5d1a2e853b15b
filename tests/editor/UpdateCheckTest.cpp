#include "editor/UpdateCheck.h"
#include "editor/UpdateCheckJob.h"
#include "editor/UpdateChecks.h"
#include "framework/PMessage.h"
#include "platform/net/HttpHelperProcess.h"
#include "tests/editor/UpdateTestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

using update_test::UpdateTestServer;

TEST(UpdateVersionReply, ComparesTheNamedVersionWithTheOwnOne)
{
    struct row
    {
        const char* reply;
        int32_t result;
        const char* version; // what the output holds after a 1
    };
    const row rows[] = {
        {"Latest version: 6.2.0", 0, ""},
        {"Latest version: 6.2.1", 1, "6.2.1"},
        {"Latest version: 6.2.0.3", 1, "6.2.0.3"},
        {"Latest version: 6.2.0.1", 0, ""},
        {"Latest version: 6.2.0.2", 0, ""},
        {"Latest version: 6.2.1b2", 1, "6.2.1b2"},
        {"Latest version: 6.2.0b5", 0, ""},
        {"Latest version: 6.2.0 Beta 9", 0, ""},
        {"Latest version: 6.1.9", 0, ""},
        {"Latest version: 7.0.0", 1, "7.0.0"},
        {"Latest version: 6.10.0", 1, "6.10.0"},
        {"latest version: 6.3.0", 1, "6.3.0"},
        // The text ends at a space, a line end or the start of a tag.
        {"<p>Latest version: 6.3.0<br>Download it now</p>", 1, "6.3.0"},
        {"Latest version: 6.3.0 beta 1", 1, "6.3.0"},
        {"Latest version: 6.2.1\r\nmore", 1, "6.2.1"},
        {"Latest version: 6.2.1\nmore", 1, "6.2.1"},
        // No marker, or a marker with no version after it.
        {"<html><body>500 Internal Server Error</body></html>", -1, ""},
        {"", -1, ""},
        {"Latest version:6.3.0", -1, ""},
        {"Latest version: <br>", -1, ""},
        {"Latest version: unknown", -1, ""},
    };
    for (const row& r : rows)
    {
        PString version;
        version.SetTo("unchanged");
        EXPECT_EQ(ParseLatestVersion(r.reply, &version), r.result) << r.reply;
        if (r.result == 1)
            EXPECT_STREQ(version.String(), r.version) << r.reply;
        else
            EXPECT_STREQ(version.String(), "unchanged") << r.reply;
    }
    EXPECT_EQ(ParseLatestVersion(nullptr, nullptr), -1);
}

TEST(UpdateVersionReply, OnlyAWholeVersionWithinItsBoundsReads)
{
    struct row
    {
        const char* text;
        bool reads;
        VersionInfo version;
    };
    const row rows[] = {
        {"6.2.1", true, {6, 2, 1, 0, 0, 0}},
        {"6.2.0.3", true, {6, 2, 0, 3, 0, 0}},
        {"7", true, {7, 0, 0, 0, 0, 0}},
        {"6.2.1b2", true, {6, 2, 1, 0, 1, 2}},
        {"6.3.0Beta4", true, {6, 3, 0, 0, 1, 4}},
        {"6.3.0BE12", true, {6, 3, 0, 0, 1, 12}},
        {"255.255.255.255", true, {255, 255, 255, 255, 0, 0}},
        // A number the record cannot hold is no version (not the low eight bits of one).
        {"6.258.0", false, {}},
        {"256.0.0", false, {}},
        {"6.2.0.99999999999999999999", false, {}},
        // Nothing, a lone dot, a mark without its number, other words and a fifth number.
        {"", false, {}},
        {"6.", false, {}},
        {".6.2", false, {}},
        {"6.2.1b", false, {}},
        {"6.2.1x", false, {}},
        {"6.2.1.0.1", false, {}},
        {"v6.2.1", false, {}},
        {"6.2.1bb2", false, {}},
    };
    for (const row& r : rows)
    {
        VersionInfo version;
        version.major = 99;
        EXPECT_EQ(ParseVersion(r.text, std::strlen(r.text), &version), r.reads) << r.text;
        if (!r.reads)
        {
            EXPECT_EQ(version.major, 99) << r.text << " left the record untouched";
            continue;
        }
        EXPECT_EQ(CompareVersions(version, r.version), 0) << r.text;
        EXPECT_EQ(version.beta, r.version.beta) << r.text;
        EXPECT_EQ(version.build, r.version.build) << r.text;
    }
    // Only the counted bytes are read: "6.2.1" of "6.2.15", and a text longer than any version is none.
    VersionInfo version;
    ASSERT_TRUE(ParseVersion("6.2.15", 5, &version));
    EXPECT_EQ(version.patch, 1);
    const std::string longText = "6.2.1" + std::string(100, '0');
    EXPECT_FALSE(ParseVersion(longText.c_str(), longText.size(), &version));
    EXPECT_FALSE(ParseVersion(nullptr, 3, &version));
    // A reply whose version does not read names none.
    PString out;
    EXPECT_EQ(ParseLatestVersion("Latest version: 6.258.0", &out), -1);
    EXPECT_EQ(ParseLatestVersion("Latest version: 6.3.0x", &out), -1);
}

TEST(UpdateVersionReply, ReleasesComeAfterTheirBetasAndBuildsCountLast)
{
    struct row
    {
        const char* older;
        const char* newer;
    };
    const row rows[] = {
        {"6.2.0b5", "6.2.0"}, {"6.2.0b1", "6.2.0b2"}, {"6.2.0", "6.2.0.1"},
        {"6.2.9", "6.3.0"},   {"6.9.9", "7.0.0b1"},   {"6.2.0 Beta 3", "6.2.0 BETA 4"},
    };
    for (const row& r : rows)
    {
        const VersionInfo older = VersionInfo::Parse(r.older);
        const VersionInfo newer = VersionInfo::Parse(r.newer);
        EXPECT_LT(CompareVersions(older, newer), 0) << r.older << " < " << r.newer;
        EXPECT_GT(CompareVersions(newer, older), 0) << r.newer << " > " << r.older;
        EXPECT_EQ(CompareVersions(newer, newer), 0) << r.newer;
    }
}

TEST(UpdateServerSetting, OnlyAPlainHostNameIsUsed)
{
    EXPECT_EQ(UpdateServerFromSettings(nullptr).host, kDefaultUpdateHost);
    PMessage settings;
    settings.SetString("updhost", "updates.example.org");
    EXPECT_EQ(UpdateServerFromSettings(&settings).host, "updates.example.org");
    const update_server defaults = UpdateServerFromSettings(&settings);
    EXPECT_EQ(defaults.port, 443);
    EXPECT_EQ(defaults.connectTimeoutMs, 10000);
    EXPECT_EQ(defaults.totalTimeoutMs, 30000);
    EXPECT_EQ(defaults.bodyCap, 64u * 1024u);
    EXPECT_EQ(defaults.caFile, "") << "the system's store";

    // A server of one's own: its port and the CA that vouches for it; a port that is none is 443.
    settings.SetInt32("updport", 8443);
    settings.SetString("updcafile", "/etc/velquor/mirror-ca.pem");
    EXPECT_EQ(UpdateServerFromSettings(&settings).port, 8443);
    EXPECT_EQ(UpdateServerFromSettings(&settings).caFile, "/etc/velquor/mirror-ca.pem");
    for (const int32_t port : {0, -1, 65536})
    {
        settings.SetInt32("updport", port);
        EXPECT_EQ(UpdateServerFromSettings(&settings).port, 443) << port;
    }

    for (const char* host : {"updates.example.org", "127.0.0.1", "a-b.example"})
        EXPECT_TRUE(IsPlainHostName(host)) << host;
    // Each of these would change what the address means: another user, port, path or scheme.
    for (const char* host : {"", "evil.example@updates.example.org", "host:8080", "host/path", "host?x=1",
                             "host#x", "-oProxy", "ho st", "file:///etc/passwd", "[::1]"})
    {
        EXPECT_FALSE(IsPlainHostName(host)) << host;
        update_server server;
        server.host = host;
        PString out;
        EXPECT_EQ(HttpsGet(server, update_request::kVersion, &out), -1) << host;
    }
}

// --- Against a TLS server on the loopback ------------------------------------------------------------------

class UpdateServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        ASSERT_TRUE(update_test::MakeCertificates(folder, "ca"));
        server = std::make_unique<UpdateTestServer>(folder, "ca");
        ASSERT_GT(server->Port(), 0);
    }
    void TearDown() override { vq::net::SetHttpHelperProgram(""); }

    update_server Server() const
    {
        update_server s;
        s.host = "127.0.0.1";
        s.port = server->Port();
        s.caFile = folder / "ca.pem";
        s.connectTimeoutMs = 2000;
        s.totalTimeoutMs = 3000;
        return s;
    }

    ScratchFolder folder;
    std::unique_ptr<UpdateTestServer> server;
};

// Every exchange with the server, made in the test's own process and through the standalone's network
// helper: both must give the same answers.
class UpdateServerExchange : public UpdateServerTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        UpdateServerTest::SetUp();
        vq::net::SetHttpHelperProgram(GetParam() ? VQ_NETWORK_HELPER : "");
    }
};

INSTANTIATE_TEST_SUITE_P(InProcessAndApart, UpdateServerExchange, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "ThroughTheHelper" : "InProcess"; });

TEST_P(UpdateServerExchange, AsksForTheVersionAndReadsTheAnswer)
{
    server->SetReply(200, 0, "<html>Latest version: 6.3.1<br></html>");
    PString version;
    EXPECT_EQ(CheckForUpdate(Server(), &version), 1);
    EXPECT_STREQ(version.String(), "6.3.1");
    server->SetReply(200, 0, "Latest version: 6.2.0");
    EXPECT_EQ(CheckForUpdate(Server(), &version), 0);

    server->SetReply(200, 0, "Latest version: 7.0.0");
    EXPECT_EQ(CheckForNextMajorVersion(Server()), 1);
    server->SetReply(200, 0, "Latest version: 6.9.0");
    EXPECT_EQ(CheckForNextMajorVersion(Server()), 0);

    PString models;
    server->SetReply(200, 0, "model-a\nmodel-b\n");
    EXPECT_EQ(HttpsGet(Server(), update_request::kModelList, &models, "kind=chat"), 0);
    EXPECT_STREQ(models.String(), "model-a\nmodel-b\n");

    const std::string requests = server->Requests();
    EXPECT_EQ(requests.rfind("/vqupdatewin.php?", 0), 0u) << requests;
    EXPECT_NE(requests.find("\n/v7.php\n"), std::string::npos) << requests;
    EXPECT_NE(requests.find("\n/model.php?kind=chat\n"), std::string::npos) << requests;
}

TEST_P(UpdateServerExchange, BadRepliesErrorPagesAndOversizedBodiesGiveMinusOne)
{
    struct row
    {
        const char* what;
        int status;
        std::string body;
        int32_t update;
        int32_t nextMajor;
    };
    const std::string filler(64 * 1024, 'x');
    const row rows[] = {
        {"no marker", 200, "<html><body>Welcome</body></html>", -1, 0},
        {"empty body", 200, "", -1, 0},
        {"marker without version", 200, "Latest version: ", -1, 0},
        {"binary noise", 200, std::string("\x00\xff\x01Latest", 9), -1, 0},
        {"error page with a marker", 500, "Latest version: 7.0.0", -1, -1},
        {"not found", 404, "<html>Not found</html>", -1, -1},
        {"one byte over the cap", 200, "Latest version: 7.0.0 " + filler.substr(0, 64 * 1024 - 21), -1, -1},
        {"far over the cap", 200, "Latest version: 7.0.0 " + filler + filler, -1, -1},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        server->SetReply(r.status, 0, r.body);
        PString version;
        EXPECT_EQ(CheckForUpdate(Server(), &version), r.update);
        EXPECT_EQ(CheckForNextMajorVersion(Server()), r.nextMajor);
    }
    // Exactly at the cap is still a reply.
    server->SetReply(200, 0, "Latest version: 7.0.0 " + filler.substr(0, 64 * 1024 - 22));
    EXPECT_EQ(CheckForNextMajorVersion(Server()), 1);
}

TEST_P(UpdateServerExchange, AServerTheCAsDoNotVouchForIsNotBelieved)
{
    ASSERT_TRUE(update_test::MakeCertificates(folder, "other"));
    server->SetReply(200, 0, "Latest version: 7.0.0");
    update_server s = Server();
    // The server's certificate is signed by "ca", which this client does not trust.
    s.caFile = folder / "other.pem";
    PString version;
    EXPECT_EQ(CheckForUpdate(s, &version), -1);
    // The system's store does not know the test CA either.
    s.caFile.clear();
    EXPECT_EQ(CheckForNextMajorVersion(s), -1);
    // Nor is the name checked away: the certificate is for 127.0.0.1, not localhost.
    s = Server();
    s.host = "localhost";
    EXPECT_EQ(CheckForNextMajorVersion(s), -1);
    // The same server with its own CA is believed.
    EXPECT_EQ(CheckForNextMajorVersion(Server()), 1);
}

// A port that takes connections into its backlog and never says a word: the TLS handshake waits for ever.
class SilentPort
{
public:
    SilentPort()
    {
        fSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fSocket < 0 || ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fSocket, 8) != 0 ||
            ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        fPort = ntohs(address.sin_port);
    }
    ~SilentPort()
    {
        if (fSocket >= 0) ::close(fSocket);
    }
    int Port() const { return fPort; }

private:
    int fSocket = -1;
    int fPort = 0;
};

TEST_P(UpdateServerExchange, ServersThatNeverAnswerTimeOut)
{
    SilentPort silent;
    ASSERT_GT(silent.Port(), 0);
    update_server s = Server();
    s.port = silent.Port();
    s.totalTimeoutMs = 300;
    PString version;
    EXPECT_EQ(CheckForUpdate(s, &version), -1);

    // Handshake done, then no answer within the time.
    server->SetReply(200, 30, "Latest version: 7.0.0");
    s = Server();
    s.totalTimeoutMs = 300;
    EXPECT_EQ(CheckForNextMajorVersion(s), -1);
}

// Nobody at the address (a port that stopped listening, a name that does not resolve) is told apart from a
// server that answered badly: a machine without network meets it at every start.
TEST_P(UpdateServerExchange, NoConnectionAtAllIsToldApart)
{
    update_server s = Server();
    {
        SilentPort closed;
        ASSERT_GT(closed.Port(), 0);
        s.port = closed.Port();
    }
    PString version;
    EXPECT_EQ(CheckForUpdate(s, &version), kUpdateServerUnreachable);
    s.host = "no-such-host.invalid";
    EXPECT_EQ(CheckForUpdate(s, &version), kUpdateServerUnreachable);
    EXPECT_EQ(CheckForNextMajorVersion(s), -1) << "the probe only says whether it learnt of version 7";
}

// A helper that cannot be started leaves the request to the program itself; one that ends without a whole
// answer (or answers with something else) fails the check as a server's bad answer would, never worse.
TEST_F(UpdateServerTest, AHelperThatFailsFailsOnlyTheCheck)
{
    server->SetReply(200, 0, "Latest version: 6.3.0");
    const std::string garbled = folder / "garbled";
    WriteTextFile(garbled, "#!/bin/sh\ncat > /dev/null\nprintf 'VQHR1 not an answer'\n");
    ASSERT_EQ(chmod(garbled.c_str(), 0755), 0);
    struct helper_case
    {
        std::string what;
        std::string program;
        int32_t result;
    };
    const helper_case cases[] = {
        {"no such program", folder / "missing-helper", 1},
        {"a file that is no program", folder / "ca.pem", 1},
        {"ends at once without a word", "/bin/true", -1},
        {"answers with damaged bytes", garbled, -1},
    };
    for (const helper_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vq::net::SetHttpHelperProgram(c.program);
        PString version;
        EXPECT_EQ(CheckForUpdate(Server(), &version), c.result);
        EXPECT_STREQ(version.String(), c.result == 1 ? "6.3.0" : "");
    }
}

// A helper started ahead (as a start whose check is due does, while its libraries load) takes the next
// request; the one after it starts a helper of its own.
TEST_F(UpdateServerTest, AHelperStartedAheadTakesTheNextRequest)
{
    EXPECT_FALSE(vq::net::StartHttpHelperAhead()) << "no helper is set";
    server->SetReply(200, 0, "Latest version: 6.3.0");
    const std::string starts = folder / "starts";
    const std::string counting = folder / "counting-helper";
    WriteTextFile(counting, "#!/bin/sh\necho started >> '" + starts + "'\nexec '" VQ_NETWORK_HELPER "'\n");
    ASSERT_EQ(chmod(counting.c_str(), 0755), 0);
    vq::net::SetHttpHelperProgram(counting);
    ASSERT_TRUE(vq::net::StartHttpHelperAhead());
    EXPECT_TRUE(vq::net::StartHttpHelperAhead()) << "one waits already";
    PString version;
    EXPECT_EQ(CheckForUpdate(Server(), &version), 1);
    EXPECT_EQ(ReadTextFile(starts), "started\n");
    EXPECT_EQ(CheckForUpdate(Server(), &version), 1);
    EXPECT_EQ(ReadTextFile(starts), "started\nstarted\n");
}

// The window build's check found the program up to date: the helper for the notice's probe starts while the
// pages are built, and the probe takes it. After any other result no probe follows and no helper starts.
TEST_F(UpdateServerTest, TheStartsProbeFindsItsHelperStarted)
{
    server->SetReply(200, 0, "Latest version: 6.2.0");
    const std::string starts = folder / "starts";
    const std::string counting = folder / "counting-helper";
    WriteTextFile(counting, "#!/bin/sh\necho started >> '" + starts + "'\nexec '" VQ_NETWORK_HELPER "'\n");
    ASSERT_EQ(chmod(counting.c_str(), 0755), 0);
    vq::net::SetHttpHelperProgram(counting);
    UpdateChecks checks([]() -> UIWindowBase* { return nullptr; });
    checks.SetUpdateServer(Server());
    PString version;
    ASSERT_EQ(checks.CheckNow(&version), 0);
    EXPECT_EQ(ReadTextFile(starts), "started\n");
    checks.PrepareStartProbe(0);
    // Started by the preparation itself, before the probe asks.
    for (int wait = 0; wait < 100 && ReadTextFile(starts) != "started\nstarted\n"; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadTextFile(starts), "started\nstarted\n");
    checks.ShowStartUpdateNotice(0);
    EXPECT_FALSE(checks.TakeUpgradeQuestionDue()) << "the probe heard of no version 7";
    EXPECT_EQ(ReadTextFile(starts), "started\nstarted\n")
        << "the probe asked through the helper started ahead";

    for (const int32_t result : {1, -1, kUpdateServerUnreachable})
        checks.PrepareStartProbe(result);
    UpdateChecks installed([]() -> UIWindowBase* { return nullptr; });
    installed.SetUpdateChecker([](PString*) { return 0; }, [] { return 0; });
    installed.PrepareStartProbe(0);
    // A helper started by mistake would have said so by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadTextFile(starts), "started\nstarted\n");
}

TEST(UpdateCheckJob, TheCallerGoesOnWhileTheCheckWaits)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    bool checking = false;
    UpdateCheckJob job({},
                       [&](const update_server&, PString* version)
                       {
                           std::unique_lock lock(mutex);
                           checking = true;
                           changed.notify_all();
                           changed.wait(lock, [&] { return release; });
                           version->SetTo("6.3.0");
                           return 1;
                       });
    std::promise<std::pair<int32_t, std::string>> result;
    ASSERT_TRUE(job.Start(
        [&](int32_t r, const PString& version) {
            result.set_value({r, version.String()});
        }));
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return checking; });
    }
    // The check is held inside; the caller has long returned and cannot start a second one.
    EXPECT_TRUE(job.IsRunning());
    EXPECT_FALSE(job.Start([](int32_t, const PString&) {}));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    const auto [value, version] = result.get_future().get();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(version, "6.3.0");
}

// In the program or in the network helper (which is then ended), a stop ends the request at once.
TEST(UpdateCheckJob, StoppingEndsARequestToASilentServer)
{
    SilentPort silent;
    ASSERT_GT(silent.Port(), 0);
    for (const char* helper : {"", VQ_NETWORK_HELPER})
    {
        SCOPED_TRACE(*helper != '\0' ? "through the helper" : "in the process");
        vq::net::SetHttpHelperProgram(helper);
        update_server s;
        s.host = "127.0.0.1";
        s.port = silent.Port();
        // Long enough that only the stop can end the request within the test.
        s.connectTimeoutMs = 60000;
        s.totalTimeoutMs = 60000;
        UpdateCheckJob job(s);
        std::promise<int32_t> result;
        ASSERT_TRUE(job.Start([&](int32_t r, const PString&) { result.set_value(r); }));
        auto future = result.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        job.Stop();
        EXPECT_FALSE(job.IsRunning());
        ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(future.get(), -1);
    }
    vq::net::SetHttpHelperProgram("");
}

} // namespace
