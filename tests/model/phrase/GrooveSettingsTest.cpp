#include "model/phrase/GrooveSettings.h"

#include "framework/OptionDescriptor.h"
#include "framework/PBuffer.h"
#include "model/phrase/GrooveOffsetDescriptors.h"
#include "tests/support/BufferView.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
// A "!rhy" chunk written byte by byte from the format: every field holds a value other than its default so
// that a field read out of place shows.
const std::vector<uint8_t> kGolden = {
    0x79, 0x68, 0x72, 0x21, // tag "!rhy"
    0x00, 0x00, 0x00, 0x00, // version 0
    // shift_mode, keep_pre_rest, include_first, aux_flag_a
    0x02, 0x01, 0x01, 0x00,
    // offset_amount 0.5, offset_random, offset_max 96, offset_direction 2, offset_snap 42
    0x00, 0x00, 0x00, 0x3F, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x18, 0x17, 0x16, 0x15, 0x14,
    0x13, 0x12, 0x11, 0x60, 0x00, 0x00, 0x00, 0x02, 0x2A, 0x00, 0x00, 0x00,
    // pick_offset_amount 0.25, pick_offset_random, left_offsets 0x8001, right_offsets 0x80000003,
    // keep_rests 0, aux_flag_b 0
    0x00, 0x00, 0x80, 0x3E, 0x28, 0x27, 0x26, 0x25, 0x24, 0x23, 0x22, 0x21, 0x38, 0x37, 0x36, 0x35, 0x34,
    0x33, 0x32, 0x31, 0x01, 0x80, 0x00, 0x00, 0x03, 0x00, 0x00, 0x80, 0x00, 0x00,
    // length_amount 0.75, length_random, length_value -32, length_snap 85, length_mode 3,
    // adjust_following 0, aux_flag_c 0
    0x00, 0x00, 0x40, 0x3F, 0x48, 0x47, 0x46, 0x45, 0x44, 0x43, 0x42, 0x41, 0x58, 0x57, 0x56, 0x55, 0x54,
    0x53, 0x52, 0x51, 0xE0, 0xFF, 0xFF, 0xFF, 0x55, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
    // rest_amount 1.0, rest_random, rest_value 128, rest_snap 0, rest_mode 2
    0x00, 0x00, 0x80, 0x3F, 0x68, 0x67, 0x66, 0x65, 0x64, 0x63, 0x62, 0x61, 0x78, 0x77, 0x76, 0x75, 0x74,
    0x73, 0x72, 0x71, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
    // pick_rest_amount 0.125, pick_rest_random, rest_choices 0xFFFF
    0x00, 0x00, 0x00, 0x3E, 0x88, 0x87, 0x86, 0x85, 0x84, 0x83, 0x82, 0x81, 0x98, 0x97, 0x96, 0x95, 0x94,
    0x93, 0x92, 0x91, 0xFF, 0xFF, 0x00, 0x00,
    // split_amount 0.375, split_random, split_division 128, split_choice 1
    0x00, 0x00, 0xC0, 0x3E, 0xA8, 0xA7, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2, 0xA1, 0xB8, 0xB7, 0xB6, 0xB5, 0xB4,
    0xB3, 0xB2, 0xB1, 0x80, 0x00, 0x00, 0x00, 0x01,
    // join_amount 0.625, join_random, join_choice 1
    0x00, 0x00, 0x20, 0x3F, 0xC8, 0xC7, 0xC6, 0xC5, 0xC4, 0xC3, 0xC2, 0xC1, 0xD8, 0xD7, 0xD6, 0xD5, 0xD4,
    0xD3, 0xD2, 0xD1, 0x01,
    // swing 1.5, swing_division 170, accent_quarter 1.25, accent_eighth 0.875, accent_sixteenth 0.5
    0x00, 0x00, 0xC0, 0x3F, 0xAA, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x3F, 0x00, 0x00, 0x60, 0x3F, 0x00,
    0x00, 0x00, 0x3F,
    // humanize_position 0.0625, humanize_length 0.1875, humanize_velocity 2.0, humanize_random
    0x00, 0x00, 0x80, 0x3D, 0x00, 0x00, 0x40, 0x3E, 0x00, 0x00, 0x00, 0x40, 0xE8, 0xE7, 0xE6, 0xE5, 0xE4,
    0xE3, 0xE2, 0xE1, 0xF8, 0xF7, 0xF6, 0xF5, 0xF4, 0xF3, 0xF2, 0xF1, 0x00, 0x00, // closing word
};

