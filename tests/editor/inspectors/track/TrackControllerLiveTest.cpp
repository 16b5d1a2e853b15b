// A controller slider's value as the track's sound hears it at once: the bytes a MIDI track's output gets
// (14-bit controllers as their coarse and fine parts), what is never sent, and a sound-font track whose
// volume controller FluidSynth plays louder and softer while a note holds.
#include "editor/inspectors/MIDIControllerRows.h"

#include "editor/TESKEditor.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace
{
constexpr int32_t kLiveRate = 48000;
constexpr int32_t kLiveBlock = 480;

using LiveSent = std::tuple<int, int, int>; // status, data 1, data 2

class TrackControllerLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song = hub_test::MakeSong(2);
        song->outputSampleRate = kLiveRate;
        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        editor->SetSong(song.get());
        run.withAudio = false;
        run.Block(kLiveBlock);
    }
    void TearDown() override
    {
        editor->SetSong(nullptr);
        editor.reset();
        if (font >= 0) roster.Unload(font);
    }
    // What the host got in the next block.
    std::vector<LiveSent> SentNext()
    {
        const size_t first = run.events.size();
        run.Block(kLiveBlock);
        std::vector<LiveSent> sent;
        for (size_t i = first; i < run.events.size(); ++i)
            sent.emplace_back(run.events[i].status, run.events[i].data1, run.events[i].data2);
        return sent;
    }

    SF2Roster roster{0.5f, false, false, nullptr, kLiveRate};
    RTSongRendererHandler hub{&roster, kLiveRate};
    hub_test::HostRun run{hub};
    std::unique_ptr<Song> song;
    std::unique_ptr<TESKEditor> editor;
    int32_t font = -1;
};

TEST_F(TrackControllerLiveTest, AMIDITrackGetsItsControllersBytesAtOnce)
{
    Track* track = hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0x03, {});
    struct live_case
    {
        int controller;
        int32_t value;
        std::vector<LiveSent> sent;
    };
    const std::vector<live_case> cases = {
        {91, 64, {{0xB3, 91, 64}}},
        {64, 127, {{0xB3, 64, 127}}},
        // Modulation and volume are 14-bit: coarse on 1 (7), fine on 33 (39).
        {1, 8193, {{0xB3, 1, 64}, {0xB3, 33, 1}}},
        {7, 12800, {{0xB3, 7, 100}, {0xB3, 39, 0}}},
        {128, 16383, {{0xE3, 0x7F, 0x7F}}},
        {128, 8192, {{0xE3, 0x00, 0x40}}},
        {131, 90, {{0xD3, 90, 0}}},
        // Note-off velocity, key pressure and note number are never sent live.
        {130, 50, {}},
        {132, 50, {}},
        {133, 50, {}},
    };
    for (const live_case& c : cases)
    {
        SCOPED_TRACE(c.controller);
        SendControllerLive(editor.get(), track, c.controller, c.value);
        EXPECT_EQ(SentNext(), c.sent);
    }
    // A track played by a hosted instance has its own way in.
    track->instrument.pluginInstance = 7;
    SendControllerLive(editor.get(), track, 7, 64);
    EXPECT_TRUE(SentNext().empty());
}

TEST_F(TrackControllerLiveTest, ASoundFontTracksVolumeIsHeardWhileItsNoteHolds)
{
    if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
    font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GE(font, 0);
    // A church organ holds its level as long as the key is down.
    constexpr int32_t kOrgan = 19;
    Track* organ = hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 2, {});
    organ->instrument.fontId = font;
    organ->instrument.program = kOrgan;
    roster.SetChannelProgram(font, kOrgan, 0, 2);
    run.withAudio = true;
    const auto peakOver = [&](int64_t frames)
    {
        const int64_t from = run.frame;
        run.Run(run.frame + frames, kLiveBlock);
        return std::max(PeakOf(run.left, static_cast<size_t>(from), static_cast<size_t>(run.frame)),
                        PeakOf(run.right, static_cast<size_t>(from), static_cast<size_t>(run.frame)));
    };

    editor->GetAudioRenderer()->PlayTrackNote(organ, 0, 256 * 16, 60, 100, AudioRenderer::kNoArticulation);
    // Volume is a 14-bit controller: its slider goes to 16383.
    SendControllerLive(editor.get(), organ, 7, 16383);
    peakOver(kLiveRate / 4);
    const float full = peakOver(kLiveRate / 4);
    ASSERT_GT(full, 0.01f);
    SendControllerLive(editor.get(), organ, 7, 20 << 7);
    peakOver(kLiveRate / 20);
    const float soft = peakOver(kLiveRate / 4);
    EXPECT_LT(soft, full * 0.25f);
    EXPECT_GT(soft, 0.0f) << "the note still sounds";
    SendControllerLive(editor.get(), organ, 7, 16383);
    peakOver(kLiveRate / 20);
    EXPECT_GT(peakOver(kLiveRate / 4), full * 0.7f);
    EXPECT_TRUE(std::none_of(run.events.begin(), run.events.end(),
                             [](const hub_test::SentEvent& e) { return (e.status & 0xF0) == 0xB0; }))
        << "a sound-font track's controller goes to its slot, not to the host";

    // A slot the synthesiser does not have changes nothing.
    organ->channel = 70;
    SendControllerLive(editor.get(), organ, 7, 0);
    EXPECT_GT(peakOver(kLiveRate / 4), full * 0.7f);
}
} // namespace
