#pragma once

#include "fileio/MIDITrackImport.h"
#include "framework/Context.h"
#include "framework/PString.h"

#include <cstdint>
#include <string>
#include <vector>

// One line of the import page's track table, as the page shows it.
struct MidiImportTrackRow
{
    int32_t record = -1; // index into the model's records; -1 for the "No tracks found" line
    bool imported = false;
    bool analysed = false;
    // ANALYSE and CONVERT follow IMPORT.
    bool controlsEnabled = false;
    int32_t convert = 0;
    PString convertLabel;
    uint32_t convertColour = 0; // 0: the button's own colour
    PString convertHelp;
    PString channel;
    PString name;
    PString program;
    PString programName;
    PString notes;
    uint32_t textColour = 0; // 0: the list's own colour
};

// One entry of the page's recent files.
struct MidiImportRecent
{
    PString info;  // the file name
    PString path;  // the full path
    PString info2; // "3 tracks"
    PString info3; // "in /the/folder"
    int64_t date = 0;
};

// The "midiimporter" context of the MIDI import page: the import it works on, with the page's settings bound
// to the context's state (so the application saves them), the MIDI path and the recent files.
class MidiImportSettings : public Context
{
public:
    static constexpr const char* kContextName = "midiimporter";
    static constexpr int32_t kDefaultRecentCount = 10;
    static constexpr uint32_t kGreyedText = 0xffe8e8e8;
    static constexpr uint32_t kChordColour = 0xff4cd900;
    static constexpr uint32_t kScaleColour = 0xff4fb5ff;

    explicit MidiImportSettings(Context* parent);
    // Writes the bound settings and "midipath" back into the state.
    ~MidiImportSettings() override;

    void WillSaveState() override;

    MidiImportContext& Import() { return fImport; }

    // Makes the path the newest recent file (one entry per path), keeping at most recentCount entries.
    void AddRecent(const char* path, int tracks);
    void RemoveRecent(const char* path);
    std::vector<MidiImportRecent> Recents() const;
    int32_t recentCount = kDefaultRecentCount; // the editor's "num_recent"

    // The track table of the loaded model.
    std::vector<MidiImportTrackRow> TrackRows() const;
    // A click on a row's CONVERT button: "No", "Chord+", "Scale+" and round again.
    void CycleConvert(int32_t record);
    // The IMPORT and ANALYSE check boxes of a row.
    void ToggleImport(int32_t record);
    void ToggleAnalyse(int32_t record);
    // Empties the model, the results and the texts the page shows; the MIDI path stays.
    void Reset();

    // The chord options menu over the analysis's "chord_detection_options": three switches (bits 2, 3 and
    // 4), then the four levels of negligible notes (bits 0-1). A switch toggles its bit; a level sets the
    // bits unless it is already the one marked.
    static constexpr int32_t kChordOptionCount = 7;
    static constexpr int32_t kChordOptionSwitches = 3;
    static const char* ChordOptionLabel(int32_t item);
    static bool ChordOptionMarked(int32_t options, int32_t item);
    static int32_t ChooseChordOption(int32_t options, int32_t item);

private:
    MidiImportContext fImport;
};
