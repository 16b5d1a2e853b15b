#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>
#include <string_view>
#include <vector>

class PhraseController;
class RenderContext;

// "Fingerpicking Generator": the rhythm played like a picked guitar, dedicated bass strings on each bar's
// first event and the upper strings in a picking pattern (built in, or typed as guitar string numbers).
void RunFingerpickingGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);

// The string masks of a typed pattern: one per space-separated token ("6" bit 0 ... "1" bit 5, a token with
// none of those digits 1); a token opened by a double quote runs to the closing one.
std::vector<uint32_t> ParsePickingPattern(std::string_view text);
