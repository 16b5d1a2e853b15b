// The control surface's lights: what a mute, solo or selection change sends on the MCU output.
#include "standalone/MCUFeedback.h"

#include "midi/MIDIDeviceRig.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

namespace
{

using midi_rig::Bytes;
using midi_rig::Messages;

// A light as the surface gets it: the note-on, then its note-off.
Messages Light(uint8_t note, bool lit)
{
    return {Bytes{0x90, note, static_cast<uint8_t>(lit ? 127 : 0)}, Bytes{0x80, note, 0}};
}

Messages Join(std::initializer_list<Messages> parts)
{
    Messages all;
    for (const Messages& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(MCUFeedback, ChangedLightsFollowTheFirstEightMixerTracks)
{
    midi_rig::MIDIDeviceRig rig;
    ASSERT_EQ(rig.manager->SetMCUOutput("Synth B"), 0);
    Song song;
    auto* folder = new Track(Track::kTypeFolder, 1, nullptr, &song, false); // not a mixer track
    song.tracks.AddItem(folder);
    for (int id = 2; id <= 11; ++id)
        song.tracks.AddItem(new Track(Track::kTypeMIDI, id, nullptr, &song, false));
    song.muteChanged = 0;
    song.selectionChanged = 0;

    // Nothing changed: nothing is sent.
    SendMCUFeedback(song, *rig.manager);
    EXPECT_TRUE(rig.Messages(1).empty());

    song.tracks.ItemAt(2)->SetMute(true); // mixer track 1
    ASSERT_EQ(song.muteChanged, 1);
    SendMCUFeedback(song, *rig.manager);
    Messages expected;
    for (int i = 0; i < 8; ++i)
        expected = Join({expected, Light(static_cast<uint8_t>(16 + i), i == 1),
                         Light(static_cast<uint8_t>(8 + i), false)});
    EXPECT_EQ(rig.Messages(1), expected);
    EXPECT_EQ(song.muteChanged, 0);

    rig.fake->ClearSent();
    song.tracks.ItemAt(1)->SetSelected(true); // mixer track 0
    ASSERT_EQ(song.selectionChanged, 1);
    SendMCUFeedback(song, *rig.manager);
    expected.clear();
    for (int i = 0; i < 8; ++i)
        expected = Join({expected, Light(static_cast<uint8_t>(24 + i), i == 0)});
    EXPECT_EQ(rig.Messages(1), expected);
    EXPECT_EQ(song.selectionChanged, 0);
}

} // namespace
