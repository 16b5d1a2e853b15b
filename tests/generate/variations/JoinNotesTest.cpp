/*
 * These tests check how touching notes of equal pitch are joined into one, first within a single
 * phrase and then across the phrases of a track. Notes go in through ListOf as small value
 * structs, the controller built by JoinNotes changes the rendered lists in place, and NotesOf
 * turns the result back into structs that can be compared whole. The range tests also place
 * phrases on a small song and compare the ticks each pitch sounds before and after the run. That
 * check is independent of how the notes are divided up, so it must hold whether or not a join
 * takes place.
 */
#include "generate/variations/JoinNotes.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace join_notes_test
{

namespace
{
// A note reduced to what the tests compare. The start already includes start_offset, so the grid
// position is start minus start_offset: a note at 276 with offset 20 lies at 256 on the grid.
struct Note
{
    int32_t start;
    int32_t length;
    int pitch;
    int32_t start_offset = 0;

    // Compares start_offset too, so an expected note written with three values also demands an
    // offset of 0.
    bool operator==(const Note&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print notes in failure
// messages, so it must stay in the namespace of Note.
void PrintTo(const Note& n, std::ostream* os)
{
    *os << "{" << n.start << ", " << n.length << ", " << n.pitch << ", " << n.start_offset << "}";
}

PhraseNoteList ListOf(const std::vector<Note>& notes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 4096;
    for (const Note& n : notes)
    {
        PhraseNoteEvent event(n.start, n.length, n.pitch, 100);
        event.start_offset = n.start_offset;
        list.AddEvent(event);
    }
    return list;
}

// Reads the rendered pitch, so a note silenced through note_rendered comes back with kSilentPitch.
std::vector<Note> NotesOf(const PhraseNoteList& list)
{
    std::vector<Note> notes;
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const PhraseNoteEvent& e = list.EventAt(i);
        notes.push_back({e.start, e.length, e.note_rendered, e.start_offset});
    }
    return notes;
}

// Song ticks each pitch sounds, as merged intervals: what joining must not change.
using Sounding = std::map<int, std::vector<std::pair<int64_t, int64_t>>>;

// Shifts phrase-relative notes to song ticks, so notes from different phrases can be compared. The
// spans are appended as they come, unsorted and possibly overlapping; Merged has to follow.
void AddSounding(Sounding& sounding, const PhraseNoteList& list, int64_t position)
{
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const PhraseNoteEvent& e = list.EventAt(i);
        sounding[e.note_rendered].emplace_back(position + e.start, position + e.start + e.length);
    }
}

Sounding Merged(Sounding sounding)
{
    for (auto& [pitch, spans] : sounding)
    {
        // Sorting by start means a span can only meet the last merged one, so a single pass is
        // enough.
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<int64_t, int64_t>> merged;
        for (const auto& span : spans)
        {
            // Spans that merely touch are merged as well: 0-256 and 256-512 give 0-512, the same
            // as one joined note. With a plain less-than, every join would look like a change in
            // sound. The maximum below keeps a long span from being shortened by one that lies
            // inside it.
            if (!merged.empty() && span.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, span.second);
            else
                merged.push_back(span);
        }
        spans = merged;
    }
    return sounding;
}

// The first two arguments are switches, 0 for off and 1 for on; the tolerance is a percentage.
std::unique_ptr<PhraseController> JoinNotes(float inhibitLines, float inhibitChords, float tolerance)
{
    auto join = BuildVariation("Join Notes");
    EXPECT_NE(join, nullptr);
    join->SetParamValue(join_notes_param::kInhibitAtLines, inhibitLines);
    join->SetParamValue(join_notes_param::kInhibitAtChords, inhibitChords);
    join->SetParamValue(join_notes_param::kTolerance, tolerance);
    return join;
}

struct InstanceCase
{
    // Also becomes the test's name, so it must stay unique once its other characters are turned
    // into underscores.
    const char* what;
    float tolerance;
    std::vector<Note> before;
    std::vector<Note> after;
};

class JoinNotesInstance : public ::testing::TestWithParam<InstanceCase>
{
};

TEST_P(JoinNotesInstance, JoinsWithinTolerance)
{
    const InstanceCase& c = GetParam();
    auto join = JoinNotes(0, 0, c.tolerance);
    RenderContext context;
    context.Reset();
    PhraseInstance instance;
    // A start other than 0 shows that the notes are handled relative to the phrase: the expected
    // positions do not move with it.
    instance.start = 2048;
    instance.length = 4096;
    instance.rendered_notes = ListOf(c.before);
    join->Run(&instance, context);
    EXPECT_EQ(NotesOf(instance.rendered_notes), c.after);
}

// A joined note ends where the later note ended. With 10 %, a second note at 240 overlaps the
// first by 16 ticks, within 25, and the result ends at 240 + 256 = 496. A second note at 200
// overlaps by 56 and stays separate.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoinNotesInstance,
    ::testing::Values(
        InstanceCase{"touching quarters", 0, {{0, 256, 60}, {256, 256, 60}}, {{0, 512, 60}}},
        InstanceCase{"one tick apart", 0, {{0, 256, 60}, {257, 256, 60}}, {{0, 256, 60}, {257, 256, 60}}},
        // 10 % is 25 ticks: a gap of 25 is bridged, one of 26 is not.
        InstanceCase{"gap at the tolerance", 10, {{0, 256, 60}, {281, 256, 60}}, {{0, 537, 60}}},
        InstanceCase{
            "gap past the tolerance", 10, {{0, 256, 60}, {282, 256, 60}}, {{0, 256, 60}, {282, 256, 60}}},
        // The distance counts both ways: an overlap beyond the tolerance keeps the notes apart.
        InstanceCase{
            "overlap past the tolerance", 10, {{0, 256, 60}, {200, 256, 60}}, {{0, 256, 60}, {200, 256, 60}}},
        InstanceCase{"overlap within the tolerance", 10, {{0, 256, 60}, {240, 256, 60}}, {{0, 496, 60}}},
        InstanceCase{"other pitch between",
                     0,
                     {{0, 256, 60}, {0, 512, 64}, {256, 256, 60}},
                     {{0, 512, 60}, {0, 512, 64}}},
        InstanceCase{"different pitches", 0, {{0, 256, 60}, {256, 256, 62}}, {{0, 256, 60}, {256, 256, 62}}},
        // A chain of three becomes one note; the walk keeps comparing against the grown note.
        InstanceCase{"chain", 0, {{0, 128, 60}, {128, 128, 60}, {256, 512, 60}}, {{0, 768, 60}}},
        // A shorter note inside the joined span goes without shortening it.
        InstanceCase{"shorter later note", 0, {{0, 512, 60}, {512, 0, 60}}, {{0, 512, 60}}},
        // Grid positions decide: a note swung late by 20 still touches on the grid, and the joined note
        // ends where its grid end was.
        InstanceCase{"grid position", 0, {{0, 256, 60}, {276, 256, 60, 20}}, {{0, 512, 60}}},
        InstanceCase{"empty", 0, {}, {}}),
    [](const ::testing::TestParamInfo<InstanceCase>& info)
    {
        // GoogleTest accepts only letters, digits and underscores here, so "one tick apart"
        // becomes "one_tick_apart".
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(JoinNotesTest, InstanceKeepsNotesApartAtChordChanges)
{
    RenderContext context;
    context.Reset();
    auto change = std::make_unique<BasicChord>("F");
    // Song tick 2560, which is tick 512 within the phrase: exactly where the third note begins.
    // The first two notes meet at 256, away from the change, and may still join.
    change->start = 2048 + 512;
    change->length = 1024;
    context.AddChord(std::move(change));

    PhraseInstance instance;
    instance.start = 2048;
    instance.length = 1024;
    const std::vector<Note> notes{{0, 256, 60}, {256, 256, 60}, {512, 256, 60}};
    instance.rendered_notes = ListOf(notes);
    JoinNotes(0, 1, 0)->Run(&instance, context);
    EXPECT_EQ(NotesOf(instance.rendered_notes), (std::vector<Note>{{0, 512, 60}, {512, 256, 60}}));

    // Without the switch the chord change is not looked at.
    instance.rendered_notes = ListOf(notes);
    JoinNotes(0, 0, 0)->Run(&instance, context);
    EXPECT_EQ(NotesOf(instance.rendered_notes), (std::vector<Note>{{0, 768, 60}}));
}

// A song of one part whose lines hold chord slots of one bar each.
class JoinNotesRange : public ::testing::Test
{
protected:
    // Builds the tree root, part, line, slot: {1, 1} gives two lines of one bar, {2} one line of
    // two bars. Calling it again destroys the previous song and its track, so placed instances
    // must be cleared first.
    void BuildSong(const std::vector<int>& slotsPerLine)
    {
        song = std::make_unique<Song>();
        SongFragment* root = song->rootFragment;
        auto* part = new SongFragment;
        root->AddChild(part);
        for (int slots : slotsPerLine)
        {
            auto* line = new SongFragment;
            part->AddChild(line);
            for (int i = 0; i < slots; ++i)
            {
                auto* slot = new SongFragment;
                slot->length = 1024;
                line->AddChild(slot);
            }
        }
        song->SetStructureChanged(false);
        song->UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, song.get(), false);
        song->AddTrack(track);
    }

    // Needs BuildSong first, since the instance is tied to the current track. The start is in song
    // ticks, the notes are relative to it. The returned reference survives later calls because the
    // vector holds pointers and the instances themselves do not move.
    PhraseInstance& Place(int32_t start, const std::vector<Note>& notes)
    {
        auto instance = std::make_unique<PhraseInstance>();
        instance->start = start;
        instance->length = 1024;
        instance->track = track;
        instance->rendered_notes = ListOf(notes);
        instances.push_back(std::move(instance));
        return *instances.back();
    }

    // Hands over the phrases in the order they were placed, so tests place them by ascending
    // start. The window of 1 << 20 ticks reaches far beyond the longest song here, 8 bars or 8192
    // ticks.
    void Run(PhraseController& join)
    {
        std::vector<RangePhrase> phrases;
        for (const auto& instance : instances)
            phrases.push_back({instance.get(), instance->start, 0, instance->length});
        const TrackRange range{phrases, track, 0, 1 << 20};
        join.Run(range, context);
    }

    Sounding SoundingNow() const
    {
        Sounding sounding;
        for (const auto& instance : instances)
            AddSounding(sounding, instance->rendered_notes, instance->start);
        return Merged(sounding);
    }

    // The instances go before the song that owns their track.
    std::unique_ptr<Song> song;
    // Not owned here; valid until the next BuildSong.
    Track* track = nullptr;
    RenderContext context;
    std::vector<std::unique_ptr<PhraseInstance>> instances;
};

TEST_F(JoinNotesRange, HeldNoteRunsIntoTheNextPhraseUnlessANewLineBegins)
{
    struct Case
    {
        std::vector<int> lines;
        float inhibitLines, inhibitChords;
        bool joins;
    };
    // The second phrase starts at 1024: a new line in the first layout, a new chord slot in both.
    const Case cases[] = {
        {{1, 1}, 0, 0, true}, {{1, 1}, 1, 0, false}, {{2}, 1, 0, true},
        {{2}, 0, 1, false},   {{1, 1}, 0, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "lines " << c.lines.size() << " inhibit " << c.inhibitLines
                                          << "/" << c.inhibitChords);
        // Must come before BuildSong, which destroys the track the old instances still point to.
        instances.clear();
        BuildSong(c.lines);
        PhraseInstance& first = Place(0, {{0, 256, 64}, {512, 512, 60}});
        PhraseInstance& second = Place(1024, {{0, 256, 60}, {256, 256, 62}});
        const Sounding before = SoundingNow();
        Run(*JoinNotes(c.inhibitLines, c.inhibitChords, 0));
        if (c.joins)
        {
            // The note stays in the phrase where it begins and may run past that phrase's end: 512
            // + 768 = 1280, although the phrase is 1024 long. The second phrase loses its first
            // note.
            EXPECT_EQ(NotesOf(first.rendered_notes), (std::vector<Note>{{0, 256, 64}, {512, 768, 60}}));
            EXPECT_EQ(NotesOf(second.rendered_notes), (std::vector<Note>{{256, 256, 62}}));
        }
        else
        {
            EXPECT_EQ(NotesOf(first.rendered_notes), (std::vector<Note>{{0, 256, 64}, {512, 512, 60}}));
            EXPECT_EQ(NotesOf(second.rendered_notes), (std::vector<Note>{{0, 256, 60}, {256, 256, 62}}));
        }
        EXPECT_EQ(SoundingNow(), before);
    }
}

TEST_F(JoinNotesRange, OnlyEqualSoundingPitchesJoin)
{
    BuildSong({4});
    PhraseInstance& first = Place(0, {{0, 256, 60}, {256, 256, 61}, {512, 512, 62}});
    // A silent note is never joined, even with another silent one.
    first.rendered_notes.EventAt(0).note_rendered = PhraseNoteEvent::kSilentPitch;
    PhraseInstance& second = Place(1024, {{0, 256, 62}, {0, 256, 63}});
    second.rendered_notes.AddEvent(PhraseNoteEvent(256, 256, 63, 100));
    PhraseInstance& third = Place(2048, {{0, 128, PhraseNoteEvent::kSilentPitch}});
    first.rendered_notes.EventAt(2).length = 512;
    Run(*JoinNotes(0, 0, 0));
    // The 62 ends at 1024, where the second phrase's 62 begins, and grows by 256 to 768. The 61
    // touches both neighbours but differs in pitch.
    EXPECT_EQ(NotesOf(first.rendered_notes),
              (std::vector<Note>{{0, 256, PhraseNoteEvent::kSilentPitch}, {256, 256, 61}, {512, 768, 62}}));
    // The 63s inside the second phrase touch and join there.
    EXPECT_EQ(NotesOf(second.rendered_notes), (std::vector<Note>{{0, 512, 63}}));
    EXPECT_EQ(third.rendered_notes.CountEvents(), 1);
}

TEST_F(JoinNotesRange, NoTouchingSamePitchNotesRemainAndSoundingTimeStays)
{
    BuildSong({8});
    // Overlaps, touches, a note swallowed by a longer one, a chain over three phrases and gaps that stay.
    Place(0, {{0, 300, 60}, {256, 100, 60}, {512, 512, 60}, {640, 128, 64}, {768, 256, 64}});
    Place(1024, {{0, 1024, 60}, {100, 50, 64}, {512, 256, 67}});
    Place(2048, {{0, 128, 60}, {129, 128, 60}, {768, 256, 67}}); // the 60 at 129 is one tick too late
    Place(3072, {{0, 64, 67}});
    // Taken before the run, which changes the lists in place.
    const Sounding before = SoundingNow();
    Run(*JoinNotes(0, 0, 0));
    EXPECT_EQ(SoundingNow(), before);

    std::vector<std::pair<int, std::pair<int64_t, int64_t>>> all;
    for (const auto& instance : instances)
        for (int i = 0; i < instance->rendered_notes.CountEvents(); ++i)
        {
            const PhraseNoteEvent& e = instance->rendered_notes.EventAt(i);
            all.push_back(
                {e.note_rendered, {instance->start + e.start, instance->start + e.start + e.length}});
        }
    // Orders by pitch, then by start, so notes of equal pitch become neighbours across phrase
    // borders and comparing adjacent entries is enough.
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i].first == all[i - 1].first)
        {
            // Strictly greater, because equality would mean two notes that still touch. The 60 at
            // song tick 2177 passes, one tick after the chain's end at 2176.
            EXPECT_GT(all[i].second.first, all[i - 1].second.second)
                << "pitch " << all[i].first << " at " << all[i].second.first;
        }
    // Across a range an overlap is expected to join even with tolerance 0: 0-300 and 256-356
    // become 0-356. The chain of 60s runs from 512 through 1024 and 2048 to 2176, hence 1664
    // ticks; the two 64s meet at 768 and end at 1024.
    EXPECT_EQ(NotesOf(instances[0]->rendered_notes),
              (std::vector<Note>{{0, 356, 60}, {512, 1664, 60}, {640, 384, 64}}));
}
} // namespace
} // namespace join_notes_test
