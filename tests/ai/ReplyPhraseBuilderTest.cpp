#include "ai/ReplyPhraseBuilder.h"

#include "library/GenericDBT.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseDef.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TArray<PString> Parts(std::initializer_list<const char*> parts)
{
    TArray<PString> list;
    for (const char* part : parts)
        list.Add(PString(part));
    return list;
}

// start, length, flags, rendered pitch, note index, octave
struct note_row
{
    int32_t start;
    int32_t length;
    uint32_t flags;
    int16_t rendered;
    int8_t index;
    int8_t octave;
    bool operator==(const note_row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const note_row& n)
{
    return out << "{" << n.start << ", " << n.length << ", 0x" << std::hex << n.flags << std::dec << ", "
               << n.rendered << ", " << int(n.index) << ", " << int(n.octave) << "}";
}

std::vector<note_row> Notes(const PhraseDef& phrase)
{
    std::vector<note_row> rows;
    for (int i = 0; i < phrase.notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& e = phrase.notes.EventAt(i);
        rows.push_back({e.start, e.length, e.flags, e.note_rendered, e.note_index, e.oct});
        EXPECT_EQ(e.level, 100);
        EXPECT_EQ(e.expr, 1.0f);
    }
    return rows;
}

constexpr uint32_t kAbs = 0x4010;

TEST(ReplyPhraseBuilder, DurationAndPitchWords)
{
    const struct
    {
        const char* word;
        int ticks;
    } durations[] = {{"0.5", 128}, {"1.5", 384}, {"1", 256}, {"1/4", 256}, {"3/8", 384}, {"1/256", 4},
                     {"1/0", 0},   {"1/257", 0}, {"x", 0},   {"-1", -256}, {"0x", 0},    {"1/3", 341}};
    for (const auto& d : durations)
        EXPECT_EQ(ParseReplyDuration(d.word), d.ticks) << d.word;
    const struct
    {
        const char* word;
        int pitch;
    } pitches[] = {{"60", 60}, {"010", 8}, {"C4", 60}, {"c#4", 61}, {"Bb3", 58}, {"H3", 59},
                   {"C", 72},  {"C0", 72}, {"E", 76},  {"X4", 60},  {"C-1", 0},  {"", 0}};
    for (const auto& p : pitches)
        EXPECT_EQ(ParseReplyPitch(p.word), p.pitch) << p.word;
}

TEST(ReplyPhraseBuilder, AbsoluteForms)
{
    auto chord = CreatePhraseFromReplyItem(Parts({"0 1 C4 E4 G4", " 1 1 60"}), kAbsoluteNotes);
    EXPECT_EQ(Notes(*chord), (std::vector<note_row>{{0, 256, kAbs, 60, 60, 0},
                                                    {0, 256, kAbs, 64, 64, 0},
                                                    {0, 256, kAbs, 67, 67, 0},
                                                    {256, 256, kAbs, 60, 60, 0}}));
    EXPECT_EQ(chord->length, 512);
    EXPECT_EQ(chord->notes.length, 512);

    auto groups =
        CreatePhraseFromReplyItem(Parts({"1/4 (C4 E4 G4)", "1/4 ( D4 )", "1/2 ( C )"}), kAbsoluteNotes);
    EXPECT_EQ(Notes(*groups), (std::vector<note_row>{{0, 256, kAbs, 60, 60, 0},
                                                     {0, 256, kAbs, 64, 64, 0},
                                                     {0, 256, kAbs, 67, 67, 0},
                                                     {256, 256, kAbs, 62, 62, 0},
                                                     {512, 512, kAbs, 72, 72, 0}}));

    // The first note at beat 4 becomes the origin; a later running-position part still starts at 0.
    auto origin = CreatePhraseFromReplyItem(Parts({"4 1 C4", "5.5 0.5 D4", "1 ( E4 )"}), kAbsoluteNotes);
    EXPECT_EQ(Notes(*origin),
              (std::vector<note_row>{
                  {0, 256, kAbs, 60, 60, 0}, {0, 256, kAbs, 64, 64, 0}, {384, 128, kAbs, 62, 62, 0}}));
    EXPECT_EQ(origin->length, 512);
}

TEST(ReplyPhraseBuilder, ScaleAndChordRelativeModes)
{
    auto scale = CreatePhraseFromReplyItem(Parts({"0 2 1 3 5", "2 2"}), kScaleRelative);
    EXPECT_EQ(Notes(*scale), (std::vector<note_row>{
                                 {0, 512, 0x2, 0, 1, 0}, {0, 512, 0x2, 0, 3, 0}, {0, 512, 0x2, 0, 5, 0}}));

    auto chord = CreatePhraseFromReplyItem(Parts({"0 1 0 2 4+1oct", "1 1 ( 0-1oct 3oct )"}), kChordRelative);
    EXPECT_EQ(Notes(*chord), (std::vector<note_row>{{0, 256, 0x1, 0, 0, 0},
                                                    {0, 256, 0x1, 0, 2, 0},
                                                    {0, 256, 0x1, 0, 4, 1},
                                                    {256, 256, 0x1, 0, 0, -1},
                                                    {256, 256, 0x1, 0, 3, 0}}));

    // A one-word part is a chord hit of six chord notes at the running position.
    auto hits = CreatePhraseFromReplyItem(Parts({"1", "0.5"}), kChordRelative);
    const auto rows = Notes(*hits);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0], (note_row{0, 256, 0x101, 0, 0, 0}));
    EXPECT_EQ(rows[11], (note_row{256, 128, 0x101, 0, 5, 0}));

    // Chord-relative running positions are reduced by the origin; absolute ones are not.
    auto shifted = CreatePhraseFromReplyItem(Parts({"4 1 0", "1 ( 2 )"}), kChordRelative);
    EXPECT_EQ(Notes(*shifted), (std::vector<note_row>{{-1024, 256, 0x1, 0, 2, 0}, {0, 256, 0x1, 0, 0, 0}}));

    auto unknown = CreatePhraseFromReplyItem(Parts({"0 1 C4", "1 1 D4"}), static_cast<RelativeMode>(5));
    EXPECT_EQ(unknown->notes.CountEvents(), 0);
    EXPECT_EQ(unknown->length, 0);
}

