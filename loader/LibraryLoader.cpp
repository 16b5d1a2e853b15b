/*
 * Builds the program's databases one after the other from the data folder and holds them in one
 * process-wide struct. LoadAllLibraries makes a LoadRun, which carries the folder and the
 * callbacks, and hands it with that struct to one step function per database. A step constructs
 * its database in the struct, reads the record count back from it and passes it to the log, the
 * splash screen or both. UnloadAllLibraries releases the databases in an order of its own, which
 * differs from the load order, and leaves three of them in place.
 */
#include "loader/LibraryLoader.h"

#include "framework/DebugLog.h"
#include "framework/PString.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/PhraseDB.h"
#include "generate/variations/VariationDB.h"
#include "library/ArticulationDB.h"
#include "library/DrumMapDB.h"
#include "library/IdeaDB.h"
#include "library/InstrumentDB.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/SongTemplateDB.h"
#include "model/song/TrackTemplateDB.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgressionDB.h"
#include "theory/ChordVoicingDB.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The databases the loader made and owns until UnloadAllLibraries.
struct LoadedLibraries
{
    std::unique_ptr<ChordDB> chords;
    std::unique_ptr<ScaleDB> scales;
    std::unique_ptr<ChordProgressionDB> progressions;
    std::unique_ptr<InstrumentDB> instruments;
    std::unique_ptr<ChordProgressionRuleDB> progressionRules;
    std::unique_ptr<MIDICCCurvePresetDB> curvePresets;
    std::unique_ptr<PhraseDB> phrases;
    std::unique_ptr<RhythmDB> rhythms;
    std::unique_ptr<VariationDB> variations;
    std::unique_ptr<ArticulationDB> articulations;
    std::unique_ptr<DrumMapDB> drumMaps;
    std::unique_ptr<TrackTemplateDB> trackTemplates;
    // Kept by the unload: voicings are written when they are added and ideas write nothing, so they stay
    // until the process ends.
    std::unique_ptr<IdeaDB> ideas;
    std::unique_ptr<ChordVoicingDB> voicings;
    // Kept too: a template is only listed, and nothing of it is ever written back.
    std::unique_ptr<SongTemplateDB> songTemplates;
};

// Never destroyed: the exit handlers of a process that ends without unloading (a host that calls exit() with
// the plug-in loaded) would free the databases while the editor's browsers still show them and other threads
// may still read them. Nothing of them needs writing at the end.
LoadedLibraries& Libraries()
{
    // Made on the first call, whichever function makes it, with every pointer null; that is why
    // GetVariationDB and UnloadAllLibraries can run before any load.
    static LoadedLibraries* libraries = new LoadedLibraries;
    return *libraries;
}

constexpr int kUnknownChordsFromIntervalNames = 3;
constexpr uint16_t kNoFolderGroups = 0x40;
// Semitones above the root, the steps of a major scale. The count 7 given to Scale beside this
// array has to match its length.
constexpr int16_t kAutoScaleIntervals[] = {0, 2, 4, 5, 7, 9, 11};

// One run of the loader: the callbacks and the folder paths.
class LoadRun
{
public:
    // The callbacks are held by reference, so a LoadRun must not outlive the arguments it was made
    // from. A null folder becomes an empty string, because a std::string cannot be built from a
    // null pointer.
    LoadRun(const char* dataFolder, const LibraryLogCallback& log, const SplashProgressCallback& splash,
            const PreferenceReader& preference)
        : fDataFolder(dataFolder != nullptr ? dataFolder : ""), fLog(log), fSplash(splash),
          fPreference(preference)
    {
    }

    // Puts the one '/' between the parts itself: "/data" and "CustomPhrases" give
    // "/data/CustomPhrases".
    std::string Folder(const char* name) const { return fDataFolder + "/" + name; }
    const std::string& DataFolder() const { return fDataFolder; }

