// Live input played through a track on a MIDI device: when the target moves to another track, the notes
// still held are released on the device they went to.
#include "MIDIDeviceRig.h"

#include "model/song/Song.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

namespace
{

MIDIDeviceManager* gManager = nullptr;

void Release(uint8_t channel, uint8_t note, int32_t port)
{
    gManager->NoteOff(channel, note, 0, port);
}

TEST(MIDIDeviceLiveTarget, MovingTheTargetReleasesTheHeldNotesOnThePreviousDevice)
{
    midi_rig::MIDIDeviceRig rig;
    gManager = rig.manager.get();
    rig.hub.SetDeviceNoteOff(&Release);
    // The rig's own callback takes every message: here the input plays on the target.
    rig.hub.RemoveMIDIInputCallback(&midi_rig::MIDIDeviceRig::Heard, &rig);
    ASSERT_EQ(rig.manager->OpenPort("Synth C"), 2);
    Song song;
    auto* first = new Track(Track::kTypeMIDI, 1, nullptr, &song, false);
    first->channel = 3;
    first->midiOutputDevice = 2;
    song.AddTrack(first);
    auto* second = new Track(Track::kTypeMIDI, 2, nullptr, &song, false);
    song.AddTrack(second);
    ASSERT_EQ(first->instrument.kind, InstrumentKind::kMIDI);

    rig.hub.SetLiveTarget(first, nullptr);
    rig.hub.ProcessMIDIInput(0x643C90);
    rig.hub.ProcessMIDIInput(0x644090);
    rig.hub.ProcessMIDIInput(0x004080); // released already
    rig.fake->ClearSent();
    rig.hub.SetLiveTarget(second, nullptr);
    EXPECT_EQ(rig.Messages(2), (midi_rig::Messages{{0x83, 0x3C, 0}}));

    // Clearing the target releases nothing.
    rig.hub.ProcessMIDIInput(0x644890);
    rig.fake->ClearSent();
    rig.hub.SetLiveTarget(nullptr, nullptr);
    EXPECT_TRUE(rig.fake->Sent().empty());
    gManager = nullptr;
}

} // namespace
