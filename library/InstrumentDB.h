#pragma once

#include "framework/PString.h"
#include "library/Database2.h"
#include "library/Instrument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TagList;

// A "vstiplugin" line of an instrument file: which plug-in file the presets of that file play on.
struct PluginDescriptor
{
    PString fileName;                   // the plug-in file's name without folder; the descriptor's key
    PString path;                       // the value as written
    PString sourceFile;                 // the instrument file that held the line; empty when none
    std::unique_ptr<PropertyList> line; // a copy of the whole line
    std::string lineText;               // the same line, written back verbatim
};

// The instrument presets: one Instrument per record, read from ".vqINST" list files (one preset a line).
//
// The constructor loads no file: only the built-in preset "Host" exists until the presets of sound fonts and
// plug-ins arrive through LoadInstrumentFileFor. Creating one makes it the program's instrument database
// (GetInstrumentDB); destroying it saves changed records and frees the presets.
//
// Lookups hold the database lock. The FindInstrumentNext cursor and the file list cache live in the database
// and are guarded by the same lock.
class InstrumentDB : public Database2
{
public:
    // folder: the "Instruments" folder; may be null (then neither root nor extension is set).
    explicit InstrumentDB(const char* folder = nullptr);
    ~InstrumentDB() override;

    // ---- Database2
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    int8_t WriteRecord(DatabaseRecord* record, PropertyList* writer) override;
    void WriteFileHeader(PropertyList* writer) override;
    void FreeRecordPayload(DatabaseRecord* record) override;
    // "instkind": the kind's bit for the browser's kind filter ("1" MIDI, "2" sound font, "4" VST instrument,
    // "8" audio, "0" other).
    bool GetComputedField(DatabaseRecord* record, const char* field, PString* out) override;

    // Removes the nineteen keys the instrument owns (each item whose key is exactly one of them).
    static void RemoveInstrumentKeys(TagList* tags);
    // Sets the record's own keys in its tag list with the values the writer would write.
    void StoreInstrumentKeys(DatabaseRecord* record);

    // The record's preset when the record belongs to the program's instrument database; otherwise one shared
    // default preset, which callers must not change. Never null.
    static const Instrument* GetInstrumentOfRecord(const DatabaseRecord* record);
    // Whether record is one of this database's records (a preset's record pointer may be stale).
    bool HoldsRecord(const DatabaseRecord* record);

    // The line of the first descriptor whose file name equals fileName without regard to ASCII case.
    const PropertyList* FindPluginDescriptor(const char* fileName);
    const std::vector<std::unique_ptr<PluginDescriptor>>& PluginDescriptors() const { return fDescriptors; }

    // The number of distinct source files among the records.
    int32_t CountInstrumentFiles();
    // The source-file index behind GetInstrumentFileName's index (clamped); -1 for none.
    int32_t InstrumentFileAt(int32_t index);

    // The n-th record (table order) whose file name (GetRecordFileName) equals file exactly, and its
    // preset; null when there is none. Walking n = 0, 1, 2 … over one file is linear.
    Instrument* FindInstrumentNext(const char* file, int32_t n, DatabaseRecord** recordOut = nullptr);
    // By file name and preset name (either may be null): see the source for the order of preference.
    Instrument* FindInstrument(const char* file, const char* presetName);

    // A new preset of a hosted plug-in (a ".vst3" file is a VST3 instrument, any other a VST2 one) that plays
    // the given state: the state goes into a file of its own in the instruments folder, the record is named
    // "<name> (VSTi)" or "<name> (VST3)" ("<name> 2 (VST3)" and so on with the first free number while the
    // name is taken), joins the plug-in's instrument file and is listed in the browser. channel is kept
    // with the state. The new record's preset, or null (no folder, no file or name, the state not written).
    Instrument* CreatePresetFromState(const char* pluginFile, const void* state, int32_t size,
                                      const char* name, int32_t channel);
    // The saved state a preset plays (its state file in the instruments folder). False without one, when
    // the file cannot be read, or when the preset's state file is no plain file name of that folder.
    bool ReadPresetState(const Instrument& preset, std::vector<uint8_t>* out);

    // Whether "VSTI" and "VSTICHUNK" lines become presets of kind VST instrument, and "VST3" and "VST3CHUNK"
    // lines that name a ".vst3" module (in "_file" or in the file's "vstiplugin" line before them) presets of
    // kind VST3 instrument. Only the program that hosts plug-ins sets it (before the first file is read);
    // elsewhere every such line is a MIDI preset, written back with its own kind, plug-in and state.
    static void SetReadsHostedPresets(bool reads);
    static bool ReadsHostedPresets();
    // The kind text of the line a MIDI preset stands in for where plug-ins are not hosted ("VSTI",
    // "VSTICHUNK", "VST3" or "VST3CHUNK"); empty for any other preset, and wherever plug-ins are hosted.
    static PString StandInKind(const Instrument& preset, const DatabaseRecord& record);

