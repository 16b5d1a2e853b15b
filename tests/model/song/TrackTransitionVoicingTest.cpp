#include "framework/PBuffer.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/MorphSources.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kTransition = 0x10000;
constexpr int32_t kPhraseList = 11;
// A morpher: rendered after the other phrases, as a transition.
constexpr uint32_t kMorpher = 0x8000 | 0x4000 | kTransition;

// The chord's root as one chord-tone note over the whole phrase.
void PlayRoot(PhraseController&, const RunTarget& target, RenderContext&)
{
    PhraseDef& def = target.instance->definition;
    def.notes.Clear(def.length);
    PhraseNoteEvent note(0, def.length, 0, 100);
    note.flags = PhraseNoteEvent::kChordTone;
    note.note_index = 0;
    def.notes.AddEvent(note);
}

// Five one-bar lines of C major. A transition phrase sits in a line between two listed phrases: the first
// ends at 2048 and the last starts at 4096.
class TrackTransitionVoicingTest : public ::testing::Test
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

    static std::unique_ptr<ControllerCompanion> Listed(int32_t start, int32_t length, int pitch)
    {
        auto companion = std::make_unique<PhraseInstanceCompanion>();
        PhraseInstance& listed = companion->instance;
        listed.start = start;
        listed.length = length;
        listed.rendered_notes.Clear(length);
        if (pitch > 0) listed.rendered_notes.AddEventCopy(PhraseNoteEvent(0, length, pitch, 100));
        return companion;
    }

    // A generated phrase at start whose generator's first parameter is of the given kind and lists the
    // phrases from first to last.
    PhraseInstance* PutTransition(int32_t start, uint32_t flags, int32_t parameterKind, int firstPitch,
                                  int lastPitch)
    {
        auto p = std::make_unique<PhraseInstance>();
        p->definition.length = 1024;
        p->definition.notes.length = 1024;
        p->definition.flags = PhraseDef::kGenerated | PhraseDef::kRunGenerators | flags;
        p->length = 1024;
        p->start = start;
        p->track = track;
        p->id = song.nextPhraseId++;
        auto generator = std::make_unique<PhraseController>();
        generator->callback = &PlayRoot;
        generator->AddParameter().kind = parameterKind;
        generator->phrase_instances.push_back(Listed(0, 2048, firstPitch));
        generator->phrase_instances.push_back(Listed(4096, 1024, lastPitch));
        p->definition.note_generator = std::move(generator);
        track->phrases.AddItem(p.get());
        return p.release();
    }

    // A phrase of one absolute note over its length.
    PhraseInstance* PutPlain(int32_t start, int32_t length, int pitch)
    {
        auto p = std::make_unique<PhraseInstance>();
        p->definition.length = length;
        p->definition.notes.length = length;
        p->definition.notes.AddEventCopy(PhraseNoteEvent(0, length, pitch, 100));
        p->length = length;
        p->start = start;
        p->track = track;
        p->id = song.nextPhraseId++;
        track->phrases.AddItem(p.get());
        return p.release();
    }

    // A morpher as the generator registry builds it: a hidden first parameter whose envelope has two points,
    // which stand for no phrase yet.
    PhraseInstance* PutMorpher(int32_t start, int32_t length)
    {
        auto p = std::make_unique<PhraseInstance>();
        p->definition.name = "Vidude Zazavev";
        p->definition.length = length;
        p->definition.notes.length = length;
        p->definition.flags = PhraseDef::kGenerated | PhraseDef::kRunGenerators | kMorpher;
        p->length = length;
        p->start = start;
        p->track = track;
        p->id = song.nextPhraseId++;
        auto generator = std::make_unique<PhraseController>();
        generator->name = "Vidude Zazavev";
        generator->callback = &PlayRoot;
        PhraseParameter& source = generator->AddParameter();
        source.curve.AddPoint(0, 0.0f);
        source.curve.AddPoint(0, 0.0f);
        p->definition.note_generator = std::move(generator);
        track->phrases.AddItem(p.get());
        return p.release();
    }

    // Checks the phrase list as loading and editing do, then renders the whole track.
    void ValidateAndRender()
    {
        track->phrasesChanged = 1;
        track->ValidatePhrases();
        track->MarkAllDirty(true);
        track->Regenerate();
    }

    static int FirstPitch(const PhraseInstance* p)
    {
        return p->rendered_notes.CountEvents() > 0 ? p->rendered_notes.EventAt(0).note_rendered : -1;
    }

    int RenderedPitch(PhraseInstance* p, bool transition)
    {
        int32_t start = 0;
        int32_t end = 0;
        track->RenderPhrase(p, track->phrases.IndexOf(p), false, false, false, false, transition, start, end);
        EXPECT_EQ(p->rendered_notes.CountEvents(), 1);
        return p->rendered_notes.CountEvents() > 0 ? p->rendered_notes.EventAt(0).note_rendered : -1;
    }

    TestChordLibrary chords;
    TestScaleLibrary scales;
    Song song;
    Track* track = nullptr;
};

