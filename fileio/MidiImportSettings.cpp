/*
 * Binds the MIDI import page's options to persistent context state and turns the loaded import
 * model into what the page shows. The constructor loads the bound values, while WillSaveState,
 * which the destructor also calls, writes them back together with the MIDI path. The recent files
 * live only in that state: AddRecent and RemoveRecent read the whole list, change it and write it
 * whole. The row methods edit the records by index, and TrackRows builds a fresh table from them
 * each time, so a caller asks for the rows again after a change. The chord option functions are
 * pure arithmetic on an options word that the caller stores.
 */
#include "fileio/MidiImportSettings.h"

#include "library/GeneralMIDI.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <string_view>

namespace
{
constexpr const char* kRecentsKey = "Recents";
constexpr const char* kMidiPathKey = "midipath";

// One state of the CONVERT button; its place in kConvertStates is the record's convert value, so
// the order of the table must stay 0, 1, 2.
struct ConvertState
{
    const char* label;
    uint32_t colour;
    const char* help;
};

constexpr ConvertState kConvertStates[] = {
    {"No", 0, "Do not convert track to chord or scale relative form."},
    {"Chord+", MidiImportSettings::kChordColour, "Convert track to chord relative form."},
    {"Scale+", MidiImportSettings::kScaleColour, "Convert track to scale relative form."},
};

// The preset from the instrument library names the program when there is one; otherwise the
// General MIDI name table does.
PString GMProgramName(int32_t program)
{
    if (const Instrument* preset = GetGMInstrument(program)) return preset->name;
    return PString(GetGMProgramName(program));
}

// The folder part of a path (before its last '/' or '\'); empty without one.
std::string_view FolderOf(std::string_view path)
{
    // Both separators count, so "C:\songs\a.mid" gives "C:\songs". A file directly under the root,
    // "/a.mid", gives an empty folder because its separator stands at position 0.
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator);
}
} // namespace

// The bindings have to be registered before LoadBindings, which fills the bound fields from the
// state. The path is text and has no binding, so it is looked up separately and keeps its present
// value when the state has none.
MidiImportSettings::MidiImportSettings(Context* parent) : Context(parent, kContextName, kContextDefaultLevel)
{
    BindInt32(this, &fImport.trimSilence, 4, "trim_silence", 0);
    BindInt32(this, &fImport.autoDetectPhrases, 4, "auto_detect_phrases", 1);
    BindInt32(this, &fImport.linesPerPart, 4, "lines_per_part", 4);
    BindInt32(this, &fImport.barsPerLine, 4, "bars_per_line", 4);
    BindInt32(this, &fImport.useInstrument, 4, "use_instrument", import_instrument::kSoundFontGroup);
    BindInt32(this, &fImport.channel10Option, 4, "channel_10_option", 0);
    LoadBindings(EffectiveState());
    const char* path = nullptr;
    if (EffectiveState()->FindString(kMidiPathKey, &path) == 0 && path != nullptr) fImport.midipath = path;
}

// fImport is still alive here, since members are destroyed only after this body has run; the bound
// addresses are therefore valid for the last save.
MidiImportSettings::~MidiImportSettings()
{
    WillSaveState();
}

void MidiImportSettings::WillSaveState()
{
    SaveBindings(EffectiveState());
    SetStateString(kMidiPathKey, fImport.midipath.String());
}

// The list is stored as parallel arrays in one message, and index i of each field belongs to entry
// i. Entries come out oldest first. Without a stored list the result is empty.
std::vector<MidiImportRecent> MidiImportSettings::Recents() const
{
    std::vector<MidiImportRecent> recents;
    PMessage list;
    if (EffectiveState()->FindMessage(kRecentsKey, &list) != 0) return recents;
    const auto text = [&](const char* name, int index)
    {
        const char* value = nullptr;
        PString copy;
        copy.SetTo(list.FindString(name, &value, index) == 0 && value != nullptr ? value : "");
        return copy;
    };
    // The path decides how many entries there are: the first index without one ends the list. A
    // missing info text merely becomes empty, and a missing date leaves 0.
    for (int i = 0;; ++i)
    {
        const char* path = nullptr;
        if (list.FindString("path", &path, i) != 0 || path == nullptr) break;
        MidiImportRecent& recent = recents.emplace_back();
        recent.path = path;
        recent.info = text("info", i);
        recent.info2 = text("info2", i);
        recent.info3 = text("info3", i);
        list.FindInt64("date", &recent.date, i);
    }
    return recents;
}

