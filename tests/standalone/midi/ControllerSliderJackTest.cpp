// A MIDI controller slider on a MIDI-device track in the standalone: the value reaches the track's JACK MIDI
// port at once, read back by a JACK client of the test on a dummy-backend server (14-bit controllers as their
// coarse and then their fine part).
#include "editor/inspectors/MIDIControllerRows.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/midi/JackMidiBackend.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSequencer.h"
#include "playback/RTSongRendererHandler.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/support/JackMidiPeer.h"
#include "tests/support/JackServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
TEST(ControllerSliderJackTest, TheSlidersValueArrivesAtTheTracksPort)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    jack_test::JackMidiPeer peer;
    ASSERT_TRUE(peer.Open());
    RTMidiEventHandler input;
    MIDIDeviceManager::Environment environment;
    environment.applicationExists = [] { return true; };
    environment.hub = &input;
    auto manager = std::make_unique<MIDIDeviceManager>(std::make_unique<vq::midi::JackMidiBackend>(),
                                                       std::move(environment));
    ASSERT_EQ(manager->SetDefaultOutput(peer.InputName().c_str()), 0);

    RTSongRendererHandler hub{nullptr, 48000};
    auto sequencer = std::make_unique<RTSequencer>(); // its own timer thread, as the standalone's MIDI clock
    hub.AttachMIDIDevices(manager.get(), sequencer.get());
    AudioRenderer renderer;
    renderer.LinkToHub(&hub);
    auto song = hub_test::MakeSong(2);
    Track* track = hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 2, {});
    track->midiOutputDevice = -1; // the default output

    SendControllerLive(&renderer, track, 1, 8193);
    SendControllerLive(&renderer, track, 91, 64);
    SendControllerLive(&renderer, track, 128, 16383);
    using Bytes = jack_test::JackMidiPeer::Message;
    EXPECT_EQ(peer.WaitForReceived(4),
              (std::vector<Bytes>{{0xB2, 1, 64}, {0xB2, 33, 1}, {0xB2, 91, 64}, {0xE2, 0x7F, 0x7F}}));

    hub.AttachMIDIDevices(nullptr, nullptr);
    sequencer.reset();
    manager.reset();
}
} // namespace
