// The state chunk's layout read from a start position: what each form and each damaged chunk answers.
#include "plugin/PluginStateChunk.h"

#include "platform/vst/PlugByteChunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<uint8_t> Ints(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    for (int32_t value : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    return bytes;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr int32_t kVQ50 = static_cast<int32_t>(state_chunk::kMagic);
constexpr int32_t kVelQ = static_cast<int32_t>(state_chunk::kOlderMagic);

TEST(PluginStateChunk, TheMagicReadsReversedInTheBytes)
{
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{1260, 600, 30, 40}, std::vector<uint8_t>{9, 8});
    const std::vector<uint8_t> expected =
        Join({'0', '5', 'Q', 'V'}, Join(Ints({1260, 600, 30, 40, 2}), {9, 8}));
    EXPECT_EQ(std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end()), expected);
}

TEST(PluginStateChunk, EachFormAndEachDamageAnswersAsTheHostExpects)
{
    struct row
    {
        const char* label;
        std::vector<uint8_t> bytes;
        int32_t start;
        int32_t result;
        bool hasGeometry;
        StateGeometry geometry;
        int32_t stateLength;
    };
    const StateGeometry defaults;
    const std::vector<uint8_t> prefix = {0xEE, 0xEE, 0xEE};
    const row rows[] = {
        {"whole", Join(Ints({kVQ50, 800, 500, 1, 2, 3}), {1, 2, 3}), 0, 27, true, {800, 500, 1, 2}, 3},
        {"after other bytes",
         Join(prefix, Join(Ints({kVQ50, 800, 500, 1, 2, 1}), {7})),
         3,
         28,
         true,
         {800, 500, 1, 2},
         1},
        {"older form", Join(Ints({kVelQ, 2}), {5, 6}), 0, 10, false, defaults, 2},
        {"length 0", Ints({kVQ50, 800, 500, 1, 2, 0}), 0, 24, true, {800, 500, 1, 2}, 0},
        {"bare magic", Ints({kVQ50}), 0, -1, true, defaults, 0},
        {"geometry cut after the width", Ints({kVQ50, 800}), 0, -1, true, {800, 400, 0, 0}, 0},
        {"older form without length", Ints({kVelQ}), 0, -1, false, defaults, 0},
        {"negative length", Ints({kVQ50, 800, 500, 1, 2, -1}), 0, -1, true, {800, 500, 1, 2}, 0},
        {"length past the end",
         Join(Ints({kVQ50, 800, 500, 1, 2, 4}), {1, 2, 3}),
         0,
         -1,
         true,
         {800, 500, 1, 2},
         0},
        {"length that overflows a start", Join(prefix, Ints({kVelQ, 0x7FFFFFFF})), 3, -1, false, defaults, 0},
        {"foreign", Ints({0x12345678, 0}), 0, 0, false, defaults, 0},
        {"fewer than four bytes", {'0', '5', 'Q'}, 0, 0, false, defaults, 0},
        {"negative start", Ints({kVQ50, 800, 500, 1, 2, 0}), -4, 0, false, defaults, 0},
        {"start past the end", Ints({kVQ50}), 9, 0, false, defaults, 0},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.label);
        const ParsedStateChunk parsed = ParseStateChunk(r.bytes, r.start);
        EXPECT_EQ(parsed.result, r.result);
        EXPECT_EQ(parsed.hasGeometry, r.hasGeometry);
        EXPECT_EQ(parsed.geometry.width, r.geometry.width);
        EXPECT_EQ(parsed.geometry.height, r.geometry.height);
        EXPECT_EQ(parsed.geometry.left, r.geometry.left);
        EXPECT_EQ(parsed.geometry.top, r.geometry.top);
        EXPECT_EQ(parsed.stateLength, r.stateLength);
        if (parsed.result > 0)
        {
            EXPECT_EQ(parsed.stateStart + parsed.stateLength, parsed.result);
        }
    }
}

} // namespace