namespace
{
// Adds all five fields for each entry, even when a text is empty, because Recents pairs them by
// index; skipping one would shift the texts of the later entries.
void WriteRecents(Context& context, const std::vector<MidiImportRecent>& recents)
{
    PMessage list;
    for (const MidiImportRecent& recent : recents)
    {
        list.AddString("info", recent.info);
        list.AddString("path", recent.path);
        list.AddString("info2", recent.info2);
        list.AddString("info3", recent.info3);
        list.AddInt64("date", recent.date);
    }
    context.SetStateMessage(kRecentsKey, &list);
}
} // namespace

// Appends the path at the end, the newest place. With recentCount 10 and ten other entries stored,
// the oldest is dropped to leave nine, and the new one makes ten again. A count of 0 or less is
// treated as 1.
void MidiImportSettings::AddRecent(const char* path, int tracks)
{
    if (path == nullptr || *path == 0) return;
    std::vector<MidiImportRecent> recents = Recents();
    // Removing the old entry of the same path comes before the trimming, so loading a listed file
    // again moves it to the end without pushing out another.
    std::erase_if(recents, [&](const MidiImportRecent& recent) { return recent.path == path; });
    const size_t keep = static_cast<size_t>(std::max(recentCount, 1));
    while (recents.size() >= keep)
        recents.erase(recents.begin());
    MidiImportRecent& recent = recents.emplace_back();
    recent.path = path;
    recent.info = GetFileNamePart(path);
    recent.info2 = PString::Format("%d track%s", tracks, tracks >= 2 ? "s" : "");
    const std::string_view folder = FolderOf(path);
    recent.info3 = PString::Format("in %s", std::string(folder).c_str());
    recent.date = static_cast<int64_t>(std::time(nullptr));
    WriteRecents(*this, recents);
}

void MidiImportSettings::RemoveRecent(const char* path)
{
    if (path == nullptr) return;
    std::vector<MidiImportRecent> recents = Recents();
    std::erase_if(recents, [&](const MidiImportRecent& recent) { return recent.path == path; });
    WriteRecents(*this, recents);
}

// Makes one row per record, in record order, so a row's record index can go straight back into
// CycleConvert, ToggleImport or ToggleAnalyse. An empty model gives a single text row whose record
// stays -1, which those methods ignore.
std::vector<MidiImportTrackRow> MidiImportSettings::TrackRows() const
{
    std::vector<MidiImportTrackRow> rows;
    const auto& records = fImport.data.records;
    if (records.empty())
    {
        rows.emplace_back().name = "No tracks found";
        return rows;
    }
    for (size_t i = 0; i < records.size(); ++i)
    {
        const MIDITrackInfo& record = *records[i];
        MidiImportTrackRow& row = rows.emplace_back();
        row.record = static_cast<int32_t>(i);
        row.imported = record.import != 0;
        row.analysed = record.analyse != 0;
        row.controlsEnabled = row.imported;
        // The clamp keeps the index inside the three entries of kConvertStates whatever the record
        // holds.
        row.convert = std::clamp(record.convert, 0, 2);
        const ConvertState& state = kConvertStates[row.convert];
        row.convertLabel = state.label;
        row.convertColour = state.colour;
        row.convertHelp = "Convert track to chord or scale relative form.";
        // Channels are stored from 0 and shown from 1, so 9 appears as "10".
        row.channel = PString::Format("%d", record.channel + 1);
        row.name = record.name.IsEmpty() ? PString("<no title>") : record.name;
        const bool hasProgram = record.program >= 0 && record.program <= 127;
        row.program = hasProgram ? PString::Format("%d", record.program) : PString("-");
        // Channel 9 is General MIDI's percussion channel, where a program picks a drum kit; a
        // melodic program name would mislead there, though the number is still shown.
        row.programName = hasProgram && record.channel != 9 ? GMProgramName(record.program) : PString("-");
        row.notes = record.kindText.c_str();
        row.textColour = row.imported ? 0 : kGreyedText;
    }
    return rows;
}

