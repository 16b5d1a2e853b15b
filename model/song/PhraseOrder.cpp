#include "model/song/PhraseOrder.h"

#include "model/phrase/PhraseInstance.h"

#include <functional>

bool ComparePhraseInstances(const PhraseInstance* a, const PhraseInstance* b)
{
    if (a->start != b->start) return a->start < b->start;
    const bool aLinked = a->source != nullptr;
    const bool bLinked = b->source != nullptr;
    if (aLinked != bLinked) return !aLinked;
    // By the ids the song gave them (the same steps give the same ids in every run, where addresses differ
    // from one run to the next, and so would which of two phrases at one start lies on top), then by address
    // for the ids a phrase has not been given yet.
    if (a->source != b->source)
    {
        if (a->source->id != b->source->id) return a->source->id < b->source->id;
        return std::less<const PhraseInstance*>()(a->source, b->source);
    }
    if (a->id != b->id) return a->id < b->id;
    return std::less<const PhraseInstance*>()(a, b);
}