    // The preset a new track (and a composition's first track, and a preview without an instrument of its
    // own) gets: the one the program chose (SetDefaultTrackPreset) when the database holds it, else "Plug-in
    // Host", where the host plays the MIDI, else the first preset. The standalone, which has no host to play
    // it, chooses a preset of its General MIDI sound font.
    static void SetDefaultTrackPreset(const char* file, const char* name);
    const Instrument* DefaultTrackPreset();
    // The chosen one alone; null when none was chosen or the database does not hold it.
    const Instrument* ChosenTrackPreset();

    static constexpr const char* kExtension = "vqINST";
    static constexpr const char* kFileSuffix = ".vqINST";
    static constexpr const char* kFolderName = "Instruments";
    static constexpr const char* kHostPresetName = "Host";
    static constexpr const char* kHostSourceFile = "Plug-in Host";

private:
    int8_t ParseDescriptor(DatabaseRecord* record, PropertyList* line);
    // Makes the preset one of the given plug-in kind with the plug-in file and saved state of its line; false
    // (the preset left as it was) when the line names no plug-in file and no plug-in line of its file came
    // before it, or when a VST3 preset's plug-in is no ".vst3" module.
    bool ReadHostedPreset(Instrument& preset, DatabaseRecord* record, PropertyList* line, int32_t kind);

    // The path of the last "vstiplugin" line read and the file that held it: a preset line without "_file"
    // plays that plug-in.
    PString fLastDescriptorPath;
    PString fLastDescriptorSource;
    // The plug-in file name of the "vstiplugin" line written into the file being written; empty while none.
    PString fWrittenDescriptor;

    std::vector<std::unique_ptr<PluginDescriptor>> fDescriptors;
    std::vector<int32_t> fFileList;
    int32_t fFileListRecordCount = -1;
    // FindInstrumentNext's cursor.
    PString fLastFile;
    int32_t fLastN = -2;
    int32_t fLastPosition = -1;
    int32_t fLastRecordCount = -1;
};

// The program's instrument database; null when there is none.
InstrumentDB* GetInstrumentDB();

// The record's source-file name without folder, cut at its last '.'; empty for a null record or one without
// a source file.
void GetRecordFileName(const Database2& database, PString* out, const DatabaseRecord* record);

// ---- lookups over the program's instrument database (null / empty / false without one)

// The name of the index-th instrument file (clamped to the files there are), at most 127 characters; null
// for a negative index or without files. The text lives until the next call on the same thread.
const char* GetInstrumentFileName(int32_t index);
// The preset of file "GeneralMIDI" with this program; else that file's "Acoustic Piano"; else the first
// preset.
Instrument* GetGMInstrument(int32_t program);
// The first preset of the file on the percussion bank (MSB 128, LSB 0 or less); else "Side Stick" of
// "GeneralMIDIPercussion"; else the first preset.
Instrument* GetPercussionInstrument(const char* file);
// "GeneralUser GS-VQ.sf2" when that file's presets are loaded; else the file of the first sound-font preset
// that is the 128th of its file; else empty.
void GetDefaultSoundFontName(PString* out);
// How many presets the preset's instrument file holds: 1 without a (live) record or for a record with a file
// of its own.
int32_t CountInstrumentsInFile(const Instrument* preset);
// Loads the instrument file that goes with a sound font or plug-in: "<path>.vqINST", else
// "<root>/<file name>.vqINST". False when the path is neither a file nor a folder, or neither candidate
// exists. refresh: the browser's rows are rebuilt afterwards.
bool LoadInstrumentFileFor(const char* path, bool refresh);
// The instrument file of a sound font or plug-in that LoadInstrumentFileFor reads: "<path>.vqINST" when that
// file exists, else "<root>/<file name>.vqINST" (empty without a root).
std::string InstrumentFileFor(const std::string& path, const std::string& root);
// Removes the sound-font presets whose file is exactly path (null: whose file is empty).
void RemoveSoundFontInstruments(const char* path);
// Removes the presets of hosted plug-ins (VST2 and VST3 kinds) whose plug-in file name, without its folder,
// equals fileName without regard to ASCII case. The number removed.
int32_t RemovePluginInstruments(const char* fileName);

// The part after the last '\', else after the last '/', else the whole path.
const char* GetFileNamePart(const char* path);
// As GetFileNamePart, but null when the path has no separator.
const char* GetFileNamePartOrNull(const char* path);

inline constexpr const char* kDefaultSoundFontName = "GeneralUser GS-VQ.sf2";
inline constexpr const char* kGeneralMIDIFile = "GeneralMIDI";
inline constexpr const char* kGeneralMIDIPercussionFile = "GeneralMIDIPercussion";
