// An all-notes-off among a block's events reaches a hosted VST3 instrument as the note-offs of what it holds,
// at the moment the controller was due within the block, not at the block's start.
#include "standalone/hosting/HostedInstruments.h"

#include "framework/PApplication.h"
#include "playback/RTSongRendererHandler.h"

#include "tests/standalone/hosting/HostedPluginTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vst3_all_notes_off_test
{

namespace
{
using namespace hosting_test;

TEST(VST3AllNotesOff, TheNoteOffsComeAtTheControllersOffset)
{
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    app.Run();
    HostedInstruments* instruments = HostedInstruments::Get();
    const instrument_id synth = instruments->LoadInstance(SynthBundle().c_str(), 77, 0);
    ASSERT_NE(synth, 0u);
    ClearSynthLog();
    test_synth::Log* log = SynthLog();
    ASSERT_NE(log, nullptr);

    RTSongRendererHandler hub(nullptr, 48000);
    hub.AttachHostedInstruments(instruments);
    std::vector<float> left(256), right(256);
    // Two starts of note 60, one of 64 and one of the top note 127 on channel byte 3, one of 62 on channel
    // byte 4 (which keeps sounding), then all notes off on channel byte 3 at frame 100 of the block.
    int32_t count = 0;
    hub.RenderMIDI(false, 0, 0, 256, &count, nullptr, 0);
    ASSERT_TRUE(instruments->AppendBlockEvent(synth, 0, 0, 3, 60, 100));
    ASSERT_TRUE(instruments->AppendBlockEvent(synth, 10, 0, 3, 60, 100));
    ASSERT_TRUE(instruments->AppendBlockEvent(synth, 20, 0, 3, 64, 100));
    ASSERT_TRUE(instruments->AppendBlockEvent(synth, 30, 0, 3, 127, 100));
    ASSERT_TRUE(instruments->AppendBlockEvent(synth, 40, 0, 4, 62, 100));
    ASSERT_TRUE(instruments->AppendBlockEvent(synth, 100, 0xB0, 3, 123, 0));
    hub.RenderAudio(false, 256, left.data(), right.data());

    std::vector<std::pair<int32_t, int32_t>> offs; // pitch, offset
    int32_t ons = 0;
    for (int32_t i = 0; i < log->eventCount; ++i)
    {
        const test_synth::LoggedEvent& event = log->events[i];
        if (event.type == 0) ++ons; // the SDK's kNoteOnEvent
        if (event.type == 1) offs.emplace_back(event.pitch, event.offset);
    }
    EXPECT_EQ(ons, 5);
    EXPECT_EQ(offs, (std::vector<std::pair<int32_t, int32_t>>{{60, 100}, {60, 100}, {64, 100}, {127, 100}}));

    hub.AttachHostedInstruments(nullptr);
    while (instruments->GetReferenceCount(synth) > 0)
        instruments->ReleaseInstance(synth);
    app.Quit();
}
} // namespace
} // namespace vst3_all_notes_off_test
