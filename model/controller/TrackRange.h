#pragma once

#include <cstdint>
#include <span>

class BasicChord;
class PhraseController;
class PhraseInstance;
class RenderContext;
class Track;

// One phrase instance of a track range, with the window Run needs to pick it: start tick, start offset
// (negative offsets reach before the start) and linked length.
struct RangePhrase
{
    PhraseInstance* instance = nullptr;
    int32_t start = 0;
    int32_t start_offset = 0;
    int32_t linked_length = 0;
};

// What a track's processor chain hands its processors: the track's phrase instances in start order, the
// track, the ticks from start up to the exclusive end, the chord played live (empty unless the song follows
// held keys) and the chord to fall back on (a C major triad). The chords may be null outside a track's run.
struct TrackRange
{
    std::span<const RangePhrase> phrases;
    Track* track = nullptr;
    int32_t start = 0;
    int32_t end = 0;
    const BasicChord* chord = nullptr;
    const BasicChord* defaultChord = nullptr;
};

// The target of one callback: a phrase instance, or (for a processor that handles whole ranges) the range.
// Exactly one is set.
struct RunTarget
{
    PhraseInstance* instance = nullptr;
    const TrackRange* range = nullptr;
};

// The worker of a processor. It rewrites the rendered notes of its target in place and never fails.
using PhraseCallback = void (*)(PhraseController& self, const RunTarget& target, RenderContext& context);