void ExpectGoldenFields(const GrooveSettings& g)
{
    EXPECT_EQ(g.shift_mode, 2);
    EXPECT_EQ(g.keep_pre_rest, 1);
    EXPECT_EQ(g.include_first, 1);
    EXPECT_EQ(g.aux_flag_a, 0);
    EXPECT_EQ(g.offset_amount, 0.5f);
    EXPECT_EQ(g.offset_random, (RandomState{0x0102030405060708ull, 0x1112131415161718ull}));
    EXPECT_EQ(g.offset_max, 96);
    EXPECT_EQ(g.offset_direction, 2);
    EXPECT_EQ(g.offset_snap, 42);
    EXPECT_EQ(g.pick_offset_amount, 0.25f);
    EXPECT_EQ(g.pick_offset_random, (RandomState{0x2122232425262728ull, 0x3132333435363738ull}));
    EXPECT_EQ(g.left_offsets, 0x8001u);
    EXPECT_EQ(g.right_offsets, 0x80000003u);
    EXPECT_EQ(g.keep_rests, 0);
    EXPECT_EQ(g.aux_flag_b, 0);
    EXPECT_EQ(g.length_amount, 0.75f);
    EXPECT_EQ(g.length_random, (RandomState{0x4142434445464748ull, 0x5152535455565758ull}));
    EXPECT_EQ(g.length_value, -32);
    EXPECT_EQ(g.length_snap, 85);
    EXPECT_EQ(g.length_mode, 3);
    EXPECT_EQ(g.adjust_following, 0);
    EXPECT_EQ(g.aux_flag_c, 0);
    EXPECT_EQ(g.rest_amount, 1.0f);
    EXPECT_EQ(g.rest_random, (RandomState{0x6162636465666768ull, 0x7172737475767778ull}));
    EXPECT_EQ(g.rest_value, 128);
    EXPECT_EQ(g.rest_snap, 0);
    EXPECT_EQ(g.rest_mode, 2);
    EXPECT_EQ(g.pick_rest_amount, 0.125f);
    EXPECT_EQ(g.pick_rest_random, (RandomState{0x8182838485868788ull, 0x9192939495969798ull}));
    EXPECT_EQ(g.rest_choices, 0xFFFFu);
    EXPECT_EQ(g.split_amount, 0.375f);
    EXPECT_EQ(g.split_random, (RandomState{0xA1A2A3A4A5A6A7A8ull, 0xB1B2B3B4B5B6B7B8ull}));
    EXPECT_EQ(g.split_division, 128);
    EXPECT_EQ(g.split_choice, 1);
    EXPECT_EQ(g.join_amount, 0.625f);
    EXPECT_EQ(g.join_random, (RandomState{0xC1C2C3C4C5C6C7C8ull, 0xD1D2D3D4D5D6D7D8ull}));
    EXPECT_EQ(g.join_choice, 1);
    EXPECT_EQ(g.swing, 1.5f);
    EXPECT_EQ(g.swing_division, 170);
    EXPECT_EQ(g.accent_quarter, 1.25f);
    EXPECT_EQ(g.accent_eighth, 0.875f);
    EXPECT_EQ(g.accent_sixteenth, 0.5f);
    EXPECT_EQ(g.humanize_position, 0.0625f);
    EXPECT_EQ(g.humanize_length, 0.1875f);
    EXPECT_EQ(g.humanize_velocity, 2.0f);
    EXPECT_EQ(g.humanize_random, (RandomState{0xE1E2E3E4E5E6E7E8ull, 0xF1F2F3F4F5F6F7F8ull}));
}

std::vector<uint8_t> FlattenToBytes(const GrooveSettings& g)
{
    PBuffer out;
    g.Flatten(&out);
    return WrittenBytes(out);
}

} // namespace

