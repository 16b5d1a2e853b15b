// Tracks whose regenerations stand alone go through a song's render pass side by side, a few bars each in
// turn: every note must come out as the track's regeneration in one go makes it.
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace song_side_by_side_regeneration_test
{

namespace
{

constexpr int32_t kBar = 1024;
constexpr int kBars = 48;

// Where a track's phrases start and how long each is, in bars (a start may lie before the song).
struct PhraseAt
{
    int startBar;
    int bars;
};

struct TrackLayout
{
    int32_t type;
    std::vector<PhraseAt> phrases;
};

// A song of lines of four one-bar chord slots, a chord per bar and a scale per line, whose tracks hold
// phrases of chord tones, scale degrees and absolute notes in turn.
std::unique_ptr<Song> MakeSong(const std::vector<TrackLayout>& layout)
{
    auto song = std::make_unique<Song>();
    SongFragment* root = song->rootFragment;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    static const short kTriad[] = {0, 4, 7};
    static const short kSeventh[] = {0, 3, 7, 10};
    for (int bar = 0; bar < kBars; bar += 4)
    {
        auto* line = new SongFragment;
        line->scale.SetMajorOrMinor((bar / 4) % 3 * 5, (bar / 4) % 2 == 1);
        part->AddChild(line);
        for (int i = 0; i < 4; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = kBar;
            BasicChord chord =
                (bar + i) % 3 == 0 ? BasicChord("seventh", 4, kSeventh) : BasicChord("triad", 3, kTriad);
            chord.SetRoot((bar + i) * 7 % 12);
            slot->chord = chord;
            line->AddChild(slot);
        }
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();

    for (const TrackLayout& l : layout)
    {
        auto* track = new Track(l.type, 0, nullptr, song.get(), false);
        song->AddTrack(track);
        for (const PhraseAt& at : l.phrases)
        {
            PhraseDef def;
            def.name = "Notes";
            def.length = at.bars * kBar;
            def.notes.length = def.length;
            for (int32_t tick = 0; tick < def.length; tick += 192)
            {
                PhraseNoteEvent note(tick, 256, 55 + tick / 192 % 12, 90);
                const int step = tick / 192;
                if (step % 3 == 0)
                {
                    note.flags = PhraseNoteEvent::kChordTone;
                    note.note_index = static_cast<int8_t>(step % 5);
                }
                else if (step % 3 == 1)
                {
                    note.flags = PhraseNoteEvent::kScaleDegree;
                    note.note_index = static_cast<int8_t>(step % 9);
                }
                def.notes.AddEvent(note);
            }
            def.notes.SortEvents();
            auto p = std::make_unique<PhraseInstance>(&def);
            p->start = at.startBar * kBar;
            p->track = track;
            p->id = song->nextPhraseId++;
            track->phrases.AddItem(p.release());
        }
        track->MarkAllDirty(true);
    }
    return song;
}

// What a render decides of a track and its notes, written out so that a difference names its place.
std::vector<std::string> Rendered(const Song& song)
{
    std::vector<std::string> out;
    for (const Track* track : song.tracks)
    {
        out.push_back("track " + std::to_string(track->id) + " dirty " + std::to_string(track->dirty) +
                      " range " + std::to_string(track->lowestNote) + ".." +
                      std::to_string(track->highestNote) + " kinds " + std::to_string(track->noteKinds));
        for (const PhraseInstance* p : track->phrases)
        {
            out.push_back(" phrase " + std::to_string(p->start) + " range " +
                          std::to_string(p->rendered_lowest) + ".." + std::to_string(p->rendered_highest));
            for (const PhraseNoteEvent& n : p->rendered_notes.events)
                out.push_back("  " + std::to_string(n.start) + " " + std::to_string(n.length) + " flags " +
                              std::to_string(n.flags) + " pitch " + std::to_string(n.note_rendered) +
                              " index " + std::to_string(n.note_index) + " class " +
                              std::to_string(n.note_class) + "/" + std::to_string(n.class_index) + " level " +
                              std::to_string(n.level) + " expr " + std::to_string(n.expr));
        }
    }
    return out;
}

// Each track regenerated in one go, one after the other in song order, as the pass did before.
void RegenerateOneByOne(Song& song)
{
    for (Track* track : song.tracks)
        track->Update();
}

std::vector<PhraseAt> Every(int bars, int from = 0, int to = kBars)
{
    std::vector<PhraseAt> phrases;
    for (int bar = from; bar + bars <= to; bar += bars)
        phrases.push_back({bar, bars});
    return phrases;
}

struct Case
{
    std::string name;
    std::vector<TrackLayout> tracks;
};

std::vector<Case> Cases()
{
    const int32_t midi = Track::kTypeMIDI;
    return {
        {"phrases of one, four and eight bars", {{midi, Every(4)}, {midi, Every(1)}, {midi, Every(8)}}},
        // Gaps longer than a turn, a phrase before the song and one past its end, and a track without
        // phrases.
        {"gaps, a phrase before the song and one after it",
         {{midi, {{-2, 2}, {0, 4}, {30, 4}}}, {midi, {{3, 1}, {44, 8}}}, {midi, {}}, {midi, Every(2)}}},
        // Phrases of one track that overlap one another, starting inside each other's turns.
        {"overlapping phrases", {{midi, {{0, 8}, {2, 4}, {3, 12}, {20, 1}}}, {midi, Every(4)}}},
        // Tracks that cannot go side by side split the tracks around them into runs of their own.
        {"an audio and a guitar tab track between plain tracks",
         {{midi, Every(4)},
          {Track::kTypeAudio, {}},
          {midi, Every(2)},
          {Track::kTypePercussion, Every(4)},
          {Track::kTypeGuitarTab, Every(4)},
          {midi, Every(1)}}},
    };
}

TEST(SongSideBySideRegeneration, EveryNoteIsAsTheTracksRegenerationInOneGoMakesIt)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Song> sideBySide = MakeSong(c.tracks);
        std::unique_ptr<Song> oneByOne = MakeSong(c.tracks);
        ASSERT_TRUE(sideBySide->RenderPhrases());
        RegenerateOneByOne(*oneByOne);
        const std::vector<std::string> expected = Rendered(*oneByOne);
        ASSERT_GT(expected.size(), c.tracks.size());
        EXPECT_EQ(Rendered(*sideBySide), expected);
    }
}

// A later pass over a range of the song: the scan of each track skips what lies before the range and ends
// after it, in steps as in one go.
TEST(SongSideBySideRegeneration, APartOfTheSongMarkedAgainRendersAsInOneGo)
{
    const std::vector<TrackLayout> layout = {
        {Track::kTypeMIDI, Every(4)}, {Track::kTypeMIDI, Every(1)}, {Track::kTypeMIDI, {{0, 16}, {17, 2}}}};
    std::unique_ptr<Song> sideBySide = MakeSong(layout);
    std::unique_ptr<Song> oneByOne = MakeSong(layout);
    ASSERT_TRUE(sideBySide->RenderPhrases());
    RegenerateOneByOne(*oneByOne);
    for (Song* song : {sideBySide.get(), oneByOne.get()})
        for (Track* track : song->tracks)
        {
            // A stand-in for what a change leaves: only the marked range renders it again.
            for (PhraseInstance* p : track->phrases)
                p->rendered_notes.Clear();
            track->MarkDirty(18 * kBar + 100, 27 * kBar, false);
        }
    ASSERT_TRUE(sideBySide->RenderPhrases());
    RegenerateOneByOne(*oneByOne);
    EXPECT_EQ(Rendered(*sideBySide), Rendered(*oneByOne));
}

} // namespace

} // namespace song_side_by_side_regeneration_test
