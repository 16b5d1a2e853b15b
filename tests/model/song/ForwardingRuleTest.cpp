/*
 * Checks the byte form of a forwarding rule against chunks written out by hand, so a matching
 * mistake in reading and writing cannot hide. Unflatten fills a rule from a buffer and returns 0,
 * or returns -1 and leaves the checked fields as they were; Flatten writes the rule back. The last
 * test covers what is derived from the condition number: its display text and whether the rule
 * forwards.
 */
#include "model/song/ForwardingRule.h"
#include "framework/PBuffer.h"
#include "tests/support/BufferView.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A version 2 rule written from the layout: tag "ROUT" (bytes "TUOR"), version 2, condition 5, muted 1,
// value1 48, value2 -1, value3 7, target 3, reserved 0x0102030405060708 and 9, trailer 0.
const std::vector<uint8_t> kVersion2Rule = {
    'T', 'U', 'O', 'R', 2,    5,    1,                                  //
    48,  0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 3, 0, 0, 0, //
    8,   7,   6,   5,   4,    3,    2,    1,    9, 0, 0, 0, 0, 0, 0, 0, //
    0,   0,                                                             //
};

} // namespace

TEST(ForwardingRuleTest, GoldenChunkReadsAndWritesBack)
{
    PBuffer in = View(kVersion2Rule);
    ForwardingRule rule;
    ASSERT_EQ(rule.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(kVersion2Rule.size()));
    EXPECT_EQ(rule.condition, ForwardingRule::kForwardRange);
    EXPECT_EQ(rule.muted, 1);
    EXPECT_EQ(rule.value1, 48);
    EXPECT_EQ(rule.value2, -1);
    EXPECT_EQ(rule.value3, 7);
    EXPECT_EQ(rule.targetId, 3);
    // Multi-byte values are stored low byte first: 8, 7, ... 1 reads as 0x0102030405060708.
    EXPECT_EQ(rule.reserved1, 0x0102030405060708u);
    EXPECT_EQ(rule.reserved2, 9u);
    // The chunk carries only the number targetId; reading it does not set the pointer.
    EXPECT_EQ(rule.target, nullptr);

    PBuffer out;
    rule.Flatten(&out);
    // Equality over all 41 bytes means the reserved values must survive a read and write
    // unchanged.
    EXPECT_EQ(WrittenBytes(out), kVersion2Rule);
    EXPECT_EQ(out.Length(), ForwardingRule::kChunkSize);
}

TEST(ForwardingRuleTest, VersionOneHasNoMutedByteAndShortDataReadsAsZero)
{
    // Version 1: condition 3, then value1 60 and nothing more.
    const std::vector<uint8_t> bytes = {'T', 'U', 'O', 'R', 1, 3, 60, 0, 0, 0};
    PBuffer in = View(bytes);
    ForwardingRule rule;
    // Non-zero beforehand, so the zeros expected below must come from Unflatten and not from the
    // constructor.
    rule.muted = 1;
    rule.targetId = 99;
    ASSERT_EQ(rule.Unflatten(&in), 0);
    EXPECT_EQ(rule.condition, 3);
    EXPECT_EQ(rule.muted, 0);
    // Were a muted byte expected here, 60 would land in muted and value1 would become 0.
    EXPECT_EQ(rule.value1, 60);
    EXPECT_EQ(rule.value2, 0);
    EXPECT_EQ(rule.targetId, 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(bytes.size()));
}

TEST(ForwardingRuleTest, RefusedChunksLeaveTheRuleAlone)
{
    const std::vector<std::vector<uint8_t>> cases = {
        {},                            // no data
        {'T', 'U', 'O', 'R'},          // tag without version
        {'X', 'U', 'O', 'R', 2, 5, 1}, // wrong tag
        {'T', 'U', 'O', 'R', 3, 5, 1}, // unknown version
        {'T', 'U', 'O', 'R', 0, 5, 1}, // version 0
    };
    for (const auto& bytes : cases)
    {
        PBuffer in = View(bytes);
        ForwardingRule rule;
        // The last three cases carry condition byte 5, so a rule still at 17 shows that nothing
        // was stored before the refusal.
        rule.condition = 17;
        rule.value1 = 5;
        EXPECT_EQ(rule.Unflatten(&in), -1) << bytes.size();
        EXPECT_EQ(rule.condition, 17);
        EXPECT_EQ(rule.value1, 5);
    }
}

TEST(ForwardingRuleTest, ConditionNames)
{
    EXPECT_STREQ(ForwardingRule::ConditionName(1).String(), "For notes below ... transpose up");
    EXPECT_STREQ(ForwardingRule::ConditionName(12).String(), "Forward notes between length ... to track");
    EXPECT_STREQ(ForwardingRule::ConditionName(20).String(), "Forward notes on weak beats to track");
    // 8 and 9 are no conditions.
    EXPECT_STREQ(ForwardingRule::ConditionName(8).String(), "Unknown condition 8");
    // The condition takes one byte in the chunk, so 255 is the highest number a file can hold.
    EXPECT_STREQ(ForwardingRule::ConditionName(255).String(), "Unknown condition 255");

    ForwardingRule rule;
    rule.condition = ForwardingRule::kTransposeDownAbove;
    EXPECT_FALSE(rule.Forwards());
    rule.condition = ForwardingRule::kForwardBelow;
    EXPECT_TRUE(rule.Forwards());
}
