#include "model/song/FittedChords.h"

#include "theory/GuitarVoicing.h"
#include "theory/Scale.h"

BasicChord& FittedChords::Resolve(const SongFragment* fragment, const BasicChord& inForce, const Scale* scale,
                                  bool guitar)
{
    std::unique_ptr<BasicChord>& chord = fChords[Key{fragment, scale, guitar}];
    if (!chord)
    {
        chord = std::make_unique<BasicChord>(inForce);
        if (guitar)
        {
            BasicChord plain(*chord);
            ApplyGuitarVoicing(plain, chord.get());
        }
        chord->CalculateNotes(scale);
    }
    return *chord;
}
