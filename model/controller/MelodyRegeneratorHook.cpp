#include "model/controller/MelodyRegeneratorHook.h"

#include "model/controller/PhraseController.h"

#include <atomic>

namespace
{
std::atomic<melody_regenerator::Regenerator> gMelodyRegenerator{nullptr};
} // namespace

void melody_regenerator::Install(Regenerator regenerator)
{
    gMelodyRegenerator.store(regenerator, std::memory_order_release);
}

melody_regenerator::Regenerator melody_regenerator::Installed()
{
    return gMelodyRegenerator.load(std::memory_order_acquire);
}

void RegenerateMotiveGeneratorMelody(PhraseController* generator, int32_t length)
{
    if (generator == nullptr || !generator->melody_settings) return;
    if (generator->name.View() != "Motive Generator") return;
    if (const melody_regenerator::Regenerator regenerator = melody_regenerator::Installed())
        regenerator(*generator, length);
}
