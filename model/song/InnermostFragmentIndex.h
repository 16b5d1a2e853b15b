#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Song;
class SongFragment;

// The fragments without children of a song's structure in song order, each over the ticks where the search
// from the top reaches it: a walk that looks up fragment after fragment in start order (fitting or rendering
// the notes of many tracks) reads one short array from where its last lookup was instead of the structure.
// Made only once the structure has answered many lookups, so that a walk over a few notes never pays for
// it; valid while the structure keeps its fragments where they are (Clear when it may not).
class InnermostFragmentIndex
{
public:
    // Lookups the structure answers before the index is made.
    static constexpr int kLookupsBeforeIndex = 1024;

    // The fragment Song::GetDeepestFragmentNear gives at tick, or null when the index cannot tell (not made,
    // a structure with something pending, a tick no fragment without children holds): the caller asks the
    // structure then and counts it with Counted. cursor: where the caller's walk is, its place in the index
    // after a hit (0 to start with).
    SongFragment* Find(const Song& song, int32_t tick, size_t& cursor) const;
    // One lookup the structure answered; makes the index after kLookupsBeforeIndex of them.
    void Counted(const Song& song);
    // The number of fragments indexed: a place Find gives is below it.
    size_t Count() const { return fLeaves.size(); }
    void Clear();

private:
    struct Leaf
    {
        int64_t start;
        int64_t end;
        SongFragment* fragment;
    };
    void Make(const Song& song);

    std::vector<Leaf> fLeaves;
    const SongFragment* fRoot = nullptr;
    int fLookups = 0;
    bool fRefused = false;
};