TEST_F(TrackTransitionVoicingTest, PlainRenderPlaysTheRootAtMiddleC)
{
    // The rows below count on this: the root of C sounds at 60, the next chord tones at 64, 67 and 72.
    EXPECT_EQ(RenderedPitch(PutTransition(3072, kTransition, kPhraseList, 60, 84), false), 60);
}

// The target lies between the highest notes of the first and the last listed phrase, by where the line
// starts between the end of the first (2048) and the start of the last (4096); the part in the line moves to
// the chord tone nearest it.
TEST_F(TrackTransitionVoicingTest, TransitionMovesTowardsTheInterpolatedPitch)
{
    const struct
    {
        const char* label;
        int32_t start;
        uint32_t flags;
        int32_t parameterKind;
        int firstPitch;
        int lastPitch;
        bool transition;
        int pitch;
    } cases[] = {
        {"halfway between 60 and 84: 72", 3072, kTransition, kPhraseList, 60, 84, true, 72},
        {"halfway between 60 and 96: 78, nearest 79", 3072, kTransition, kPhraseList, 60, 96, true, 79},
        {"at the first phrase's end: its pitch", 2048, kTransition, kPhraseList, 67, 96, true, 67},
        {"a listed phrase without notes counts as 60", 3072, kTransition, kPhraseList, 0, 84, true, 72},
        {"from 84 down to 48, halfway: 66, nearest 67", 3072, kTransition, kPhraseList, 84, 48, true, 67},
        {"62 lies as near 60 as 64: the upper wins", 3072, kTransition, kPhraseList, 60, 64, true, 64},
        {"not rendered as a transition", 3072, kTransition, kPhraseList, 60, 84, false, 60},
        {"definition without the transition flag", 3072, 0, kPhraseList, 60, 84, true, 60},
        {"first parameter not a phrase list", 3072, kTransition, 0, 60, 84, true, 60},
    };
    for (const auto& c : cases)
    {
        PhraseInstance* p = PutTransition(c.start, c.flags, c.parameterKind, c.firstPitch, c.lastPitch);
        p->transpose_amount = 0;
        p->transpose_mode = PhraseInstance::kTransposePhrase;
        EXPECT_EQ(RenderedPitch(p, c.transition), c.pitch) << c.label;
        // The phrase keeps its own transposition.
        EXPECT_EQ(p->transpose_amount, 0) << c.label;
        EXPECT_EQ(p->transpose_mode, PhraseInstance::kTransposePhrase) << c.label;
        track->phrases.RemoveItem(p); // deletes it
    }
}

TEST_F(TrackTransitionVoicingTest, OwnGuitarVoicingLeavesTheTransitionAlone)
{
    track->useMasterVoicing = 0;
    track->voicingKind = 1;
    PhraseInstance* p = PutTransition(3072, kTransition, kPhraseList, 60, 84);
    const int plain = RenderedPitch(p, false);
    EXPECT_EQ(RenderedPitch(p, true), plain);
}

TEST_F(TrackTransitionVoicingTest, ATransposedTransitionGetsItsTranspositionBack)
{
    PhraseInstance* p = PutTransition(3072, kTransition, kPhraseList, 60, 84);
    p->transpose_amount = 2;
    p->transpose_mode = PhraseInstance::kTransposeNotes;
    EXPECT_EQ(RenderedPitch(p, true), 72);
    EXPECT_EQ(p->transpose_amount, 2);
    EXPECT_EQ(p->transpose_mode, PhraseInstance::kTransposeNotes);
}

