// Idea generation from a fixed random state: each workflow gives the same composition every time, and the
// arrangement presets place the phrases by their letters.
#include "TrackTestSupport.h"

#include "framework/PBuffer.h"
#include "framework/PRandom.h"
#include "model/song/CompositionGeneratorSettings.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace idea_generation_repeat_test
{
namespace
{
// A melody track and an accompaniment, both with the Idea Tool on and two one-bar idea phrases each, over
// one line of four Am bars; the master track takes a listed progression.
class IdeaGenerationRepeatTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        savedRandom = GetGlobalRandomState();
    }
    void TearDown() override
    {
        SetGlobalRandomState(savedRandom);
        TrackTest::TearDown();
    }

    static std::unique_ptr<PhraseInstance> IdeaPhrase(const char* name, int pitch)
    {
        auto p = MakePhrase(name, 1024);
        p->definition.notes.Clear(1024);
        for (int i = 0; i < 4; ++i)
            p->definition.notes.AddEventCopy(PhraseNoteEvent(i * 256, 256, pitch + 2 * i, 100));
        return p;
    }

    struct Run
    {
        std::string status;
        std::vector<uint8_t> bytes;
    };

    // A fresh song generated once from the process's fixed start state.
    Run GenerateOnce(int32_t workflow)
    {
        Song fresh;
        SongFragment* root = fresh.rootFragment;
        root->signature = TimeSignature::FourFour();
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < 4; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            slot->chord = BasicChord("Am");
            line->AddChild(slot);
        }
        fresh.SetStructureChanged(false);
        fresh.UpdateStructure();
        fresh.RecalculateChordNotes();
        Track* melody = nullptr;
        for (int t = 0; t < 2; ++t)
        {
            auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &fresh, false);
            fresh.AddTrack(track);
            track->ideaPhrases.AddItem(IdeaPhrase("One", 60 + 12 * t).release());
            track->ideaPhrases.AddItem(IdeaPhrase("Two", 64 + 12 * t).release());
            track->ideaPhraseCount = 2;
            track->ideaArrangement = 1;
            if (t == 0) melody = track;
        }
        // The melody an existing-melody workflow harmonises.
        for (int bar = 0; bar < 4; ++bar)
        {
            auto p = IdeaPhrase("Melody", 69);
            p->start = bar * 1024;
            p->track = melody;
            p->id = fresh.nextPhraseId++;
            melody->phrases.AddItem(p.release());
        }
        CompositionGeneratorSettings& settings = fresh.generatorSettings;
        auto progression = std::make_unique<ChordProgression>();
        progression->SetName("Listed");
        for (const char* name : {"Am", "F", "C", "G"})
            progression->chords.AddItem(new BasicChord(name));
        settings.progressions.AddItem(progression.release());
        settings.progressionSource = 1;
        settings.masterTrackGeneration = 1;
        settings.workflow = workflow;
        settings.melodyTrackId = melody->id;
        settings.target = 0;

        SetGlobalRandomState(kGlobalRandomStart);
        fresh.UpdateStructure();
        Run run;
        run.status = fresh.GeneratePart(nullptr, 0, 0, fresh.rootFragment->ChildAt(0), nullptr).String();
        // The structure and every track; the song's header carries when it was made.
        PBuffer out;
        fresh.rootFragment->Flatten(&out);
        for (Track* track : fresh.tracks)
            track->Flatten(out);
        run.bytes.assign(out.Data(), out.Data() + out.Length());
        return run;
    }

    TestChordLibrary chords;
    TestScaleLibrary scales;
    RandomState savedRandom;
};

TEST_F(IdeaGenerationRepeatTest, EachWorkflowGivesTheSameCompositionTwice)
{
    std::vector<std::vector<uint8_t>> results;
    for (const int32_t workflow : {0, 1, 2})
    {
        SCOPED_TRACE(workflow);
        const Run first = GenerateOnce(workflow);
        const Run second = GenerateOnce(workflow);
        EXPECT_EQ(first.status, "") << "every track had phrases to use";
        EXPECT_EQ(second.status, "");
        EXPECT_FALSE(first.bytes.empty());
        EXPECT_EQ(first.bytes.size(), second.bytes.size());
        size_t at = 0;
        while (at < first.bytes.size() && at < second.bytes.size() && first.bytes[at] == second.bytes[at])
            ++at;
        if (at < first.bytes.size())
        {
            std::string context;
            for (size_t i = at >= 40 ? at - 40 : 0; i < at + 16 && i < first.bytes.size(); ++i)
                context +=
                    (first.bytes[i] >= 32 && first.bytes[i] < 127) ? static_cast<char>(first.bytes[i]) : '.';
            ADD_FAILURE() << "first difference at " << at << ": " << context;
        }
        results.push_back(first.bytes);
    }
    // The workflows are not the same generation under three names.
    EXPECT_NE(results[0], results[2]);
}
} // namespace
} // namespace idea_generation_repeat_test
