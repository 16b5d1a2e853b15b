// The preview songs played through the song renderer on the hub's own clock: what a listener hears of each
// (every note-on with its tick and pitch) is what the previewed chord, scale, phrase or progression holds.
#include "library/Instrument.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include "tests/playback/HubTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace preview_songs_playback_test
{

namespace
{
using namespace hub_test;

constexpr int32_t kRate = 48000;

using Heard = std::vector<std::pair<int32_t, int>>; // tick, pitch of every note-on, in order

// Plays the song to its end and gives back its note-ons, each at the tick its frame stands for.
Heard Play(std::unique_ptr<Song> song)
{
    Song* played = song.get();
    for (int i = 0; i < played->GetTrackCount(); ++i)
        played->GetTrack(i)->instrument.kind = InstrumentKind::kMIDI;
    played->UpdateStructure();
    const double ticksPerFrame = played->rootFragment->tempo / 60.0 * 256.0 / kRate;
    const int64_t total = static_cast<int64_t>(played->rootFragment->length / ticksPerFrame) + kRate / 4;

    RTSongRendererHandler hub(nullptr, kRate);
    hub.SetInternalClock(true);
    int key = 0;
    auto* renderer = new RTSongRenderer(song.release(), true, false);
    hub.AddRenderer(renderer, &key);
    renderer->Prepare(0, 0, -1, false);
    HostRun run(hub);
    run.withAudio = false;
    run.Run(total, 512);

    Heard heard;
    for (const SentEvent& e : run.events)
    {
        if ((e.status & 0xF0) != 0x90 || e.data2 == 0) continue;
        // Every preview note starts on the 16-tick grid.
        const int32_t tick = static_cast<int32_t>(std::lround(e.frame * ticksPerFrame / 16.0)) * 16;
        heard.emplace_back(tick, e.data1);
    }
    std::sort(heard.begin(), heard.end());
    return heard;
}

BasicChord Triad(int root, bool minor = false)
{
    BasicChord chord;
    chord.SetTriad(root, minor);
    return chord;
}

TEST(PreviewSongsPlayback, AChordSoundsItsTonesFromC5)
{
    EXPECT_EQ(Play(preview_songs::CreatePreviewSong(Triad(0), nullptr)), (Heard{{0, 60}, {0, 64}, {0, 67}}));
    EXPECT_EQ(Play(preview_songs::CreatePreviewSong(Triad(9, true), nullptr)),
              (Heard{{0, 69}, {0, 72}, {0, 76}}));
    // Strummed: a tone every 16 ticks.
    EXPECT_EQ(Play(preview_songs::CreateStyledPreviewSong(Triad(0), nullptr, 1)),
              (Heard{{0, 60}, {16, 64}, {32, 67}}));
}

TEST(PreviewSongsPlayback, AScaleRunsUpAndDownInEighths)
{
    Scale minor;
    minor.SetMajorOrMinor(2, true); // D minor
    Heard expected;
    const int up[] = {62, 64, 65, 67, 69, 70, 72, 74, 72, 70, 69, 67, 65, 64, 62};
    for (int i = 0; i < 15; ++i)
        expected.emplace_back(i * 128, up[i]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Play(preview_songs::CreatePreviewSong(minor, nullptr)), expected);
}

TEST(PreviewSongsPlayback, APhrasePlaysItsNotesAtItsTempo)
{
    PhraseNoteList notes{PhraseNoteList::kEmpty};
    notes.length = 1024;
    for (const auto& [tick, pitch] : Heard{{0, 48}, {256, 55}, {512, 60}, {768, 64}})
        notes.AddEvent(PhraseNoteEvent(tick, 200, pitch, 100));
    std::unique_ptr<Song> song = preview_songs::CreatePreviewSong(notes, 90.0f, nullptr);
    EXPECT_FLOAT_EQ(song->rootFragment->tempo, 90.0f);
    EXPECT_EQ(Play(std::move(song)), (Heard{{0, 48}, {256, 55}, {512, 60}, {768, 64}}));
}

TEST(PreviewSongsPlayback, AProgressionPlaysEachChordInItsSlot)
{
    ChordProgression progression;
    for (const BasicChord& chord : {Triad(0), Triad(7), Triad(8), Triad(5)})
        progression.InsertChord(chord, -1);
    // Absolute pitches, those from G#4 up an octave lower.
    EXPECT_EQ(Play(preview_songs::CreatePreviewSong(progression, nullptr, false, nullptr)),
              (Heard{{0, 60},
                     {0, 64},
                     {0, 67},
                     {512, 59},
                     {512, 62},
                     {512, 67},
                     {1024, 56},
                     {1024, 60},
                     {1024, 63},
                     {1536, 57},
                     {1536, 60},
                     {1536, 65}}));
}

} // namespace
} // namespace preview_songs_playback_test
