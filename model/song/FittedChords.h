#pragma once

#include "theory/BasicChord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

class PhraseInstance;
class Scale;
class SongFragment;
class Track;

// The chords of a song's fragments as fitting notes to chords uses them: the fragment's chord, voiced for
// the guitar when the track voices its own, its notes worked out against the scale in force. Tracks fitted
// one after another while the song's harmony stays as it is share them, so each fragment's chord is
// worked out once and not once per track.
class FittedChords
{
public:
    // The chord in force at fragment (inForce) worked out against scale; guitar voices it first. The same
    // fragment, scale and voicing give the same chord, kept at one address while this lives.
    BasicChord& Resolve(const SongFragment* fragment, const BasicChord& inForce, const Scale* scale,
                        bool guitar);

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
    std::unordered_map<Key, std::unique_ptr<BasicChord>, KeyHash> fChords;
};

// Track::FitPhraseToChords with the chords shared with the other fittings of chords: the same result.
void FitPhraseToChords(Track& track, int32_t kind, PhraseInstance* p, FittedChords& chords);
