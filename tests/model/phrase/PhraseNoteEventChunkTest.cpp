#include "model/phrase/PhraseNoteEvent.h"

#include "framework/PBuffer.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "tests/support/BufferView.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// A "PhNo" chunk written by hand from the field table, 82 bytes.
const std::vector<uint8_t> kGoldenNote = {
    'o',  'N',  'h',  'P',  // 0: tag
    0x01, 0x00, 0x00, 0x00, // 4: version 1
    0x00, 0x03, 0x00, 0x00, // 8: start 768
    0xFB, 0xFF, 0xFF, 0xFF, // 12: start_offset -5
    0x00, 0x01, 0x00, 0x00, // 16: length 256
    0xFF, 0xFF, 0xFF, 0xFF, // 20: note_index -1
    0x01, 0x02, 0x40, 0x00, // 24: flags 0x400201
    0xFE, 0xFF, 0xFF, 0xFF, // 28: level -2
    0x00, 0x00, 0x00, 0x3F, // 32: expr 0.5
    0x01, 0x00, 0x00, 0x00, // 36: oct 1
    0xFD, 0xFF, 0xFF, 0xFF, // 40: steps -3
    0x02, 0x00, 0x00, 0x00, // 44: semi 2
    0x40, 0x00, 0x00, 0x00, // 48: note_fixed 64
    0x18, 0xFC, 0xFF, 0xFF, // 52: note_rendered -1000
    0x03, 0x00, 0x00, 0x00, // 56: controller_set 3
    0x04, 0x00, 0x00, 0x00, // 60: articulation_set 4
    0x78, 0x56, 0x34, 0x12, // 64: articulation_hash 0x12345678
    0x40, 0x80, 0x7F, 0x3C, // 68: articulation: key switch 60 velocity 127, no controller, value 64
    0x00, 0x00, 0x00, 0x00, // 72: articulation2_hash 0
    0xFF, 0xFF, 0xFF, 0xFF, // 76: articulation2 -1
    0x00, 0x00,             // 80: presence word: no curves
};

// The same note with a curve list of one curve (controller 74, one point), written by hand from the "PhNo",
// "MCCs" and "Mcrv" tables.
std::vector<uint8_t> GoldenNoteWithCurves()
{
    std::vector<uint8_t> bytes = kGoldenNote;
    bytes[80] = 0x01; // presence word 1
    const std::vector<uint8_t> curves = {
        's',  'C',  'C',  'M',  // tag "MCCs"
        0x01, 0x00, 0x00, 0x00, // version 1
        0x01, 0x00, 0x00, 0x00, // one curve
        'v',  'r',  'c',  'M',  // tag "Mcrv"
        0x01, 0x00, 0x00, 0x00, // version 1
        0x4A, 0x00, 0x00, 0x00, // controller 74, density 0, channel 0, flags 0
        0x00, 0x00, 0x00, 0x3F, // value 0.5
        0x64, 0x00, 0x00, 0x00, // stored setting 100
        0x01, 0x00, 0x00, 0x00, // one point
        0x80, 0x00, 0x00, 0x00, // tick 128
        0x00, 0x00, 0x80, 0x3F, // value 1.0
        0x00, 0x00, 0x80, 0x3F, // tension 1.0
        0x00,                   // shape 0
        0x00, 0x00,             // end of the curve
    };
    bytes.insert(bytes.end(), curves.begin(), curves.end());
    return bytes;
}

std::vector<uint8_t> Flattened(const PhraseNoteEvent& event)
{
    PBuffer out;
    event.Flatten(&out);
    return WrittenBytes(out);
}