// The morpher bridges two phrases of the track: validation points its envelope at them, and the track's
// rendering voices it from where its source ends (the line at its start lies at or before that end, so it
// takes the source's highest note).
TEST_F(TrackTransitionVoicingTest, MorpherIsVoicedFromTheSourceItsEnvelopeNames)
{
    const struct
    {
        const char* label;
        int sourcePitch;
        int targetPitch; // 0: no phrase after the morpher
        int pitch;
    } cases[] = {
        {"source at 72: the root moves up an octave", 72, 84, 72},
        {"source at 67: the nearest chord tone", 67, 48, 67},
        {"no target: the source alone", 72, 0, 72},
        {"source at 60: stays", 60, 96, 60},
    };
    for (const auto& c : cases)
    {
        PhraseInstance* source = PutPlain(1024, 1024, c.sourcePitch);
        PhraseInstance* morpher = PutMorpher(2048, 2048);
        PhraseInstance* target = c.targetPitch > 0 ? PutPlain(4096, 1024, c.targetPitch) : nullptr;
        ValidateAndRender();

        EXPECT_EQ(GetMorphSources(*morpher).source, source) << c.label;
        EXPECT_EQ(GetMorphSources(*morpher).target, target) << c.label;
        EXPECT_EQ(FirstPitch(source), c.sourcePitch) << c.label;
        EXPECT_EQ(FirstPitch(morpher), c.pitch) << c.label;
        EXPECT_EQ(morpher->transpose_amount, 0) << c.label;
        while (track->phrases.CountItems() > 0)
            track->phrases.RemoveItem(track->phrases.ItemAt(0)); // deletes it
    }
}

TEST_F(TrackTransitionVoicingTest, MorpherFollowsOnlyPhrasesStillOnTheTrack)
{
    PhraseInstance* source = PutPlain(1024, 1024, 72);
    PhraseInstance* morpher = PutMorpher(2048, 2048);
    ValidateAndRender();
    ASSERT_EQ(FirstPitch(morpher), 72);

    // Gone without a new check of the list: the envelope still names the deleted phrase, which must not be
    // read, so the morpher keeps its plain voicing.
    ASSERT_EQ(track->RemovePhrase(source, true, false), nullptr);
    ASSERT_NE(GetMorphSources(*morpher).source, nullptr);
    track->MarkAllDirty(true);
    track->Regenerate();
    EXPECT_EQ(FirstPitch(morpher), 60);

    // A copy of the morpher on another track names phrases that are not that track's.
    Track* other = new Track(Track::kTypeMIDI, 1, nullptr, &song, false);
    song.AddTrack(other);
    PhraseInstance* source2 = PutPlain(1024, 1024, 72);
    track->phrasesChanged = 1;
    track->ValidatePhrases();
    ASSERT_EQ(GetMorphSources(*morpher).source, source2);
    auto copy = std::make_unique<PhraseInstance>(*morpher, false);
    copy->track = other;
    PhraseInstance* copied = copy.get();
    other->phrases.AddItem(copy.release());
    ASSERT_EQ(GetMorphSources(*copied).source, source2);
    int32_t start = 0;
    int32_t end = 0;
    other->RenderPhrase(copied, 0, false, false, false, false, true, start, end);
    EXPECT_EQ(FirstPitch(copied), 60);
}

// The phrases an envelope names are not part of the stored controller: its "ctrl" chunk is the same with
// and without them, and validation after loading names them again.
TEST_F(TrackTransitionVoicingTest, MorpherSourcesAreNotStored)
{
    PutPlain(1024, 1024, 72);
    PhraseInstance* morpher = PutMorpher(2048, 2048);
    PBuffer before;
    morpher->definition.note_generator->Flatten(&before);
    ValidateAndRender();
    ASSERT_NE(GetMorphSources(*morpher).source, nullptr);
    PBuffer after;
    morpher->definition.note_generator->Flatten(&after);
    ASSERT_EQ(before.Length(), after.Length());
    EXPECT_EQ(std::memcmp(before.Data(), after.Data(), static_cast<size_t>(before.Length())), 0);
}

} // namespace
