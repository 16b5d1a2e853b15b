#pragma once

#include "framework/PString.h"
#include "library/Database2.h"
#include "theory/ChordLibrary.h"
#include "theory/UnknownChordName.h"

#include <cstdint>
#include <vector>

class BasicChord;
class Scale;
template <typename P> class TList;

// The chord library: one BasicChord per record, each on root 0, read from ".vqCHRD" list files. It is the
// vocabulary of the chord-name reader and the place where played pitches become named chords.
//
// Creating one registers it as the program's chord library (SetChordLibrary); destroying it unregisters it,
// saves changed records and frees the chords. Searches hold the database lock, so records may be added while
// other threads search; the library's own chords never change, every chord handed out is a copy.
class ChordDB : public Database2, public ChordLibrary
{
public:
    // root: the user file ("…/Chords/UserChords.vqCHRD") that new records go to; may be empty.
    explicit ChordDB(const char* userFile = nullptr, int namingMode = kUnknownChordNamingDefault,
                     uint16_t constructionFlags = 0);
    ~ChordDB() override;

    // ---- Database2
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    int8_t WriteRecord(DatabaseRecord* record, PropertyList* writer) override;
    void WriteFileHeader(PropertyList* writer) override;
    void FreeRecordPayload(DatabaseRecord* record) override;
    bool GetComputedField(DatabaseRecord* record, const char* field, PString* out) override;

    // ---- ChordLibrary
    bool CopyFirstChord(const std::function<bool(const BasicChord&)>& match, BasicChord* out) override;
    int FindChord(const unsigned char* pitches, int count, BasicChord* out, bool fuzzy,
                  bool withOctave) override;
    int GetChordByName(const char* name, BasicChord* out) override;
    void CollectChordsForRoot(const Scale* scale, int root, TList<BasicChord*>* out) override;

    // ---- searches
    void FindOrCreateChord(const unsigned char* pitches, int count, BasicChord* out, bool withOctave,
                           bool fuzzy);
    PString GetNameForUnknownChord(int count, const int16_t* pitches);
    // 0 and the least complex chord whose set holds every pitch class of mask (on root when root >= 0 and
    // one fits there), or -1.
    int FindSimplestChordByMaskIncludingNotes(int mask, int root, BasicChord* out);
    int FindChordByMask(int mask, int root, BasicChord* out);
    void CollectChordsContainingMask(int mask, TList<BasicChord*>* out, bool skipBasic);

    // Adds a record that owns chord (group "" for none) to the user file and saves the library.
    DatabaseRecord* AddChordRecord(BasicChord* chord, const char* group);

    int32_t NamingMode() const { return fNamingMode; }
    void SetNamingMode(int32_t mode) { fNamingMode = mode; }

    static constexpr const char* kUserFileName = "UserChords.vqCHRD";
    static constexpr const char* kFileMask = "*.vqCHRD";
    static constexpr const char* kExtension = "vqCHRD";
    static constexpr const char* kFolderName = "Chords";

private:
    // Calls visit with each record's chord in record order, up to the first record without one; stops when
    // visit returns true.
    template <typename Visit> void ForEachChord(Visit&& visit);

    int32_t fNamingMode;
};

// The program's chord library when it is a ChordDB; null otherwise.
ChordDB* GetChordDB();

// The record's chord when the record belongs to a chord library, else one shared empty chord.
BasicChord* GetChordOfRecord(DatabaseRecord* record);
// The chord searches of the program's library; without one they find nothing (FindChordByMask -1) and the
// identifying ones name the pitches as an unknown chord.
int FindChordForPitches(const short* pitches, int count, BasicChord* out, bool fuzzy);
// The exact chord of the intervals above basePitch (each pitch clamped to 0 … 127), from the program's chord
// database, which names an unknown set, or else from its chord library.
void FindChordForIntervals(int basePitch, const std::vector<int>& intervals, BasicChord* out);
void FindChordForKeys(const bool keys[128], BasicChord* out);
void IdentifyChord(const BasicChord& chord, BasicChord* out, bool fuzzy);
int FindChordByMask(int mask, int root, BasicChord* out);
void CollectChordsContainingMask(int mask, TList<BasicChord*>* out, bool skipBasic);
void CollectChordsForRoot(const Scale* scale, int root, TList<BasicChord*>* out);

// The complexity score of a chord's intervals: low for plain triads, high for wide extensions.
int ChordComplexity(const BasicChord& chord);