    // Names the step in progress. A step that does not call this leaves the name of the step
    // before it on the splash screen.
    void Detail(const char* detail) const
    {
        // Calling an empty std::function throws, so each callback is tested before its use.
        if (fSplash) fSplash("-", detail, "");
    }
    // The pieces are worded to be read one after the other: most end in ", ", three end in ",\n"
    // to break the line, and the last one, from the chord voicings, ends in neither.
    void Summary(const PString& piece) const
    {
        if (fSplash) fSplash("-", "-", piece.String());
    }
    // The text is often a temporary of the calling line, so a callback that wants to keep it has
    // to copy it.
    void Log(const PString& text, int32_t kind) const
    {
        if (fLog) fLog(text.String(), kind);
    }
    // Opens a log line that the step's kDone message later closes. The format must hold exactly
    // one %s, for the folder.
    void Loading(const char* format, const std::string& folder) const
    {
        Log(PString::Format(format, folder.c_str()), library_log_kind::kStart);
    }
    // Closes the line opened by Loading; the format must hold exactly one %d.
    void Loaded(const char* format, int32_t count) const
    {
        Log(PString::Format(format, count), library_log_kind::kDone);
    }
    // Without a reader the fallback is the answer, so a caller passes the program's default as
    // fallback.
    int32_t Preference(const char* key, int32_t fallback) const
    {
        return fPreference ? fPreference(key, fallback) : fallback;
    }

    // One warning line for the files the database could not read, and the file and the reason of each on
    // the debug log; the start-up log keeps to the count.
    void ReportUnreadFiles(Database2* database) const
    {
        if (database == nullptr) return;
        // One file with all its reasons joined by "; ", as a database may report several problems
        // for the same file.
        struct FileProblems
        {
            std::string file;
            std::string reasons;
        };
        // A vector searched from the front keeps the files in the order in which they were first
        // reported. Problems (a, x), (b, y), (a, z) become a with "x; z" and b with "y", so the
        // warning counts 2 files, not 3 problems.
        std::vector<FileProblems> files;
        for (const Database2::LoadProblem& problem : database->LoadProblems())
        {
            const std::string file(problem.file.View());
            auto known = std::find_if(files.begin(), files.end(),
                                      [&](const FileProblems& entry) { return entry.file == file; });
            if (known == files.end())
                files.push_back({file, std::string(problem.reason.View())});
            else
                known->reasons += "; " + std::string(problem.reason.View());
        }
        // A step without problems adds no warning line.
        if (files.empty()) return;
        Log(PString::Format("%d files could not be read", static_cast<int>(files.size())),
            library_log_kind::kWarning);
        for (const FileProblems& entry : files)
            DebugPrint(1, kLibraryLoadLogName, 0, "%s: %s", entry.file.c_str(), entry.reasons.c_str());
    }

private:
    // A copy, unlike the three references below, so the path stays valid whatever happens to the
    // caller's buffer.
    std::string fDataFolder;
    const LibraryLogCallback& fLog;
    const SplashProgressCallback& fSplash;
    const PreferenceReader& fPreference;
};

// The constructor is given the path of the user's file inside the folder, while the folder's files
// come in through the separate LoadFolder call. The count is therefore taken after that call.
void LoadChords(const LoadRun& run, LoadedLibraries& libraries)
{
    run.Detail("Chords");
    const std::string folder = run.Folder(ChordDB::kFolderName);
    run.Loading("Loading chords from '%s'", folder);
    const std::string userFile = folder + "/" + ChordDB::kUserFileName;
    libraries.chords =
        std::make_unique<ChordDB>(userFile.c_str(), kUnknownChordsFromIntervalNames, kNoFolderGroups);
    libraries.chords->SetExtension(ChordDB::kExtension);
    libraries.chords->LoadFolder(folder.c_str(), ChordDB::kFileMask, load_flag::kNoFolderGroup);
    const int32_t count = libraries.chords->CountRecords();
    // The only step whose summary comes ahead of its count line.
    run.Summary(PString::Format("%d chords, ", count));
    run.Loaded("%d chords loaded", count);
    run.ReportUnreadFiles(libraries.chords.get());
}

