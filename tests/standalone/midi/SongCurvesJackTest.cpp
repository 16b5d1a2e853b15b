// A song's controller curves on a MIDI-device track in the standalone: the messages they render reach the
// track's JACK MIDI port as the song plays, read back by a JACK client of the test on a dummy-backend server.
#include "library/Instrument.h"
#include "model/curves/MIDICCCurve.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/midi/JackMidiBackend.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSequencer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/support/JackMidiPeer.h"
#include "tests/support/JackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace song_curves_jack_test
{
namespace
{
using Bytes = jack_test::JackMidiPeer::Message;

TEST(SongCurvesJackTest, APitchBendAPressureAndAKeyPressureCurveReachTheTracksPort)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);

    struct Case
    {
        uint8_t controller;
        Bytes expected; // every message of its status
    };
    // The curves' own messages: a bend's 14 bits, a channel pressure's one data byte, a key pressure's value
    // on key 0.
    const Case cases[] = {
        {midicc::kPitchBend, {0xE2, 0x7F, 0x7F}},
        {midicc::kChannelAftertouch, {0xD2, 0x7F}},
        {midicc::kKeyPressure, {0xA2, 0x00, 0x7F}},
    };
    for (const Case& c : cases)
    {
        jack_test::JackMidiPeer peer;
        ASSERT_TRUE(peer.Open());
        RTMidiEventHandler input;
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [] { return true; };
        environment.hub = &input;
        auto manager = std::make_unique<MIDIDeviceManager>(std::make_unique<vq::midi::JackMidiBackend>(),
                                                           std::move(environment));
        ASSERT_EQ(manager->SetDefaultOutput(peer.InputName().c_str()), 0);

        auto song = hub_test::MakeSong(1);
        Track* track = hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 2, {{0, 128, 60}});
        track->midiOutputDevice = -1; // the default output
        MIDICCCurve* curve = track->AddCCCurve(c.controller, 0);
        ASSERT_NE(curve, nullptr);
        curve->SetDensity(128);
        curve->AddPoint(0, 1.0f);

        {
            RTSongRendererHandler hub{nullptr, 48000};
            auto sequencer = std::make_unique<RTSequencer>(); // its own timer thread, as the standalone's
            hub.AttachMIDIDevices(manager.get(), sequencer.get());
            auto* renderer = new RTSongRenderer(song.get(), false, false);
            hub.AddRenderer(renderer, song.get());
            renderer->Play(0, 0, -1, false, true);

            // The note, the curve's message(s) and the note's release a quarter of a second later.
            const auto isNote = [](const Bytes& m, uint8_t status)
            { return m.size() == 3 && m[0] == status && m[1] == 60; };
            const std::vector<Bytes> received = [&]
            {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                for (;;)
                {
                    std::vector<Bytes> got = peer.WaitForReceived(3, std::chrono::milliseconds(100));
                    const bool released =
                        std::any_of(got.begin(), got.end(), [&](const Bytes& m) { return isNote(m, 0x82); });
                    if (released || std::chrono::steady_clock::now() > deadline) return got;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }();
            renderer->Stop();
            hub.AttachMIDIDevices(nullptr, nullptr);
            sequencer.reset();

            int matching = 0;
            for (const Bytes& m : received)
                if (!m.empty() && m[0] == c.expected[0])
                {
                    EXPECT_EQ(m, c.expected) << "controller " << int(c.controller);
                    ++matching;
                }
            EXPECT_GE(matching, 1) << "controller " << int(c.controller) << ": " << received.size()
                                   << " messages";
            EXPECT_TRUE(std::any_of(received.begin(), received.end(),
                                    [&](const Bytes& m) { return isNote(m, 0x92); }));
        }
        manager.reset();
    }
}

} // namespace
} // namespace song_curves_jack_test
