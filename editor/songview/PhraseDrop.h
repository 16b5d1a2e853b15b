#pragma once

#include <cstdint>
#include <memory>

class PhraseDef;
class PhraseInstance;
class Track;

// What the choices layer of a phrase or rhythm dropped on a phrase offers, in its order.
enum class phrase_drop_action : uint8_t
{
    kReplaceKeepLength,
    kReplaceTrim,
    kReplaceStretch,
    kReplaceWithRhythm,
    kApplyMelody,
    kApplyShape,
    kApplyRhythm,
    kReplaceGeneratorRhythm,
    kConvertToRhythmMapper,
};

// One drop, as every choice of its layer keeps it: the dropped definitions are copies of their own, so the
// choice may come long after the drag has ended.
struct phrase_drop
{
    Track* track = nullptr;
    PhraseInstance* target = nullptr;
    bool all_selected = false;
    bool rhythm = false;
    std::shared_ptr<const PhraseDef> dropped;
    std::shared_ptr<const PhraseDef> definition;
};