// Scales come from three sources, and their order matters: the optional automatic scale goes in
// before the folder is read, the fallback "Major" and "Minor" after it, so that a scale of that
// name from a file takes precedence.
void LoadScales(const LoadRun& run, LoadedLibraries& libraries)
{
    run.Detail("Scales");
    const std::string folder = run.Folder(ScaleDB::kFolderName);
    run.Loading("Loading scales from '%s'", folder);
    const std::string userFile = folder + "/" + ScaleDB::kUserFileName;
    libraries.scales = std::make_unique<ScaleDB>(userFile.c_str(), kNoFolderGroups);
    libraries.scales->SetExtension(ScaleDB::kExtension);
    // Off unless the preference says otherwise: the fallback is 0.
    if (run.Preference("autoscal", 0) != 0)
    {
        auto* automatic = new Scale("Auto", 7, kAutoScaleIntervals);
        automatic->root = 0;
        // Root and intervals are both set by now; the table is updated before the scale is handed
        // to the database.
        automatic->UpdateDegreeTable();
        libraries.scales->AddScale(automatic, true);
    }
    libraries.scales->LoadFolder(folder.c_str(), ScaleDB::kFileMask, load_flag::kNoFolderGroup);
    // Makes sure both names can be found after loading, even with an empty folder. An entry added
    // here has no intervals (count 0, null array); it only fills the gap, and a loaded scale of
    // the same name is left alone.
    for (const char* name : {"Major", "Minor"})
        if (libraries.scales->FindRecord(name) == nullptr)
            libraries.scales->AddScale(new Scale(name, 0, nullptr), false);
    // Taken last, when the automatic and the fallback scales are already in.
    const int32_t count = libraries.scales->CountRecords();
    run.Loaded("%d scales loaded", count);
    run.Summary(PString::Format("%d scales, ", count));
    run.ReportUnreadFiles(libraries.scales.get());
}

// Unlike chords and scales, the database is constructed with the folder itself instead of a user
// file, and the folder is read with flags 0, so without kNoFolderGroup.
void LoadProgressions(const LoadRun& run, LoadedLibraries& libraries)
{
    run.Detail("Chord Progressions");
    const std::string folder = run.Folder(ChordProgressionDB::kFolderName);
    run.Loading("Loading chord progressions from '%s'", folder);
    libraries.progressions = std::make_unique<ChordProgressionDB>(folder.c_str(), 0);
    libraries.progressions->LoadFolder(folder.c_str(), ChordProgressionDB::kFileMask, 0);
    const int32_t count = libraries.progressions->CountRecords();
    run.Loaded("%d chord progressions loaded", count);
    run.Summary(PString::Format("%d progressions, ", count));
    run.ReportUnreadFiles(libraries.progressions.get());
}

// The constructor does the reading, so timing the constructor times the whole load.
void LoadInstruments(const LoadRun& run, LoadedLibraries& libraries)
{
    run.Detail("Instruments");
    const std::string folder = run.Folder(InstrumentDB::kFolderName);
    run.Loading("Loading instruments from '%s'", folder);
    // A steady clock never runs backwards, so a change of the system time during the load cannot
    // give a negative duration.
    const auto before = std::chrono::steady_clock::now();
    libraries.instruments = std::make_unique<InstrumentDB>(folder.c_str());
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before);
    const int32_t count = libraries.instruments->CountRecords();
    // Logged directly because Loaded takes only a count; the cast gives the duration the type that
    // %llu expects.
    run.Log(PString::Format("%d instruments loaded, took %llu usec", count,
                            static_cast<unsigned long long>(took.count())),
            library_log_kind::kDone);
    run.Summary(PString::Format("%d instruments, ", count));
}

// Reports its count on the splash screen only, without a start or done line in the log. No detail
// is set either, so "Instruments" stays on show meanwhile. The line break ends the first line of
// the summary.
void LoadProgressionRules(const LoadRun& run, LoadedLibraries& libraries)
{
    const std::string folder = run.Folder(ChordProgressionRuleDB::kFolderName);
    libraries.progressionRules = std::make_unique<ChordProgressionRuleDB>(folder.c_str());
    run.Summary(PString::Format("%d rules,\n", libraries.progressionRules->CountRecords()));
    run.ReportUnreadFiles(libraries.progressionRules.get());
}

// The three pitch-bend presets: points of (tick, value, tension), each of shape 0.
struct BendPoint
{
    // Position on the curve; the tables list their points in rising tick order.
    int32_t tick;
    float value;
    float tension;
};
// Rises from 0.5 to 1.0. The last point lies at 253, which leaves tick 255 free for the point that
// "Bend up+reset" adds behind it.
constexpr BendPoint kBendUp[] = {{0, 0.5f, 2.5f}, {64, 0.625f, 0.4f}, {253, 1.0f, 1.0f}};
// Up to 1.0 at the middle, 256, and back to 0.5 at 511. The way down mirrors the way up: 0.625 is
// reached 64 ticks after the start and again at 448, which is 512 - 64.
constexpr BendPoint kBendUpRelease[] = {
    {0, 0.5f, 2.5f}, {64, 0.625f, 0.4f}, {256, 1.0f, 2.5f}, {448, 0.625f, 0.4f}, {511, 0.5f, 1.0f}};

