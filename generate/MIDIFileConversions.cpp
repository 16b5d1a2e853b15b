#include "generate/MIDIFileConversions.h"

#include "fileio/MIDIFileImport.h"
#include "fileio/MusicXMLHarmony.h"
#include "generate/generators/PhraseDB.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>

namespace
{
constexpr const char* kDefaultGroup = "Converted";
constexpr int32_t kBarTicks = 1024;
constexpr int kChordTolerance = 16;

const char* GroupOr(const char* group)
{
    return group != nullptr && *group != 0 ? group : kDefaultGroup;
}

// A track name as part of a record name: characters a file name cannot hold become underscores.
std::string SafeTrackName(const char* name)
{
    std::string safe = name != nullptr ? name : "";
    for (char& c : safe)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\"*/:<>?\\`|").find(c) != std::string::npos)
            c = '_';
    return safe;
}

// The converted song of the file, or null when it is not a readable MIDI file.
std::unique_ptr<Song> ConvertedSong(const char* path, int fitMode, bool trim, std::string* notice = nullptr)
{
    if (notice != nullptr) notice->clear();
    MIDIFileImport import(path);
    if (!import.IsValid()) return nullptr;
    std::unique_ptr<Song> song(import.ConvertWithChords(fitMode, trim));
    if (notice != nullptr && song != nullptr) *notice = import.chordNotice.String();
    return song;
}

// The first phrase of the track as a new definition, cut after the bar limit; null without notes.
std::unique_ptr<PhraseDef> FirstPhraseOf(Track& track, int32_t barLimit)
{
    if (track.phrases.CountItems() == 0) return nullptr;
    const PhraseInstance* instance = track.phrases.ItemAt(0);
    if (instance == nullptr || instance->definition.notes.CountEvents() == 0) return nullptr;
    auto def = std::make_unique<PhraseDef>();
    def->CopyFrom(instance->definition, true);
    if (barLimit > 0)
    {
        const int32_t limit =
            static_cast<int32_t>(std::min<int64_t>(int64_t(barLimit) * kBarTicks, INT32_MAX));
        TruncateAt(def->notes, limit);
        RemoveEventsFrom(def->notes, limit);
        def->length = std::min(def->length, limit);
        def->notes.length = std::min(def->notes.length, limit);
    }
    return def;
}

constexpr int kMaxFolderDepth = 12;

// The sub-folders and the regular files of a folder, each sorted; false when it cannot be listed.
bool ListConversionFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path>* folders,
                          std::vector<std::filesystem::path>* files)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return false;
    for (const auto& entry : entries)
    {
        std::error_code kind;
        if (entry.is_directory(kind))
            folders->push_back(entry.path());
        else if (entry.is_regular_file(kind))
            files->push_back(entry.path());
    }
    // The same order on every run, whatever order the file system lists them in.
    std::sort(folders->begin(), folders->end());
    std::sort(files->begin(), files->end());
    return true;
}

int32_t CountFolderFiles(const std::filesystem::path& folder, int depth)
{
    if (depth > kMaxFolderDepth) return 0;
    std::vector<std::filesystem::path> folders, files;
    if (!ListConversionFolder(folder, &folders, &files)) return 0;
    int32_t count = static_cast<int32_t>(files.size());
    for (const auto& sub : folders)
        count += CountFolderFiles(sub, depth + 1);
    return count;
}

template <typename Single>
int32_t ConvertFolder(const std::filesystem::path& folder, const std::string& group, int depth,
                      const Single& single, const FolderConversionProgress& progress)
{
    // A tree deeper than any library keeps (or a link that loops) stops here.
    if (depth > kMaxFolderDepth) return 0;
    std::vector<std::filesystem::path> folders, files;
    if (!ListConversionFolder(folder, &folders, &files)) return 0;
    int32_t count = 0;
    for (const auto& sub : folders)
        count += ConvertFolder(sub, group + "\\" + sub.filename().string(), depth + 1, single, progress);
    for (const auto& file : files)
    {
        count += std::max(single(file.string().c_str(), group.c_str()), 0);
        if (progress) progress(file.string().c_str());
    }
    return count;
}
} // namespace