std::vector<uint8_t> EventChunkPrefix(const std::vector<uint8_t>& bytes, size_t count)
{
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

// A note with every stored field away from its default.
PhraseNoteEvent BusyNote()
{
    PhraseNoteEvent note;
    note.start = 1024;
    note.start_offset = 12;
    note.length = -7;
    note.expr = 0.75f;
    note.flags = PhraseNoteEvent::kScaleDegreeSemi | PhraseNoteEvent::kFrozen;
    note.note_rendered = 67;
    note.note_fixed = -300;
    note.note_index = -128;
    note.steps = 127;
    note.semi = -12;
    note.oct = -2;
    note.level = 90;
    note.articulation = 0x7F7F1020;
    note.articulation_hash = -123456;
    note.articulation2 = 0x24408080;
    note.articulation2_hash = 99;
    note.controller_set = 5;
    note.articulation_set = 6;
    return note;
}

void AddCurveWithPoint(PhraseNoteEvent& note, int controller, int tick, float value)
{
    if (!note.curves) note.curves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* curve = note.curves->AddCurve(controller, 0);
    ASSERT_NE(curve, nullptr);
    curve->AddPoint(tick, value);
}

TEST(PhraseNoteEventChunk, GoldenNoteReadsItsFields)
{
    PBuffer in = View(kGoldenNote);
    PhraseNoteEvent note;
    ASSERT_EQ(note.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());

    EXPECT_EQ(note.start, 768);
    EXPECT_EQ(note.start_offset, -5);
    EXPECT_EQ(note.length, 256);
    EXPECT_EQ(note.note_index, -1);
    EXPECT_EQ(note.flags, PhraseNoteEvent::kChordTone | PhraseNoteEvent::kFromTop | PhraseNoteEvent::kHidden);
    EXPECT_EQ(note.level, PhraseNoteEvent::kMediumAccent);
    EXPECT_EQ(note.expr, 0.5f);
    EXPECT_EQ(note.oct, 1);
    EXPECT_EQ(note.steps, -3);
    EXPECT_EQ(note.semi, 2);
    EXPECT_EQ(note.note_fixed, 64);
    EXPECT_EQ(note.note_rendered, PhraseNoteEvent::kSilentPitch);
    EXPECT_EQ(note.controller_set, 3);
    EXPECT_EQ(note.articulation_set, 4);
    EXPECT_EQ(note.articulation_hash, 0x12345678);
    EXPECT_EQ(note.articulation, 0x3C7F8040);
    EXPECT_EQ(note.articulation2_hash, 0);
    EXPECT_EQ(note.articulation2, -1);
    EXPECT_EQ(note.curves, nullptr);

    EXPECT_EQ(Flattened(note), kGoldenNote);
}

TEST(PhraseNoteEventChunk, GoldenNoteWithCurvesReadsItsCurve)
{
    const std::vector<uint8_t> golden = GoldenNoteWithCurves();
    PBuffer in = View(golden);
    PhraseNoteEvent note;
    ASSERT_EQ(note.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(note.start, 768);
    ASSERT_NE(note.curves, nullptr);
    ASSERT_EQ(note.curves->CountCurves(), 1);
    const MIDICCCurve* curve = note.curves->CurveAt(0);
    EXPECT_EQ(curve->Controller(), 74);
    ASSERT_EQ(curve->CountPoints(), 1);
    EXPECT_EQ(curve->PointAt(0).tick, 128);
    EXPECT_EQ(curve->PointAt(0).value, 1.0f);

    EXPECT_EQ(Flattened(note), golden);
}

TEST(PhraseNoteEventChunk, UnstoredFieldsAreNotWritten)
{
    PhraseNoteEvent note = BusyNote();
    const std::vector<uint8_t> before = Flattened(note);
    note.note_class = PhraseNoteEvent::kChordNote;
    note.class_index = 3;
    note.label_number = 5;
    note.label_accidental = -1;
    note.editor_marks[0] = 0x13;
    note.editor_marks[1] = 2;
    note.colour = 0x123456;
    note.editor_cache = 0xDEADBEEFCAFEull;
    note.curve.reset(new MIDICCCurve(11));
    note.curve->AddPoint(0, 0.5f);
    EXPECT_EQ(Flattened(note), before);
}

TEST(PhraseNoteEventChunk, RoundTripWithoutCurves)
{
    const std::vector<uint8_t> first = Flattened(BusyNote());
    ASSERT_EQ(first.size(), 82u);
    PBuffer in = View(first);
    PhraseNoteEvent read;
    ASSERT_EQ(read.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Flattened(read), first);
    EXPECT_EQ(read.note_index, -128);
    EXPECT_EQ(read.steps, 127);
    EXPECT_EQ(read.note_fixed, -300);
}

TEST(PhraseNoteEventChunk, RoundTripWithCurves)
{
    PhraseNoteEvent note = BusyNote();
    AddCurveWithPoint(note, 1, 0, 0.25f);
    AddCurveWithPoint(note, 74, 128, 1.0f);
    note.curves->CurveAt(1)->AddPoint(256, 0.0f);

    const std::vector<uint8_t> first = Flattened(note);
    ASSERT_GT(first.size(), 82u);
    EXPECT_EQ(first[80], 1);
    EXPECT_EQ(first[81], 0);
    EXPECT_EQ(first[82], 's'); // the nested "MCCs" chunk follows at once
    EXPECT_EQ(first[85], 'M');

    PBuffer in = View(first);
    PhraseNoteEvent read;
    ASSERT_EQ(read.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    ASSERT_NE(read.curves, nullptr);
    ASSERT_EQ(read.curves->CountCurves(), 2);
    EXPECT_EQ(read.curves->CurveAt(1)->CountPoints(), 2);
    EXPECT_EQ(Flattened(read), first);
}

TEST(PhraseNoteEventChunk, OnlyCurvesWithPointsAreStored)
{
    PhraseNoteEvent note;
    note.curves = std::make_unique<MIDICCCurveList>();
    note.curves->AddCurve(7, 0);
    note.curves->AddCurve(10, 0);
    const std::vector<uint8_t> bytes = Flattened(note);
    ASSERT_EQ(bytes.size(), 82u);
    EXPECT_EQ(bytes[80], 0);
}

TEST(PhraseNoteEventChunk, FailingCurveListStillReadsTheNote)
{
    // Presence word 1, then something that is not a curve list.
    std::vector<uint8_t> bytes = kGoldenNote;
    bytes[80] = 1;
    bytes.insert(bytes.end(), {'x', 'x', 'x', 'x', 1, 0, 0, 0});
    PBuffer in = View(bytes);
    PhraseNoteEvent note;
    EXPECT_EQ(note.Unflatten(&in), 0);
    EXPECT_EQ(note.start, 768);
    // Whatever the list kept, nothing without a point is written back.
    EXPECT_FALSE(note.HasCurvePoints());
    EXPECT_EQ(Flattened(note), kGoldenNote);

    // The presence word cut off: no curve list either.
    const std::vector<uint8_t> cut = EventChunkPrefix(kGoldenNote, 81);
    PBuffer cutIn = View(cut);
    PhraseNoteEvent other;
    other.curves = std::make_unique<MIDICCCurveList>();
    EXPECT_EQ(other.Unflatten(&cutIn), 0);
    EXPECT_EQ(other.curves, nullptr);
}

TEST(PhraseNoteEventChunk, CutAfterLengthReadsZerosForTheRest)
{
    const std::vector<uint8_t> bytes = EventChunkPrefix(kGoldenNote, 20);
    PBuffer in = View(bytes);
    PhraseNoteEvent note = BusyNote();
    ASSERT_EQ(note.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), 20);
    EXPECT_EQ(note.start, 768);
    EXPECT_EQ(note.start_offset, -5);
    EXPECT_EQ(note.length, 256);
    EXPECT_EQ(note.note_index, 0);
    EXPECT_EQ(note.flags, 0u);
    EXPECT_EQ(note.level, 0);
    EXPECT_EQ(note.expr, 0.0f);
    EXPECT_EQ(note.oct, 0);
    EXPECT_EQ(note.steps, 0);
    EXPECT_EQ(note.semi, 0);
    EXPECT_EQ(note.note_fixed, 0);
    EXPECT_EQ(note.note_rendered, 0);
    EXPECT_EQ(note.controller_set, 0);
    EXPECT_EQ(note.articulation_set, 0);
    EXPECT_EQ(note.articulation_hash, 0);
    EXPECT_EQ(note.articulation, 0);
    EXPECT_EQ(note.articulation2_hash, 0);
    EXPECT_EQ(note.articulation2, 0);
    EXPECT_EQ(note.curves, nullptr);
}

TEST(PhraseNoteEventChunk, EveryCutReadsWithoutLeavingTheData)
{
    // Every cut from just behind the version on succeeds. A value that does not fit reads 0 and leaves its
    // bytes in place, so the two-byte presence word may still take two bytes of a cut field.
    for (size_t size = 8; size < kGoldenNote.size(); ++size)
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes = EventChunkPrefix(kGoldenNote, size);
        PBuffer in = View(bytes);
        PhraseNoteEvent note;
        ASSERT_EQ(note.Unflatten(&in), 0);
        size_t whole = std::min<size_t>(size / 4 * 4, 80);
        if (size - whole >= 2) whole += 2;
        EXPECT_EQ(static_cast<size_t>(in.Length()), whole);
        EXPECT_EQ(note.start, size >= 12 ? 768 : 0);
        EXPECT_EQ(note.articulation2, size >= 80 ? -1 : 0);
        EXPECT_FALSE(note.HasCurvePoints());
    }
}

TEST(PhraseNoteEventChunk, Refusals)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t cursorAfter;
    };
    std::vector<uint8_t> version2 = kGoldenNote;
    version2[4] = 2;
    std::vector<uint8_t> version0 = kGoldenNote;
    version0[4] = 0;
    std::vector<uint8_t> otherTag = kGoldenNote;
    otherTag[0] = 'O';
    const Case cases[] = {
        {"version 2", version2, 8},   {"version 0", version0, 8},
        {"another tag", otherTag, 4}, {"nothing after the tag", EventChunkPrefix(kGoldenNote, 4), 4},
        {"empty data", {}, 0},        {"version cut short", EventChunkPrefix(kGoldenNote, 6), 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PBuffer in = View(c.bytes);
        PhraseNoteEvent note;
        EXPECT_EQ(note.Unflatten(&in), -1);
        EXPECT_EQ(in.Length(), c.cursorAfter);
        EXPECT_EQ(note.start, 0); // refused before any field was read
    }
}

