// The tests' JACK capture marks where the server went on without it: a capture thread held up on a loaded
// machine may miss periods (its recording then jumps on) or only be called late for them, and the playback
// cases do not judge a note to the frame across such a mark. Before the marks, a jump inside a note's window
// of analysis took the note's fundamental out, and a case reported a note at the wrong pitch that the
// program had played right.
#include "JackCapture.h"

#include "tests/support/JackClientName.h"
#include "tests/support/JackServer.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace
{

// A client that plays, on "out_1" and "out_2", a value made from the server's frame of each sample.
class FramePlayer
{
public:
    static float ValueAt(uint32_t frame) { return static_cast<float>(frame % 4093 + 1) / 4096.0f; }

    bool Open()
    {
        jack_status_t status{};
        fClient = jack_client_open(fName.c_str(), JackNoStartServer, &status);
        if (fClient == nullptr) return false;
        for (int i = 0; i < 2; ++i)
            fPorts[i] = jack_port_register(fClient, ("out_" + std::to_string(i + 1)).c_str(),
                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(fClient, &FramePlayer::Process, this);
        return fPorts[0] != nullptr && fPorts[1] != nullptr && jack_activate(fClient) == 0;
    }
    ~FramePlayer()
    {
        if (fClient == nullptr) return;
        jack_deactivate(fClient);
        jack_client_close(fClient);
    }
    const std::string& Name() const { return fName; }

private:
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* player = static_cast<FramePlayer*>(self);
        const jack_nframes_t first = jack_last_frame_time(player->fClient);
        for (jack_port_t* port : player->fPorts)
        {
            auto* out = static_cast<float*>(jack_port_get_buffer(port, frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                out[i] = ValueAt(first + i);
        }
        return 0;
    }

    std::string fName = jack_test::OwnClientName("vqframes");
    jack_client_t* fClient = nullptr;
    jack_port_t* fPorts[2] = {nullptr, nullptr};
};

} // namespace

TEST(JackCapture, EveryJumpInTheRecordingLiesAtAMarkAndEveryFrameIsKnownByItsServerFrame)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    FramePlayer player;
    ASSERT_TRUE(player.Open());
    constexpr int kRate = jack_test::JackServer::kSampleRate;
    JackCapture capture(int64_t{kRate} * 4);
    ASSERT_TRUE(capture.Open());
    ASSERT_TRUE(capture.ConnectFrom(player.Name()));
    const auto waitFor = [&](int64_t frames)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (capture.Frames() < frames && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return capture.Frames() >= frames;
    };
    ASSERT_TRUE(waitFor(kRate / 4));
    // Four periods and a half: the server goes on without the capture meanwhile.
    const int64_t period = capture.ServerPeriod();
    const int64_t heldAt = capture.Frames();
    capture.HoldNextPeriod(std::chrono::microseconds(4500 * period * 1000 / kRate));
    ASSERT_TRUE(waitFor(capture.Frames() + kRate / 2));
    capture.Close();

    const std::vector<int64_t> jumps = capture.FrameJumps();
    ASSERT_FALSE(jumps.empty()) << "the server did not go on without the held capture";
    const auto held =
        std::find_if(jumps.begin(), jumps.end(),
                     [&](int64_t jump) { return jump >= heldAt && jump <= heldAt + 3 * period; });
    ASSERT_NE(held, jumps.end()) << "no mark where the capture was held (" << heldAt << ")";
    // A server frame of the periods missed meanwhile is found at the first frame recorded after them.
    EXPECT_EQ(capture.IndexOfFrameTime(capture.FrameTimeAt(*held) - 1), *held);
    // The value played at each frame tells which frame a recorded sample is: consecutive samples are
    // consecutive frames everywhere but at a mark.
    const std::vector<float>& left = capture.Left();
    const auto frameOf = [](float value) { return static_cast<int>(std::lround(value * 4096.0f)) - 1; };
    int64_t jumpsFound = 0;
    // The first periods may come before the player's connection is in the graph (silence).
    for (int64_t i = kRate / 8 + 1; i < capture.Frames(); ++i)
    {
        const float before = left[static_cast<size_t>(i - 1)];
        const float value = left[static_cast<size_t>(i)];
        ASSERT_NE(value, 0.0f) << "frame " << i << " of the recording is silent";
        // Away from the marks, each recorded frame's server frame, and the way back.
        if (!capture.NearAJump(i, period))
        {
            ASSERT_EQ(frameOf(value), static_cast<int>(capture.FrameTimeAt(i) % 4093)) << "frame " << i;
            ASSERT_EQ(capture.IndexOfFrameTime(capture.FrameTimeAt(i)), i);
        }
        if (frameOf(value) == (frameOf(before) + 1) % 4093) continue;
        ++jumpsFound;
        EXPECT_NE(std::find(jumps.begin(), jumps.end(), i), jumps.end())
            << "the recording jumps at frame " << i << " without a mark";
    }
    std::printf("the capture held for 4.5 periods: %zu marks, %lld jumps in the recording\n", jumps.size(),
                static_cast<long long>(jumpsFound));
}
