/*
 * Checks the request path of the MIDI generator from stored parameters to finished event lists.
 * The first tests work on single steps without models: the parameter chunk, the prompt rows, the
 * sorting of events into lists and the cut of a drum-only lead-in. The fixture tests then run
 * GenerateMIDI on tiny models and look at the lists it returns and at what it writes back into the
 * request: seed, programs, lead-in and error. The loaded models are shared by the whole process,
 * so the fixture unloads them before and after each test. One test repeats a generation by hand
 * from the same steps, which ties the two halves together.
 */
#include "ai/midigen/GenerateMIDI.h"

#include "ai/midigen/MIDIGenModels.h"
#include "ai/midigen/MIDIGenerator.h"
#include "ai/midigen/MIDITokenizer.h"
#include "framework/PBuffer.h"

#include <gtest/gtest.h>

#include "MIDIGenTestModels.h"

using midigen_test::ModelPath;
namespace kind = midi_event_kind;

namespace
{

using Lists = TArray<TArray<AIMIDIEvent>>;

// Copies the lists by value in their order, so that two results can be compared with == by content
// instead of by the pointers ItemAt gives out.
std::vector<std::vector<AIMIDIEvent>> Plain(const Lists& lists)
{
    std::vector<std::vector<AIMIDIEvent>> out;
    for (int i = 0; i < lists.CountItems(); ++i)
    {
        const TArray<AIMIDIEvent>& list = *lists.ItemAt(i);
        out.emplace_back();
        for (int j = 0; j < list.CountItems(); ++j)
            out.back().push_back(*list.ItemAt(j));
    }
    return out;
}

// Velocity is fixed at 90 and duration at 64 ticks. At 256 ticks a beat that is a quarter beat, or
// 4 steps of 16 ticks, which is where the last id of the encoded prompt note comes from.
AIMIDIEvent Note(int32_t time, uint8_t track, uint8_t channel, uint8_t pitch)
{
    return {kind::kNote, time, track, channel, pitch, 90, 64};
}

class GenerateMIDIRequest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Models left by another test would otherwise be found loaded, and a load under test might
        // not take place.
        UnloadMIDIGenModels();
        p.base_model_path = base.c_str();
        p.token_model_path = token.c_str();
        // The tiny models take long steps: room for a few dozen events.
        p.length = 2000 * 256;
    }
    void TearDown() override { UnloadMIDIGenModels(); }

    // The two path strings are declared before the request, so they are destroyed after it and the
    // text behind its c_str() paths lives long enough.
    std::string base = ModelPath("base.ort");
    std::string token = ModelPath("token.ort");
    MIDIGenParameters p;
};

} // namespace

