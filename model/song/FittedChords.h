#pragma once

#include "model/song/InnermostFragmentIndex.h"
#include "theory/BasicChord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class PhraseInstance;
class Scale;
class Song;
class SongFragment;
class Track;

// The chords of a song's fragments as fitting notes to chords uses them: the fragment's chord, voiced for
// the guitar when the track voices its own, its notes worked out against the scale in force. Tracks fitted
// one after another while the song's harmony stays as it is share them, so each fragment's chord is
// worked out once and not once per track.
class FittedChords
{
public:
    // One note as a fitting under a fragment's chord left it: what the fitting reads of the note before
    // (its description, classification and the fitting's own choices) and all it wrote. The notes of one
    // fragment's chord repeat the same few pitches across tracks: each is worked out once.
    struct FittedNote
    {
        uint64_t description = 0; // flags, note index, steps, semitones, octaves
        uint64_t context = 0;     // classification bytes, the kind, the colouring setting
        int64_t transposition = 0;
        bool used = false;
        uint32_t flags = 0;
        int16_t rendered = 0;
        int8_t noteIndex = 0, steps = 0, semi = 0, oct = 0;
        int8_t noteClass = 0, classIndex = 0, labelNumber = 0, labelAccidental = 0;
    };
    struct Fitted
    {
        explicit Fitted(const BasicChord& inForce) : chord(inForce) {}
        BasicChord chord;
        // By the note's index (its pitch for an absolute note); shared by the fragments whose chords come
        // out alike under the same scale.
        std::array<FittedNote, 128>* notes = nullptr;
    };

    // The chord in force at fragment (inForce) worked out against scale; guitar voices it first. The same
    // fragment, scale and voicing give the same chord, kept at one address while this lives.
    Fitted& Resolve(const SongFragment* fragment, const BasicChord& inForce, const Scale* scale, bool guitar);

    // What a fitting reads at a fragment: the chord and the scale in force there (GetChord, GetScale(0))
    // and, when neither is null, their Resolve. Kept for a fragment whose scale is stored in the structure
    // (its own, an ancestor's, the default), so the tracks after the first look neither up again; a
    // worked-out "Auto" scale lives in storage the next lookup reuses and is looked up every time. Valid
    // until the next call.
    struct AtFragment
    {
        const BasicChord* inForce = nullptr;
        const Scale* scale = nullptr;
        Fitted* fitted = nullptr;
    };
    const AtFragment& At(const SongFragment& fragment, bool guitar);

    // The innermost fragment at tick as song.GetDeepestFragmentNear(tick, near) finds it (and leaves it as
    // the song's current fragment), with its At (null with no fragment). After many lookups the fragments
    // come from an index of them (InnermostFragmentIndex) that each fitting reads from its cursor on, with
    // their chords and scales as At kept them: the tracks after the first find them in one short array
    // instead of across the structure and the map. A cursor starts at 0.
    struct Innermost
    {
        SongFragment* fragment = nullptr;
        const AtFragment* at = nullptr;
    };
    Innermost InnermostAt(Song& song, int32_t tick, SongFragment* near, bool guitar, size_t& cursor);

private:
    struct Key
    {
        const SongFragment* fragment;
        const Scale* scale;
        bool guitar;
        bool operator==(const Key& other) const
        {
            return fragment == other.fragment && scale == other.scale && guitar == other.guitar;
        }
    };
    struct KeyHash
    {
        size_t operator()(const Key& key) const
        {
            const size_t a = std::hash<const void*>()(key.fragment);
            const size_t b = std::hash<const void*>()(key.scale);
            return (a * 31 + b) * 2 + (key.guitar ? 1 : 0);
        }
    };
    std::unordered_map<Key, std::unique_ptr<Fitted>, KeyHash> fChords;
    // By fragment and voicing (the scale left out of the key).
    std::unordered_map<Key, AtFragment, KeyHash> fAt;
    AtFragment fLookedUp;
    // The fitted notes by what the fitting reads of a chord: the scale and the chord's resolved parts.
    std::map<std::vector<int32_t>, std::unique_ptr<std::array<FittedNote, 128>>> fNotesByChord;

    InnermostFragmentIndex fInnermost;
    // At's results kept for the indexed fragments, by their place in the index and the voicing.
    std::vector<std::array<const AtFragment*, 2>> fKeptAt;
};

// Track::FitPhraseToChords with the chords shared with the other fittings of chords: the same result.
void FitPhraseToChords(Track& track, int32_t kind, PhraseInstance* p, FittedChords& chords);
