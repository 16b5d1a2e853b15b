// A new chord track plays what its "Chord Generator" phrases make from the first rendering on, through the
// real generator, its "Rhythm Lab" rhythm and the track's "Join Notes": each phrase voiced nearest the chord
// before it when voice leading is asked for, and its rhythm a bar of the signature's beats.
#include "generate/PhraseBuiltIns.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/ChordTrackFill.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using Voicing = std::vector<int>;

class NewChordTrack : public ::testing::Test
{
protected:
    void SetUp() override { RegisterPhraseBuiltIns(); }

    // A new song of one part and one line in C major of the given signature, one slot per (root, minor)
    // chord.
    Song& Build(TimeSignature signature, int32_t slotLength, const std::vector<std::pair<int, bool>>& triads)
    {
        owned = std::make_unique<Song>();
        Song& song = *owned;
        song.rootFragment->signature = signature;
        song.rootFragment->scale.SetMajor();
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (const auto& [root, minor] : triads)
        {
            auto* slot = new SongFragment;
            slot->length = slotLength;
            slot->chord.SetTriad(root, minor);
            line->AddChild(slot);
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        return song;
    }

    // The pitches the track sounds in the middle of each 1024-tick slot, low to high.
    static std::vector<Voicing> SlotVoicings(const Track& track, int slots)
    {
        std::vector<Voicing> voicings(static_cast<size_t>(slots));
        for (int slot = 0; slot < slots; ++slot)
        {
            const int64_t tick = int64_t{slot} * 1024 + 512;
            Voicing& pitches = voicings[static_cast<size_t>(slot)];
            for (const PhraseInstance* p : track.phrases)
                for (const PhraseNoteEvent& note : p->rendered_notes.events)
                {
                    const int64_t start = int64_t{p->start} + note.start;
                    if (!note.IsDeleted() && start <= tick && tick < start + note.length &&
                        note.note_rendered >= 0 && note.note_rendered <= 127)
                        pitches.push_back(note.note_rendered);
                }
            std::sort(pitches.begin(), pitches.end());
        }
        return voicings;
    }

    // Where and how long the generator plays the chord's root: the phrase's rhythm.
    static std::vector<std::pair<int32_t, int32_t>> RootStarts(const PhraseInstance& p)
    {
        std::vector<std::pair<int32_t, int32_t>> roots;
        for (const PhraseNoteEvent& note : p.definition.notes.events)
            if (note.note_index == 0) roots.emplace_back(note.start, note.length);
        return roots;
    }

    TestChordLibrary chords;
    TestScaleLibrary scales;
    std::unique_ptr<Song> owned;
};

const std::vector<std::pair<int, bool>> kOneSixFourFive = {{0, false}, {9, true}, {5, false}, {7, false}};

TEST_F(NewChordTrack, VoiceLeadingVoicesEachChordNearestTheOneBefore)
{
    const std::vector<Voicing> rootPosition = {{60, 64, 67}, {69, 72, 76}, {65, 69, 72}, {67, 71, 74}};
    const std::vector<Voicing> led = {{60, 64, 67}, {60, 64, 69}, {60, 65, 69}, {59, 62, 67}};
    struct Case
    {
        const char* what;
        bool voiceLeading;
        bool toLineEnd; // one phrase over the line, as the progression browser makes it
        int phrases;
        const std::vector<Voicing>& expected;
    };
    const Case cases[] = {
        {"without: every chord from its root up", false, false, 4, rootPosition},
        {"with: C, then Am, F and G each nearest the chord before", true, false, 4, led},
        {"with, one phrase over the line", true, true, 1, led},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Song& song = Build(TimeSignature::FourFour(), 1024, kOneSixFourFive);
        Track* track =
            song.GetTrackByID(song.AddChordTrack("Chords", 0, 0, 0x7FFFFF, c.toLineEnd, c.voiceLeading));
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->GetPhraseCount(), c.phrases);
        for (const PhraseInstance* p : track->phrases)
            EXPECT_EQ(p->lock_to_scale != PhraseInstance::kLockOff, c.voiceLeading);

        song.RenderPhrases2(false);
        EXPECT_EQ(SlotVoicings(*track, 4), c.expected) << "as it plays";
        // The editors' pass resolves the same notes again without generating them.
        song.InvalidateAll();
        song.RenderPhrases2(true);
        EXPECT_EQ(SlotVoicings(*track, 4), c.expected) << "as the editors show it";
    }
}

TEST_F(NewChordTrack, AChordEditLeadsTheFollowingChordsFromTheNewOne)
{
    Song& song = Build(TimeSignature::FourFour(), 1024, kOneSixFourFive);
    Track* track = song.GetTrackByID(song.AddChordTrack("Chords", 0, 0, 0x7FFFFF, false, true));
    song.RenderPhrases2(false);

    // The first chord becomes E minor (64 67 71): the chords after it lead on from there.
    SongFragment* line = song.rootFragment->ChildAt(0)->ChildAt(0);
    line->ChildAt(0)->chord.SetTriad(4, true);
    song.InvalidateAll();
    song.RenderPhrases2(false);
    EXPECT_EQ(SlotVoicings(*track, 4),
              (std::vector<Voicing>{{64, 67, 71}, {64, 69, 72}, {65, 69, 72}, {62, 67, 71}}));
}

TEST_F(NewChordTrack, TheMasterTrackFillLeadsItsChordsToo)
{
    Song& song = Build(TimeSignature::FourFour(), 1024, kOneSixFourFive);
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    FillTrackWithMasterChords(song, *track, true, true, 0);
    song.RenderPhrases2(false);
    EXPECT_EQ(SlotVoicings(*track, 4),
              (std::vector<Voicing>{{60, 64, 67}, {60, 64, 69}, {60, 65, 69}, {59, 62, 67}}));
}

// The phrase's rhythm is a bar of the beats of the signature at its slot, bar after bar: the generator's
// own 4/4 pattern would fall off the beat in a bar of three or five.
TEST_F(NewChordTrack, EachBarOfAPhrasePlaysTheBeatsOfItsSignature)
{
    for (const TimeSignature signature : {TimeSignature(4, 4), TimeSignature(3, 4), TimeSignature(5, 4)})
    {
        SCOPED_TRACE(testing::Message() << int{signature.numerator} << "/" << int{signature.denominator});
        const int32_t bar = signature.TicksPerBar();
        Song& song = Build(signature, 2 * bar, {{0, false}, {7, false}});
        Track* track = song.GetTrackByID(song.AddChordTrack("Chords", 0, 0, 0x7FFFFF, false, false));
        song.RenderPhrases2(false);

        std::vector<std::pair<int32_t, int32_t>> beats;
        for (int32_t at = 0; at < 2 * bar; at += 256)
            beats.emplace_back(at, 256);
        ASSERT_EQ(track->GetPhraseCount(), 2);
        for (const PhraseInstance* p : track->phrases)
            EXPECT_EQ(RootStarts(*p), beats) << "phrase at " << p->start;
    }
}
} // namespace
