#include "model/song/PhraseIdLedger.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <unordered_set>

namespace
{
thread_local PhraseIdLedger* tLedger = nullptr;
} // namespace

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
    std::unordered_set<const PhraseInstance*> standing;
    standing.reserve(static_cast<size_t>(track.phrases.CountItems()));
    for (const PhraseInstance* phrase : track.phrases)
        standing.insert(phrase);
    for (PhraseInstance* phrase : fNoted)
    {
        const int32_t id = song.nextPhraseId++;
        if (standing.count(phrase) != 0) phrase->id = id;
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
