#include "generate/generators/RestGenerator.h"

#include "model/phrase/PhraseInstance.h"

void RunRest(PhraseController&, const RunTarget& target, RenderContext&)
{
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    const int length = instance->GetLength();
    instance->definition.notes.Clear(length >= 0 ? length : -1);
}