// Sets what the three presets have in common: range, controller and channel. The points are left
// to the caller, who also takes over the raw pointer and has to pass it on to a database.
MIDICCCurvePreset* NewBendPreset()
{
    auto* preset = new MIDICCCurvePreset;
    preset->rangeLow = preset->workingLow = -1.0f;
    preset->rangeHigh = preset->workingHigh = 1.0f;
    preset->curve.SetController(midicc::kPitchBend);
    preset->curve.SetChannel(16);
    return preset;
}

// Adds to the points the curve already has and does not clear it first, so a table is meant for a
// fresh preset.
void AddBendPoints(MIDICCCurve& curve, std::span<const BendPoint> points)
{
    for (const BendPoint& point : points)
        curve.AddPoint(point.tick, point.value, point.tension, 0);
}

// Rebuilt, all three, whenever "Bend up" is missing or has no preset behind it; a library whose "Bend up"
// reads keeps what it has, even without the other two.
void EnsurePitchBendPresets(MIDICCCurvePresetDB& presets)
{
    if (MIDICCCurvePresetDB::PresetOf(presets.FindRecord("Bend up")) != nullptr) return;
    MIDICCCurvePreset* bendUp = NewBendPreset();
    AddBendPoints(bendUp->curve, kBendUp);
    MIDICCCurvePreset* bendUpReset = NewBendPreset();
    // Takes over the three points of "Bend up" and adds a fourth: 1.0 at tick 253 is followed by
    // 0.5 at 255, so the curve ends at the value it started from. The copy has to come after the
    // points of bendUp were added, or it would hold none of them.
    bendUpReset->curve = bendUp->curve;
    bendUpReset->curve.AddPoint(255, 0.5f, 1.0f, 0);
    MIDICCCurvePreset* bendUpRelease = NewBendPreset();
    AddBendPoints(bendUpRelease->curve, kBendUpRelease);
    const std::pair<const char*, MIDICCCurvePreset*> built[] = {
        {"Bend up", bendUp}, {"Bend up+reset", bendUpReset}, {"Bend up+release", bendUpRelease}};
    // Each name is removed before it is added, since the library may still hold an entry for it: a
    // "Bend up" without a preset behind it, or one of the other two in good order. The new preset
    // then takes its place instead of standing beside it. The pointers are handed to the database
    // and not deleted here.
    for (const auto& [name, preset] : built)
    {
        presets.RemovePreset(name);
        presets.AddPreset(preset, MIDICCCurvePreset::kPresetGroup, name);
    }
}

// The bend presets are ensured before the count is taken, so rebuilt ones are part of the logged
// number. This step writes to the log only and shows nothing on the splash screen.
void LoadCurvePresets(const LoadRun& run, LoadedLibraries& libraries)
{
    const std::string folder = run.Folder(MIDICCCurvePreset::kFolderName);
    run.Loading("Loading envelope presets from '%s'", folder);
    libraries.curvePresets = std::make_unique<MIDICCCurvePresetDB>(folder.c_str());
    EnsurePitchBendPresets(*libraries.curvePresets);
    run.Loaded("%d envelope presets loaded", libraries.curvePresets->CountRecords());
    run.ReportUnreadFiles(libraries.curvePresets.get());
}

// The order of the calls matters: the generator list has to be cleared before the PhraseDB is
// constructed, because clearing it afterwards would throw away the generators that the
// construction has just listed.
void LoadPhrases(const LoadRun& run, LoadedLibraries& libraries)
{
    // The generator list starts empty; building the phrase library fills it.
    ClearGeneratorList();
    run.Detail("Phrases");
    const std::string folder = run.Folder("FactoryPhrases");
    run.Loading("Loading factory phrases from '%s'", folder);
    libraries.phrases = std::make_unique<PhraseDB>(folder.c_str());
    libraries.phrases->LoadFolder(folder.c_str(), PhraseDB::kFileMask, load_flag::kBinary);
    // Runs after LoadFolder, when the records of the factory files are in the database.
    libraries.phrases->RenewContainerSamples();
    // The user's phrases live in a folder of their own, which the database is told about only once
    // the factory files have been read.
    libraries.phrases->SetCustomFolder(run.Folder("CustomPhrases").c_str());
    const int32_t count = libraries.phrases->CountRecords();
    run.Loaded("%d factory phrases loaded", count);
    run.Summary(PString::Format("%d factory phrases, ", count));
    run.ReportUnreadFiles(libraries.phrases.get());
}

