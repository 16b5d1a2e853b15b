/*
 * Works out each fragment's chord against its scale once and hands out the kept result.
 * InnermostAt finds the fragment at a tick and asks At for its chord and scale; At calls Resolve
 * when both exist. Resolve also attaches a note table, shared by chords whose resolved parts and
 * scale address match. The results are pointers into the maps here, so they last no longer than
 * this object.
 */
#include "model/song/FittedChords.h"

#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/GuitarVoicing.h"
#include "theory/Scale.h"

#include <cstdint>

FittedChords::Fitted& FittedChords::Resolve(const SongFragment* fragment, const BasicChord& inForce,
                                            const Scale* scale, bool guitar)
{
    std::unique_ptr<Fitted>& fitted = fChords[Key{fragment, scale, guitar}];
    // inForce is read only on the first call for a key. Later calls return the kept chord whatever
    // inForce holds, so the harmony must not change while this object is in use.
    if (!fitted)
    {
        fitted = std::make_unique<Fitted>(inForce);
        if (guitar)
        {
            // The voicing reads from a copy because it writes into the kept chord, and it comes
            // before CalculateNotes so that the notes follow the voiced chord.
            BasicChord plain(fitted->chord);
            ApplyGuitarVoicing(plain, &fitted->chord);
        }
        fitted->chord.CalculateNotes(scale);
        // All a note's fitting reads of the chord: its root, bass and octave, its intervals and the notes
        // worked out from them.
        const BasicChord& c = fitted->chord;
        const auto address = reinterpret_cast<uintptr_t>(scale);
        std::vector<int32_t> reads = {static_cast<int32_t>(address & 0xFFFFFFFFu),
                                      static_cast<int32_t>(static_cast<uint64_t>(address) >> 32),
                                      c.root,
                                      c.bass,
                                      c.rootAlteration,
                                      c.bassAlteration,
                                      c.degreeMode,
                                      c.kind,
                                      c.octave};
        for (const auto* list : {&c.intervals, &c.notes})
        {
            // The counts keep the lists apart: {1,2},{3} gives 2,1,2,1,3, while {1},{2,3} gives
            // 1,1,2,2,3.
            reads.push_back(list->Count());
            reads.insert(reads.end(), list->begin(), list->end());
        }
        reads.push_back(c.voicedNotes.Count());
        reads.insert(reads.end(), c.voicedNotes.begin(), c.voicedNotes.end());
        auto& notes = fNotesByChord[std::move(reads)];
        if (!notes) notes = std::make_unique<std::array<FittedNote, 128>>();
        fitted->notes = notes.get();
    }
    return *fitted;
}

const FittedChords::AtFragment& FittedChords::At(const SongFragment& fragment, bool guitar)
{
    const Key key{&fragment, nullptr, guitar};
    if (const auto known = fAt.find(key); known != fAt.end()) return known->second;
    fLookedUp.inForce = fragment.GetChord();
    SongFragment* supplier = nullptr;
    fLookedUp.scale = fragment.GetScale(0, &supplier);
    fLookedUp.fitted = fLookedUp.inForce != nullptr && fLookedUp.scale != nullptr
                           ? &Resolve(&fragment, *fLookedUp.inForce, fLookedUp.scale, guitar)
                           : nullptr;
    // References to an unordered_map's elements survive rehashing, so fKeptAt can point at them.
    if (supplier == nullptr || &supplier->scale == fLookedUp.scale) return fAt[key] = fLookedUp;
    return fLookedUp;
}

FittedChords::Innermost FittedChords::InnermostAt(Song& song, int32_t tick, SongFragment* near, bool guitar,
                                                  size_t& cursor)
{
    if (SongFragment* leaf = fInnermost.Find(song, tick, cursor))
    {
        song.currentFragment = leaf;
        // Pointers are kept by place in the index, so a change in its size drops them all.
        if (fKeptAt.size() != fInnermost.Count()) fKeptAt.assign(fInnermost.Count(), {nullptr, nullptr});
        const AtFragment*& kept = fKeptAt[cursor][guitar ? 1 : 0];
        if (kept != nullptr) return {leaf, kept};
        const AtFragment& at = At(*leaf, guitar);
        // What At works out into storage the next lookup reuses (an "Auto" scale) is never kept.
        if (&at != &fLookedUp) kept = &at;
        return {leaf, &at};
    }
    SongFragment* found = song.GetDeepestFragmentNear(tick, near);
    if (found == nullptr) return {};
    fInnermost.Counted(song);
    return {found, &At(*found, guitar)};
}