std::string ConversionBaseName(const char* path)
{
    std::string name = path != nullptr ? path : "";
    if ((name.size() == 2 && name[1] == ':') || name.starts_with("\\\\")) return {};
    size_t separator = name.rfind('/');
    if (separator == std::string::npos) separator = name.rfind('\\');
    if (separator != std::string::npos) name.erase(0, separator + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

int32_t ConvertMIDIToPhrases(const char* path, const char* group, int fitMode, bool trim, int32_t barLimit,
                             const std::vector<int32_t>* trackIds, std::string* notice)
{
    PhraseDB* phrases = GetPhraseDB();
    std::unique_ptr<Song> song = ConvertedSong(path, fitMode, trim, notice);
    if (phrases == nullptr || song == nullptr) return 0;
    const std::string base = ConversionBaseName(path);
    std::set<std::string> given;
    int32_t count = 0;
    for (int i = 0; i < song->tracks.CountItems(); ++i)
    {
        Track* track = song->GetTrack(i);
        if (track == nullptr) continue;
        if (trackIds != nullptr &&
            std::find(trackIds->begin(), trackIds->end(), track->GetID()) == trackIds->end())
            continue;
        std::unique_ptr<PhraseDef> def = FirstPhraseOf(*track, barLimit);
        if (def == nullptr) continue;
        std::string name = base;
        const PString& shown = track->GetDisplayName();
        if (!shown.IsEmpty())
        {
            name += "_" + SafeTrackName(shown.String());
            if (!given.insert(name).second) name += "_" + std::to_string(i + 1);
        }
        else
        {
            name += "_Track " + std::to_string(i + 1);
        }
        def->name = name.c_str();
        phrases->AddPhraseDef(false, std::move(def), GroupOr(group), true);
        ++count;
    }
    return count;
}

int32_t ConvertMIDIToRhythms(const char* path, const char* group, bool trim, int32_t barLimit)
{
    RhythmDB* rhythms = GetRhythmDB();
    std::unique_ptr<Song> song = ConvertedSong(path, 0, trim);
    if (rhythms == nullptr || song == nullptr) return 0;
    const std::string base = ConversionBaseName(path);
    int32_t count = 0;
    for (int i = 0; i < song->tracks.CountItems(); ++i)
    {
        Track* track = song->GetTrack(i);
        if (track == nullptr) continue;
        std::unique_ptr<PhraseDef> def = FirstPhraseOf(*track, barLimit);
        if (def == nullptr) continue;
        PhraseNoteList hits;
        CopyMergingChords(def->notes, hits, kChordTolerance, -1);
        def->notes = hits;
        def->name = (i == 0 ? base : base + "_" + std::to_string(i + 1)).c_str();
        if (rhythms->AddRhythm(std::move(def), GroupOr(group), true)) ++count;
    }
    return count;
}

int32_t ReadProgressionFromFile(const char* path, bool keepTiming, bool nameFromFile,
                                ChordProgression* progression)
{
    if (path == nullptr || progression == nullptr) return -1;
    const std::string file = path;
    const size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? file : file.substr(dot + 1);
    const bool musicXML =
        extension == "musicXML" || extension == "musicxml" || extension == "xml" || extension == "XML";
    if (musicXML)
    {
        if (!ReadMusicXMLHarmony(path, progression)) return -1;
    }
    else
    {
        MIDIFileImport import(path);
        if (!import.IsValid()) return -1;
        // Without a note there is nothing to find chords in: the conversion's placeholder chord is no find.
        const bool anyNote = std::any_of(import.tracks.begin(), import.tracks.end(),
                                         [](const auto& track) { return !track->notes.Notes().empty(); });
        if (!anyNote) return 0;
        std::unique_ptr<Song> song(import.ConvertWithChords(0, false));
        if (song == nullptr) return -1;
        song->CopyChordsToProgression(*progression);
    }
    if (progression->CountChords() == 0) return 0;
    if (!keepTiming)
        for (int i = 0; i < progression->CountChords(); ++i)
        {
            progression->GetChord(i)->start = 0;
            progression->GetChord(i)->length = 0;
        }
    progression->SetName(nameFromFile ? ConversionBaseName(path).c_str()
                                      : progression->GetChordListText(nullptr).String());
    return 1;
}

int32_t ConvertFileToProgression(const char* path, const char* group, bool keepTiming, bool nameFromFile)
{
    auto progression = std::make_unique<ChordProgression>();
    const int32_t result = ReadProgressionFromFile(path, keepTiming, nameFromFile, progression.get());
    ChordProgressionDB* library = GetChordProgressionDB();
    if (result > 0 && library != nullptr) library->AddProgression(progression.release(), GroupOr(group));
    return result;
}

int32_t CountFolderConversionFiles(const char* folder)
{
    return folder != nullptr ? CountFolderFiles(folder, 0) : 0;
}

int32_t ConvertFolderToPhrases(const char* folder, const char* group, int fitMode, bool trim,
                               int32_t barLimit, const FolderConversionProgress& progress,
                               std::vector<std::string>* notices)
{
    if (folder == nullptr) return 0;
    return ConvertFolder(
        folder, GroupOr(group), 0,
        [&](const char* path, const char* in)
        {
            std::string notice;
            const int32_t made =
                ConvertMIDIToPhrases(path, in, fitMode, trim, barLimit, nullptr, notices ? &notice : nullptr);
            if (!notice.empty())
                notices->push_back(std::filesystem::path(path).filename().string() + ": " + notice);
            return made;
        },
        progress);
}

int32_t ConvertFolderToRhythms(const char* folder, const char* group, bool trim, int32_t barLimit,
                               const FolderConversionProgress& progress)
{
    if (folder == nullptr) return 0;
    return ConvertFolder(
        folder, GroupOr(group), 0,
        [&](const char* path, const char* in) { return ConvertMIDIToRhythms(path, in, trim, barLimit); },
        progress);
}

void ConvertFolderToProgressions(const char* folder, const char* group, bool keepTiming, bool nameFromFile,
                                 const FolderConversionProgress& progress)
{
    if (folder == nullptr) return;
    ConvertFolder(
        folder, GroupOr(group), 0,
        [&](const char* path, const char* in)
        { return ConvertFileToProgression(path, in, keepTiming, nameFromFile); },
        progress);
}
