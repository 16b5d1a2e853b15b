// The preview songs played through the song renderer on the hub's own clock: what a listener hears of each
// (every note-on with its tick and pitch) is what the previewed chord, scale, phrase or progression holds.
#include "library/Instrument.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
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

TEST(PreviewSongsPlayback, AnInPlacePhraseFollowsTheProgressionItIsPreviewedAgainst)
{
    ChordProgression progression;
    for (const BasicChord& chord : {Triad(0), Triad(5), Triad(7), Triad(9, true)})
    {
        BasicChord timed = chord;
        timed.length = 512;
        progression.InsertChord(timed, -1);
    }
    // The chord's root once a chord.
    PhraseDef def;
    def.length = 2048;
    def.notes.length = 2048;
    for (int32_t start : {0, 512, 1024, 1536})
    {
        PhraseNoteEvent note;
        note.start = start;
        note.length = 256;
        note.flags = 0x11;
        note.note_index = 0;
        note.level = -1;
        note.expr = 1.0f;
        def.notes.AddEvent(note);
    }
    const Heard roots{{0, 60}, {512, 65}, {1024, 67}, {1536, 69}};
    // The progression track sounds each chord in its slot, under the phrase's root.
    Heard withChords = roots;
    for (const auto& [tick, pitch] : Heard{{0, 60},
                                           {0, 64},
                                           {0, 67},
                                           {512, 65},
                                           {512, 69},
                                           {512, 72},
                                           {1024, 67},
                                           {1024, 71},
                                           {1024, 74},
                                           {1536, 69},
                                           {1536, 72},
                                           {1536, 76}})
        withChords.emplace_back(tick, pitch);
    std::sort(withChords.begin(), withChords.end());
    struct heard_case
    {
        const char* name;
        const ChordProgression* chords;
        bool track;
        Heard expected;
    };
    const std::vector<heard_case> cases = {
        {"on the phrase's own chord", nullptr, false, {{0, 60}, {512, 60}, {1024, 60}, {1536, 60}}},
        {"against the progression", &progression, false, roots},
        {"with the progression track", &progression, true, withChords},
    };
    for (const heard_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* instance = new PhraseInstance(&def);
        preview_songs::ProgressionPreview chords;
        chords.chords = c.chords;
        chords.track = c.track;
        std::unique_ptr<Song> song =
            preview_songs::CreatePreviewSong(*instance, 0.0f, nullptr, nullptr, nullptr, chords);
        // Nobody takes the instance back: the renderer deletes it with the song.
        for (int i = 0; i < song->GetTrackCount(); ++i)
            song->GetTrack(i)->MarkAllDirty(true);
        EXPECT_EQ(Play(std::move(song)), c.expected);
    }
}

} // namespace
} // namespace preview_songs_playback_test
