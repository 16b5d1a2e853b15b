#include "playback/MetronomeTrack.h"

#include "library/Instrument.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int32_t kStrong = 76;
constexpr int32_t kWeak = 77;

// One click: where it falls in the song and whether it is a strong one.
struct Click
{
    int32_t tick;
    bool strong;
    friend bool operator==(const Click&, const Click&) = default;
};

std::ostream& operator<<(std::ostream& out, const Click& c)
{
    return out << (c.strong ? "S" : "w") << c.tick;
}

// A song of parts, each with one signature (0/0 to inherit) and one line of chord slots.
struct PartSpec
{
    TimeSignature signature;
    std::vector<int32_t> slots;
};

class MetronomeTest : public ::testing::Test
{
protected:
    void TearDown() override { external_time::SetSignature(4, 4); }

    void Build(TimeSignature rootSignature, const std::vector<PartSpec>& parts)
    {
        song.rootFragment->signature = rootSignature;
        for (const PartSpec& spec : parts)
        {
            auto* part = new SongFragment;
            part->signature = spec.signature;
            song.rootFragment->AddChild(part);
            auto* line = new SongFragment;
            part->AddChild(line);
            for (int32_t length : spec.slots)
            {
                auto* slot = new SongFragment;
                slot->length = length;
                line->AddChild(slot);
            }
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
    }

    Track* Metronome()
    {
        auto* track = new Track(Track::kTypeMIDI, Track::kPreviewTrackId, nullptr, &song, false);
        song.AddTrack(track);
        return track;
    }

    std::vector<Click> Clicks(const Track& track) const
    {
        std::vector<Click> clicks;
        for (const PhraseInstance* p : track.phrases)
            for (int i = 0; i < p->definition.notes.CountEvents(); ++i)
            {
                const PhraseNoteEvent& note = p->definition.notes.EventAt(i);
                clicks.push_back(
                    {p->GetPosition() + note.start, note.level == PhraseNoteEvent::kStrongAccent});
            }
        return clicks;
    }

    Song song;
};

TEST_F(MetronomeTest, ClicksFollowStructureAndSignatures)
{
    struct Case
    {
        const char* label;
        TimeSignature root;
        std::vector<PartSpec> parts;
        std::vector<Click> clicks;
    };
    const TimeSignature inherit;
    const Case cases[] = {
        // Slots of half a bar: the second starts mid-bar and its beats stay weak.
        {"4/4 counted from the bar",
         TimeSignature::FourFour(),
         {{inherit, {512, 512, 512}}},
         {{0, true}, {256, false}, {512, false}, {768, false}, {1024, true}, {1280, false}}},
        {"6/8: eighth beats, every sixth strong",
         TimeSignature(6, 8),
         {{inherit, {768 * 2}}},
         {{0, true},
          {128, false},
          {256, false},
          {384, false},
          {512, false},
          {640, false},
          {768, true},
          {896, false},
          {1024, false},
          {1152, false},
          {1280, false},
          {1408, false}}},
        {"a slot off the beat clicks on the next beat",
         TimeSignature::FourFour(),
         {{inherit, {100, 412}}},
         {{0, true}, {256, false}}},
        // The 3/4 part starts at tick 1024: its bars count from there.
        {"a signature change restarts the bar",
         TimeSignature::FourFour(),
         {{inherit, {1024}}, {TimeSignature(3, 4), {768, 768}}},
         {{0, true},
          {256, false},
          {512, false},
          {768, false},
          {1024, true},
          {1280, false},
          {1536, false},
          {1792, true},
          {2048, false},
          {2304, false}}},
        {"half notes",
         TimeSignature(2, 2),
         {{inherit, {2048}}},
         {{0, true}, {512, false}, {1024, true}, {1536, false}}},
        {"no chord slots, no clicks", TimeSignature::FourFour(), {}, {}},
    };
    for (const Case& c : cases)
    {
        song.DeleteAllTracks();
        delete song.rootFragment;
        song.rootFragment = new SongFragment;
        Build(c.root, c.parts);
        Track* track = Metronome();
        BuildMetronomeTrack(&song, track, nullptr, kStrong, kWeak, 120, 60);
        EXPECT_EQ(Clicks(*track), c.clicks) << c.label;
        EXPECT_STREQ(track->GetName().String(), "Metronome") << c.label;
    }
}

TEST_F(MetronomeTest, ClickNotesAndPhrases)
{
    Build(TimeSignature(6, 8), {{TimeSignature(), {384, 384}}});
    Track* track = Metronome();
    BuildMetronomeTrack(&song, track, nullptr, kStrong, kWeak, 120, 60);
    ASSERT_EQ(track->GetPhraseCount(), 2);
    const PhraseInstance* second = track->GetPhrase(1);
    EXPECT_EQ(second->GetPosition(), 384);
    EXPECT_EQ(second->length, 384);
    EXPECT_EQ(second->definition.flags, 0x800u);
    ASSERT_EQ(second->definition.notes.CountEvents(), 3);
    const PhraseNoteEvent& note = second->definition.notes.EventAt(0);
    EXPECT_EQ(note.start, 0);
    EXPECT_EQ(note.length, 64); // half an eighth-note beat
    EXPECT_EQ(note.flags, PhraseNoteEvent::kAbsolute);
    // The slot starts on the fourth eighth of the bar: a weak click.
    EXPECT_EQ(note.note_index, kWeak);
    EXPECT_EQ(note.level, PhraseNoteEvent::kWeakAccent);
    EXPECT_EQ(note.steps | note.semi | note.oct | note.start_offset, 0);
    EXPECT_FLOAT_EQ(note.expr, 1.0f);
}

TEST_F(MetronomeTest, SongWideSignatureWhenTheSongNamesNone)
{
    struct Case
    {
        const char* label;
        int32_t numerator;
        int32_t denominator;
        int32_t beatTicks;
        int32_t beatsPerBar;
    };
    const Case cases[] = {
        {"3/4", 3, 4, 256, 3},
        {"an invalid denominator counts as quarters", 5, 3, 256, 5},
        {"more than 16 beats count as quarters", 20, 8, 256, 20},
        {"no numerator: 4/4", 0, 8, 256, 4},
    };
    for (const Case& c : cases)
    {
        song.DeleteAllTracks();
        delete song.rootFragment;
        song.rootFragment = new SongFragment;
        external_time::SetSignature(c.numerator, c.denominator);
        Build(TimeSignature::ExternalMarker(), {{TimeSignature(), {c.beatTicks * 24}}});
        Track* track = Metronome();
        BuildMetronomeTrack(&song, track, nullptr, kStrong, kWeak, 120, 60);
        const std::vector<Click> clicks = Clicks(*track);
        ASSERT_EQ(clicks.size(), 24u) << c.label;
        for (size_t i = 0; i < clicks.size(); ++i)
        {
            EXPECT_EQ(clicks[i].tick, static_cast<int32_t>(i) * c.beatTicks) << c.label;
            EXPECT_EQ(clicks[i].strong, i % static_cast<size_t>(c.beatsPerBar) == 0) << c.label << " " << i;
        }
    }
}

TEST_F(MetronomeTest, RebuildReplacesTheClicks)
{
    Build(TimeSignature::FourFour(), {{TimeSignature(), {1024, 1024}}});
    Track* track = Metronome();
    BuildMetronomeTrack(&song, track, nullptr, kStrong, kWeak, 120, 60);
    BuildMetronomeTrack(&song, track, nullptr, kStrong, kWeak, 120, 60);
    EXPECT_EQ(track->GetPhraseCount(), 2);
    EXPECT_EQ(Clicks(*track).size(), 8u);
}

TEST_F(MetronomeTest, ExpressionProcessorTakesTheVelocities)
{
    Build(TimeSignature::FourFour(), {{TimeSignature(), {1024}}});
    {
        Track* track = Metronome();
        track->processors.AddItem(new PhraseController, 0);
        PhraseController* expression = track->processors.ItemAt(0);
        expression->name = "Expression";
        for (int i = 0; i < 4; ++i)
            expression->AddParameter();
        BuildMetronomeTrack(&song, track, nullptr, kStrong, kWeak, 110, 50);
        EXPECT_FLOAT_EQ(expression->GetParamValue(0), metronome::kClickExpression);
        EXPECT_FLOAT_EQ(expression->GetParamValue(1), 110.0f);
        EXPECT_FLOAT_EQ(expression->GetParamValue(2), 0.0f);
        EXPECT_FLOAT_EQ(expression->GetParamValue(3), 50.0f);
    }
    {
        // With only two parameters, the weak velocity lands on the last one.
        Track* track = Metronome();
        track->processors.AddItem(new PhraseController, 0);
        PhraseController* expression = track->processors.ItemAt(0);
        expression->name = "Expression";
        expression->AddParameter();
        expression->AddParameter();
        BuildMetronomeTrack(&song, track, nullptr, kStrong, kWeak, 110, 50);
        EXPECT_FLOAT_EQ(expression->GetParamValue(0), metronome::kClickExpression);
        EXPECT_FLOAT_EQ(expression->GetParamValue(1), 50.0f);
    }
    {
        // Another first processor is left alone.
        Track* track = Metronome();
        track->processors.AddItem(new PhraseController, 0);
        PhraseController* other = track->processors.ItemAt(0);
        other->name = "Humanize";
        other->AddParameter();
        BuildMetronomeTrack(&song, track, nullptr, kStrong, kWeak, 110, 50);
        EXPECT_FLOAT_EQ(other->GetParamValue(0), 0.0f);
    }
}

TEST_F(MetronomeTest, ASongWithoutChordSlotsClicksOverTheGivenLengthInTheRootsSignature)
{
    // The phrase editor's preview: a root alone, in 3/4, as long as the clicks.
    song.rootFragment->signature = TimeSignature(3, 4);
    song.rootFragment->length = 1536;
    Track* track = Metronome();
    BuildMetronomeTrackOver(&song, track, 1536, nullptr, kStrong, kWeak, 120, 60);
    EXPECT_EQ(Clicks(*track),
              (std::vector<Click>{
                  {0, true}, {256, false}, {512, false}, {768, true}, {1024, false}, {1280, false}}));
    EXPECT_EQ(track->GetName().View(), metronome::kTrackName);
    // Built again, the old clicks go; no length, no clicks.
    BuildMetronomeTrackOver(&song, track, 0, nullptr, kStrong, kWeak, 120, 60);
    EXPECT_TRUE(Clicks(*track).empty());
}

TEST_F(MetronomeTest, InstrumentChannel)
{
    Build(TimeSignature::FourFour(), {{TimeSignature(), {1024}}});
    const int32_t ownChannel = 9;
    struct Case
    {
        const char* label;
        int32_t kind;
        int32_t channel;
    };
    const Case cases[] = {
        {"a sound font always plays on channel 59", InstrumentKind::kSoundFont, 59},
        {"a MIDI instrument keeps its channel", InstrumentKind::kMIDI, ownChannel},
    };
    for (const Case& c : cases)
    {
        Instrument setting;
        setting.kind = c.kind;
        setting.name = "Click";
        setting.program = 115;
        setting.BindChannel(&ownChannel);
        Track* track = Metronome();
        BuildMetronomeTrack(&song, track, &setting, kStrong, kWeak, 120, 60);
        EXPECT_EQ(track->GetChannel(), c.channel) << c.label;
        EXPECT_EQ(track->GetInstrument().kind, c.kind) << c.label;
        EXPECT_EQ(track->GetInstrument().program, 115) << c.label;
    }
}
} // namespace