// Goes the way of LoadPhrases, with binary files and a separate custom folder, but leaves the
// generator list alone; clearing it here would lose what the phrase step filled in.
void LoadRhythms(const LoadRun& run, LoadedLibraries& libraries)
{
    run.Detail("Rhythm Patterns");
    const std::string folder = run.Folder("FactoryRhythms");
    run.Loading("Loading factory rhythms from '%s'", folder);
    libraries.rhythms = std::make_unique<RhythmDB>(folder.c_str());
    libraries.rhythms->LoadFolder(folder.c_str(), RhythmDB::kFileMask, load_flag::kBinary);
    libraries.rhythms->SetCustomFolder(run.Folder("CustomRhythms").c_str());
    const int32_t count = libraries.rhythms->CountRecords();
    run.Loaded("%d factory rhythms loaded", count);
    run.Summary(PString::Format("%d factory rhythms, ", count));
    run.ReportUnreadFiles(libraries.rhythms.get());
}

// There is no separate LoadFolder call: the constructor gets the folder and the count is read
// straight after it. The steps below work the same way.
void LoadSongTemplates(const LoadRun& run, LoadedLibraries& libraries)
{
    run.Detail("Song Templates");
    const std::string folder = run.Folder(SongTemplateDB::kFolderName);
    run.Loading("Loading templates from '%s'", folder);
    libraries.songTemplates = std::make_unique<SongTemplateDB>(folder.c_str());
    const int32_t count = libraries.songTemplates->CountRecords();
    run.Loaded("%d templates loaded", count);
    run.Summary(PString::Format("%d templates,\n", count));
    run.ReportUnreadFiles(libraries.songTemplates.get());
}

// The unload leaves this database in place, so on a load after an unload the pointer is still set.
// The assignment then constructs the new database first and deletes the former one afterwards; the
// same holds for song templates and chord voicings.
void LoadIdeas(const LoadRun& run, LoadedLibraries& libraries)
{
    run.Detail("Idea Presets");
    const std::string folder = run.Folder(IdeaDB::kFolderName);
    run.Loading("Loading idea presets from '%s'", folder);
    libraries.ideas = std::make_unique<IdeaDB>(folder.c_str());
    const int32_t count = libraries.ideas->CountRecords();
    run.Loaded("%d idea presets loaded", count);
    run.Summary(PString::Format("%d idea presets, ", count));
    run.ReportUnreadFiles(libraries.ideas.get());
}

// Gets the data folder itself instead of a subfolder, and is counted by CountVariations where the
// other steps use CountRecords. It writes no start or done line to the log. From this step on,
// GetVariationDB returns the new database.
void LoadVariations(const LoadRun& run, LoadedLibraries& libraries)
{
    libraries.variations = std::make_unique<VariationDB>(run.DataFolder().c_str());
    run.Summary(PString::Format("%d variations, ", libraries.variations->CountVariations()));
    run.ReportUnreadFiles(libraries.variations.get());
}

// Fills the pointer that UnloadAllLibraries later resets, so changed definitions are written at
// the unload.
void LoadArticulations(const LoadRun& run, LoadedLibraries& libraries)
{
    run.Detail("Articulations");
    const std::string folder = run.Folder(ArticulationDB::kFolderName);
    run.Loading("Loading articulation definitions from '%s'", folder);
    libraries.articulations = std::make_unique<ArticulationDB>(folder.c_str());
    const int32_t count = libraries.articulations->CountRecords();
    run.Loaded("%d articulation definitions loaded", count);
    run.Summary(PString::Format("%d articulations, ", count));
    run.ReportUnreadFiles(libraries.articulations.get());
}

