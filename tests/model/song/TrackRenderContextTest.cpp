/*
 * Builds a small song of parts, lines and chord slots, places phrases on one track and checks how
 * that track prepares, regenerates, resolves and replaces them. Preparing walks up from the
 * fragment under a phrase to fill the track's render context with tempo, signature, chords, scales
 * and end markers; a generator callback then reads that context. What the callback saw goes into a
 * global record which the fixture resets before each test. Most pitch checks compare pitch modulo
 * 12 with the root of the expected chord, so a wrong line or slot shows up as a wrong note.
 */
#include "model/controller/ControllerCompanion.h"
#include "model/controller/MelodyRegeneratorHook.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "tests/model/phrase/PhraseInstanceTestSupport.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Keys of the three end markers in the context's extras. In the cases below they nest: a phrase
// with CEnd also has VEnd and LEnd, and one with VEnd also has LEnd.
constexpr uint32_t kLEnd = FourCC("LEnd");
constexpr uint32_t kVEnd = FourCC("VEnd");
constexpr uint32_t kCEnd = FourCC("CEnd");

// What the test generator saw of its context on its last run.
struct Seen
{
    // Counts generator calls, so a test can prove that nothing ran as well as that something did.
    // The -1 defaults below differ from what a run on a prepared context records for a marker.
    int runs = 0;
    int32_t lineEnd = -1;
    int32_t nextNote = -1;
    float tempo = 0.0f;
};
// RunRootNote has no access to the fixture, so its findings pass through this global. SetUp resets
// it, otherwise the run counts of one test would leak into the next.
Seen g_seen;

// One chord-tone note (the chord's root) over the whole phrase, recording the end marker it was given.
void RunRootNote(PhraseController&, const RunTarget& target, RenderContext& context)
{
    ++g_seen.runs;
    // A missing marker reads as 0, but a missing next note reads as -1, because 0 could be taken
    // for a pitch.
    g_seen.lineEnd = context.GetExtra(kLEnd, 0);
    g_seen.nextNote = context.GetExtra(RenderContext::kNextNote, -1);
    g_seen.tempo = context.tempo;
    PhraseDef& def = target.instance->definition;
    def.notes.Clear(def.length);
    PhraseNoteEvent note(0, def.length, 0, 100);
    // The note carries no pitch of its own, just "chord tone 0". Its pitch is settled when the
    // phrase is resolved, so the rendered note tells which chord was in force: 7 modulo 12 means
    // G.
    note.flags = PhraseNoteEvent::kChordTone;
    note.note_index = 0;
    def.notes.AddEvent(note);
}

// Restores the process-wide tempo and signature a test changes.
struct ExternalTimeGuard
{
    // Being a destructor, this also runs when an ASSERT leaves the test early. It sets fixed
    // values, 120 and 4/4, not the ones found when the guard was made.
    ~ExternalTimeGuard()
    {
        external_time::SetTempo(120.0f);
        external_time::SetSignature(4, 4);
    }
};

// Two parts: part 0 holds line 0 (two bars, chords C and F) and line 1 (one bar, G); part 1 holds one line of
// one bar (Am). Bars are 1024 ticks: lines end at 2048, 3072 and 4096, part 0 at 3072.
class TrackRenderContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the test body, since the record outlives the fixture.
        g_seen = Seen{};
        SongFragment* part0 = AddNode(song.rootFragment);
        SongFragment* line0 = AddNode(part0);
        AddNode(line0, 1024)->chord.SetFromName("C");
        AddNode(line0, 1024)->chord.SetFromName("F");
        AddNode(AddNode(part0), 1024)->chord.SetFromName("G");
        SongFragment* part1 = AddNode(song.rootFragment);
        AddNode(AddNode(part1), 1024)->chord.SetFromName("Am");
        song.SetStructureChanged(false);
        song.UpdateStructure();
        // The pointer is handed to the song in the next step and the fixture never deletes it, so
        // it is good only as long as song lives.
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
    }

    static SongFragment* AddNode(SongFragment* parent, int32_t length = 0)
    {
        // The new node is handed to its parent and the returned pointer is just for further setup;
        // callers do not delete it.
        auto* node = new SongFragment;
        node->length = length;
        parent->AddChild(node);
        return node;
    }

    SongFragment* Part(int i) { return song.rootFragment->ChildAt(i); }
    SongFragment* Line(int part, int line) { return Part(part)->ChildAt(line); }

    // Places a phrase without rendering it or marking the track dirty. Nothing stops phrases from
    // overlapping, and several tests put more than one at the same start.
    PhraseInstance* Put(int32_t start, int32_t length, uint32_t defFlags = 0)
    {
        auto p = std::make_unique<PhraseInstance>();
        p->definition.length = length;
        // The definition, its note list and the instance each carry a length. They start out equal
        // here, so a later difference comes from the code under test.
        p->definition.notes.length = length;
        p->definition.flags = defFlags;
        p->length = length;
        p->start = start;
        p->track = track;
        p->id = song.nextPhraseId++;
        // The smart pointer lets go only after the list has taken the phrase; from then on the
        // pointer returned to the test is a borrowed one.
        track->phrases.AddItem(p.get());
        return p.release();
    }

    // A generated phrase whose generator plays the chord root.
    PhraseInstance* PutGenerated(int32_t start, int32_t length)
    {
        // Sets kGenerated but not kRegenerate. Tests that depend on a pending regeneration add
        // that flag themselves.
        PhraseInstance* p = Put(start, length, PhraseDef::kGenerated);
        p->definition.note_generator = std::make_unique<PhraseController>();
        p->definition.note_generator->callback = &RunRootNote;
        return p;
    }

    // Adds a chord-root note whose pitch is left to resolution. A negative level is a step and not
    // a velocity: the editors' pass test expects -1, -2 and -3 to give 1.0, 0.8 and 0.6.
    static void AddNote(PhraseNoteList& list, int32_t start, int32_t length, int8_t level = -1)
    {
        PhraseNoteEvent note(start, length, 0, 100);
        note.flags = PhraseNoteEvent::kChordTone;
        note.note_index = 0;
        note.level = level;
        list.AddEvent(note);
    }

    // Looks the fragment up by the phrase's own start. A test that needs another fragment, or has
    // a phrase starting before the song, calls PrepareRenderContext directly.
    void Prepare(PhraseInstance* p) { track->PrepareRenderContext(song.GetFragmentAt(p->start, -1), p); }

    // Members are constructed in this order and destroyed in reverse, so both libraries exist for
    // the whole life of song, whose chords are set by name. Keep them above it.
    TestChordLibrary chords;
    TestScaleLibrary scales;
    Song song;
    Track* track = nullptr;
};