TEST(GrooveSettings, DefaultsFollowTheFormat)
{
    const GrooveSettings g;
    const RandomState start{0x12345678ABCDEF01ull, 0xBABEFACE12345678ull};
    EXPECT_EQ(g.shift_mode, 0);
    EXPECT_EQ(g.keep_pre_rest, 0);
    EXPECT_EQ(g.include_first, 0);
    EXPECT_EQ(g.aux_flag_a, 1);
    EXPECT_EQ(g.offset_amount, 0.0f);
    EXPECT_EQ(g.offset_max, 64);
    EXPECT_EQ(g.offset_direction, 0);
    EXPECT_EQ(g.offset_snap, 32);
    EXPECT_EQ(g.pick_offset_amount, 0.0f);
    EXPECT_EQ(g.left_offsets, 34u);
    EXPECT_EQ(g.right_offsets, 34u);
    EXPECT_EQ(g.keep_rests, 1);
    EXPECT_EQ(g.aux_flag_b, 1);
    EXPECT_EQ(g.length_amount, 0.0f);
    EXPECT_EQ(g.length_value, 64);
    EXPECT_EQ(g.length_snap, 32);
    EXPECT_EQ(g.length_mode, 0);
    EXPECT_EQ(g.adjust_following, 1);
    EXPECT_EQ(g.aux_flag_c, 1);
    EXPECT_EQ(g.rest_amount, 0.0f);
    EXPECT_EQ(g.rest_value, 64);
    EXPECT_EQ(g.rest_snap, 32);
    EXPECT_EQ(g.rest_mode, 0);
    EXPECT_EQ(g.pick_rest_amount, 0.0f);
    EXPECT_EQ(g.rest_choices, 34u);
    EXPECT_EQ(g.split_amount, 0.0f);
    EXPECT_EQ(g.split_division, 64);
    EXPECT_EQ(g.split_choice, 0);
    EXPECT_EQ(g.join_amount, 0.0f);
    EXPECT_EQ(g.join_choice, 0);
    EXPECT_EQ(g.swing, 1.0f);
    EXPECT_EQ(g.swing_division, 256);
    EXPECT_EQ(g.accent_quarter, 1.0f);
    EXPECT_EQ(g.accent_eighth, 1.0f);
    EXPECT_EQ(g.accent_sixteenth, 1.0f);
    EXPECT_EQ(g.accent_other, 1.0f);
    EXPECT_EQ(g.humanize_position, 0.0f);
    EXPECT_EQ(g.humanize_length, 0.0f);
    EXPECT_EQ(g.humanize_velocity, 0.0f);
    for (const RandomState* state :
         {&g.offset_random, &g.pick_offset_random, &g.length_random, &g.rest_random, &g.pick_rest_random,
          &g.split_random, &g.join_random, &g.humanize_random})
        EXPECT_EQ(*state, start);
}

TEST(GrooveSettings, ConstructionPutsTheOffsetRowsIntoTheirCaptionColumn)
{
    leftOffsetsSpec().SetWidth(5.0f);
    rightOffsetsSpec().SetWidth(7.0f);
    const GrooveSettings g;
    EXPECT_EQ(leftOffsetsSpec().Width(), -2.0f);
    EXPECT_EQ(rightOffsetsSpec().Width(), -2.0f);

    const OptionDescriptor left = leftOffsetsSpec().Get();
    const OptionDescriptor right = rightOffsetsSpec().Get();
    EXPECT_STREQ(left.label.String(), "Left:");
    EXPECT_STREQ(right.label.String(), "Right:");
    EXPECT_STREQ(left.helpText.String(), "Possible left offsets");
    EXPECT_STREQ(right.helpText.String(), "Possible right offsets");
    EXPECT_EQ(left.kind, 70);
    ASSERT_EQ(left.choices.size(), 16u);
    EXPECT_STREQ(left.choices[0].text.String(), "1");
    EXPECT_EQ(left.choices[0].value, 1);
    EXPECT_STREQ(left.choices[14].text.String(), "15");
    EXPECT_EQ(left.choices[14].value, 0x4000);
    EXPECT_STREQ(left.choices[15].text.String(), "16/32");
    EXPECT_EQ(left.choices[15].value, 0x8000);
}

// Phrase definitions are built on worker threads while a panel may show the rows.
TEST(GrooveSettings, ConstructionOnManyThreadsDoesNotRace)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 500; ++i)
                    GrooveSettings g;
            });
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(leftOffsetsSpec().Get().width, -2.0f);
    for (std::thread& thread : threads)
        thread.join();
}

TEST(GrooveSettingsChunk, GoldenChunkReadsBackAndWritesTheSameBytes)
{
    ASSERT_EQ(kGolden.size(), 251u);
    PBuffer in = View(kGolden, kGolden.size());
    GrooveSettings g;
    g.accent_other = 0.3f;
    ASSERT_EQ(g.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), 251);
    ExpectGoldenFields(g);
    EXPECT_EQ(g.accent_other, 0.3f); // not stored, so the read keeps it
    EXPECT_EQ(FlattenToBytes(g), kGolden);
}

TEST(GrooveSettingsChunk, DefaultsRoundTripAndTheChunkIsFollowedByTheNextOne)
{
    const GrooveSettings defaults;
    PBuffer out;
    defaults.Flatten(&out);
    defaults.Flatten(&out);
    ASSERT_EQ(out.Length(), 2 * 251);

    PBuffer in = out.ReadingView();
    GrooveSettings first;
    first.swing = 0.5f;
    GrooveSettings second = first;
    ASSERT_EQ(first.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), 251);
    ASSERT_EQ(second.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), 2 * 251);
    EXPECT_EQ(first, defaults);
    EXPECT_EQ(second, defaults);
}

