#pragma once

#include "framework/TArray.h"
#include "model/song/ForwardingRule.h"

#include <cstdint>

class PBuffer;

// A new rule of a condition with its default values, no target and the stored-only value 1.0f.
ForwardingRule NewForwardingRule(uint8_t condition);

// The note forwarding presets' payload: a 'ROUL' chunk (version 1, a count, then each rule's 'ROUT' chunk).
// Reading appends to out and returns 0, or -1 for a wrong tag or version, or a rule that does not read (a
// count larger than the bytes hold ends there, so a hostile count costs nothing).
void WriteForwardingRuleList(PBuffer* out, const TArray<ForwardingRule>& rules);
int32_t ReadForwardingRuleList(PBuffer* in, TArray<ForwardingRule>* out);