TEST_F(TrackRenderContextTest, EndMarkersFollowLinePartAndComposition)
{
    struct Case
    {
        int32_t start;
        int32_t length;
        std::array<int32_t, 3> markers; // LEnd, VEnd, CEnd
    };
    const Case cases[] = {
        {0, 2048, {1, 0, 0}},    // end of a line in the middle of a part
        {1024, 1024, {1, 0, 0}}, // from the second slot of that line
        {2048, 1024, {1, 1, 0}}, // end of the last line of the first part
        {3072, 1024, {1, 1, 1}}, // end of the last line of the last part
        {0, 1000, {0, 0, 0}},
        {2048, 2048, {0, 0, 0}}, // past its line's end, though it ends with the composition
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.length));
        PhraseInstance* p = Put(c.start, c.length);
        Prepare(p);
        // The track has one context which each Prepare refills, so this loop also shows that
        // markers of an earlier case do not linger.
        const RenderContext& context = track->renderContext;
        EXPECT_EQ(context.GetExtra(kLEnd, 0), c.markers[0]);
        EXPECT_EQ(context.GetExtra(kVEnd, 0), c.markers[1]);
        EXPECT_EQ(context.GetExtra(kCEnd, 0), c.markers[2]);
    }
}

TEST_F(TrackRenderContextTest, PreparingAgainDropsOldMarkersAndHints)
{
    // 3072+1024 is the end of the line, the part and the composition, so this fills in all three
    // markers before the second phrase is prepared.
    PhraseInstance* ending = Put(3072, 1024);
    Prepare(ending);
    track->renderContext.AddExtra(RenderContext::kNextNote, 67);
    PhraseInstance* inner = Put(0, 512);
    Prepare(inner);
    // The default of -1 tells an entry that is absent from one that is stored as 0. The marker and
    // the hint are gone, while the guitar option is written anew with the value 0.
    EXPECT_EQ(track->renderContext.GetExtra(kLEnd, -1), -1);
    EXPECT_EQ(track->renderContext.GetExtra(RenderContext::kNextNote, -1), -1);
    EXPECT_EQ(track->renderContext.GetExtra(RenderContext::kGuitar, -1), 0);
}

TEST_F(TrackRenderContextTest, TempoComesFromTheNearestFragmentOrTheDefault)
{
    ExternalTimeGuard guard;
    struct Case
    {
        float partTempo;
        float rootTempo;
        float external;
        float expected;
    };
    // The walk goes from the phrase's fragment up to the root. Zero means "not set here" and moves
    // on to the parent, as in the second case, where 140 comes from the root. A negative tempo
    // ends the walk at once, so the third case gives 100 although the root has 140.
    const Case cases[] = {
        {90.0f, 140.0f, 100.0f, 90.0f},
        {0.0f, 140.0f, 100.0f, 140.0f},
        {-2.0f, 140.0f, 100.0f, 100.0f}, // the external tempo stands in
        {0.0f, 0.0f, 100.0f, 100.0f},
        {0.0f, 0.0f, 0.0f, 120.0f}, // no tempo anywhere and no usable default
    };
    PhraseInstance* p = Put(1024, 512);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        Part(0)->tempo = c.partTempo;
        song.rootFragment->tempo = c.rootTempo;
        external_time::SetTempo(c.external);
        // Changed tempos reach the context only through a new Prepare, hence the call in each
        // round on the same phrase.
        Prepare(p);
        EXPECT_FLOAT_EQ(track->renderContext.tempo, c.expected);
    }
}

