/*
 * Gives a new forwarding rule the starting values of its condition, and stores or loads a list of
 * rules as one tagged chunk. The writer puts a header and a count before the rules and lets each
 * flatten itself. The reader follows the same order and appends rule by rule, so after a failure
 * the rules read so far stay in out.
 */
#include "model/song/ForwardingRuleList.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"

#include <bit>
#include <cstdint>

namespace
{
constexpr uint32_t kForwardingListTag = FourCC("ROUL");
} // namespace

ForwardingRule NewForwardingRule(uint8_t condition)
{
    ForwardingRule rule;
    rule.condition = condition;
    // value3 is an integer that carries the bits of a float: 1.0f is stored as 0x3F800000, not as
    // 1.
    rule.value3 = std::bit_cast<int32_t>(1.0f);
    rule.targetId = -1;
    switch (condition)
    {
    case 1:
    case 3:
        rule.value1 = 36;
        break;
    case 2:
    case 4:
        rule.value1 = 84;
        break;
    case 5:
        rule.value1 = 60;
        rule.value2 = 72;
        break;
    case 6:
        rule.value1 = 1;
        break;
    case 7:
        rule.value1 = 17;
        break;
    case 10:
    case 11:
    case 12:
        rule.value1 = 256;
        rule.value2 = 512;
        break;
    case 13:
    case 14:
    case 15:
        rule.value1 = 64;
        rule.value2 = 100;
        break;
    case 16:
        rule.value1 = 53;
        break;
    case 17:
    case 18:
    case 19:
    case 20:
        break;
    default:
        rule.value1 = 60;
        break;
    }
    return rule;
}

void WriteForwardingRuleList(PBuffer* out, const TArray<ForwardingRule>& rules)
{
    if (out == nullptr) return;
    chunk::WriteHeader(out, kForwardingListTag, chunk::VersionWidth::Byte, 1);
    out->AddInt32(rules.CountItems());
    for (const ForwardingRule& rule : rules)
        rule.Flatten(out);
}

int32_t ReadForwardingRuleList(PBuffer* in, TArray<ForwardingRule>* out)
{
    if (in == nullptr || out == nullptr) return -1;
    int32_t version = 0;
    if (in->Remaining() < 5 ||
        !chunk::ReadHeader(in, kForwardingListTag, chunk::VersionWidth::Byte, &version) || version != 1)
        return -1;
    // Data that ends after the header is an empty list, and a count of zero or less reads nothing
    // and succeeds.
    const int32_t count = in->Remaining() > 0 ? chunk::ReadInt32(in) : 0;
    // Each rule is read before it is kept, so a count beyond the data fails at the first missing rule
    // without reserving anything for it.
    for (int32_t i = 0; i < count; ++i)
    {
        // A rule cut short is refused rather than read with zeros for what is missing.
        if (in->Remaining() < 5) return -1;
        // The version is peeked without moving the reader, because a version 1 rule is one byte
        // shorter.
        const uint8_t version = in->Data()[in->Length() + 4];
        if (in->Remaining() < (version == 1 ? ForwardingRule::kChunkSize - 1 : ForwardingRule::kChunkSize))
            return -1;
        // Condition 0 takes the default case, so value1 comes back as 60 and is cleared before the
        // chunk is read over it.
        ForwardingRule rule = NewForwardingRule(0);
        rule.value1 = 0;
        if (rule.Unflatten(in) != 0) return -1;
        out->Add(rule);
    }
    return 0;
}