TEST(MIDIGenParametersChunk, WritesTheStoredLayout)
{
    MIDIGenParameters p;
    // Each byte of the length differs, so a wrong byte order shows: 0x01020304 must be stored as
    // 4, 3, 2, 1.
    p.length = 0x01020304;
    p.key = 9;
    p.minor = 1;
    p.numerator = 6;
    p.denominator_exp = 3;
    p.tempo = 0x0190;
    p.reuse_seed = 1;
    p.seed = -2;
    p.temperature = 1.0f;
    p.top_p = 0.5f;
    p.top_k = 10;
    p.programs = {0x80, 33};
    PBuffer out;
    p.Write(out);
    // Multi-byte fields are little-endian and unpadded. The tag takes bytes 0 to 3, the version 4,
    // the length 5 to 8, four single bytes follow, the tempo is at 13, the reuse flag at 15, the
    // seed at 16, the two floats at 20 and 24, top_k at 28 and the 16-bit program count at 32. The
    // cases of the next test patch these offsets.
    const std::vector<uint8_t> expected = {'O',  'M',  'I', 'M',  1,    4,    3,    2, 1,    9,    1,    6, 3,
                                           0x90, 0x01, 1,   0xFE, 0xFF, 0xFF, 0xFF, 0, 0,    0x80, 0x3F, 0, 0,
                                           0,    0x3F, 10,  0,    0,    0,    2,    0, 0x80, 33,   0};
    ASSERT_EQ(out.Length(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + out.Length()), expected);

    PBuffer in = out.ReadingView();
    in.SetLength(0);
    MIDIGenParameters back;
    ASSERT_EQ(back.Read(in), 0);
    EXPECT_EQ(back.length, p.length);
    EXPECT_EQ(back.key, 9);
    EXPECT_EQ(back.minor, 1);
    EXPECT_EQ(back.numerator, 6);
    EXPECT_EQ(back.denominator_exp, 3);
    EXPECT_EQ(back.tempo, 0x190);
    EXPECT_EQ(back.reuse_seed, 1);
    EXPECT_EQ(back.seed, -2);
    EXPECT_EQ(back.top_p, 0.5f);
    EXPECT_EQ(back.top_k, 10);
    ASSERT_EQ(back.programs.CountItems(), 2);
    EXPECT_EQ(*back.programs.ItemAt(0), 0x80);
    // Read must consume exactly what Write produced, or data stored behind the chunk would be read
    // from the wrong place.
    EXPECT_TRUE(in.AtEnd());
}

TEST(MIDIGenParametersChunk, RefusesOtherVersionsAndBrokenCounts)
{
    MIDIGenParameters written;
    written.programs = {1, 2, 3};
    written.seed = 77;
    PBuffer good;
    written.Write(good);
    // Copies the good chunk, shortens it to keep bytes unless keep is 0, then overwrites from at.
    // The patch has to fit in what is left, because std::copy does not grow the vector.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes, size_t keep = 0)
    {
        std::vector<uint8_t> data(good.Data(), good.Data() + good.Length());
        if (keep) data.resize(keep);
        std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<long>(at));
        PBuffer b;
        b.AddBytes(data.data(), static_cast<int32_t>(data.size()));
        return b;
    };
    struct Case
    {
        const char* label;
        PBuffer data;
    };
    // The count at byte 32 is read as signed: FF FF is -1, and 00 10 is 4096 programs where only
    // three bytes of them follow.
    Case cases[] = {
        {"version 2", patched(4, {2})},
        {"another tag", patched(0, {'O', 'M', 'I', 'X'})},
        {"negative program count", patched(32, {0xFF, 0xFF})},
        {"count beyond the data", patched(32, {0x00, 0x10})},
        {"empty", PBuffer()},
    };
    for (Case& c : cases)
    {
        MIDIGenParameters p;
        p.seed = 5;
        PBuffer in = c.data.ReadingView();
        in.SetLength(0);
        EXPECT_EQ(p.Read(in), -1) << c.label;
        // A refused chunk must leave the record as it was, so the seed set beforehand survives and
        // no programs appear.
        EXPECT_EQ(p.seed, 5) << c.label;
        EXPECT_TRUE(p.programs.IsEmpty()) << c.label;
    }
    // A chunk cut inside its fields reads what is there and zeros after it.
    PBuffer cut = patched(0, {}, 18);
    PBuffer in = cut.ReadingView();
    in.SetLength(0);
    MIDIGenParameters p;
    ASSERT_EQ(p.Read(in), 0);
    // The cut at 18 leaves two of the seed's four bytes, among them the 77. The result is still 0,
    // so a field that is only partly there counts as absent.
    EXPECT_EQ(p.seed, 0);
    EXPECT_EQ(p.top_k, 0);
    EXPECT_TRUE(p.programs.IsEmpty());
}