TEST_F(TrackRenderContextTest, SignatureComesFromTheNearestValidFragment)
{
    ExternalTimeGuard guard;
    PhraseInstance* p = Put(0, 512);
    Line(0, 0)->signature = TimeSignature(3, 4);
    Prepare(p);
    EXPECT_EQ(track->renderContext.signature.numerator, 3);
    EXPECT_EQ(track->renderContext.signature.denominator, 4);

    // An unset signature (0/255) ends the walk with the default, even below a root that sets one.
    Line(0, 0)->signature = TimeSignature::ExternalMarker();
    // If the walk went on past the line, it would find this 6/8.
    song.rootFragment->signature = TimeSignature(6, 8);
    // A numerator of 0 makes the external signature unusable, so the result falls back to 4/4,
    // much as an unusable external tempo falls back to 120.
    external_time::SetSignature(0, 4);
    Prepare(p);
    EXPECT_EQ(track->renderContext.signature.numerator, 4);
    EXPECT_EQ(track->renderContext.signature.denominator, 4);

    // A null fragment means the root.
    track->PrepareRenderContext(nullptr, p);
    // The phrase is the same as before; only the fragment argument differs. Starting at the root
    // skips the line's unset signature and so reaches 6/8.
    EXPECT_EQ(track->renderContext.signature.numerator, 6);
    EXPECT_EQ(track->renderContext.signature.denominator, 8);
}

TEST_F(TrackRenderContextTest, GuitarOptionOnlyForTheTracksOwnGuitarVoicing)
{
    struct Case
    {
        int32_t useMaster;
        int32_t kind;
        int32_t guitar;
    };
    // The option needs both a track that does not follow the master and kind 1. The last case
    // shows that the kind is compared with 1 and not just tested for being non-zero.
    const Case cases[] = {{0, 1, 1}, {1, 1, 0}, {0, 0, 0}, {0, 2, 0}};
    PhraseInstance* p = Put(0, 512);
    for (const Case& c : cases)
    {
        track->useMasterVoicing = c.useMaster;
        track->voicingKind = c.kind;
        Prepare(p);
        // With -1 as the default, an expected 0 proves that the option was stored and not merely
        // missing.
        EXPECT_EQ(track->renderContext.GetExtra(RenderContext::kGuitar, -1), c.guitar)
            << c.useMaster << "/" << c.kind;
    }
}

TEST_F(TrackRenderContextTest, ChordsAreTheSongsCacheAndScalesFollowTheAutoScaleFlag)
{
    PhraseInstance* plain = Put(1100, 1500);
    Prepare(plain);
    // Preparing brings both song caches up to date first; the context then points at them instead
    // of holding copies, which the pointer comparisons below pin down.
    EXPECT_EQ(song.chordCacheStale, 0);
    EXPECT_EQ(song.scaleCacheStale, 0);
    EXPECT_EQ(track->renderContext.chords_override, &song.chordCache);
    EXPECT_EQ(track->renderContext.scales_override, &song.scaleCache);
    // Both caches are in start order, so the lookups in them search instead of walking.
    EXPECT_TRUE(track->renderContext.ChordsInUseSorted());
    EXPECT_TRUE(track->renderContext.ScalesInUseSorted());
    // One entry for each chord slot: C, F, G and Am.
    ASSERT_EQ(song.chordCache.CountItems(), 4);

    // From the chord holding the start (F at 1024) through the last one starting before the end (G at 2048).
    PhraseInstance* own = Put(1100, 1500, PhraseDef::kAutoScale);
    Prepare(own);
    const RenderContext& context = track->renderContext;
    // Without an override the context's own list is in use. The phrase covers 1100 to 2600, so it
    // gets a scale for F (root 5) and one for G (root 7), each placed at its chord's start in song
    // time, not at the phrase's start.
    EXPECT_EQ(context.scales_override, nullptr);
    ASSERT_EQ(context.scales.CountItems(), 2);
    EXPECT_EQ(context.scales.ItemAt(0)->start, 1024);
    EXPECT_EQ(context.scales.ItemAt(0)->root, 5);
    EXPECT_EQ(context.scales.ItemAt(1)->start, 2048);
    EXPECT_EQ(context.scales.ItemAt(1)->root, 7);

    // A phrase before the song starts with the first chord.
    PhraseInstance* early = Put(-512, 1024, PhraseDef::kAutoScale);
    // The phrase covers -512 to 512, so the chord at 0 falls inside it and the one at 1024 does
    // not. The fragment is passed by hand because the phrase's own start lies before the song.
    track->PrepareRenderContext(song.GetFragmentAt(0, -1), early);
    ASSERT_EQ(track->renderContext.scales.CountItems(), 1);
    EXPECT_EQ(track->renderContext.scales.ItemAt(0)->start, 0);
}