// The blank at the end of the start message separates it from the count that the done message
// appends to the same log line. The summary piece ends the third line on the splash screen.
void LoadTrackTemplates(const LoadRun& run, LoadedLibraries& libraries)
{
    run.Detail("Track Templates");
    const std::string folder = run.Folder(TrackTemplateDB::kFolderName);
    run.Loading("Loading track templates from '%s' ", folder);
    libraries.trackTemplates = std::make_unique<TrackTemplateDB>(folder.c_str());
    const int32_t count = libraries.trackTemplates->CountRecords();
    run.Loaded("%d track templates loaded", count);
    run.Summary(PString::Format("%d track templates,\n", count));
    run.ReportUnreadFiles(libraries.trackTemplates.get());
}

// Like the track templates, opens its log line with a trailing blank for the count that follows.
void LoadDrumMaps(const LoadRun& run, LoadedLibraries& libraries)
{
    run.Detail("Drum Maps");
    const std::string folder = run.Folder(DrumMapDB::kFolderName);
    run.Loading("Loading drum maps from '%s' ", folder);
    libraries.drumMaps = std::make_unique<DrumMapDB>(folder.c_str());
    const int32_t count = libraries.drumMaps->CountRecords();
    run.Loaded("%d drum maps loaded", count);
    run.Summary(PString::Format("%d drum maps, ", count));
    run.ReportUnreadFiles(libraries.drumMaps.get());
}

// The last database of the run, so its summary piece carries no separator. It outlives
// UnloadAllLibraries.
void LoadChordVoicings(const LoadRun& run, LoadedLibraries& libraries)
{
    run.Detail("Chord Voicings");
    const std::string folder = run.Folder(ChordVoicingDB::kFolderName);
    run.Loading("Loading chord voicings from '%s' ", folder);
    libraries.voicings = std::make_unique<ChordVoicingDB>(folder.c_str());
    const int32_t count = libraries.voicings->CountRecords();
    run.Loaded("%d chord voicings loaded", count);
    run.Summary(PString::Format("%d chord voicings", count));
    run.ReportUnreadFiles(libraries.voicings.get());
}

} // namespace

// Each step stores its database before the next one starts. If a step throws, the run ends there,
// and the databases made so far stay in the shared struct, where UnloadAllLibraries can still
// release them.
void LoadAllLibraries(const char* dataFolder, const LibraryLogCallback& log,
                      const SplashProgressCallback& splash, const PreferenceReader& preference)
{
    // Stored phrases name their generators and variations, and carry objects whose owners must be known
    // before the first library file is read.
    RegisterPhraseBuiltIns();

    // Holds references to the three callbacks; it lives only for this call, as they are sure to
    // do.
    const LoadRun run(dataFolder, log, splash, preference);
    LoadedLibraries& libraries = Libraries();
    LoadChords(run, libraries);
    LoadScales(run, libraries);
    LoadProgressions(run, libraries);
    LoadInstruments(run, libraries);
    LoadProgressionRules(run, libraries);
    LoadCurvePresets(run, libraries);
    LoadPhrases(run, libraries);
    LoadRhythms(run, libraries);
    LoadSongTemplates(run, libraries);
    LoadIdeas(run, libraries);
    LoadVariations(run, libraries);
    LoadArticulations(run, libraries);
    LoadTrackTemplates(run, libraries);
    LoadDrumMaps(run, libraries);
    LoadChordVoicings(run, libraries);
    // Replaces the name of the last step, which would otherwise stay on show after the load.
    run.Detail("Done");
}

// Resetting a null pointer does nothing, which makes a second call, or one without a load before
// it, harmless. The ideas, voicings and song templates are left out on purpose; a database added
// to the struct has to be added here too if it has changes to write.
void UnloadAllLibraries()
{
    LoadedLibraries& libraries = Libraries();
    libraries.scales.reset();
    libraries.instruments.reset();
    libraries.chords.reset();
    libraries.progressions.reset();
    libraries.phrases.reset();
    libraries.rhythms.reset();
    libraries.variations.reset();
    libraries.articulations.reset();
    libraries.trackTemplates.reset();
    libraries.drumMaps.reset();
    // Comes after the phrases, rhythms and variations are gone: their destructors may write
    // changed records, and until then the generator list is still filled.
    ClearGeneratorList();
    libraries.progressionRules.reset();
    libraries.curvePresets.reset();
}

VariationDB* GetVariationDB()
{
    // The struct keeps ownership, so callers must not delete the result, nor use it after
    // UnloadAllLibraries has reset it.
    return Libraries().variations.get();
}
