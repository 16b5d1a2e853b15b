// The start of playback hands every track's gain to its synthesiser channel again: a song read beside the
// composition may have set the gain of a channel one of its tracks plays on.
#include "editor/TESKEditor.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackSoundOutput.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int32_t kPlayStartRate = 48000;

TEST(TrackGainPlayStart, PlayingPutsEveryTracksGainBackOnItsChannel)
{
    SF2Roster roster{0.5f, false, false, nullptr, kPlayStartRate};
    RTSongRendererHandler hub{&roster, kPlayStartRate};
    SetTrackSoundOutput(&roster);
    std::unique_ptr<Song> song = hub_test::MakeSong(2);
    song->outputSampleRate = kPlayStartRate;
    Track* soundFont = hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 2, {{0, 256, 60}});
    Track* device = hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 3, {{0, 256, 64}});
    soundFont->SetVolume(0.5f);
    device->SetVolume(0.25f);
    // Another song's tracks on the same channels.
    roster.SetChannelGain(2, 1.5f);
    roster.SetChannelGain(3, 1.5f);

    auto editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
    editor->SetSong(song.get());
    editor->PlaySong({});
    EXPECT_FLOAT_EQ(roster.ChannelGain(2), 0.5f);
    EXPECT_FLOAT_EQ(roster.ChannelGain(3), 1.5f) << "a MIDI device's track has no synthesiser gain";
    if (editor->IsSongPlaying()) editor->PlaySong({});
    editor->SetSong(nullptr);
    editor.reset();
    SetTrackSoundOutput(nullptr);
}
} // namespace