TEST(MIDIGenPrompt, ProgramsBecomePatchChangesOnTheirTracks)
{
    MIDITokenizer t;
    MIDIGenParameters p;
    p.key = 9;
    p.minor = 1;
    p.numerator = 3;
    p.denominator_exp = 2;
    p.tempo = 90;
    p.programs = {0x80, 33};
    p.prompt = {Note(300, 2, 1, 64)};
    int32_t anchor = -1;
    const auto rows = BuildMIDIGenPrompt(p, t, anchor);
    // The setup rows sit at beat 0, step 0, in front of the prompt. Program 0x80 becomes kit 0 on
    // the drum channel 9, while 33 stays a melodic program. The note at 300 is one beat of 256
    // plus 44 ticks, and 44 / 16 rounds down to 2 steps, giving ids 9 + 1 and 137 + 2.
    const std::vector<std::vector<int64_t>> expected = {
        {7, 9, 137, 2201, 3371, 3386, 0, 0},        // 3/4
        {8, 9, 137, 2201, 3396, 3405, 0, 0},        // A minor
        {6, 9, 137, 2201, 3075, 0, 0, 0},           // 90 BPM
        {4, 9, 137, 2202, 2338, 2601, 0, 0},        // track 1, channel 9, kit 0
        {4, 9, 137, 2203, 2330, 2634, 0, 0},        // track 2, channel 1, program 33
        {3, 10, 139, 2203, 2330, 2409, 2563, 157}}; // the prompt note, 1 beat and 2 steps in
    EXPECT_EQ(rows, expected);
    // The anchor is the start of the beat holding the last prompt event, 300 rounded down to 256;
    // generated times count on from there.
    EXPECT_EQ(anchor, 256);

    p.ignore_prompt = 1;
    EXPECT_TRUE(BuildMIDIGenPrompt(p, t, anchor).empty());
    // The anchor still held 256 from the call above, so it has to be reset even when no rows are
    // built.
    EXPECT_EQ(anchor, 0);

    p.ignore_prompt = 0;
    // The second note lies before the first. Prompt events must come in time order, and a step
    // back is refused, not sorted.
    p.prompt = {Note(300, 2, 1, 64), Note(100, 2, 1, 64)};
    EXPECT_THROW(BuildMIDIGenPrompt(p, t, anchor), std::runtime_error);
}

TEST(GeneratedEventSink, SortsByTrackWithOneDrumList)
{
    Lists lists;
    GeneratedEventSink sink(lists);
    // Notes on channel 9 share one list whatever their track: the hit on track 3 joins the one on
    // track 2.
    const AIMIDIEvent events[] = {{kind::kTempo, 0, 0, 120, 0, 0, 0},
                                  Note(0, 1, 0, 60),
                                  Note(0, 2, 9, 36),
                                  Note(10, 1, 0, 62),
                                  Note(20, 3, 9, 38),
                                  {kind::kPatchChange, 30, 2, 3, 5, 0, 0}};
    for (const AIMIDIEvent& e : events)
        sink.Add(e);
    // A list is found by the track of its first event, so the drum list (first on track 2) takes the patch
    // change of track 2 as well.
    const std::vector<std::vector<AIMIDIEvent>> expected = {
        {events[0]}, {events[1], events[3]}, {events[2], events[4], events[5]}};
    EXPECT_EQ(Plain(lists), expected);
}

