#include "model/phrase/PhraseInstanceCompanion.h"

std::unique_ptr<ControllerCompanion> PhraseInstanceCompanion::Clone() const
{
    return std::make_unique<PhraseInstanceCompanion>(instance);
}

void PhraseInstanceCompanion::Flatten(PBuffer* out) const
{
    instance.Flatten(out);
}

int32_t PhraseInstanceCompanion::Unflatten(PBuffer* in)
{
    return instance.Unflatten(in);
}

void PhraseInstanceCompanion::Renew()
{
    instance.definition.RequestRegeneration(true, true, false);
}

void InstallPhraseInstanceCompanion()
{
    controller_companions::SetFactory(
        CompanionKind::PhraseInstance,
        [] { return std::unique_ptr<ControllerCompanion>(new PhraseInstanceCompanion); });
}

PhraseInstance* PhraseInstanceOf(ControllerCompanion* companion)
{
    auto* holder = dynamic_cast<PhraseInstanceCompanion*>(companion);
    return holder != nullptr ? &holder->instance : nullptr;
}