TEST(PhraseNoteEventChunk, NarrowFieldsAreCutToTheirWidth)
{
    std::vector<uint8_t> bytes = kGoldenNote;
    const auto put = [&](size_t offset, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(20, 0x00000181); // note_index: low byte 0x81
    put(40, 0xFFFFFF00); // steps: low byte 0
    put(48, 0x00012345); // note_fixed: low half 0x2345
    put(28, 0x000001FE); // level: low byte 0xFE, the medium accent

    PBuffer in = View(bytes);
    PhraseNoteEvent note;
    ASSERT_EQ(note.Unflatten(&in), 0);
    EXPECT_EQ(note.note_index, -127);
    EXPECT_EQ(note.steps, 0);
    EXPECT_EQ(note.note_fixed, 0x2345);
    EXPECT_EQ(note.level, -2);

    put(28, 200); // no velocity: its byte reads as a level below the accents
    PBuffer again = View(bytes);
    ASSERT_EQ(note.Unflatten(&again), 0);
    EXPECT_EQ(note.level, -56);
}

TEST(PhraseNoteEventChunk, NotesFollowEachOtherInOneBuffer)
{
    PBuffer out;
    PhraseNoteEvent first = BusyNote();
    AddCurveWithPoint(first, 1, 0, 0.5f);
    PhraseNoteEvent second(512, 128, 72, 100);
    first.Flatten(&out);
    second.Flatten(&out);

    PBuffer in = out.ReadingView();
    PhraseNoteEvent a;
    PhraseNoteEvent b;
    ASSERT_EQ(a.Unflatten(&in), 0);
    ASSERT_EQ(b.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_TRUE(a.HasCurvePoints());
    EXPECT_EQ(b.start, 512);
    EXPECT_EQ(b.note_rendered, 72);
    EXPECT_EQ(b.flags, PhraseNoteEvent::kAbsoluteNote);
}
} // namespace