TEST(GrooveSettingsChunk, ChunkEndingAfterTheTagReadsAllZeros)
{
    PBuffer in = View(kGolden, 4);
    GrooveSettings g;
    g.accent_other = 0.7f;
    ASSERT_EQ(g.Unflatten(&in), 0);

    EXPECT_EQ(g.shift_mode, 0);
    EXPECT_EQ(g.aux_flag_a, 0);
    EXPECT_EQ(g.keep_rests, 0);
    EXPECT_EQ(g.adjust_following, 0);
    EXPECT_EQ(g.offset_max, 0);
    EXPECT_EQ(g.left_offsets, 0u);
    EXPECT_EQ(g.swing, 0.0f);
    EXPECT_EQ(g.swing_division, 0);
    EXPECT_EQ(g.accent_quarter, 0.0f);
    EXPECT_EQ(g.humanize_random, (RandomState{0, 0}));
    EXPECT_EQ(g.accent_other, 0.7f);
    // Every stored field is zero: the chunk written again is the header and zeros.
    std::vector<uint8_t> zeros(251, 0);
    std::copy(kGolden.begin(), kGolden.begin() + 8, zeros.begin());
    EXPECT_EQ(FlattenToBytes(g), zeros);
}

TEST(GrooveSettingsChunk, RefusedChunksLeaveTheSettingsUnchanged)
{
    std::vector<uint8_t> otherVersion = kGolden;
    otherVersion[4] = 0x01;
    std::vector<uint8_t> negativeVersion = kGolden;
    negativeVersion[4] = negativeVersion[5] = negativeVersion[6] = negativeVersion[7] = 0xFF;
    std::vector<uint8_t> otherTag = kGolden;
    otherTag[3] = 0x22;
    std::vector<uint8_t> reversedTag = kGolden;
    reversedTag[0] = 0x21;
    reversedTag[3] = 0x79;

    const struct
    {
        const char* label;
        const std::vector<uint8_t>* bytes;
        size_t size;
    } cases[] = {
        {"empty", &kGolden, 0},
        {"part of a tag", &kGolden, 3},
        {"version 1", &otherVersion, otherVersion.size()},
        {"version -1", &negativeVersion, negativeVersion.size()},
        {"another tag", &otherTag, otherTag.size()},
        {"tag bytes not reversed", &reversedTag, reversedTag.size()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PBuffer in = View(*c.bytes, c.size);
        GrooveSettings g;
        g.offset_max = 1234;
        const GrooveSettings before = g;
        EXPECT_EQ(g.Unflatten(&in), -1);
        EXPECT_EQ(g, before);
    }

    // A cursor already at the end of the data.
    PBuffer in = View(kGolden, kGolden.size());
    in.SetLength(static_cast<int32_t>(kGolden.size()));
    GrooveSettings g;
    EXPECT_EQ(g.Unflatten(&in), -1);
    EXPECT_EQ(g, GrooveSettings{});
}

// Every cut of the golden chunk is read without over-reading: the fields that lie wholly inside the data keep
// their values, the first field that is cut and every field after it read as zero (none picks up the stray
// bytes of a cut field).
TEST(GrooveSettingsChunk, TruncatedChunkReadsZerosFromTheFirstCutField)
{
    for (size_t cut = 4; cut < kGolden.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> prefix(kGolden.begin(), kGolden.begin() + static_cast<long>(cut));
        PBuffer in = View(prefix, prefix.size());
        GrooveSettings g;
        ASSERT_EQ(g.Unflatten(&in), 0);
        const auto read = static_cast<size_t>(in.Length());
        ASSERT_LE(read, cut);

        const std::vector<uint8_t> written = FlattenToBytes(g);
        ASSERT_EQ(written.size(), 251u);
        // The header is written in full whatever was read.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(written[i], kGolden[i]);
        for (size_t i = 8; i < written.size(); ++i)
            EXPECT_EQ(written[i], i < read ? kGolden[i] : 0) << "byte " << i;
    }

    // Cut two bytes into pick_offset_amount: the bytes left over would otherwise turn up in keep_rests.
    const std::vector<uint8_t> prefix(kGolden.begin(), kGolden.begin() + 43);
    PBuffer in = View(prefix, prefix.size());
    GrooveSettings g;
    ASSERT_EQ(g.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), 41);
    EXPECT_EQ(g.offset_snap, 42);
    EXPECT_EQ(g.pick_offset_amount, 0.0f);
    EXPECT_EQ(g.keep_rests, 0);
    EXPECT_EQ(g.aux_flag_b, 0);
}
