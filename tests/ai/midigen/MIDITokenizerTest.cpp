/*
 * Pins the mapping between MIDI events and rows of eight token ids, in which each parameter has
 * its own block of ids. EncodeEvent writes time as whole beats since an anchor plus sixteenths of
 * a beat, and moves the anchor on; DecodeEvent adds those beats to a running count to get absolute
 * ticks back. Both counters belong to the caller and carry over from one event to the next, so
 * events must be processed in time order. A beat is 256 ticks and a step is 16.
 */
#include "ai/midigen/MIDITokenizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{

using Row = std::vector<int64_t>;
namespace kind = midi_event_kind;

// The defaults matter for round trips: decoded events are compared as a whole, so fields a kind
// does not use must be 0. For notes d1 to d3 are channel, pitch and velocity; time and key
// signatures use d1 and d2 for their own values.
AIMIDIEvent Event(int32_t k, int32_t time, uint8_t track, uint8_t d1, uint8_t d2, uint8_t d3 = 0,
                  int32_t duration = 0)
{
    return AIMIDIEvent{k, time, track, d1, d2, d3, duration};
}

// The tempo goes in through SetTempo because values such as 300 do not fit into one data byte.
AIMIDIEvent TempoEvent(int32_t time, uint16_t bpm)
{
    AIMIDIEvent e = Event(kind::kTempo, time, 0, 0, 0);
    e.SetTempo(bpm);
    return e;
}

} // namespace

TEST(MIDITokenizer, VocabularyHasTheFixedLayout)
{
    MIDITokenizer t;
    EXPECT_EQ(t.version, "v2");
    EXPECT_EQ(t.vocab_size, 3406);
    EXPECT_EQ(t.max_token_seq, 8);
    EXPECT_EQ(t.pad_id, 0);
    EXPECT_EQ(t.bos_id, 1);
    EXPECT_EQ(t.eos_id, 2);
    const std::pair<const char*, int64_t> eventIds[] = {{"note", 3},           {"patch_change", 4},
                                                        {"control_change", 5}, {"set_tempo", 6},
                                                        {"time_signature", 7}, {"key_signature", 8}};
    for (const auto& [name, id] : eventIds)
    {
        EXPECT_EQ(t.event_id_of.at(name), id) << name;
        EXPECT_EQ(t.event_name_of.at(id), name);
    }
    struct Block
    {
        const char* name;
        int64_t first, last;
    };
    // The blocks follow each other without gaps, from 9 right after the event ids up to 3405, the
    // last id of the vocabulary. A change in one block's size shifts the ids of those behind it.
    const Block blocks[] = {{"time1", 9, 136},        {"time2", 137, 152},     {"duration", 153, 2200},
                            {"track", 2201, 2328},    {"channel", 2329, 2344}, {"pitch", 2345, 2472},
                            {"velocity", 2473, 2600}, {"patch", 2601, 2728},   {"controller", 2729, 2856},
                            {"value", 2857, 2984},    {"bpm", 2985, 3368},     {"nn", 3369, 3384},
                            {"dd", 3385, 3388},       {"sf", 3389, 3403},      {"mi", 3404, 3405}};
    for (const Block& b : blocks)
    {
        const auto& ids = t.parameter_id_blocks.at(b.name);
        EXPECT_EQ(ids.front(), b.first) << b.name;
        EXPECT_EQ(ids.back(), b.last) << b.name;
        EXPECT_EQ(static_cast<int64_t>(ids.size()), b.last - b.first + 1) << b.name;
    }
}