void MidiImportSettings::CycleConvert(int32_t record)
{
    auto& records = fImport.data.records;
    if (record < 0 || static_cast<size_t>(record) >= records.size()) return;
    MIDITrackInfo& info = *records[static_cast<size_t>(record)];
    // 0 goes to 1, 1 to 2, and 2 back to 0 by the remainder; a value out of range is clamped
    // before it steps on.
    info.convert = (std::clamp(info.convert, 0, 2) + 1) % 3;
}

void MidiImportSettings::ToggleImport(int32_t record)
{
    auto& records = fImport.data.records;
    if (record < 0 || static_cast<size_t>(record) >= records.size()) return;
    MIDITrackInfo& info = *records[static_cast<size_t>(record)];
    info.import = info.import != 0 ? 0 : 1;
}

void MidiImportSettings::ToggleAnalyse(int32_t record)
{
    auto& records = fImport.data.records;
    if (record < 0 || static_cast<size_t>(record) >= records.size()) return;
    MIDITrackInfo& info = *records[static_cast<size_t>(record)];
    info.analyse = info.analyse != 0 ? 0 : 1;
}

// Waiting comes first because a detection job works on the model and the result lists on its own
// thread; clearing them under it would pull the data away.
void MidiImportSettings::Reset()
{
    fImport.WaitForDetection();
    fImport.data.Reset();
    fImport.detectedChords.clear();
    fImport.candidateScales.clear();
    fImport.selectedScale = 0;
    fImport.chordWarning = "";
    fImport.lengthNotice = "";
    fImport.chordsText = "-";
    fImport.fileInfo = "File: not loaded";
    fImport.trimSilenceEnabled = false;
}

namespace
{
// The order is part of the encoding: items 0 to 2 are the switches for bits 2 to 4, and items 3 to
// 6 stand for the levels 0 to 3.
constexpr const char* kChordOptionLabels[MidiImportSettings::kChordOptionCount] = {
    "Allow smaller than bar sections",
    "Allow 5th chords",
    "Detect 5th chords but convert them to major or minor chord",
    "Treat all notes as chord notes",
    "Ignore a few negligible notes",
    "Ignore more negligible notes",
    "Ignore most negligible notes",
};
constexpr int32_t kLevelMask = 0x3;
} // namespace

const char* MidiImportSettings::ChordOptionLabel(int32_t item)
{
    return item >= 0 && item < kChordOptionCount ? kChordOptionLabels[item] : "";
}

// The default options 13 (binary 01101) mark items 0 and 1 through bits 2 and 3, and item 4
// because the low two bits hold level 1. Exactly one of the four level items is marked for any
// options value.
bool MidiImportSettings::ChordOptionMarked(int32_t options, int32_t item)
{
    if (item < 0 || item >= kChordOptionCount) return false;
    if (item < kChordOptionSwitches) return (options & (1 << (item + 2))) != 0;
    return (options & kLevelMask) == item - kChordOptionSwitches;
}

// From 13, item 2 flips bit 4 and gives 29, while item 6 replaces level 1 by 3 and gives 15. The
// other bits are kept in both cases, and an item out of range returns the options unchanged.
int32_t MidiImportSettings::ChooseChordOption(int32_t options, int32_t item)
{
    if (item < 0 || item >= kChordOptionCount) return options;
    if (item < kChordOptionSwitches) return options ^ (1 << (item + 2));
    if (ChordOptionMarked(options, item)) return options;
    return (options & ~kLevelMask) | (item - kChordOptionSwitches);
}
