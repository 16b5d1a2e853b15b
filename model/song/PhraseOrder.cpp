#include "model/song/PhraseOrder.h"

#include "model/phrase/PhraseInstance.h"

#include <functional>

bool ComparePhraseInstances(const PhraseInstance* a, const PhraseInstance* b)
{
    if (a->start != b->start) return a->start < b->start;
    const bool aLinked = a->source != nullptr;
    const bool bLinked = b->source != nullptr;
    if (aLinked != bLinked) return !aLinked;
    if (a->source != b->source) return std::less<const PhraseInstance*>()(a->source, b->source);
    return std::less<const PhraseInstance*>()(a, b);
}
