#include "framework/PRandom.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "tests/generate/variations/VariationCaseNotes.h"
#include "tests/model/song/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace variation_chain_test
{
using Event = std::tuple<int32_t, int, int, int, int32_t>; // tick, status, data1, data2, length

constexpr int32_t kBars = 8;
constexpr int32_t kSongEnd = kBars * 1024;

std::vector<Event> Collect(Track& track, int32_t from, int32_t to)
{
    // Variations that draw from the program-wide generator draw the same numbers in every collection.
    SetGlobalRandomState(RandomState{0x0123456789ABCDEFull, 0x7654321076543210ull});
    TimedEventList list;
    track.CollectMIDIEvents(from, to, &list, false);
    std::vector<Event> events;
    for (const TimedEvent& e : list.events)
        events.emplace_back(e.tick, e.status, e.data1, e.data2, e.length);
    return events;
}

// Chords, scale degrees and absolute notes over one bar, with a gap, a repeat and a long note.
PhraseNoteList BarOfNotes()
{
    return CaseList({Chord(0, 256, 0, 90), Chord(0, 256, 1, 90), Chord(0, 256, 2, 90),
                     Degree(256, 128, 4, 70), Abs(384, 128, 67, -2), Abs(512, 384, 64, 110),
                     Chord(768, 128, 1, -1), Abs(896, 100, 72, 50)},
                    1024);
}

class VariationChainTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        RegisterPhraseBuiltIns();
        saved = GetGlobalRandomState();
        BuildSong(kBars);
    }
    void TearDown() override
    {
        SetGlobalRandomState(saved);
        for (const std::filesystem::path& path : written)
            std::filesystem::remove(path);
        TrackTest::TearDown();
    }

    // A track of one-bar phrases, one on every bar.
    Track* TrackOfPhrases()
    {
        Track* track = AddTrack();
        for (int32_t bar = 0; bar < kBars; ++bar)
        {
            PhraseInstance* p = Put(track, "Bar", bar * 1024, 1024);
            p->definition.notes = BarOfNotes();
        }
        track->phrasesChanged = 1;
        track->MarkAllDirty(true);
        return track;
    }

    std::filesystem::path TempFile(const std::string& name)
    {
        written.push_back(std::filesystem::temp_directory_path() /
                          ("vq_variation_chain_" + std::to_string(getpid()) + "_" + name + ".vqCOMP"));
        return written.back();
    }

    RandomState saved{};
    std::vector<std::filesystem::path> written;
};

// What adding a variation to a track does in the song view: a copy goes to the end of the chain and the
// whole track renders again.
void AddToChain(Track& track, const PhraseController& variation)
{
    track.processors.AddItem(new PhraseController(variation));
    track.processorsChanged = 1;
    track.MarkAllDirty(true);
}

struct ChainCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

TEST_F(VariationChainTest, AVariationInTheChainChangesThePlaybackWindowAndUndoRestoresIt)
{
    // Values that change these notes; the window covers two phrases and part of a third.
    const ChainCase cases[] = {
        {"Velocity", {{"velo", 30}}},
        {"Velocity Range", {{"downvelo", 10}, {"offvelo", 20}, {"eighthvelo", 30}}},
        {"Accents 4ths/8ths/16ths", {{"accent1p4", -60}}},
        {"Rests", {{"start", 8}, {"length", 8}}},
        {"Adjust Note Lengths", {{"notelengths", 9}}},
        {"Adjust Note Lengths v2", {{"notelengths", 0}, {"parameter", 0.9f}}},
        {"Simplify Phrase", {{"steps", 3}}},
        {"Extract Rhythm", {{"setnote", 5}, {"notenum", 40}}},
        {"Apply Rhythm", {}},
        {"Rhythm Mapper", {{"mapping", 0}}},
    };
    const int32_t from = 512;
    const int32_t to = 2048 + 700;
    for (const ChainCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Track* track = TrackOfPhrases();
        CompositionHistory history;
        history.Open(nullptr, true);
        history.AddSong("Composition opened", song);
        const std::vector<Event> before = Collect(*track, from, to);
        ASSERT_FALSE(before.empty());

        std::unique_ptr<PhraseController> variation = BuildVariation(c.name);
        ASSERT_NE(variation, nullptr);
        for (const auto& [key, value] : c.values)
            variation->SetParamValueByKey(key, value);
        AddToChain(*track, *variation);
        history.AddSong("Variation added to track", song);
        const std::vector<Event> after = Collect(*track, from, to);
        EXPECT_NE(after, before);

        Song undone;
        ASSERT_EQ(history.Undo(undone), 0) << undone.fileError.String();
        const int index = song.tracks.IndexOf(track);
        ASSERT_LT(index, undone.tracks.CountItems());
        Track& back = *undone.tracks.ItemAt(index);
        EXPECT_EQ(back.GetProcessorCount(), track->GetProcessorCount() - 1);
        back.MarkAllDirty(true);
        EXPECT_EQ(Collect(back, from, to), before);
        song.DeleteTrack(track->id);
    }
}