// Each kind encodes to its row and decodes to the same event (anchor and beats both start at 0).
TEST(MIDITokenizer, EachKindRoundTrips)
{
    struct Case
    {
        const char* label;
        AIMIDIEvent event;
        Row row;
    };
    // An id is the block's first id plus the value. The drum note at tick 272 is 1 beat and 1
    // step, giving 10 and 138, and its 32 ticks are 2 steps, giving 155. Signatures are offset:
    // numerator 6 is stored as 5, and the denominator is a power of two stored less one, so 8 =
    // 2^3 gives 3387. Key signatures become a count of sharps or flats plus 7: F major has one
    // flat, so -1 + 7 gives 3395.
    const Case cases[] = {
        {"note", Event(kind::kNote, 0, 1, 0, 60, 100, 256), {3, 9, 137, 2202, 2329, 2405, 2573, 169}},
        {"drum note", Event(kind::kNote, 272, 3, 9, 36, 127, 32), {3, 10, 138, 2204, 2338, 2381, 2600, 155}},
        {"patch", Event(kind::kPatchChange, 0, 2, 1, 33), {4, 9, 137, 2203, 2330, 2634, 0, 0}},
        {"controller",
         Event(kind::kControlChange, 512, 0, 15, 7, 90),
         {5, 11, 137, 2201, 2344, 2736, 2947, 0}},
        {"tempo 120", TempoEvent(0, 120), {6, 9, 137, 2201, 3105, 0, 0, 0}},
        {"tempo 300 across both bytes", TempoEvent(0, 300), {6, 9, 137, 2201, 3285, 0, 0, 0}},
        {"6/8", Event(kind::kTimeSignature, 0, 0, 6, 3), {7, 9, 137, 2201, 3374, 3387, 0, 0}},
        {"C major", Event(kind::kKeySignature, 0, 0, 0, 0), {8, 9, 137, 2201, 3396, 3404, 0, 0}},
        {"F major", Event(kind::kKeySignature, 0, 0, 5, 0), {8, 9, 137, 2201, 3395, 3404, 0, 0}},
        {"A minor", Event(kind::kKeySignature, 0, 0, 9, 1), {8, 9, 137, 2201, 3396, 3405, 0, 0}},
        {"C minor", Event(kind::kKeySignature, 0, 0, 0, 1), {8, 9, 137, 2201, 3393, 3405, 0, 0}},
        {"G# minor as 7 flats", Event(kind::kKeySignature, 0, 0, 8, 1), {8, 9, 137, 2201, 3389, 3405, 0, 0}},
        {"B major", Event(kind::kKeySignature, 0, 0, 11, 0), {8, 9, 137, 2201, 3401, 3404, 0, 0}},
    };
    MIDITokenizer t;
    for (const Case& c : cases)
    {
        int32_t anchor = 0;
        const Row row = t.EncodeEvent(c.event, anchor);
        EXPECT_EQ(row, c.row) << c.label;
        uint64_t beats = 0;
        EXPECT_EQ(t.DecodeEvent(row, beats), c.event) << c.label;
        // The count started at 0, so it now equals the beat offset held in the row's second id.
        EXPECT_EQ(static_cast<int64_t>(beats), c.row[1] - 9) << c.label;
    }
}

TEST(MIDITokenizer, TimeMovesTheAnchorByWholeBeatsAndFloorsToSteps)
{
    MIDITokenizer t;
    int32_t anchor = 0;
    // 5 beats and 3 steps.
    Row row = t.EncodeEvent(Event(kind::kNote, 1328, 0, 0, 60, 90, 64), anchor);
    // 1328 is 5 * 256 + 3 * 16, hence 9 + 5 and 137 + 3.
    EXPECT_EQ(row[1], 14);
    EXPECT_EQ(row[2], 140);
    // The anchor stops at the start of the beat, not at the event's own tick 1328, so that the
    // next step is again counted from a beat boundary.
    EXPECT_EQ(anchor, 1280);
    // 7 ticks past a step and a length under one step: floored.
    row = t.EncodeEvent(Event(kind::kNote, 1280 + 16 + 7, 0, 0, 60, 90, 15), anchor);
    EXPECT_EQ(row[1], 9);
    EXPECT_EQ(row[2], 138);
    EXPECT_EQ(row[7], 153);
    EXPECT_EQ(anchor, 1280);
    uint64_t beats = 5;
    const AIMIDIEvent back = t.DecodeEvent(row, beats);
    // 5 beats and 1 step give 1296; the 7 ticks below a step are lost, as is the length of 15.
    EXPECT_EQ(back.time, 1296);
    EXPECT_EQ(back.duration, 0);
}

