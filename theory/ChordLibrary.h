#pragma once

#include <functional>

class BasicChord;
class Scale;
template <typename P> class TList;

// What the chord model, the chord-name reader and the scales ask of the program's chord library. The chord
// library (ChordDB) implements it over its records and registers itself with SetChordLibrary; tests register
// small tables. Every chord handed out is a copy; the library's own chords never change.
class ChordLibrary
{
public:
    virtual ~ChordLibrary() = default;

    // Walks the records' chords in record order (stopping at the first empty slot or record without a chord)
    // and copies the first one match accepts into out with operator=. false, out untouched, when none does.
    virtual bool CopyFirstChord(const std::function<bool(const BasicChord&)>& match, BasicChord* out) = 0;
    // Identifies MIDI pitches (ascending, at most 32) as a library chord, or names an unknown one; always
    // fills out and returns 0.
    virtual int FindChord(const unsigned char* pitches, int count, BasicChord* out, bool fuzzy,
                          bool withOctave) = 0;
    // Copies the chord of the record with this name (case-insensitive) into out when out is given. 0, or -1
    // for a null name or no such record.
    virtual int GetChordByName(const char* name, BasicChord* out) = 0;
    // Appends a new copy of every library chord on root that the scale contains (all of them without a
    // scale); the caller owns the copies.
    virtual void CollectChordsForRoot(const Scale* scale, int root, TList<BasicChord*>* out) = 0;
};

// The program's chord library; null until one is registered. The registration is not owned.
ChordLibrary* GetChordLibrary();
void SetChordLibrary(ChordLibrary* library);
