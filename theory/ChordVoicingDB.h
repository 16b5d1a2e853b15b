#pragma once

#include "framework/PString.h"
#include "library/Database2.h"

#include <cstdint>
#include <vector>

// One item of a voicing menu as the UI layer shows it: the voicing's name, and the whole pattern as the value
// the chosen item hands on.
struct VoicingMenuItem
{
    PString label;
    PString pattern;
    bool marked = false;
};

// The named chord voicings of the ".vqVOIC" files: each record's payload is one voicing pattern text (the
// name, '@', then the inversions separated by '$'), the form the chord model reads. A line holds "name" and
// "inv", a list of quoted inversions, each the octave offsets of the chord's notes separated by ';'.
//
// Creating one loads the folder and makes it the program's voicing library (GetChordVoicingDB). It is meant
// to live until the process ends: voicings are written when they are added.
class ChordVoicingDB : public Database2
{
public:
    explicit ChordVoicingDB(const char* folder = nullptr);
    ~ChordVoicingDB() override;

    // ---- Database2
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    int8_t WriteRecord(DatabaseRecord* record, PropertyList* writer) override;
    void WriteFileHeader(PropertyList* writer) override;
    void FreeRecordPayload(DatabaseRecord* record) override;

    // Stores the pattern (owned by the database from here on) as an ungrouped record in a file of its own,
    // replacing a voicing of the same name, and saves. Save's result.
    int32_t AddVoicing(PString* pattern);
    // Appends one item per voicing, in table order, to menu (which is not emptied first): with chordSize
    // above 0 only voicings with an inversion of exactly that many offsets. Items whose label equals
    // currentName are marked. The number of records of the database (not of items).
    int32_t PrepareVoicingMenu(std::vector<VoicingMenuItem>* menu, int32_t chordSize,
                               const char* currentName);

    // The pattern of the record; null for a record of another database.
    static const PString* PatternOf(const DatabaseRecord* record);

    static constexpr const char* kExtension = "vqVOIC";
    static constexpr const char* kFileMask = "*.vqVOIC";
    static constexpr const char* kFolderName = "ChordVoicings";
    static constexpr uint16_t kConstructionFlags = 0;
    static constexpr int32_t kLoadFlags = 0;
    static constexpr int kMaxNameLength = 127;
};

// The program's chord voicing library; null when there is none.
ChordVoicingDB* GetChordVoicingDB();