TEST(MIDITokenizer, DecodingAddsBeatsCumulatively)
{
    MIDITokenizer t;
    uint64_t beats = 0;
    std::vector<int32_t> times;
    // The ids stand for 1, 0 and 2 beats, so the count runs 1, 1, 3.
    for (int64_t time1 : {10, 9, 11})
        times.push_back(t.DecodeEvent({3, time1, 137, 2201, 2329, 2405, 2573, 169}, beats).time);
    EXPECT_EQ(times, (std::vector<int32_t>{256, 256, 768}));
    EXPECT_EQ(beats, 3u);
    // Far into a long generation the time stays at the largest tick instead of wrapping round.
    beats = uint64_t{1} << 40;
    EXPECT_EQ(t.DecodeEvent({3, 9, 137, 2201, 2329, 2405, 2573, 169}, beats).time, INT32_MAX);
}

// Rows the model may produce that name no event, are short or leave a block: kind 0, beats unchanged.
TEST(MIDITokenizer, InvalidRowsDecodeToNothing)
{
    struct Case
    {
        const char* label;
        Row row;
    };
    // How many ids a row needs depends on its kind: a controller takes seven and a note eight, so
    // the short rows miss their last value. The other parameter cases hold an id that belongs to a
    // different block from the one expected at that place.
    const Case cases[] = {
        {"empty", {}},
        {"pad first", {0, 10, 137, 2201, 2329, 2405, 2573, 169}},
        {"bos first", {1, 10, 137, 2201, 2329, 2405, 2573, 169}},
        {"eos", {2, 0, 0, 0, 0, 0, 0, 0}},
        {"parameter id first", {9, 10, 137, 2201, 2329, 2405, 2573, 169}},
        {"beyond the vocabulary", {5000, 10, 137, 2201, 0, 0, 0, 0}},
        {"negative", {-3, 10, 137, 2201, 0, 0, 0, 0}},
        {"short controller", {5, 10, 137, 2201, 2329, 2730}},
        {"short note", {3, 10, 137, 2201, 2329, 2405, 2573}},
        {"pitch in the velocity block", {3, 10, 137, 2201, 2329, 2473, 2573, 169}},
        {"time1 in the time2 block", {4, 137, 137, 2201, 2329, 2601}},
        {"padding as a parameter", {6, 10, 137, 2201, 0, 0, 0, 0}},
    };
    MIDITokenizer t;
    for (const Case& c : cases)
    {
        // Most of these rows carry a time id worth one beat. A count of 5 afterwards would mean
        // that beats were added before the whole row had been checked, shifting later events.
        uint64_t beats = 4;
        EXPECT_EQ(t.DecodeEvent(c.row, beats), AIMIDIEvent{}) << c.label;
        EXPECT_EQ(beats, 4u) << c.label;
    }
    // Ids behind the needed ones are ignored.
    uint64_t beats = 0;
    EXPECT_EQ(t.DecodeEvent({6, 9, 137, 2201, 3105, 77, 88, 99, 5}, beats).Tempo(), 120);
}

TEST(MIDITokenizer, KindNoneEncodesAsPadding)
{
    MIDITokenizer t;
    // An unknown kind yields eight pad ids, unlike a refused value, which yields an empty row. The
    // anchor must stay although the event lies 14 beats after it.
    for (int32_t k : {0, 7, -1})
    {
        int32_t anchor = 512;
        EXPECT_EQ(t.EncodeEvent(Event(k, 4096, 0, 1, 2), anchor), Row(8, 0)) << k;
        EXPECT_EQ(anchor, 512);
    }
}

