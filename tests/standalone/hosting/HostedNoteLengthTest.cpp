// Note-ons reach hosted instruments with their lengths: a preview's with the long mark (its note-off comes
// when the key is let go), a keyswitch's with its own, a track note's with the note's.
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST2Plugin.h"

#include "framework/PApplication.h"
#include "library/Instrument.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"

#include "tests/standalone/hosting/HostedPluginTestSupport.h"
#include "tests/support/plugins/TestVST2Log.h"

#include <gtest/gtest.h>

#include <vector>

#include <dlfcn.h>

namespace hosted_note_length_test
{

namespace
{
using namespace hosting_test;

// Fetches the plug-in's event log through an exported function. RTLD_NOLOAD yields a handle only
// when the module is already resident, so a null return means no instance has brought it in yet;
// call this after LoadInstance.
TestVST2Log* LengthVST2Log()
{
    void* handle = ::dlopen(VQ_TEST_VST2, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    // The dlclose that follows drops only the reference taken by the dlopen above. The function
    // pointer stays usable because the loaded instance still holds the module.
    auto function = reinterpret_cast<TestVST2Log* (*)()>(::dlsym(handle, "VQTestVST2Log"));
    ::dlclose(handle);
    return function != nullptr ? function() : nullptr;
}

TEST(HostedNoteLength, PreviewsKeyswitchesAndTrackNotesCarryTheirLengths)
{
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    app.Run();
    HostedInstruments* instruments = HostedInstruments::Get();
    const instrument_id vst2 = instruments->LoadInstance(VQ_TEST_VST2, 77, 0);
    ASSERT_NE(vst2, 0u);
    TestVST2Log* log = LengthVST2Log();
    ASSERT_NE(log, nullptr);
    RTSongRendererHandler hub(nullptr, 48000);
    hub.AttachHostedInstruments(instruments);
    {
        // The inner scope ends the renderer's life while the hub still exists and before the
        // instruments are detached from it.
        AudioRenderer renderer;
        renderer.LinkToHub(&hub);
        Instrument setting;
        setting.kind = InstrumentKind::kVSTInstrument;
        setting.pluginInstance = vst2;
        VQMIDIEventList& timed = instruments->GetVST2Object(vst2)->TimedEvents();

        // A keyswitch (note 36 at velocity 90) and a controller (1 = 64) before the preview's note 64.
        const uint32_t articulation = (36u << 24) | (90u << 16) | (1u << 8) | 64u;
        // The packed articulation is 0x245A0140: note 36, velocity 90, controller 1, value 64,
        // from the high byte down. This one call queues all four events checked below.
        renderer.PlayPreviewEvent(&setting, 2, 64, 100, articulation);
        struct Expected
        {
            uint8_t kind, data1, data2;
            int32_t length;
            int64_t after; // frames after the preview's moment
        };
        // Kind 0 is a note-on, 1 a note-off and 0xB0 a controller. The keyswitch lasts 2000
        // frames, so its note-off lies 2000 frames on. Note 64 gets 480000 frames, ten seconds at
        // 48000, and no queued note-off.
        const Expected expected[] = {
            {0, 36, 90, 2000, 0},
            {0xB0, 1, 64, 0, 0},
            {0, 64, 100, 480000, 0},
            {1, 36, 64, 0, 2000},
        };
        ASSERT_EQ(timed.Count(), 4);
        // Times are compared relative to the first event, since the preview's absolute moment is
        // not set by the test.
        const int64_t p = timed.At(0).time;
        for (int32_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(timed.At(i).kind, expected[i].kind);
            EXPECT_EQ(timed.At(i).data1, expected[i].data1);
            EXPECT_EQ(timed.At(i).data2, expected[i].data2);
            EXPECT_EQ(timed.At(i).length, expected[i].length);
            EXPECT_EQ(timed.At(i).time - p, expected[i].after);
        }
        // Its release: a plain note-off.
        renderer.PlayPreviewEvent(&setting, 2, 64, 0, AudioRenderer::kNoArticulation);
        // Velocity 0 makes the call a release, and with no articulation it adds exactly one event,
        // four becoming five.
        ASSERT_EQ(timed.Count(), 5);
        // A track note: the note-on carries the note's length.
        renderer.PlayInstrumentNote(120.0f, &setting, 2, 0, 256, 62, 127, AudioRenderer::kNoArticulation);
        // Starting at -1 makes a missing note-on fail the comparison. The search goes by kind and
        // note, so it relies on no position in the list.
        int32_t trackLength = -1;
        for (int32_t i = 0; i < timed.Count(); ++i)
            if (timed.At(i).kind == 0 && timed.At(i).data1 == 62) trackLength = timed.At(i).length;
        EXPECT_EQ(trackLength, AudioRenderer::FramesForTicks(256, 120.0f, 48000));

        // The instrument reads the preview's length on its note-on.
        const int32_t before = log->events;
        int32_t count = 0;
        for (int64_t block = 0; block < 4; ++block)
        {
            std::vector<float> left(256), right(256);
            hub.RenderMIDI(false, 0, 0, 256, &count, nullptr, 0);
            hub.RenderAudio(false, 256, left.data(), right.data());
        }
        bool seen = false;
        for (int32_t i = before; i < log->events; ++i)
        {
            // The log is read as a ring of 256 entries: event 300 sits in slot 44. The mask on the
            // next line drops the channel, so 0x92 matches as 0x90.
            const uint8_t* status = log->lastStatus[i % 256];
            if ((status[0] & 0xF0) == 0x90 && status[1] == 64 && status[2] == 100)
            {
                seen = true;
                EXPECT_EQ(log->lastNoteLength[i % 256], 480000);
            }
        }
        // Without this flag the length check would pass unnoticed if the note-on had never
        // arrived.
        EXPECT_TRUE(seen) << "the preview's note-on reached the instrument";
        renderer.LinkToHub(nullptr);
    }
    hub.AttachHostedInstruments(nullptr);
    // Every reference is given back before the application quits.
    while (instruments->GetReferenceCount(vst2) > 0)
        instruments->ReleaseInstance(vst2);
    app.Quit();
}
} // namespace
} // namespace hosted_note_length_test
