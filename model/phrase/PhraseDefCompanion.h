#pragma once

#include "model/controller/ControllerCompanion.h"
#include "model/phrase/PhraseDef.h"

// A phrase definition owned by a phrase controller (its attached definitions and its single phrase), stored
// as the definition's "PDef" chunk.
class PhraseDefCompanion final : public ControllerCompanion
{
public:
    PhraseDefCompanion() = default;
    explicit PhraseDefCompanion(const PhraseDef& initial) : def(initial) {}

    std::unique_ptr<ControllerCompanion> Clone() const override;
    void Flatten(PBuffer* out) const override;
    int32_t Unflatten(PBuffer* in) override;
    // The next run regenerates the phrase with fresh generator seeds; patterns are not re-rolled.
    void Renew() override;

    PhraseDef def;
};

// Installs the factory through which stored controllers recreate their definitions. Called once at start-up
// (and by tests that read such controllers).
void InstallPhraseDefCompanion();

// The definition a companion holds; null for a companion of another kind.
PhraseDef* PhraseDefOf(ControllerCompanion* companion);