TEST(GeneratedLeadIn, DrumHitsOnOnePitchAreCut)
{
    LeadInSearch search;
    for (int32_t t = 0; t < 1024; t += 256)
        search.See(Note(t, 1, 9, 42));
    // Only a note can end the lead-in, so the tempo event at 1050 is passed over and the melodic
    // note at 1100 ends it. The later note at 1200 no longer moves the result.
    search.See({kind::kTempo, 1050, 0, 100, 0, 0, 0});
    search.See(Note(1100, 2, 0, 60));
    search.See(Note(1200, 2, 0, 62));
    ASSERT_TRUE(search.Found());
    EXPECT_EQ(search.LeadIn(), 1100);

    Lists lists = {TArray<AIMIDIEvent>{Note(0, 1, 9, 42),
                                       {kind::kTempo, 10, 1, 100, 0, 0, 0},
                                       Note(768, 1, 9, 42),
                                       Note(1024, 1, 9, 42),
                                       Note(1000, 1, 9, 42)},
                   TArray<AIMIDIEvent>{Note(1100, 2, 0, 60)}};
    // The cut falls on a whole beat, 1100 rounded down to 1024, so the music keeps its place in
    // the beat and the first melodic note lands on 76. The drum notes at 0 and 768 go, the tempo
    // event is kept and moved to 0, and the late note at 1000 is held at 0 instead of going
    // negative.
    EXPECT_EQ(TrimGeneratedLeadIn(lists, 1100), 1024);
    const std::vector<std::vector<AIMIDIEvent>> expected = {
        {{kind::kTempo, 0, 1, 100, 0, 0, 0}, Note(0, 1, 9, 42), Note(0, 1, 9, 42)}, {Note(76, 2, 0, 60)}};
    EXPECT_EQ(Plain(lists), expected);

    // Another drum pitch ends the search too; a short lead-in is not cut.
    LeadInSearch drums;
    drums.See(Note(0, 1, 9, 36));
    drums.See(Note(700, 1, 9, 38));
    EXPECT_EQ(drums.LeadIn(), 700);
    Lists untouched = {TArray<AIMIDIEvent>{Note(0, 1, 9, 36), Note(700, 1, 9, 38)}};
    EXPECT_EQ(TrimGeneratedLeadIn(untouched, 700), 0);
    EXPECT_EQ(untouched.ItemAt(0)->CountItems(), 2);
}

TEST_F(GenerateMIDIRequest, ReusedSeedRepeatsTheMusic)
{
    p.programs = {0, 0x80};
    const Lists first = GenerateMIDI(p);
    ASSERT_TRUE(p.error.empty()) << p.error;
    ASSERT_FALSE(first.IsEmpty());
    // GenerateMIDI writes the seed it drew back into the request; that is what makes the repeat
    // below possible.
    const int32_t seed = p.seed;
    EXPECT_NE(seed, 0);
    EXPECT_EQ(LastMIDIGenSeed(), seed);

    p.reuse_seed = 1;
    EXPECT_EQ(Plain(GenerateMIDI(p)), Plain(first));
    EXPECT_EQ(p.seed, seed);

    p.reuse_seed = 0;
    GenerateMIDI(p);
    EXPECT_NE(p.seed, seed);
    EXPECT_EQ(LastMIDIGenSeed(), p.seed);
}

TEST_F(GenerateMIDIRequest, EventsStayWithinTheLengthAndContinueThePrompt)
{
    p.prompt = {Note(0, 1, 0, 60), Note(512, 1, 0, 64)};
    p.programs = {0};
    const Lists lists = GenerateMIDI(p);
    ASSERT_TRUE(p.error.empty()) << p.error;
    // The music continues a prompt here, so no lead-in is cut and the times still count from the
    // prompt's start.
    EXPECT_EQ(p.lead_in, 0);
    int events = 0;
    for (const auto& list : Plain(lists))
        for (const AIMIDIEvent& e : list)
        {
            ++events;
            EXPECT_NE(e.kind, kind::kNone);
            // Counted from the prompt's start: nothing lands before its last beat.
            EXPECT_GE(e.time, 512);
            EXPECT_LT(e.time, p.length);
        }
    EXPECT_GT(events, 0);
}

