/*
 * Puts off the ids that phrases take on a thread with an open scope: Song::TakePhraseId notes the
 * phrase and returns 0, and HandOut later draws ids from the song's counter in noted order.
 */
#include "model/song/PhraseIdLedger.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <unordered_set>

namespace
{
thread_local PhraseIdLedger* tLedger = nullptr;
} // namespace

// Scopes nest: the outer ledger is kept here and comes back when this scope ends.
PhraseIdLedger::Scope::Scope(PhraseIdLedger& ledger) : fOuter(tLedger)
{
    tLedger = &ledger;
}

PhraseIdLedger::Scope::~Scope()
{
    tLedger = fOuter;
}

PhraseIdLedger* PhraseIdLedger::Current()
{
    return tLedger;
}

void PhraseIdLedger::HandOut(Song& song, const Track& track)
{
    if (fNoted.empty()) return;
    // A few noted phrases are looked for in the list itself; many in a set of it.
    constexpr size_t kFewNoted = 8;
    std::unordered_set<const PhraseInstance*> standing;
    if (fNoted.size() > kFewNoted)
    {
        standing.reserve(static_cast<size_t>(track.phrases.CountItems()));
        for (const PhraseInstance* phrase : track.phrases)
            standing.insert(phrase);
    }
    const auto stands = [&](PhraseInstance* phrase)
    { return fNoted.size() > kFewNoted ? standing.count(phrase) != 0 : track.phrases.HasItem(phrase); };
    for (PhraseInstance* phrase : fNoted)
    {
        // Counted before the lookup, so a phrase no longer listed still uses up an id; such a
        // phrase is compared by address only and not followed.
        const int32_t id = song.nextPhraseId++;
        if (stands(phrase)) phrase->id = id;
    }
    fNoted.clear();
}

int32_t Song::TakePhraseId(PhraseInstance* phrase)
{
    if (PhraseIdLedger* ledger = PhraseIdLedger::Current())
    {
        ledger->Note(phrase);
        return 0;
    }
    return nextPhraseId++;
}
