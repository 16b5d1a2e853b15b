#include "model/phrase/PhraseDefCompanion.h"

std::unique_ptr<ControllerCompanion> PhraseDefCompanion::Clone() const
{
    return std::make_unique<PhraseDefCompanion>(*this);
}

void PhraseDefCompanion::Flatten(PBuffer* out) const
{
    def.Flatten(out);
}

int32_t PhraseDefCompanion::Unflatten(PBuffer* in)
{
    return def.Unflatten(in);
}

void PhraseDefCompanion::Renew()
{
    def.RequestRegeneration(true, true, false);
}

void InstallPhraseDefCompanion()
{
    controller_companions::SetFactory(
        CompanionKind::PhraseDef,
        [] { return std::unique_ptr<ControllerCompanion>(new PhraseDefCompanion); });
}

PhraseDef* PhraseDefOf(ControllerCompanion* companion)
{
    auto* holder = dynamic_cast<PhraseDefCompanion*>(companion);
    return holder != nullptr ? &holder->def : nullptr;
}
