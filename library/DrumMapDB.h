#pragma once

#include "framework/PString.h"
#include "library/Database2.h"
#include "library/DrumMap.h"

#include <cstdint>
#include <functional>
#include <vector>

// One item of a drum map menu as the UI layer shows it. The UI builds its pop-up from these and, when an item
// is chosen, applies its value (the drum map for the chooser, the note code for the drum-sound menu) and then
// calls the pop-up's item callback.
struct DrumMenuItem
{
    PString label;
    bool marked = false;
    bool enabled = true;
    bool separator = false;
    int32_t note = 0;             // drum-sound menu: the code the item sets
    const drummap* map = nullptr; // chooser: the drum map the item stands for
};

// Drum-sound codes of a Percussion Generator track besides the notes 0 … 127.
namespace drum_sound_code
{
inline constexpr int32_t kChordRoot = -1;
inline constexpr int32_t kChord13th = -7;
inline constexpr int32_t kBassOneOctaveDown = -10;
inline constexpr int32_t kBassFourOctavesDown = -13;
} // namespace drum_sound_code

// The drum maps of the "DrumMaps" folder: one drummap per ".vqDRUM" file, named after the file. Every line
// of such a file that holds "name" is one entry ("note" and "show" default to 0). The files are only read.
//
// Creating one loads the folder and makes it the program's drum map database (GetDrumMapDB).
class DrumMapDB : public Database2
{
public:
    // The note name with octave for the drum-sound menu; the UI passes the theory's naming (preferences,
    // spelling). Without one, sharps with C4 = 60.
    using NoteNameFunction = std::function<PString(int32_t note)>;

    explicit DrumMapDB(const char* folder = nullptr);
    ~DrumMapDB() override;

    // ---- Database2: reads the record's own file (the loader hands no line).
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    void FreeRecordPayload(DatabaseRecord* record) override;

    // The drum map whose record name equals name without regard to case; null when none. The General MIDI
    // map answers to its former name too, and the other way round, whichever of the two files a data folder
    // holds.
    drummap* FindDrumMap(const char* name);

    // The drum map chooser: one item per drum map in table order, marked when its name equals currentName
    // exactly; a single disabled, marked "None found" when there is none.
    std::vector<DrumMenuItem> BuildDrumMapMenu(const char* currentName);
    // The drum-sound menu of a Percussion Generator track whose note (code) is currentNote: the entries of
    // map (or, without a map or entries, a hint and the notes 0 … 127), then a separator, a heading and the
    // eleven chord-note codes.
    static std::vector<DrumMenuItem>
    PrepareDrumPresetMenuForPercussionGenerator(const drummap* map, int32_t currentNote,
                                                const NoteNameFunction& noteName = nullptr);
    // The label of the first item that menu marks for currentNote, empty when it marks none: what a field
    // showing the menu's choice shows before the menu is built.
    static PString DrumPresetLabelForPercussionGenerator(const drummap* map, int32_t currentNote,
                                                         const NoteNameFunction& noteName = nullptr);

    static constexpr const char* kExtension = "vqDRUM";
    static constexpr const char* kFileMask = "*.vqDRUM";
    static constexpr const char* kFolderName = "DrumMaps";
    static constexpr uint16_t kConstructionFlags = 0x90;
    static constexpr int32_t kLoadFlags = load_flag::kNoRead | load_flag::kOneRecordPerFile;
};

// The program's drum map database; null when there is none.
DrumMapDB* GetDrumMapDB();