TEST_F(GenerateMIDIRequest, AnEmptyRecordGainsAPiano)
{
    GenerateMIDI(p);
    ASSERT_EQ(p.programs.CountItems(), 1);
    EXPECT_EQ(*p.programs.ItemAt(0), 0);
    // With ignore_prompt nothing is added, and the generation starts from the lone begin row: the same events
    // as the generator gives for an empty prompt with that seed.
    MIDIGenParameters bare;
    bare.base_model_path = p.base_model_path;
    bare.token_model_path = p.token_model_path;
    bare.length = p.length;
    bare.ignore_prompt = 1;
    // Key and tempo are set to show that they have no effect: the direct run below is given
    // neither.
    bare.key = 5;
    bare.tempo = 200;
    const Lists lists = GenerateMIDI(bare);
    EXPECT_TRUE(bare.programs.IsEmpty());
    MIDITokenizer t;
    // The request did not ask for an unload, so its models are still loaded and the direct run can
    // use them.
    MIDIGenModels* models = LoadedMIDIGenModels();
    ASSERT_NE(models, nullptr);
    MIDIGenerator generator(models->base, models->token, models->memory, t);
    std::mt19937 rng(static_cast<uint32_t>(bare.seed));
    // DecodeEvent carries the beat position from row to row in this counter, so it has to live
    // across the whole run.
    uint64_t beats = 0;
    Lists direct;
    GeneratedEventSink sink(direct);
    LeadInSearch search;
    // The sampling values must equal the defaults that bare left untouched, and the generator must
    // be seeded alike, or the two runs draw different events.
    generator.Generate({}, 1.0f, 0.98f, 10, {}, rng,
                       [&](const std::vector<int64_t>& row, int32_t)
                       {
                           const AIMIDIEvent e = t.DecodeEvent(row, beats);
                           // The search has to see the event before the length test, since a
                           // lead-in found with this very event extends the limit. The trim
                           // afterwards takes that extra time off again.
                           search.See(e);
                           // Returning false ends the generation, and the event that crossed the
                           // limit is dropped. A row that decodes to kNone is skipped without
                           // ending it.
                           if (e.time >= bare.length + search.LeadIn()) return false;
                           if (e.kind != kind::kNone) sink.Add(e);
                           return true;
                       });
    TrimGeneratedLeadIn(direct, search.LeadIn());
    EXPECT_EQ(Plain(lists), Plain(direct));
}

// Failures end the request with a reason; nothing escapes to the caller.
TEST_F(GenerateMIDIRequest, FailuresEndTheRequestWithTheReason)
{
    struct Case
    {
        const char* label;
        std::string base, token;
        float temperature;
        bool cancel;
        const char* reason;
    };
    const Case cases[] = {
        {"missing model", "/nonexistent/model1.ort", ModelPath("token.ort"), 1.0f, false, "model1.ort"},
        {"wrong names", ModelPath("wrong_names.ort"), ModelPath("token.ort"), 1.0f, false,
         "unexpected input"},
        {"temperature 0", ModelPath("base.ort"), ModelPath("token.ort"), 0.0f, false, "temperature"},
        {"cancelled", ModelPath("base.ort"), ModelPath("token.ort"), 1.0f, true, "cancelled"},
    };
    for (const Case& c : cases)
    {
        // Without this, a case could run on the models of the case before it and its own paths
        // would go untested.
        UnloadMIDIGenModels();
        std::atomic<bool> cancel{c.cancel};
        MIDIGenParameters r;
        r.base_model_path = c.base.c_str();
        r.token_model_path = c.token.c_str();
        r.length = 2048;
        r.temperature = c.temperature;
        r.cancel = &cancel;
        std::vector<float> ends;
        r.progress = [&](const PString&, float f)
        {
            // A negative fraction marks the end of a failed request. Exactly one is expected, so a
            // progress display is closed once and not left open.
            if (f < 0) ends.push_back(f);
        };
        Lists lists;
        EXPECT_NO_THROW(lists = GenerateMIDI(r)) << c.label;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.label << ": " << r.error;
        EXPECT_TRUE(lists.IsEmpty()) << c.label;
        EXPECT_EQ(ends.size(), 1u) << c.label;
    }
}

TEST_F(GenerateMIDIRequest, UnloadsWhenAsked)
{
    p.unloadAfter = true;
    GenerateMIDI(p);
    EXPECT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(LoadedMIDIGenModels(), nullptr);
}
