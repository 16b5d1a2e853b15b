/*
 * Gives rule conditions their display text and stores a rule as a chunk. The fields carry no names
 * or lengths, so Flatten and Unflatten must keep the same order and widths, and a changed layout
 * needs a new version that Unflatten tells apart.
 */
#include "model/song/ForwardingRule.h"

#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"

#include <array>
#include <utility>

namespace
{
// The size must equal the number of rows. A spare row would be {0, nullptr}, and code 0, a new
// rule's condition, would match it with null text. Codes 8 and 9 have no row and give "Unknown
// condition 8" and "Unknown condition 9".
constexpr std::array<std::pair<int, const char*>, 18> kConditionNames{{
    {ForwardingRule::kTransposeUpBelow, "For notes below ... transpose up"},
    {ForwardingRule::kTransposeDownAbove, "For notes above ... transpose down"},
    {ForwardingRule::kForwardBelow, "Forward notes below ... to track"},
    {ForwardingRule::kForwardAbove, "Forward notes above ... to track"},
    {ForwardingRule::kForwardRange, "Forward note range to track"},
    {ForwardingRule::kForwardOriginalChordNotes, "Forward original chord notes to track"},
    {ForwardingRule::kForwardRenderedChordNotes, "Forward rendered chord notes to track"},
    {ForwardingRule::kForwardShorter, "Forward notes shorter than ... to track"},
    {ForwardingRule::kForwardLonger, "Forward notes longer than ... to track"},
    {ForwardingRule::kForwardLengthBetween, "Forward notes between length ... to track"},
    {ForwardingRule::kForwardVelocityBelow, "Forward notes below velocity ... to track"},
    {ForwardingRule::kForwardVelocityAbove, "Forward notes above velocity ... to track"},
    {ForwardingRule::kForwardVelocityBetween, "Forward notes between velocity ... to track"},
    {ForwardingRule::kForwardPitchClasses, "Forward specific pitches to track"},
    {ForwardingRule::kForwardPolyphonic, "Forward polyphonic notes to track"},
    {ForwardingRule::kForwardMonophonic, "Forward monophonic notes to track"},
    {ForwardingRule::kForwardStrongBeats, "Forward notes on strong beats to track"},
    {ForwardingRule::kForwardWeakBeats, "Forward notes on weak beats to track"},
}};
} // namespace

PString ForwardingRule::ConditionName(int code)
{
    for (const auto& [value, text] : kConditionNames)
        if (value == code) return PString(text);
    return PString::Format("Unknown condition %d", code);
}

void ForwardingRule::Flatten(PBuffer* out) const
{
    chunk::WriteHeader(out, kChunkTag, chunk::VersionWidth::Byte, kChunkVersion);
    out->AddUInt8(condition);
    out->AddUInt8(muted != 0 ? 1 : 0);
    out->AddInt32(value1);
    out->AddInt32(value2);
    out->AddInt32(value3);
    out->AddInt32(targetId);
    out->AddUInt64(reserved1);
    out->AddUInt64(reserved2);
    // The trailer brings the chunk to kChunkSize: 5 + 2 + 16 + 16 + 2 = 41 bytes.
    out->AddUInt16(0);
}

int32_t ForwardingRule::Unflatten(PBuffer* in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(in, kChunkTag, chunk::VersionWidth::Byte, &version)) return -1;
    if (version != 1 && version != 2) return -1;

    // Filling a local rule leaves this one untouched on the failures above, and assigning it whole
    // also clears the cached target.
    ForwardingRule rule;
    rule.condition = chunk::ReadUInt8(in);
    // Version 1 has no muted byte; reading one would shift each later field by a byte. Its rules
    // stay unmuted.
    if (version >= 2) rule.muted = chunk::ReadUInt8(in) != 0 ? 1 : 0;
    rule.value1 = chunk::ReadInt32(in);
    rule.value2 = chunk::ReadInt32(in);
    rule.value3 = chunk::ReadInt32(in);
    rule.targetId = chunk::ReadInt32(in);
    rule.reserved1 = chunk::ReadUInt64(in);
    rule.reserved2 = chunk::ReadUInt64(in);
    // The trailer's value is dropped, but reading it leaves the cursor after the chunk.
    chunk::ReadUInt16(in);
    *this = rule;
    return 0;
}
