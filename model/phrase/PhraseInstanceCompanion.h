#pragma once

#include "model/controller/ControllerCompanion.h"
#include "model/phrase/PhraseInstance.h"

// A phrase instance attached to a phrase controller, stored as the instance's "phrs" chunk.
class PhraseInstanceCompanion final : public ControllerCompanion
{
public:
    PhraseInstanceCompanion() = default;
    // A copy with the other's history.
    explicit PhraseInstanceCompanion(const PhraseInstance& initial) : instance(initial, true) {}

    std::unique_ptr<ControllerCompanion> Clone() const override;
    void Flatten(PBuffer* out) const override;
    int32_t Unflatten(PBuffer* in) override;
    // The next run regenerates the attached phrase with fresh generator seeds.
    void Renew() override;

    PhraseInstance instance;
};

// Installs the factory through which stored controllers recreate their attached instances. Called once at
// start-up (and by tests that read such controllers).
void InstallPhraseInstanceCompanion();

// The instance a companion holds; null for a companion of another kind.
PhraseInstance* PhraseInstanceOf(ControllerCompanion* companion);