// Values the layout cannot carry would land in a neighbouring block; they are refused, never clamped.
TEST(MIDITokenizer, OutOfRangeValuesAreRefused)
{
    struct Case
    {
        const char* label;
        AIMIDIEvent event;
        int32_t anchor;
    };
    // Examples of the spill: pitch 128 would become 2345 + 128 = 2473, which reads as velocity 0,
    // and a length of 2048 steps would become 2201, the first track id. Numerator 0 would give
    // 3368, the last tempo id. Denominator exponents run from 1 to 4, so 0 and 5 are both refused.
    const Case cases[] = {
        {"before the anchor", Event(kind::kNote, 240, 0, 0, 60, 90, 16), 256},
        {"gap of 128 beats", Event(kind::kNote, 128 * 256, 0, 0, 60, 90, 16), 0},
        {"track 128", Event(kind::kPatchChange, 0, 128, 0, 0), 0},
        {"channel 16", Event(kind::kNote, 0, 0, 16, 60, 90, 16), 0},
        {"pitch 128", Event(kind::kNote, 0, 0, 0, 128, 90, 16), 0},
        {"velocity 200", Event(kind::kNote, 0, 0, 0, 60, 200, 16), 0},
        {"length of 2048 steps", Event(kind::kNote, 0, 0, 0, 60, 90, 2048 * 16), 0},
        {"negative length", Event(kind::kNote, 0, 0, 0, 60, 90, -16), 0},
        {"controller 128", Event(kind::kControlChange, 0, 0, 0, 128, 1), 0},
        {"controller value 128", Event(kind::kControlChange, 0, 0, 0, 1, 128), 0},
        {"numerator 0", Event(kind::kTimeSignature, 0, 0, 0, 2), 0},
        {"numerator 17", Event(kind::kTimeSignature, 0, 0, 17, 2), 0},
        {"whole-note denominator", Event(kind::kTimeSignature, 0, 0, 4, 0), 0},
        {"denominator 32", Event(kind::kTimeSignature, 0, 0, 4, 5), 0},
        {"tonic 12", Event(kind::kKeySignature, 0, 0, 12, 0), 0},
        {"mode 2", Event(kind::kKeySignature, 0, 0, 0, 2), 0},
        {"tempo 384", TempoEvent(0, 384), 0},
        {"program 128", Event(kind::kPatchChange, 0, 0, 0, 128), 0},
    };
    MIDITokenizer t;
    for (const Case& c : cases)
    {
        int32_t anchor = c.anchor;
        std::string refusal;
        EXPECT_TRUE(t.EncodeEvent(c.event, anchor, &refusal).empty()) << c.label;
        EXPECT_FALSE(refusal.empty()) << c.label;
        // A refused event must leave the anchor alone, so that the caller can drop it and still
        // encode the next one against the right beat.
        EXPECT_EQ(anchor, c.anchor) << c.label;
    }
    // The largest values that fit still encode.
    int32_t anchor = 0;
    EXPECT_EQ(t.EncodeEvent(Event(kind::kNote, 127 * 256 + 255, 127, 15, 127, 127, 2047 * 16 + 15), anchor),
              (Row{3, 136, 152, 2328, 2344, 2472, 2600, 2200}));
    // The note moved the anchor to beat 127; without this reset a tempo at tick 0 would lie before
    // it and be refused, leaving no element 4 to read.
    anchor = 0;
    EXPECT_EQ(t.EncodeEvent(TempoEvent(0, 383), anchor)[4], 3368);
}

TEST(MIDITokenizer, BeatTimeCountsSixteenthsOfABeat)
{
    MIDITokenizer t;
    // 5 * 16 + 3 = 83, with the 16 taken from the "time2" range.
    EXPECT_EQ(t.BeatTime(5, 3), 83);
    // With the range missing, and further down with a range of 0, the result falls back to 16
    // steps per beat, so 2 * 16 + 1 = 33, and a message goes to stderr.
    t.event_parameters.erase("time2");
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.BeatTime(2, 1), 33);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'time2' parameter range not found"),
              std::string::npos);
    t.event_parameters["time2"] = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.BeatTime(2, 1), 33);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("range is invalid (0). Assuming range 16."),
              std::string::npos);
}
