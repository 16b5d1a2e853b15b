// The standalone's block render on the real playback hub and FluidSynth: what the device plays comes from
// the hub at the block the render thread chose, with the hub's clock at that block.
#include "AudioDeviceRig.h"

#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

TEST(AudioHubBlock, TheDevicePlaysTheHubsBlocksAndTheMIDIDevicesGetTheirEvents)
{
    SF2Roster roster(0.5f, false, false, nullptr, 48000);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0) << roster.LastError();
    roster.SetChannelProgram(font, 0, 0, 0);
    RTSongRendererHandler hub(&roster, 48000);
    DeviceRig rig;
    rig.renderer.LinkToHub(&hub);
    rig.blocking->framesPerBuffer = 480;
    ASSERT_EQ(rig.renderer.SetDevice("ALSA", "default", 48000, 10, 0, true, nullptr), 0);

    struct Received
    {
        int64_t position;
        uint8_t status;
        uint8_t data1;
    };
    std::vector<Received> received;
    rig.engine->SetMIDISink(
        [&](const MIDIOutputEvent* events, int32_t count, int64_t position, int32_t)
        {
            for (int32_t i = 0; i < count; ++i)
                received.push_back({position, events[i].status, events[i].data1});
        });

    std::vector<int16_t> pcm(960);
    const auto playBlock = [&]
    {
        StreamFillCallback(pcm.data(), 480);
        rig.engine->RenderNextBlock();
    };
    playBlock();
    // A message to a MIDI device at "now" goes out with the next block rendered.
    rig.renderer.SendNoteOn(0x10, 64, 90);
    roster.QueueEvent(roster.Frame(), 0x90, 0, 60, 110);
    playBlock();
    EXPECT_EQ(rig.renderer.OutputPosition(), rig.engine->RenderedPosition() + 480);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].position, 2 * 480);
    EXPECT_EQ(received[0].status, 0x90);
    EXPECT_EQ(received[0].data1, 64);

    // The synthesiser's note reaches the device within a few blocks.
    int32_t loudest = 0;
    for (int i = 0; i < 20; ++i)
    {
        playBlock();
        for (const int16_t sample : pcm)
            loudest = std::max(loudest, std::abs(static_cast<int32_t>(sample)));
    }
    EXPECT_GT(loudest, 300);
    EXPECT_EQ(rig.engine->UnderrunCount(), 1); // the very first call, before anything was rendered
    EXPECT_GT(rig.renderer.Peak(0), 0.0f);
}
