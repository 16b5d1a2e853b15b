#pragma once

#include "platform/sfz/SfzRegion.h"

#include <string>
#include <vector>

// Once a region is complete: its LFOs in an order in which every LFO that moves another comes before it, so
// a voice works each out from values already known this step. A link that would make LFOs move each other
// round a loop (lfo1_freq_lfo2 with lfo2_freq_lfo1, or an LFO moving itself) is left out, as is one to an
// LFO the region does not have; each such link is named in warnings
// (without the region's origin).
void ResolveSfzFlexLinks(SfzRegion& region, std::vector<std::string>* warnings);
