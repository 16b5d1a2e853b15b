#pragma once

#include <vector>

class PhraseInstance;
class Song;
class Track;

// While a thread works on one track of a song whose tracks are worked on side by side, the phrases that take
// a new id there (Song::TakePhraseId) are noted in the track's ledger instead, in the order they take them,
// and get their ids once every track is done, track after track: the ids working on the tracks one after the
// other gives them.
class PhraseIdLedger
{
public:
    // The ledger this thread notes new phrases in while the scope lives.
    class Scope
    {
    public:
        explicit Scope(PhraseIdLedger& ledger);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PhraseIdLedger* fOuter;
    };

    // Null when no scope is open on this thread.
    static PhraseIdLedger* Current();
    void Note(PhraseInstance* phrase) { fNoted.push_back(phrase); }

    // Gives every noted phrase the song's next id in turn; the phrases that still stand in track's list keep
    // theirs (a phrase let go of meanwhile takes its id all the same, as it did taking it there and then). A
    // phrase made where an earlier one was let go of is noted again later: the later id is the one it keeps.
    void HandOut(Song& song, const Track& track);

private:
    std::vector<PhraseInstance*> fNoted;
};
