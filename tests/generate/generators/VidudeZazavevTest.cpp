// The morpher as the generator registry builds it, placed on a track between two phrases and rendered by the
// track: its envelope's two points name the phrases it bridges, and its notes are voiced from the source.
#include "generate/generators/GeneratorRegistry.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/MorphSources.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace
{
// Set on the definition by the morph routine when "xpose" is on (as it is by default).
constexpr uint32_t kAutomaticTransposition = 0x10000;

std::unique_ptr<PhraseDef> MorpherDef()
{
    const auto generators = BuiltInGenerators();
    const auto found =
        std::find_if(generators.begin(), generators.end(),
                     [](const BuiltInGenerator& g) { return std::string_view(g.name) == "Vidude Zazavev"; });
    return found == generators.end() ? nullptr : BuildGeneratorDef(*found);
}

// Five one-bar lines of C major.
class VidudeZazavevTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SongFragment* part = AddNode(song.rootFragment);
        for (int line = 0; line < 5; ++line)
            AddNode(AddNode(part), 1024)->chord.SetFromName("C");
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
    }

    static SongFragment* AddNode(SongFragment* parent, int32_t length = 0)
    {
        auto* node = new SongFragment;
        node->length = length;
        parent->AddChild(node);
        return node;
    }

    // A phrase of one absolute note over its length.
    PhraseInstance* PutPlain(int32_t start, int32_t length, int pitch)
    {
        auto p = std::make_unique<PhraseInstance>();
        p->definition.length = length;
        p->definition.notes.Clear(length);
        p->definition.notes.AddEventCopy(PhraseNoteEvent(0, length, pitch, 100));
        p->length = length;
        EXPECT_TRUE(track->AddPhrase(p.get(), start));
        return p.release();
    }

    static int FirstPitch(const PhraseInstance* p)
    {
        return p->rendered_notes.CountEvents() > 0 ? p->rendered_notes.EventAt(0).note_rendered : -1;
    }

    TestChordLibrary chords;
    TestScaleLibrary scales;
    Song song;
    Track* track = nullptr;
};

TEST_F(VidudeZazavevTest, RegistryGivesTheSourceEnvelopeTwoEmptyPhrasePoints)
{
    const std::unique_ptr<PhraseDef> def = MorpherDef();
    ASSERT_NE(def, nullptr);
    const PhraseParameter& source = *def->note_generator->ParameterAt(0);
    ASSERT_EQ(source.key.View(), "src");
    ASSERT_EQ(source.curve.CountPoints(), 2);
    EXPECT_EQ(source.curve.PointAt(0).phrase, nullptr);
    EXPECT_EQ(source.curve.PointAt(1).phrase, nullptr);
    EXPECT_LT(source.curve.PointAt(0).tick, source.curve.PointAt(1).tick) << "tidying must not merge them";
}

// Placed between two phrases, the morpher regenerates through the morph engine with its default options
// (notes stay in place, pitches glide in semitones): one step per source bar, each a third further on.
TEST_F(VidudeZazavevTest, MorpherPlacedBetweenTwoPhrasesMorphsTheSourceIntoTheTarget)
{
    const struct
    {
        const char* label;
        int sourcePitch;
        int targetPitch; // 0: no phrase after the morpher
        int glide;       // the change of the semitone offset from the first step to the second
    } cases[] = {
        {"72 up to 84: a third of an octave per step", 72, 84, 4},
        {"67 down to 48: the fifth becomes the root, a third of 19 per step", 67, 48, -7},
        {"no target: the source again in every step", 72, 0, 0},
    };
    for (const auto& c : cases)
    {
        PhraseInstance* source = PutPlain(1024, 1024, c.sourcePitch);
        PhraseInstance* target = c.targetPitch > 0 ? PutPlain(4096, 1024, c.targetPitch) : nullptr;

        auto morpher = std::make_unique<PhraseInstance>();
        morpher->definition = *MorpherDef();
        const PhraseController& generator = *morpher->definition.note_generator;
        const MIDICCCurve* envelope = &generator.ParameterAt(0)->curve;
        PhraseInstance* placed = morpher.get();
        // Nothing after it to stretch to: it comes with a length of its own.
        placed->length = c.targetPitch > 0 ? 0 : 2048;
        placed->definition.length = placed->length;
        placed->definition.notes.length = placed->length;
        // Without a length it fills the gap from the end of the phrase before the tick to the next one.
        ASSERT_TRUE(track->AddPhrase(morpher.release(), c.targetPitch > 0 ? 2500 : 2048)) << c.label;
        EXPECT_EQ(placed->start, 2048) << c.label;
        EXPECT_EQ(placed->GetLength(), 2048) << c.label;

        // Checking the list pointed the registry's two points at the neighbours; it added none.
        EXPECT_EQ(&placed->definition.note_generator->ParameterAt(0)->curve, envelope) << c.label;
        EXPECT_EQ(envelope->CountPoints(), 2) << c.label;
        EXPECT_EQ(GetMorphSources(*placed).source, source) << c.label;
        EXPECT_EQ(GetMorphSources(*placed).target, target) << c.label;

        placed->definition.flags |= PhraseDef::kRegenerate;
        track->MarkAllDirty(true);
        track->Regenerate();

        EXPECT_EQ(FirstPitch(source), c.sourcePitch) << c.label;
        const PhraseNoteList& notes = placed->definition.notes;
        ASSERT_EQ(notes.CountEvents(), 2) << c.label;
        EXPECT_EQ(notes.EventAt(0).start, 0) << c.label;
        EXPECT_EQ(notes.EventAt(1).start, 1024) << c.label;
        if (c.targetPitch > 0)
        {
            EXPECT_EQ(notes.EventAt(1).semi - notes.EventAt(0).semi, c.glide) << c.label;
            EXPECT_NE(placed->definition.flags & kAutomaticTransposition, 0u) << c.label;
        }
        else
        {
            EXPECT_EQ(FirstPitch(placed), c.sourcePitch) << c.label;
        }
        EXPECT_EQ(placed->rendered_notes.CountEvents(), 2) << c.label;
        while (track->phrases.CountItems() > 0)
            track->phrases.RemoveItem(track->phrases.ItemAt(0)); // deletes it
    }
}

} // namespace