TEST_F(VariationChainTest, ACompositionWithEveryVariationReadsBackToTheSameEvents)
{
    // One track whose phrases each carry one variation, and one whose chain holds every variation that a
    // track may take (a track has its own "Expression" and "Audio Gain").
    Track* phrases = TrackOfPhrases();
    Track* chained = TrackOfPhrases();
    const std::span<const VariationSpec> specs = BuiltInVariationSpecs();
    ASSERT_EQ(specs.size(), 46u);
    int next = 0;
    for (const VariationSpec& spec : specs)
    {
        std::unique_ptr<PhraseController> variation = BuildVariation(spec);
        // Seeded here, not from the clock at the first run: the chain's random draws (rests, removals)
        // come out alike in every run, and never leave the chained track empty by chance.
        for (int32_t i = 0; i < variation->CountParameters(); ++i)
        {
            RandomState& state = variation->ParameterAt(i)->random_state;
            state.s0 = 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(next) * 7919u + static_cast<uint64_t>(i);
            state.s1 = 0xD1B54A32D192ED03ull ^ static_cast<uint64_t>(next);
        }
        phrases->phrases.ItemAt(next++ % kBars)->AddVariation(*variation, -1);
        const std::string name = spec.name;
        if (name != "Expression" && name != "Audio Gain") AddToChain(*chained, *variation);
    }
    phrases->MarkAllDirty(true);
    // Rendered first, so that every state a variation seeds on its first run is what the file keeps.
    const std::vector<Event> phraseEvents = Collect(*phrases, 0, kSongEnd);
    const std::vector<Event> chainEvents = Collect(*chained, 0, kSongEnd);

    const std::filesystem::path path = TempFile("every_variation");
    ASSERT_EQ(song.Save(path.c_str()), 0);
    Song loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 0) << loaded.fileError.String();
    const int phrasesIndex = song.tracks.IndexOf(phrases);
    const int chainedIndex = song.tracks.IndexOf(chained);
    ASSERT_LT(chainedIndex, loaded.tracks.CountItems());
    Track& phrasesBack = *loaded.tracks.ItemAt(phrasesIndex);
    Track& chainedBack = *loaded.tracks.ItemAt(chainedIndex);
    EXPECT_EQ(chainedBack.GetProcessorCount(), chained->GetProcessorCount());
    int variations = 0;
    for (const PhraseInstance* p : phrasesBack.phrases)
        variations += p->GetVariationCount();
    EXPECT_EQ(variations, 46);

    phrasesBack.MarkAllDirty(true);
    chainedBack.MarkAllDirty(true);
    phrases->MarkAllDirty(true);
    chained->MarkAllDirty(true);
    EXPECT_EQ(Collect(phrasesBack, 0, kSongEnd), Collect(*phrases, 0, kSongEnd));
    EXPECT_EQ(Collect(chainedBack, 0, kSongEnd), Collect(*chained, 0, kSongEnd));
    EXPECT_FALSE(phraseEvents.empty());
    EXPECT_FALSE(chainEvents.empty());
}
} // namespace variation_chain_test