TEST_F(TrackRenderContextTest, TrackOutsideASongGetsTheNeutralContext)
{
    // With no song there is no root to fall back on when the fragment is null. The context must
    // still offer one chord, so that code reading it never meets an empty list.
    Track loose(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    PhraseInstance p;
    loose.PrepareRenderContext(nullptr, &p);
    EXPECT_EQ(loose.renderContext.ChordsInUse().CountItems(), 1);
    EXPECT_EQ(loose.renderContext.GetExtra(kLEnd, 0), 0);
}

// ---- chord and scale of a line

TEST_F(TrackRenderContextTest, PhraseOverridesReplaceTheLinesChordAndScale)
{
    SongFragment* slotF = song.GetFragmentAt(1024, -1);
    BasicChord chord;
    Scale scale;
    PhraseInstance* p = Put(1024, 512);
    // No override is set yet, so both results come from the song: F has root 5, and with no scale
    // set in this test the scale is Major.
    track->GetChordAndScale(chord, scale, slotF, p);
    EXPECT_EQ(chord.root, 5);
    EXPECT_EQ(scale.name, "Major");

    p->use_own_chord = 1;
    p->own_chord->SetFromName("D");
    p->use_own_scale = 1;
    p->own_scale = Scale("Minor", 0, nullptr);
    p->own_scale->root = 2;
    track->GetChordAndScale(chord, scale, slotF, p);
    EXPECT_EQ(chord.root, 2);
    EXPECT_EQ(scale.root, 2);
    EXPECT_EQ(scale.name, "Minor");
    ASSERT_FALSE(chord.notes.IsEmpty());
    // The notes must be rebuilt for the override too, not just the root: the first one has to be a
    // D, 2 modulo 12.
    EXPECT_EQ(chord.notes[0] % 12, 2);

    // With the auto-scale flag the scale is made from the chord: D major's third replaces the minor one.
    p->definition.flags |= PhraseDef::kAutoScale;
    // The flag outranks the phrase's own scale, which is still switched on here. An interval of 4
    // semitones is the major third; the Minor scale has 3 in its place.
    track->GetChordAndScale(chord, scale, slotF, p);
    EXPECT_EQ(scale.root, 2);
    bool majorThird = false;
    for (int16_t interval : scale.intervals)
        majorThird = majorThird || interval == 4;
    EXPECT_TRUE(majorThird);
}

TEST_F(TrackRenderContextTest, HeldLiveChordWinsWhenTheSwitchIsOn)
{
    // Indexed by MIDI note number, non-zero meaning held. The song gets a bare pointer to this
    // array, so it must outlive the calls below.
    std::array<uint8_t, 128> held{};
    held[62] = held[66] = held[69] = 1; // D major
    song.liveInputHandler = held.data();
    SongFragment* slotC = song.GetFragmentAt(0, -1);
    BasicChord chord;
    Scale scale;
    PhraseInstance* p = Put(0, 512);

    // The switch is still off, so the held D is ignored and the C of the line is returned.
    track->GetChordAndScale(chord, scale, slotC, p);
    EXPECT_EQ(chord.root, 0);
    song.liveChordSwitch = 1;
    track->GetChordAndScale(chord, scale, slotC, p);
    EXPECT_EQ(chord.root, 2);
    // The array is read anew on each call; changing it is enough, with no need to tell the song.
    held.fill(0); // nothing held: the line's chord
    track->GetChordAndScale(chord, scale, slotC, p);
    EXPECT_EQ(chord.root, 0);
}

TEST_F(TrackRenderContextTest, GuitarVoicingPlaysOpenStringPitches)
{
    SongFragment* slotC = song.GetFragmentAt(0, -1);
    PhraseInstance* p = Put(0, 512);
    struct Case
    {
        const char* label;
        int32_t source;
        int32_t phraseKind;
        int32_t trackType;
        int32_t useMaster;
        int32_t trackKind;
        bool guitar;
    };
    // The source picks which setting counts: the phrase's kind, the track's kind unless the track
    // follows the master, or the track's type. The other fields are often set to mislead: in the
    // last row both kinds say guitar, yet the MIDI track type decides for the keyboard.
    const Case cases[] = {
        {"phrase's own guitar", PhraseInstance::kVoicingOwn, 1, Track::kTypeMIDI, 1, 0, true},
        {"phrase's own closed", PhraseInstance::kVoicingOwn, 0, Track::kTypeMIDI, 0, 1, false},
        {"track's guitar", PhraseInstance::kVoicingTrack, 0, Track::kTypeMIDI, 0, 1, true},
        {"track follows master", PhraseInstance::kVoicingTrack, 0, Track::kTypeMIDI, 1, 1, false},
        {"master on a chord track", PhraseInstance::kVoicingMasterTrack, 0, Track::kTypeGuitarChords, 1, 0,
         true},
        {"master on a MIDI track", PhraseInstance::kVoicingMasterTrack, 1, Track::kTypeMIDI, 0, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        p->voicing_source = c.source;
        p->voicing_kind = c.phraseKind;
        track->type = c.trackType;
        track->useMasterVoicing = c.useMaster;
        track->voicingKind = c.trackKind;
        BasicChord chord;
        Scale scale;
        track->GetChordAndScale(chord, scale, slotC, p);
        EXPECT_EQ(chord.kind, c.guitar ? 1 : 0);
        ASSERT_FALSE(chord.notes.IsEmpty());
        for (int16_t pitch : chord.notes)
        {
            // C major in pitch classes, 0, 4 and 7, whichever octave the voicing puts the notes
            // in.
            const int pc = pitch % 12;
            EXPECT_TRUE(pc == 0 || pc == 4 || pc == 7) << pitch;
            // The guitar's notes lie on the strings from E2 up; the keyboard's around middle C.
            if (c.guitar)
            {
                EXPECT_GE(pitch, 40);
            }
        }
        if (c.guitar)
        {
            // The lowest notes tell the two voicings apart: a guitar chord has to begin below
            // middle C, which is 60.
            EXPECT_LT(chord.notes[0], 60);
        }
    }
}

TEST_F(TrackRenderContextTest, OtherMasterTrackGivesTheSecondaryLinesAndScales)
{
    song.rootFragment->scale = Scale("Major", 0, nullptr);
    song.rootFragment->CopyToSecondary(nullptr);
    // Set after the copy, so that nothing copied from the primary side can replace it. The two
    // sides now differ in scale, which is how the checks below tell them apart.
    song.rootFragment->secondaryScale = Scale("Minor", 0, nullptr);
    song.rootFragment->secondaryScale.root = 9;
    track->masterTrack = 2; // B, while A is active
    EXPECT_TRUE(track->FollowsOtherMasterTrack());
    // 1 stands for A, the one already active, so there is no other to follow; 0 gives the same
    // answer.
    track->masterTrack = 1;
    EXPECT_FALSE(track->FollowsOtherMasterTrack());
    track->masterTrack = 0;
    EXPECT_FALSE(track->FollowsOtherMasterTrack());

    track->masterTrack = 2;
    SongFragment* secondary = track->FindRenderLine(0);
    ASSERT_NE(secondary, nullptr);
    // The lookup has a side effect: the line it finds also becomes the song's current fragment.
    EXPECT_EQ(song.currentFragment, secondary);
    EXPECT_NE(secondary, song.GetFragmentAt(0, -1));
    BasicChord chord;
    Scale scale;
    // The phrase may be null; then there are no overrides and the line alone decides.
    track->GetChordAndScale(chord, scale, secondary, nullptr);
    EXPECT_EQ(scale.name, "Minor");
    EXPECT_EQ(scale.root, 9);
}

TEST_F(TrackRenderContextTest, RenderLineLookupEdges)
{
    // A position before the song is answered with the first fragment. The song's end does not
    // belong to it, so 4096 finds nothing.
    EXPECT_EQ(track->FindRenderLine(-300, false), song.GetFragmentAt(0, -1));
    EXPECT_EQ(track->FindRenderLine(4096, false), nullptr);
    EXPECT_EQ(track->FindRenderLine(2100, false), song.GetFragmentAt(2100, -1));
}

// ---- regenerating one phrase

TEST_F(TrackRenderContextTest, RegeneratePhraseRunsTheGeneratorAndResolvesWithItsFragment)
{
    PhraseInstance* p = PutGenerated(2048, 1024);
    track->dirty = 0;
    track->dirtyForce = 0;
    // Runs the generator although kRegenerate was not set beforehand, and prepares the context
    // itself: the phrase ends at 3072 with its line, so the generator sees LEnd as 1.
    track->RegeneratePhrase(p);
    EXPECT_EQ(g_seen.runs, 1);
    EXPECT_EQ(g_seen.lineEnd, 1); // the context was prepared for p's line
    EXPECT_EQ(p->definition.flags & PhraseDef::kRegenerate, 0u);
    ASSERT_EQ(p->rendered_notes.CountEvents(), 1);
    EXPECT_EQ(p->rendered_notes.EventAt(0).note_rendered % 12, 7); // G
    EXPECT_EQ(track->dirty, 1);
    EXPECT_EQ(track->dirtyForce, 1);

    // Both calls must be ignored, which the unchanged run count shows.
    track->RegeneratePhrase(nullptr);
    PhraseInstance loose;
    track->RegeneratePhrase(&loose); // belongs to no track
    EXPECT_EQ(g_seen.runs, 1);
}

namespace
{
// Starts at -1 so that a hook which was never called cannot pass for one called with a real
// length. Unlike g_seen, these two are not reset by SetUp.
int32_t gMotiveLength = -1;
int gMotiveRunsBefore = -1;

void RecordMotiveMelody(PhraseController&, int32_t length)
{
    gMotiveLength = length;
    // Taking the run count at the moment of the call is what proves the order: if the phrase had
    // run first, it would already be one higher.
    gMotiveRunsBefore = g_seen.runs;
}

class StandInMelodySettings final : public ControllerCompanion
{
public:
    // The class holds no state, so a new object is as good as a copy, and there is nothing to
    // write or read below.
    std::unique_ptr<ControllerCompanion> Clone() const override
    {
        return std::make_unique<StandInMelodySettings>();
    }
    void Flatten(PBuffer*) const override {}
    int32_t Unflatten(PBuffer*) override { return 0; }
};
} // namespace

// A motive generator's melody is generated anew over the definition's length before the phrase runs.
TEST_F(TrackRenderContextTest, RegeneratePhraseGeneratesAMotiveMelodyFirst)
{
    PhraseInstance* p = PutGenerated(2048, 1024);
    p->definition.note_generator->name = "Motive Generator";
    p->definition.note_generator->melody_settings = std::make_unique<StandInMelodySettings>();
    melody_regenerator::Install(&RecordMotiveMelody);
    const int runs = g_seen.runs;
    track->RegeneratePhrase(p);
    // The hook is process-wide. It is removed before the checks, so that a failing one cannot
    // leave it installed for later tests.
    melody_regenerator::Install(nullptr);
    EXPECT_EQ(gMotiveLength, p->definition.length);
    EXPECT_EQ(gMotiveRunsBefore, runs);
    EXPECT_EQ(g_seen.runs, runs + 1);
}

TEST_F(TrackRenderContextTest, RegenerationWithoutAGivenContextUsesTheTracks)
{
    ExternalTimeGuard guard;
    song.rootFragment->tempo = 95.0f;
    PhraseInstance* p = PutGenerated(3072, 1024);
    p->definition.flags |= PhraseDef::kRegenerate;
    // With no context given, the phrase falls back on its track's and has it prepared first: LEnd
    // and the root's 95 could not reach the generator otherwise.
    p->Regenerate(nullptr);
    EXPECT_EQ(g_seen.runs, 1);
    EXPECT_EQ(g_seen.lineEnd, 1);
    EXPECT_FLOAT_EQ(g_seen.tempo, 95.0f);
    ASSERT_EQ(p->rendered_notes.CountEvents(), 1);
    EXPECT_EQ(p->rendered_notes.EventAt(0).note_rendered % 12, 9); // A minor's root
}

// ---- replacing a definition

class ReplaceDefinitionTest : public TrackRenderContextTest
{
protected:
    // A plain definition of length notes each 256 ticks apart.
    static PhraseDef MakeDef(const char* name, int32_t length)
    {
        PhraseDef def;
        def.name = name;
        def.length = length;
        def.notes.Clear(length);
        // Gives length / 256 notes: 4 for 1024, 8 for 2048 and none for 0, which the test of a
        // definition without length relies on.
        for (int32_t at = 0; at < length; at += 256)
            AddNote(def.notes, at, 256);
        return def;
    }
    static std::vector<int32_t> Starts(const PhraseNoteList& list)
    {
        std::vector<int32_t> starts;
        for (const PhraseNoteEvent& note : list.events)
            starts.push_back(note.start);
        return starts;
    }
};

TEST_F(ReplaceDefinitionTest, LinkedFamilyTakesTheDefinitionTogether)
{
    PhraseInstance* root = Put(0, 1024);
    PhraseInstance* copy1 = Put(1024, 1024);
    PhraseInstance* other = Put(2048, 1024);
    PhraseInstance* copy2 = Put(3072, 1024);
    copy1->source = root;
    copy2->source = root;
    other->definition.name = "other";

    PhraseDef def = MakeDef("new", 2048);
    // Called on a copy, not on the root, yet the root and the other copy change as well. Mode 0
    // takes the definition's length, so the phrases grow from 1024 to 2048 even though they now
    // overlap.
    track->ReplacePhraseDefinition(copy2, &def, false, 0);
    for (PhraseInstance* x : {root, copy1, copy2})
    {
        EXPECT_EQ(x->definition.name, "new");
        EXPECT_EQ(x->length, 2048);
        EXPECT_EQ(x->definition.notes.length, 2048);
        EXPECT_EQ(x->definition.notes.CountEvents(), 8);
        EXPECT_EQ(x->CountHistory(), 1);
    }
    EXPECT_EQ(other->definition.name, "other");
    EXPECT_EQ(other->CountHistory(), 0);
    EXPECT_EQ(track->dirtyForce, 1);
}

TEST_F(ReplaceDefinitionTest, LengthModes)
{
    struct Case
    {
        uint8_t mode;
        int32_t defLength;
        int32_t expectedLength;
        std::vector<int32_t> starts;
    };
    // Mode 1 keeps positions and drops what starts at or after the old length. Mode 2 scales by
    // old length / new length: 1024/2048 moves the note at 256 to 128, and 1024/512 moves it to
    // 512.
    const Case cases[] = {
        {0, 2048, 2048, {0, 256, 512, 768, 1024, 1280, 1536, 1792}},
        {1, 2048, 1024, {0, 256, 512, 768}},                     // cut at the old length
        {2, 2048, 1024, {0, 128, 256, 384, 512, 640, 768, 896}}, // squeezed into it
        {1, 512, 1024, {0, 256}},                                // a shorter one keeps its notes
        {2, 512, 1024, {0, 512}},                                // and is stretched
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        track->phrases.MakeEmpty();
        PhraseInstance* p = Put(0, 1024);
        PhraseDef def = MakeDef("new", c.defLength);
        track->ReplacePhraseDefinition(p, &def, true, c.mode);
        EXPECT_EQ(p->length, c.expectedLength);
        EXPECT_EQ(p->definition.length, c.expectedLength);
        EXPECT_EQ(p->definition.notes.length, c.expectedLength);
        EXPECT_EQ(Starts(p->definition.notes), c.starts);
    }
}

TEST_F(ReplaceDefinitionTest, DefinitionWithoutLengthKeepsTheOldOne)
{
    PhraseInstance* p = Put(0, 768);
    PhraseDef def = MakeDef("open", 0);
    // Mode 0 would normally take the definition's length; a length of 0 is the exception, so the
    // phrase never becomes empty in time.
    track->ReplacePhraseDefinition(p, &def, false, 0);
    EXPECT_EQ(p->length, 768);
    EXPECT_EQ(p->definition.length, 768);
}

TEST_F(ReplaceDefinitionTest, HistoryIsReplacedAtItsPositionAppendedOrCleared)
{
    PhraseInstance* p = Put(0, 1024);
    PushDefinition(*p, MakeDef("first", 1024));
    PushDefinition(*p, MakeDef("second", 1024));
    // Points at an existing entry, so the new definition overwrites "first" and the count stays at
    // 2.
    p->history_index = 0;

    PhraseDef def = MakeDef("new", 1024);
    track->ReplacePhraseDefinition(p, &def, false, 0);
    ASSERT_EQ(p->CountHistory(), 2);
    EXPECT_EQ(p->CopyHistoryAt(0)->name, "new");
    EXPECT_EQ(p->CopyHistoryAt(1)->name, "second");
    EXPECT_EQ(p->history_index, 0);

    p->history_index = 5; // no entry there: appended and made current
    PhraseDef later = MakeDef("later", 1024);
    track->ReplacePhraseDefinition(p, &later, false, 0);
    ASSERT_EQ(p->CountHistory(), 3);
    EXPECT_EQ(p->CopyHistoryAt(2)->name, "later");
    EXPECT_EQ(p->history_index, 2);

    // The third argument clears the history instead of adding to it.
    track->ReplacePhraseDefinition(p, &later, true, 0);
    EXPECT_EQ(p->CountHistory(), 0);
}

TEST_F(ReplaceDefinitionTest, OwnDefinitionCanBeTheSource)
{
    PhraseInstance* root = Put(0, 1024);
    PhraseInstance* copy = Put(1024, 1024);
    copy->source = root;
    root->definition = MakeDef("mine", 1024);
    // The source is the very object being replaced. It has to be read in full before the root's
    // definition is overwritten, or the copy would end up without the name and the four notes.
    track->ReplacePhraseDefinition(root, &root->definition, true, 0);
    EXPECT_EQ(copy->definition.name, "mine");
    EXPECT_EQ(copy->definition.notes.CountEvents(), 4);
}

// ---- pitches line by line and the editors' pass

TEST_F(TrackRenderContextTest, RecalculatePitchesResolvesEachLineWithItsChord)
{
    // Line 0 (C, F by slot) ends at 2048, line 1 (G) at 3072: one note in each.
    PhraseInstance* p = Put(1024, 2048);
    p->rendered_notes.Clear(2048);
    // Note starts are relative to the phrase, which begins at 1024. This note sounds at 1024, over
    // F (5); the next one sounds at 2048, over G (7).
    AddNote(p->rendered_notes, 0, 512);
    AddNote(p->rendered_notes, 1024, 512);
    track->RecalculatePitches();
    EXPECT_EQ(p->rendered_notes.EventAt(0).note_rendered % 12, 5);
    EXPECT_EQ(p->rendered_notes.EventAt(1).note_rendered % 12, 7);
}

TEST_F(TrackRenderContextTest, RenderPhrasesKeepResolvesBothListsInTheDirtyRange)
{
    PhraseInstance* inside = Put(2048, 1024);
    PhraseInstance* outside = Put(3072, 1024);
    for (PhraseInstance* p : {inside, outside})
    {
        p->rendered_notes.Clear(1024);
        AddNote(p->rendered_notes, 0, 256);
        p->edit_notes.Clear(1024);
        AddNote(p->edit_notes, 0, 256, -1);
        AddNote(p->edit_notes, 256, 256, -2);
        AddNote(p->edit_notes, 512, 256, -3);
        AddNote(p->edit_notes, 768, 256, 64);
        // An impossible pitch as a marker: if it is still there after the pass, the note was not
        // resolved.
        p->edit_notes.EventAt(0).note_rendered = -1000;
        p->rendered_notes.EventAt(0).note_rendered = -1000;
    }
    track->dirty = 1;
    // The range lies well inside the first phrase, 2048 to 3072, and does not touch the second.
    // Overlapping the range is enough; the whole phrase is then resolved, including the note at
    // its start before 2100.
    track->dirtyStart = 2100;
    track->dirtyEnd = 2200;
    track->RenderPhrases(true);

    EXPECT_EQ(inside->rendered_notes.EventAt(0).note_rendered % 12, 7);
    EXPECT_EQ(inside->edit_notes.EventAt(0).note_rendered % 12, 7);
    // Negative levels step down from 1.0 by 0.2, while a level of 64 is divided by 127.
    const float expected[] = {1.0f, 0.8f, 0.6f, 64.0f / 127.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(inside->edit_notes.EventAt(i).expr, expected[i]) << i;
    EXPECT_EQ(outside->rendered_notes.EventAt(0).note_rendered, -1000);
    // The track's range takes in just the phrase that was resolved; the -1000 of the other one
    // must not drag the lowest note down.
    EXPECT_EQ(track->lowestNote, inside->rendered_notes.EventAt(0).note_rendered);
    EXPECT_EQ(track->highestNote, track->lowestNote);
    // The editors' pass leaves the dirty range for regeneration.
    EXPECT_EQ(track->dirty, 1);
    EXPECT_EQ(track->dirtyStart, 2100);
    EXPECT_EQ(track->dirtyEnd, 2200);
}

TEST_F(TrackRenderContextTest, RenderPhrasesRegeneratesUnlessKept)
{
    PhraseInstance* p = PutGenerated(0, 1024);
    p->definition.flags |= PhraseDef::kRegenerate;
    track->dirtyStart = 0;
    track->dirtyEnd = Track::kWholeTrackEnd;
    // Passing true keeps generated phrases as they are, even with kRegenerate set and the whole
    // track in range.
    track->RenderPhrases(true);
    EXPECT_EQ(g_seen.runs, 0);
    track->RenderPhrases(false);
    EXPECT_EQ(g_seen.runs, 1);
    // The edit list is filled along with the rendered one, and both resolve to the C of the first
    // slot.
    ASSERT_EQ(p->edit_notes.CountEvents(), 1);
    EXPECT_EQ(p->edit_notes.EventAt(0).note_rendered % 12, 0);
    EXPECT_EQ(p->rendered_notes.EventAt(0).note_rendered % 12, 0);

    // A phrase generated with hints hears of the first note of the phrase after it.
    p->definition.flags |= PhraseDef::kRegenerate | 0x2000;
    PhraseInstance* next = Put(1024, 1024);
    next->rendered_notes.Clear(1024);
    AddNote(next->rendered_notes, 0, 256);
    // The hint is taken from the pitch this list already holds, so it must be in place before the
    // pass.
    next->rendered_notes.EventAt(0).note_rendered = 67;
    track->RenderPhrases(false);
    EXPECT_EQ(g_seen.runs, 2);
    EXPECT_EQ(g_seen.nextNote, 67);

    // An audio track skips generation altogether: the flag is set again, but the count stays at 2.
    track->type = Track::kTypeAudio;
    p->definition.flags |= PhraseDef::kRegenerate;
    track->RenderPhrases(false);
    EXPECT_EQ(g_seen.runs, 2);
}

TEST_F(TrackRenderContextTest, RenderPhrasesResolvesAPlainPhraseLineByLine)
{
    // A plain phrase over the C and F slots of line 0 and the G line; a note of no kind builds on the pitch
    // it had, so each resolution moves it on.
    struct Case
    {
        const char* name;
        int32_t start;
        uint32_t flags;
        int8_t index;
        int8_t semi;
        int16_t pitch; // the definition's note_rendered
        int16_t expected;
    };
    // With C at 60, F has its root at 65 and its third at 69, and G its root at 67 and its fifth
    // at 74. The last case starts from 60 and goes up by 2 in each of two resolutions, which gives
    // 64.
    const Case cases[] = {
        {"root of C", 0, PhraseNoteEvent::kChordTone, 0, 0, 0, 60},
        {"third of F", 1024, PhraseNoteEvent::kChordTone, 1, 0, 0, 69},
        {"fifth of G on the next line", 2048, PhraseNoteEvent::kChordTone, 2, 0, 0, 74},
        {"absolute", 512, PhraseNoteEvent::kAbsoluteNote, 64, 0, 0, 64},
        {"no kind, two above its pitch", 1536, PhraseNoteEvent::kSemiOffset, 0, 2, 60, 64},
    };
    // The first round leaves out the note that builds on its old pitch, so the ordinary kinds are
    // checked with and without such a note in the phrase.
    for (const bool withoutKind : {false, true})
    {
        SCOPED_TRACE(withoutKind ? "with a note of no kind" : "kinds only");
        PhraseInstance* p = Put(0, 3072);
        for (const Case& c : cases)
        {
            if (!withoutKind && c.flags == PhraseNoteEvent::kSemiOffset) continue;
            PhraseNoteEvent note(c.start, 256, 0, 100);
            note.flags = c.flags;
            note.note_index = c.index;
            note.semi = c.semi;
            note.note_rendered = c.pitch;
            p->definition.notes.AddEvent(note);
        }
        // The cases are not in time order, as 512 and 1536 come after 2048, so the list has to be
        // sorted before it is rendered.
        p->definition.notes.SortEvents();
        track->dirtyStart = 0;
        track->dirtyEnd = Track::kWholeTrackEnd;
        track->RenderPhrases(false);
        for (const Case& c : cases)
        {
            if (!withoutKind && c.flags == PhraseNoteEvent::kSemiOffset) continue;
            SCOPED_TRACE(c.name);
            const PhraseNoteList& rendered = p->rendered_notes;
            // Each case has its own start, so the start identifies the note wherever it ends up in
            // the rendered list.
            const auto at = std::find_if(rendered.events.begin(), rendered.events.end(),
                                         [&](const PhraseNoteEvent& n) { return n.start == c.start; });
            // Has to be an ASSERT, because the next check reads through the iterator.
            ASSERT_NE(at, rendered.events.end());
            EXPECT_EQ(at->note_rendered, c.expected);
        }
        // Without this the second round would put its phrase on top of the first one.
        track->DeleteUnlinkedPhrase(p);
    }
}
} // namespace
