// The motive options of the melody engine: their "MelO" and "RhyO" chunks (round trips, older versions and
// hostile chunks), the two randomising operations and the motives' stored sequence.
#include "generate/generators/MotiveOptions.h"

#include "framework/PBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace motive_options_test
{

namespace
{
// Copies the bytes out, so the result stays valid after the buffer is gone and can back a borrowed
// Reader.
std::vector<uint8_t> BytesOf(const PBuffer& buffer)
{
    return {buffer.Data(), buffer.Data() + buffer.Length()};
}

// A view of bytes that must outlive it.
PBuffer Reader(const std::vector<uint8_t>& bytes)
{
    return PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Neighbouring fields get different values, so two fields swapped in reading or writing would
// show. The weights set include the last entry of two tables, index 10 of 11 and 11 of 12, where a
// count one too small would lose them.
MelodyOptions SampleMelody()
{
    MelodyOptions options;
    options.steps = 0.7f;
    options.repetition = 0.1f;
    options.returning = 0.4f;
    options.reserved = 0;
    options.after_leap = 3;
    options.seed = {0x1122334455667788ull, 0x99AABBCCDDEEFF00ull};
    options.scale_size = 5;
    options.start_notes = 0x15;
    options.chord_options = 7;
    options.leap_up_weights[4] = 0.25f;
    options.leap_down_weights[10] = 0.75f;
    options.scale_note_weights[11] = 0.125f;
    return options;
}

// A "MelO" chunk written from the field list, with the seed and weight count as given.
std::vector<uint8_t> MelOFromFields(int32_t version, int32_t chordOptions, int32_t count,
                                    const std::vector<float>& weights, int zeroWords = 3)
{
    // Writes the layout by hand instead of calling Flatten, so the reader is tested against the
    // format itself and can be given versions and counts that Flatten would not write.
    PBuffer out;
    out.AddInt32(0x4D656C4F);
    out.AddInt32(version);
    out.AddFloat(0.3f);
    out.AddFloat(0.2f);
    out.AddFloat(0.1f);
    out.AddInt32(4);
    out.AddInt32(2);
    // Version 1 has a seed of 8 bytes in two int32, later versions one of 16 bytes in two uint64.
    // Everything after it shifts by 8 bytes, so the reader must choose by version.
    if (version == 1)
    {
        out.AddInt32(0x01020304); // high half first
        out.AddInt32(0x05060708);
    }
    else
    {
        out.AddUInt64(0xAAull);
        out.AddUInt64(0xBBull);
    }
    out.AddInt32(7);
    out.AddInt32(1);
    out.AddInt32(chordOptions);
    for (int i = 0; i < zeroWords; ++i)
        out.AddInt32(0);
    // With fewer than three zero words the chunk ends here, without count or weights.
    if (zeroWords == 3)
    {
        // The count gives the size of each of the two leap tables; the scale note weights follow
        // them without a count of their own.
        out.AddInt32(count);
        for (float w : weights)
            out.AddFloat(w);
    }
    return BytesOf(out);
}
// A temporary vector would be destroyed at the end of the statement while the borrowed view still
// points into it. The deleted overload turns Reader(BytesOf(out)) into a compile error.
PBuffer Reader(const std::vector<uint8_t>&& bytes) = delete;
} // namespace

TEST(MotiveOptionsChunks, RoundTripByteForByteAndKeepWhatIsNotStored)
{
    const MelodyOptions written = SampleMelody();
    PBuffer out;
    written.Flatten(&out);
    const std::vector<uint8_t> bytes = BytesOf(out);
    // The tag is stored as a little-endian int32, so its letters appear in reverse order in the
    // bytes.
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OleM");
    // Tag, version, three floats, two ints, the 16-byte seed, three ints, three zero words and the
    // count make 72 bytes; the 34 weights add 136, giving 208. A new stored field changes this
    // sum.
    EXPECT_EQ(bytes.size(), 4u + 4 + 12 + 8 + 16 + 12 + 12 + 4 + 4 * (11 + 11 + 12));

    MelodyOptions read;
    // The formula and the low degree are set before reading because Unflatten has to leave alone
    // what the chunk does not hold.
    read.formula.SetTo("A B A");
    read.degree_low = -3;
    PBuffer in = Reader(bytes);
    ASSERT_EQ(read.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(bytes.size()));
    PBuffer again;
    read.Flatten(&again);
    // Writing the read options again and comparing bytes covers every stored field at once,
    // including those without a check of their own.
    EXPECT_EQ(BytesOf(again), bytes);
    EXPECT_EQ(read.formula, "A B A") << "the formula is not part of the chunk";
    EXPECT_EQ(read.degree_low, -3);
    EXPECT_EQ(read.seed, written.seed);
    EXPECT_EQ(read.start_notes, 0x15u);

    RhythmOptions rhythm;
    rhythm.density = 0.9f;
    rhythm.method = RhythmOptions::kModern;
    rhythm.randomness = 0.05f;
    rhythm.sixteenths = 0;
    rhythm.seed = {1, 2};
    PBuffer rhythmOut;
    rhythm.Flatten(&rhythmOut);
    const std::vector<uint8_t> rhythmBytes = BytesOf(rhythmOut);
    EXPECT_EQ(std::string(rhythmBytes.begin(), rhythmBytes.begin() + 4), "OyhR");
    // Tag, version, three 4-byte fields, the 16-byte seed, one int and three closing words: 52
    // bytes.
    EXPECT_EQ(rhythmBytes.size(), 4u + 4 + 12 + 16 + 4 + 12);
    RhythmOptions rhythmRead;
    PBuffer rhythmIn = Reader(rhythmBytes);
    ASSERT_EQ(rhythmRead.Unflatten(&rhythmIn), 0);
    PBuffer rhythmAgain;
    rhythmRead.Flatten(&rhythmAgain);
    EXPECT_EQ(BytesOf(rhythmAgain), rhythmBytes);
}

TEST(MotiveOptionsChunks, OlderVersionsAndBoundedCounts)
{
    // Version 1: the seed is two int32, high half first, and both words take it; a chord option of 0 is 5.
    std::vector<float> weights(11 + 11 + 12, 0.5f);
    MelodyOptions v1;
    const std::vector<uint8_t> bytes1 = MelOFromFields(1, 0, 11, weights);
    PBuffer in1 = Reader(bytes1);
    ASSERT_EQ(v1.Unflatten(&in1), 0);
    // The two halves are joined as 0x01020304 shifted up by 32 bits plus 0x05060708. Both words
    // get the same value, since the old format held only one.
    EXPECT_EQ(v1.seed.s0, 0x0102030405060708ull);
    EXPECT_EQ(v1.seed.s1, 0x0102030405060708ull);
    EXPECT_EQ(v1.chord_options, 5);
    EXPECT_FLOAT_EQ(v1.steps, 0.3f);
    EXPECT_FLOAT_EQ(v1.scale_note_weights[11], 0.5f);

    // A count of 14: the first 11 values of each table are kept and 3 skipped, then the scale notes.
    std::vector<float> long14;
    // Each value tells its place: the first table counts from 0, the second from 100, the scale
    // notes from 200. A reader that loses its position would show a number from the wrong table.
    for (int i = 0; i < 14; ++i)
        long14.push_back(static_cast<float>(i));
    for (int i = 0; i < 14; ++i)
        long14.push_back(100.0f + static_cast<float>(i));
    for (int i = 0; i < 12; ++i)
        long14.push_back(200.0f + static_cast<float>(i));
    MelodyOptions surplus;
    const std::vector<uint8_t> bytes14 = MelOFromFields(2, 6, 14, long14);
    PBuffer in14 = Reader(bytes14);
    ASSERT_EQ(surplus.Unflatten(&in14), 0);
    // Values 11, 12 and 13 follow this one and must be read past, not left in the stream;
    // otherwise the second table would begin with 11 instead of 100.
    EXPECT_FLOAT_EQ(surplus.leap_up_weights[10], 10.0f);
    EXPECT_FLOAT_EQ(surplus.leap_down_weights[0], 100.0f);
    EXPECT_FLOAT_EQ(surplus.leap_down_weights[10], 110.0f);
    EXPECT_FLOAT_EQ(surplus.scale_note_weights[0], 200.0f);
    EXPECT_EQ(surplus.chord_options, 6);

    // A short count fills the first entries only; a huge count over a few bytes ends with the data.
    MelodyOptions shortCount;
    const std::vector<uint8_t> bytes3 = MelOFromFields(2, 5, 3, {0.9f, 0.8f, 0.7f, 0.1f, 0.2f, 0.3f});
    PBuffer in3 = Reader(bytes3);
    ASSERT_EQ(shortCount.Unflatten(&in3), 0);
    // With a count of 3 the six values split into 0.9, 0.8, 0.7 upwards and 0.1, 0.2, 0.3
    // downwards, so the last one lands at index 2 of the second table.
    EXPECT_FLOAT_EQ(shortCount.leap_down_weights[2], 0.3f);
    EXPECT_FLOAT_EQ(shortCount.leap_up_weights[3], 0.0f) << "the default beyond the count";
    MelodyOptions huge;
    // The count is the largest int32 with only two weights behind it. Reading has to be bounded by
    // the data and by the table size, as the count can serve neither as a loop limit nor in a
    // 32-bit product.
    const std::vector<uint8_t> bytesHuge = MelOFromFields(2, 5, 0x7FFFFFFF, {0.5f, 0.5f});
    PBuffer inHuge = Reader(bytesHuge);
    EXPECT_EQ(huge.Unflatten(&inHuge), 0);

    // Refused: a missing zero word, a count of 0 or none, another tag or version. Nothing changes.
    const std::vector<std::vector<uint8_t>> refused = {
        MelOFromFields(2, 5, 11, weights, 2), MelOFromFields(2, 5, 0, weights),
        MelOFromFields(3, 5, 11, weights), std::vector<uint8_t>{'O', 'y', 'h', 'R', 2, 0, 0, 0}};
    for (size_t i = 0; i < refused.size(); ++i)
    {
        // A fresh sample for every chunk, so a change made by one refused chunk cannot hide in the
        // next.
        MelodyOptions kept = SampleMelody();
        PBuffer in = Reader(refused[i]);
        EXPECT_EQ(kept.Unflatten(&in), -1) << i;
        // The refused MelO chunks carry 0.3 for steps ahead of the part that fails. Finding 0.7
        // here shows that nothing is taken over until the whole chunk has been accepted.
        EXPECT_FLOAT_EQ(kept.steps, 0.7f) << i;
        EXPECT_EQ(kept.chord_options, 7) << i;
    }

    // "RhyO" version 1 and a chunk cut after its seed (the trailing words may be missing).
    PBuffer rhythm1;
    // Fields of version 1 in stream order: density, method, randomness, then the seed as two int32
    // with the high half first.
    rhythm1.AddInt32(0x5268794F);
    rhythm1.AddInt32(1);
    rhythm1.AddFloat(0.6f);
    rhythm1.AddInt32(3);
    rhythm1.AddFloat(0.4f);
    rhythm1.AddInt32(0x10);
    rhythm1.AddInt32(0x20);
    const std::vector<uint8_t> r1 = BytesOf(rhythm1);
    RhythmOptions options;
    PBuffer rin = Reader(r1);
    ASSERT_EQ(options.Unflatten(&rin), 0);
    EXPECT_EQ(options.method, 3);
    // 0x10 is the high half and 0x20 the low one, as in the version 1 melody chunk.
    EXPECT_EQ(options.seed.s0, 0x0000001000000020ull);
    // The chunk ends with the seed, so nothing in it sets this field; reading still succeeds and
    // leaves it 0.
    EXPECT_EQ(options.sixteenths, 0);
}

TEST(MotiveOptionsRandomize, RedrawAndNudgeStayInTheirRanges)
{
    for (uint64_t n = 1; n <= 200; ++n)
    {
        SCOPED_TRACE(n);
        MelodyOptions options;
        options.rng = {0x9E3779B97F4A7C15ull * n, 0xD1B54A32D192ED03ull ^ n};
        // The copy is made before the first draw, so both objects hold the same random state and
        // must draw alike.
        MelodyOptions twin = options;
        options.Randomize(1.0f);
        twin.Randomize(1.0f);
        EXPECT_EQ(options.steps, twin.steps) << "the same state draws the same options";
        // After a full redraw the two chances together reach at least 1 and the smaller is at most
        // 0.7. The small tolerance allows for float rounding in the sum.
        EXPECT_GE(options.repetition + options.returning, 1.0f - 1e-6f);
        EXPECT_LE(std::min(options.repetition, options.returning), 0.7f);
        EXPECT_TRUE(options.after_leap >= 0 && options.after_leap <= 4);
        // A full redraw gives weight only to the first five leap entries, 0 to 4; entries 5 to 10
        // have to come out as exactly 0.
        for (int i = 5; i < MelodyOptions::kLeapCount; ++i)
        {
            EXPECT_EQ(options.leap_up_weights[static_cast<size_t>(i)], 0.0f) << i;
            EXPECT_EQ(options.leap_down_weights[static_cast<size_t>(i)], 0.0f) << i;
        }
        EXPECT_EQ(options.scale_note_weights, MelodyOptions().scale_note_weights) << "not redrawn";

        const MelodyOptions before = options;
        options.Randomize(0.3f);
        // An amount below 1 nudges the present values instead of redrawing them, by at most half
        // the amount either way: 0.3 allows 0.15. From 0.5, steps can reach 0.35 to 0.65.
        EXPECT_LE(std::abs(options.steps - before.steps), 0.15f + 1e-6f);
        EXPECT_LE(std::abs(options.returning - before.returning), 0.15f + 1e-6f);
        // The whole-number option moves by one place at most, since a fraction of a step is not
        // possible.
        EXPECT_LE(std::abs(options.after_leap - before.after_leap), 1);
        for (size_t i = 0; i < MelodyOptions::kLeapCount; ++i)
            EXPECT_LE(std::abs(options.leap_down_weights[i] - before.leap_down_weights[i]), 0.15f + 1e-6f);

        RhythmOptions rhythm;
        rhythm.rng = options.rng;
        rhythm.Randomize(1.0f);
        // A full redraw picks between these two methods only; the others have to be chosen by
        // hand.
        EXPECT_TRUE(rhythm.method == RhythmOptions::kSubdivision ||
                    rhythm.method == RhythmOptions::kWeightedRandom);
        const RhythmOptions rhythmBefore = rhythm;
        rhythm.Randomize(0.3f);
        EXPECT_LE(std::abs(rhythm.density - rhythmBefore.density), 0.15f + 1e-6f);
        // A nudge leaves the method alone, because neighbouring method numbers are different
        // algorithms and not slightly different settings.
        EXPECT_EQ(rhythm.method, rhythmBefore.method);
    }
}

TEST(MotiveOptionsChunks, MotivesStoreTheirThreeChunksInOrder)
{
    std::vector<std::unique_ptr<NoteListWithOptions>> motives;
    for (int m = 0; m < 3; ++m)
    {
        auto list = std::make_unique<NoteList>(1024);
        // Motive m gets m + 1 notes, so the three have 1, 2 and 3, and a motive read out of order
        // shows in its count.
        for (int i = 0; i <= m; ++i)
        {
            BasicNote note;
            note.start = i * 256;
            note.length = 256;
            note.note = i;
            note.velocity = 0.5f;
            list->AddNote(note);
        }
        // The note list is moved into the motive, so list is null from here on and must not be
        // used again.
        auto motive = std::make_unique<NoteListWithOptions>(std::move(list));
        motive->melody.steps = 0.1f * static_cast<float>(m);
        motive->rhythm.density = 0.3f * static_cast<float>(m);
        motives.push_back(std::move(motive));
    }
    PBuffer out;
    FlattenMotives(motives, &out);
    const std::vector<uint8_t> bytes = BytesOf(out);
    // The data starts directly with the first motive's note list chunk. No motive count is stored,
    // so the caller has to pass it to UnflattenMotives.
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "tsLN");

    std::vector<std::unique_ptr<NoteListWithOptions>> read;
    PBuffer in = Reader(bytes);
    ASSERT_EQ(UnflattenMotives(read, 3, &in), 0);
    ASSERT_EQ(read.size(), 3u);
    // The last motive having its three notes shows that the chunks of the first two were read to
    // their exact ends.
    EXPECT_EQ(read[2]->notes->CountNotes(), 3);
    EXPECT_FLOAT_EQ(read[1]->melody.steps, 0.1f);
    PBuffer again;
    FlattenMotives(read, &again);
    EXPECT_EQ(BytesOf(again), bytes);

    // A count beyond the data: the first missing motive is refused.
    std::vector<std::unique_ptr<NoteListWithOptions>> tooMany;
    PBuffer in2 = Reader(bytes);
    // Three motives are stored and five asked for: the fourth finds no data, and the whole call
    // reports -1 rather than a short list as a success.
    EXPECT_EQ(UnflattenMotives(tooMany, 5, &in2), -1);

    // A copied motive owns its own notes.
    NoteListWithOptions copy(*read[0]);
    // The copy constructor has to duplicate the note list behind the pointer. If the two shared
    // it, the note added here would raise the count of read[0] from 1 to 2.
    copy.notes->AddNote(BasicNote{});
    EXPECT_EQ(read[0]->notes->CountNotes(), 1);
}
} // namespace motive_options_test
