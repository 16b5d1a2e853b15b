#include "model/song/MorphSources.h"

#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"

#include <algorithm>
#include <cstdint>

void SetMorphSources(PhraseInstance& morpher, const PhraseInstance* from, const PhraseInstance* to)
{
    PhraseController* generator = morpher.definition.note_generator.get();
    if (generator == nullptr || generator->CountParameters() == 0) return;
    MIDICCCurve& envelope = generator->ParameterAt(0)->curve;
    // The generator's set-up gives the envelope both points; one read from older data may lack them. Added
    // points get ticks of their own, so that tidying the curve never merges them.
    while (envelope.CountPoints() < 2)
        envelope.AddPoint(envelope.IsEmpty() ? 0 : std::min(envelope.GetLastTick(), INT32_MAX - 1) + 1, 0.0f);
    envelope.MutablePointAt(0)->phrase = from;
    envelope.MutablePointAt(1)->phrase = to;
}

MorphSources GetMorphSources(const PhraseInstance& morpher)
{
    const PhraseController* generator = morpher.definition.note_generator.get();
    if (generator == nullptr || generator->CountParameters() == 0) return {};
    const MIDICCCurve& envelope = generator->ParameterAt(0)->curve;
    if (envelope.IsEmpty()) return {};
    return {envelope.PointAt(0).phrase, envelope.PointAt(envelope.CountPoints() > 1 ? 1 : 0).phrase};
}
