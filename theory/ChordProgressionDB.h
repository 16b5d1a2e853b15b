#pragma once

#include "framework/PString.h"
#include "library/Database2.h"

#include <cstdint>
#include <functional>

class ChordProgression;

// The progression library: one ChordProgression per record, read from ".vqCHPR" list files in the
// "Progressions" folder of the library folder.
//
// Creating one registers it as the program's progression library; destroying it unregisters it, saves
// changed records and frees the progressions. Searches hold the database lock, so records may be added while
// other threads search. A pointer GetProgression hands out stays valid only while its record stays in the
// library; FindProgression hands out a copy.
class ChordProgressionDB : public Database2
{
public:
    // folder: the library's folder; new progressions are written to files in it. May be empty.
    explicit ChordProgressionDB(const char* folder = nullptr, uint16_t constructionFlags = 0);
    ~ChordProgressionDB() override;

    // ---- Database2
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    int8_t WriteRecord(DatabaseRecord* record, PropertyList* writer) override;
    void WriteFileHeader(PropertyList* writer) override;
    void FreeRecordPayload(DatabaseRecord* record) override;
    // "progkind", "chordcount", "length", "namewithlength", "complexity" and "chordlist".
    bool GetComputedField(DatabaseRecord* record, const char* field, PString* out) override;

    // Loads every "*.vqCHPR" file below the folder given at creation. A record that names its group
    // ("group2") keeps that group also when it is alone in its file.
    void LoadLibrary();

    // The record's progression when the record belongs to the program's progression library; else one shared
    // empty progression, which callers must not change. Never null.
    static ChordProgression* GetProgression(DatabaseRecord* record);
    // Takes the progression over: it replaces the progression of its name in the group, goes to the group's
    // file in the library folder ("Pop/Rock" → "Pop^Rock.vqCHPR", no group → the user file) and the library
    // is saved. The new record.
    DatabaseRecord* AddProgression(ChordProgression* progression, const char* group);

    // ---- searches
    // A copy of the first progression of this name (case-insensitive; in this group when one is given).
    bool FindProgression(const char* name, ChordProgression* out, const char* group = nullptr);
    // Calls visit with each record and its progression in record order, under the lock; stops when visit
    // returns true. visit must not keep the pointers past the call.
    void ForEachProgression(const std::function<bool(DatabaseRecord&, ChordProgression&)>& visit);

    // The file of the group's progressions: "<folder>/<group as a safe file name>.vqCHPR".
    PString GroupFilePath(const char* group) const;

    static constexpr const char* kUserFileName = "UserProgressions.vqCHPR";
    static constexpr const char* kFileMask = "*.vqCHPR";
    static constexpr const char* kExtension = "vqCHPR";
    static constexpr const char* kFolderName = "Progressions";
};

// A column the progression browser offers: its key, the template text that shows it, and its help text.
struct ProgressionColumnInfo
{
    const char* key;
    const char* templateText;
    const char* help;
};

inline constexpr ProgressionColumnInfo kProgressionColumns[] = {
    {"progkind", "{progkind}",
     "1: major (universal notation), 2: minor (universal notation), 4: note names used for chords,"},
    {"chordcount", "{chordcount}", "number of chords in the progression"},
    {"length", "{length}", "progression length in 1/1024 units"},
    {"namewithlength", "{namewithlength}", "progression name and length in quarter note"},
    {"complexity", "{complexity}", "a synthesized number reflecting the complexity of the progression"},
    {"chordlist", "{chordlist}", "the list of chords"},
};

// The program's progression library; null when there is none.
ChordProgressionDB* GetChordProgressionDB();

// The computed columns of the progression browser, as GetComputedField gives them.
namespace progression_column
{
// "0" no chords, "1" major, "2" minor (degree chords), "4" chords by note names.
int Kind(const ChordProgression& progression);
int64_t Complexity(const ChordProgression& progression);
// The name and, for a progression with a length, its length in quarter notes: "Blues (12 beats)".
PString NameWithLength(ChordProgression& progression);
// The chord names without slash bass or octave, joined by " - ".
PString ChordList(const ChordProgression& progression);
} // namespace progression_column