TEST(ReplyPhraseBuilder, HostileNotesAreDroppedAndCounted)
{
    int dropped = 0;
    std::string many;
    TArray<PString> parts;
    for (int i = 0; i < 5000; ++i)
        parts.Add(PString::Format("%d 1 C4", i));
    parts.Add(PString("0 1 128"));
    parts.Add(PString("0 -1 C4"));
    parts.Add(PString("99999999999999999999 1 C4"));
    auto phrase = CreatePhraseFromReplyItem(parts, kAbsoluteNotes, &dropped);
    EXPECT_EQ(phrase->notes.CountEvents(), kMaxReplyPhraseNotes);
    EXPECT_EQ(dropped, 5000 - kMaxReplyPhraseNotes + 3);
}

class ReplyBendTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        auto* up = new MIDICCCurvePreset;
        up->curve.SetController(midicc::kPitchBend);
        up->curve.AddPoint(0, 0.5f);
        up->curve.AddPoint(128, 1.0f);
        up->curve.AddPoint(512, 1.0f);
        presets.AddPreset(up, MIDICCCurvePreset::kPresetGroup, "Bend up");
        auto* release = new MIDICCCurvePreset;
        release->curve.SetController(midicc::kPitchBend);
        release->curve.AddPoint(0, 0.5f);
        release->curve.AddPoint(128, 1.0f);
        release->curve.AddPoint(256, 0.5f);
        presets.AddPreset(release, MIDICCCurvePreset::kPresetGroup, "Bend up+release");
    }

    // tick and value of every point of the phrase's pitch-bend curve
    static std::vector<std::pair<int32_t, float>> Bend(const PhraseDef& phrase)
    {
        std::vector<std::pair<int32_t, float>> points;
        if (!phrase.curves) return points;
        const MIDICCCurve* curve = phrase.curves->CurveAt(0);
        EXPECT_EQ(curve->Controller(), midicc::kPitchBend);
        for (int i = 0; i < curve->CountPoints(); ++i)
            points.emplace_back(curve->PointAt(i).tick, curve->PointAt(i).value);
        return points;
    }

    ScratchFolder scratch;
    MIDICCCurvePresetDB presets{scratch.Path().c_str()};
};

TEST_F(ReplyBendTest, BendsShapeTheLastNote)
{
    using P = std::vector<std::pair<int32_t, float>>;
    // A two-beat note bent a whole tone (it is the first note, so beat 1 is the origin): the preset, back to
    // the centre at its end.
    EXPECT_EQ(Bend(*CreatePhraseFromReplyItem(Parts({"1 2 C4", "BEND 2"}), kAbsoluteNotes)),
              (P{{0, 0.5f}, {128, 1.0f}, {510, 1.0f}, {511, 0.5f}}));
    // Half as far for a semitone.
    EXPECT_EQ(Bend(*CreatePhraseFromReplyItem(Parts({"0 2 C4", "BEND 1"}), kAbsoluteNotes)),
              (P{{0, 0.5f}, {128, 0.75f}, {510, 0.75f}, {511, 0.5f}}));
    // Down: no "Bend down" preset, so "Bend up" mirrored; scaled to a one-beat note.
    EXPECT_EQ(Bend(*CreatePhraseFromReplyItem(Parts({"0 1 C4", "BEND -2"}), kAbsoluteNotes)),
              (P{{0, 0.5f}, {64, 0.0f}, {254, 0.0f}, {255, 0.5f}}));
    EXPECT_EQ(Bend(*CreatePhraseFromReplyItem(Parts({"0 1 C4", "BENDR -2"}), kAbsoluteNotes)),
              (P{{0, 0.5f}, {128, 0.0f}, {256, 0.5f}}));
    // No amount: only the curve; no note: nothing.
    auto bare = CreatePhraseFromReplyItem(Parts({"0 1 C4", "BEND"}), kAbsoluteNotes);
    ASSERT_TRUE(bare->curves);
    EXPECT_EQ(bare->curves->CountCurves(), 1);
    EXPECT_TRUE(Bend(*bare).empty());
    EXPECT_FALSE(CreatePhraseFromReplyItem(Parts({"BEND 2", "BEND 1"}), kAbsoluteNotes)->curves);
}

} // namespace
