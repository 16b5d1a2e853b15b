// Builds the binary default libraries from their readable sources beside this file, with the program's own
// library writers, so that what ships is exactly what the program would have saved:
//   MakeDefaultData <sources folder> <bundle folder>
// writes <bundle>/FactoryRhythms/<group>/Rhythms.vqRHYT, <bundle>/FactoryPhrases/<group>/Phrases.vqPHRS and
// the song templates <bundle>/Templates/<name>.vqCOMP and the track templates
// <bundle>/TrackTemplates/Tracks.vqTRAK, the controller-curve presets
// <bundle>/CCEnvelopePresets/<group>/<name>.vqCC and the idea presets <bundle>/Ideas/<name>.vqIDEA. A source
// line that does not read stops the build with its file and line.
#include "framework/LocaleFreeNumbers.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/PhraseDB.h"
#include "library/IdeaDB.h"
#include "library/LibraryPaths.h"
#include "library/PropertyList.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PitchResolution.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "model/song/TrackIdeaFile.h"
#include "model/song/TrackTemplateDB.h"
#include "platform/os/Paths.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kQuarter = 256;
constexpr int32_t kAccent = 118;
constexpr int32_t kNormal = 92;
constexpr int32_t kGhost = 56;

int32_t TrackTypeOfKind(const std::string& kind)
{
    return kind == "midi"     ? Track::kTypeMIDI
           : kind == "drums"  ? Track::kTypePercussion
           : kind == "guitar" ? Track::kTypeGuitarChords
                              : -1;
}

struct SourceLine
{
    std::string group;
    std::string name;
    int32_t steps = 0;
    std::string body;
};

struct Failure
{
    std::string where;
    std::string why;
};

// The tick of step i of a grid with steps per quarter note.
int32_t StepTick(int32_t step, int32_t stepsPerQuarter)
{
    return step * kQuarter / stepsPerQuarter;
}

// Every line of the source file, with its group, name, steps and the text of bodyKey.
std::vector<SourceLine> ReadSource(const std::string& path, const char* bodyKey,
                                   std::vector<Failure>* failures)
{
    std::vector<SourceLine> lines;
    PropertyList reader(path.c_str(), false, false);
    if (reader.Status() != 0)
    {
        failures->push_back({path, "cannot be read"});
        return lines;
    }
    for (int number = 1; !reader.AtEnd(); ++number)
    {
        SourceLine line;
        PString group, name, body;
        const bool complete = reader.GetString("group", &group) == 0 &&
                              reader.GetString("name", &name) == 0 && reader.GetString(bodyKey, &body) == 0 &&
                              reader.GetInt32("steps", &line.steps, 0) == 0;
        if (!complete || line.steps < 1 || line.steps > 8)
            failures->push_back({path + " record " + std::to_string(number),
                                 "needs group, name, steps and " + std::string(bodyKey)});
        line.group.assign(group.View());
        line.name.assign(name.View());
        line.body.assign(body.View());
        lines.push_back(std::move(line));
        if (reader.NextLine() < 0) break;
    }
    return lines;
}

std::unique_ptr<PhraseDef> NewDef(const SourceLine& line, int32_t stepCount)
{
    auto def = std::make_unique<PhraseDef>();
    def->name.SetTo(line.name.c_str());
    def->length = StepTick(stepCount, line.steps);
    def->notes.Clear(def->length);
    return def;
}

std::unique_ptr<PhraseDef> BuildRhythm(const SourceLine& line, std::string* why)
{
    const int32_t count = static_cast<int32_t>(line.body.size());
    if (count == 0 || StepTick(count, line.steps) * line.steps != count * kQuarter)
    {
        *why = "the pattern does not fill whole ticks";
        return nullptr;
    }
    auto def = NewDef(line, count);
    for (int32_t i = 0; i < count; ++i)
    {
        const char c = line.body[static_cast<size_t>(i)];
        if (c == '.') continue;
        const int32_t level = c == 'X' ? kAccent : c == 'x' ? kNormal : c == 'o' ? kGhost : -1;
        if (level < 0)
        {
            *why = std::string("unknown step '") + c + "'";
            return nullptr;
        }
        const int32_t start = StepTick(i, line.steps);
        def->notes.AddEvent(PhraseNoteEvent(start, StepTick(i + 1, line.steps) - start, 60, level));
    }
    return def;
}

// "C4" is 60, "Eb3" 51, "F#-1" 6.
std::optional<int32_t> NotePitch(std::string_view text)
{
    static constexpr int kLetters[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (text.empty() || text[0] < 'A' || text[0] > 'G') return std::nullopt;
    int32_t pitch = kLetters[text[0] - 'A'];
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '#' || text[0] == 'b'))
    {
        pitch += text[0] == '#' ? 1 : -1;
        text.remove_prefix(1);
    }
    int32_t octave = 0;
    try
    {
        size_t used = 0;
        octave = std::stoi(std::string(text), &used);
        if (used != text.size()) return std::nullopt;
    }
    catch (...)
    {
        return std::nullopt;
    }
    pitch += (octave + 1) * 12;
    if (pitch < 0 || pitch > 127) return std::nullopt;
    return pitch;
}

std::unique_ptr<PhraseDef> BuildPhrase(const SourceLine& line, std::string* why)
{
    std::vector<std::string> tokens;
    std::istringstream words(line.body);
    for (std::string token; words >> token;)
        tokens.push_back(token);
    const int32_t count = static_cast<int32_t>(tokens.size());
    if (count == 0 || StepTick(count, line.steps) * line.steps != count * kQuarter)
    {
        *why = "the notes do not fill whole ticks";
        return nullptr;
    }
    auto def = NewDef(line, count);
    // The notes that sound, and the step each started on; '-' lets them sound on.
    struct Sounding
    {
        int32_t pitch;
        int32_t level;
        int32_t startStep;
    };
    std::vector<Sounding> sounding;
    auto release = [&](int32_t endStep)
    {
        for (const Sounding& note : sounding)
        {
            const int32_t start = StepTick(note.startStep, line.steps);
            def->notes.AddEvent(
                PhraseNoteEvent(start, StepTick(endStep, line.steps) - start, note.pitch, note.level));
        }
        sounding.clear();
    };
    for (int32_t i = 0; i < count; ++i)
    {
        std::string token = tokens[static_cast<size_t>(i)];
        if (token == "-") continue;
        release(i);
        if (token == ".") continue;
        int32_t level = kNormal;
        if (token.back() == '!')
        {
            level = kAccent;
            token.pop_back();
        }
        std::istringstream notes(token);
        for (std::string note; std::getline(notes, note, '+');)
        {
            const std::optional<int32_t> pitch = NotePitch(note);
            if (!pitch)
            {
                *why = "unknown note '" + note + "'";
                return nullptr;
            }
            sounding.push_back({*pitch, level, i});
        }
    }
    release(count);
    def->notes.SortEvents();
    // Written over a C chord in C major, the notes follow whatever chord they are placed under: each is kept
    // as a chord tone (with its octave and scale steps) of C major.
    const Scale cMajor("Major", 0, nullptr);
    static constexpr short kTriad[] = {0, 4, 7};
    BasicChord cChord("maj", 3, kTriad);
    cChord.root = 0;
    cChord.valid = 1;
    for (int32_t i = 0; i < def->notes.events.CountItems(); ++i)
    {
        PhraseNoteEvent& note = *def->notes.events.ItemAt(i);
        PhraseNoteEvent::EncodePitch(pitch_encoding::kChordRelative, note.note_fixed, &cMajor, &cChord,
                                     &note.flags, &note.note_index, &note.steps, &note.semi, &note.oct);
    }
    return def;
}

// The list file fileName in the folder of group below folder (made when missing).
std::string GroupFile(const std::string& folder, const std::string& group, const char* fileName)
{
    const std::string groupFolder = folder + "/" + std::string(library_paths::GroupFolderPath(group).View());
    vq::os::CreateFolderPath(groupFolder);
    return groupFolder + "/" + fileName;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

// A number of a source line: the whole text must read.
std::optional<float> ParseNumber(std::string_view text)
{
    const std::string copy(text);
    char* end = nullptr;
    const float value = locale_free::ToFloat(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

// One curve preset line: name, group, controller ("bend" or 0-127), low, high and tick:value:tension points.
std::unique_ptr<MIDICCCurvePreset> BuildCurvePreset(PropertyList& line, PString* name, PString* group,
                                                    std::string* why)
{
    PString controller, low, high, points;
    line.GetString("name", name);
    line.GetString("group", group);
    line.GetString("controller", &controller);
    line.GetString("low", &low);
    line.GetString("high", &high);
    line.GetString("points", &points);
    auto preset = std::make_unique<MIDICCCurvePreset>();
    const std::optional<float> lowValue = ParseNumber(low.View());
    const std::optional<float> highValue = ParseNumber(high.View());
    if (name->IsEmpty() || group->IsEmpty() || !lowValue || !highValue || *lowValue >= *highValue)
    {
        *why = "needs a name, a group and a range low < high";
        return nullptr;
    }
    if (controller.View() == "bend")
        preset->curve.SetController(midicc::kPitchBend);
    else if (const std::optional<float> number = ParseNumber(controller.View());
             number && *number >= 0 && *number <= 127 &&
             *number == static_cast<float>(static_cast<int>(*number)))
        preset->curve.SetController(static_cast<uint8_t>(*number));
    else
    {
        *why = "the controller is a number 0-127 or \"bend\"";
        return nullptr;
    }
    // Channel 16: the track's own channel, as the pitch-bend presets use.
    preset->curve.SetChannel(16);
    preset->rangeLow = preset->workingLow = *lowValue;
    preset->rangeHigh = preset->workingHigh = *highValue;
    int32_t lastTick = -1;
    for (const std::string& point : Split(std::string(points.View()), ' '))
    {
        if (point.empty()) continue;
        const std::vector<std::string> parts = Split(point, ':');
        const std::optional<float> tick = parts.size() == 3 ? ParseNumber(parts[0]) : std::nullopt;
        const std::optional<float> value = parts.size() == 3 ? ParseNumber(parts[1]) : std::nullopt;
        const std::optional<float> tension = parts.size() == 3 ? ParseNumber(parts[2]) : std::nullopt;
        if (!tick || !value || !tension || *tick <= static_cast<float>(lastTick) || *value < 0 ||
            *value > 1 || *tension <= 0)
        {
            *why = "point \"" + point + "\" is not tick:value:tension with rising ticks and values 0-1";
            return nullptr;
        }
        lastTick = static_cast<int32_t>(*tick);
        preset->curve.AddPoint(lastTick, *value, *tension, 0);
    }
    if (lastTick < 0)
    {
        *why = "has no points";
        return nullptr;
    }
    return preset;
}

SongFragment* AddFragment(SongFragment* parent, const std::string& name, int32_t length)
{
    auto* fragment = new SongFragment;
    fragment->name.SetTo(name.c_str());
    fragment->length = length;
    parent->AddChild(fragment);
    return fragment;
}

// One template: its parts of four-bar lines with a chord a bar, and its empty tracks.
bool BuildTemplate(PropertyList& line, Song& song, std::string* why)
{
    PString name, signature, parts, tracks;
    int32_t tempo = 0;
    if (line.GetString("name", &name) != 0 || line.GetString("signature", &signature) != 0 ||
        line.GetString("parts", &parts) != 0 || line.GetString("tracks", &tracks) != 0 ||
        line.GetInt32("tempo", &tempo, 0) != 0)
    {
        *why = "needs name, tempo, signature, parts and tracks";
        return false;
    }
    int numerator = 0, denominator = 0;
    if (std::sscanf(signature.String(), "%d/%d", &numerator, &denominator) != 2 || numerator < 1 ||
        numerator > 16 || (denominator != 4 && denominator != 8))
    {
        *why = "unknown time signature";
        return false;
    }
    song.SetName(name.String());
    SongFragment* root = song.rootFragment;
    root->tempo = static_cast<float>(tempo);
    root->signature = TimeSignature(static_cast<int8_t>(numerator), static_cast<uint8_t>(denominator));
    const int32_t bar = numerator * 4 * kQuarter / denominator;
    for (const std::string& part : Split(std::string(parts.View()), '|'))
    {
        const size_t colon = part.find(':');
        if (colon == std::string::npos)
        {
            *why = "a part without chords: " + part;
            return false;
        }
        SongFragment* fragment = AddFragment(root, part.substr(0, colon), 0);
        const std::vector<std::string> chords = Split(part.substr(colon + 1), ',');
        SongFragment* bars = nullptr;
        for (size_t i = 0; i < chords.size(); ++i)
        {
            if (i % 4 == 0) bars = AddFragment(fragment, "", 0);
            std::string chord = chords[i];
            const bool minor = !chord.empty() && chord.back() == 'm';
            if (minor) chord.pop_back();
            const std::optional<int32_t> root = NotePitch(chord + "4");
            if (!root)
            {
                *why = "unknown chord " + chords[i];
                return false;
            }
            AddFragment(bars, "", bar)->chord.SetTriad(*root % 12, minor);
        }
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
    for (const std::string& entry : Split(std::string(tracks.View()), ','))
    {
        const size_t colon = entry.find(':');
        const std::string kind = colon == std::string::npos ? "" : entry.substr(colon + 1);
        const int32_t type = TrackTypeOfKind(kind);
        if (type < 0)
        {
            *why = "unknown track kind in " + entry;
            return false;
        }
        auto* track = new Track(type, 0, nullptr, &song, false);
        track->SetName(entry.substr(0, colon).c_str());
        song.AddTrack(track);
    }
    return true;
}

// The source line named "group/name" among lines; null when none is.
const SourceLine* FindSourceLine(const std::vector<SourceLine>& lines, const std::string& groupAndName)
{
    for (const SourceLine& line : lines)
        if (line.group + "/" + line.name == groupAndName) return &line;
    return nullptr;
}

// A track's idea settings from a preset line, its candidates built from the factory sources.
bool BuildIdeaPreset(PropertyList& line, const std::vector<SourceLine>& phraseLines,
                     const std::vector<SourceLine>& rhythmLines, Track& track, std::string* why)
{
    PString phrases, rhythms;
    int32_t use = 0, arrangement = 0, rhythmUse = 0;
    if (line.GetString("phrases", &phrases) != 0 || line.GetInt32("use", &use, 0) != 0 ||
        line.GetInt32("arrangement", &arrangement, 0) != 0 || line.GetInt32("rhythmuse", &rhythmUse, 0) != 0)
    {
        *why = "needs phrases, use, arrangement and rhythmuse";
        return false;
    }
    line.GetString("rhythms", &rhythms);
    for (const std::string& name : Split(std::string(phrases.View()), '|'))
    {
        const SourceLine* source = FindSourceLine(phraseLines, name);
        std::unique_ptr<PhraseDef> def = source != nullptr ? BuildPhrase(*source, why) : nullptr;
        if (!def)
        {
            *why = "phrase " + name + (source == nullptr ? " is no factory phrase" : ": " + *why);
            return false;
        }
        auto* candidate = new PhraseInstance(def.get());
        candidate->track = &track;
        if (candidate->length <= 0) candidate->length = candidate->definition.length;
        track.ideaPhrases.AddItem(candidate);
    }
    for (const std::string& name : Split(std::string(rhythms.View()), '|'))
    {
        if (name.empty()) continue;
        const SourceLine* source = FindSourceLine(rhythmLines, name);
        std::unique_ptr<PhraseDef> def = source != nullptr ? BuildRhythm(*source, why) : nullptr;
        if (!def)
        {
            *why = "rhythm " + name + (source == nullptr ? " is no factory rhythm" : ": " + *why);
            return false;
        }
        track.ideaRhythms.AddItem(def.release());
    }
    if (use < 1 || use > track.ideaPhrases.CountItems() || use > 8 || rhythmUse < 0 || rhythmUse > 4 ||
        rhythmUse > track.ideaRhythms.CountItems() || arrangement < 0)
    {
        *why = "use must name 1 to 8 of its phrases, rhythmuse 0 to 4 of its rhythms";
        return false;
    }
    track.ideaPhraseCount = use;
    track.ideaArrangement = arrangement;
    track.ideaRhythmCount = rhythmUse;
    track.ideaVariationCount = 0;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <sources folder> <bundle folder>\n", argv[0]);
        return 2;
    }
    const std::string sources = argv[1];
    const std::string bundle = argv[2];
    RegisterPhraseBuiltIns();
    std::vector<Failure> failures;

    const std::string rhythmFolder = bundle + "/FactoryRhythms";
    {
        RhythmDB rhythms;
        for (const SourceLine& line : ReadSource(sources + "/FactoryRhythms.txt", "pattern", &failures))
        {
            // The library takes a rhythm's group from its folder, and a record from a file of this name is a
            // factory rhythm: one such list file per group folder.
            rhythms.SetRoot(GroupFile(rhythmFolder, line.group, RhythmDB::kFactoryFileName).c_str(), true);
            std::string why;
            std::unique_ptr<PhraseDef> def = BuildRhythm(line, &why);
            if (!def || !rhythms.AddRhythm(std::move(def), "", false))
                failures.push_back({"rhythm " + line.name, why.empty() ? "refused" : why});
        }
        if (failures.empty() && rhythms.Save() < 0) failures.push_back({rhythmFolder, "cannot be written"});
    }

    const std::string phraseFolder = bundle + "/FactoryPhrases";
    {
        PhraseDB phrases;
        for (const SourceLine& line : ReadSource(sources + "/FactoryPhrases.txt", "notes", &failures))
        {
            phrases.SetRoot(GroupFile(phraseFolder, line.group, "Phrases.vqPHRS").c_str(), true);
            std::string why;
            std::unique_ptr<PhraseDef> def = BuildPhrase(line, &why);
            if (!def)
                failures.push_back({"phrase " + line.name, why});
            else
                phrases.AddPhraseDef(false, std::move(def), "", false);
        }
        if (failures.empty() && phrases.Save() < 0) failures.push_back({phraseFolder, "cannot be written"});
    }

    const std::string templateFolder = bundle + "/Templates";
    vq::os::CreateFolderPath(templateFolder);
    {
        const std::string path = sources + "/SongTemplates.txt";
        PropertyList reader(path.c_str(), false, false);
        if (reader.Status() != 0) failures.push_back({path, "cannot be read"});
        for (int number = 1; reader.Status() == 0 && !reader.AtEnd(); ++number)
        {
            Song song;
            std::string why;
            PString name;
            reader.GetString("name", &name);
            const std::string file = templateFolder + "/" +
                                     std::string(library_paths::SafeNameComponent(name.View()).View()) +
                                     ".vqCOMP";
            if (!BuildTemplate(reader, song, &why))
                failures.push_back({path + " record " + std::to_string(number), why});
            else if (song.Save(file.c_str()) != 0)
                failures.push_back({file, "cannot be written"});
            if (reader.NextLine() < 0) break;
        }
    }

    const std::string trackTemplateFolder = bundle + "/" + TrackTemplateDB::kFolderName;
    {
        const std::string path = sources + "/TrackTemplates.txt";
        PropertyList reader(path.c_str(), false, false);
        if (reader.Status() != 0) failures.push_back({path, "cannot be read"});
        TrackTemplateDB templates(trackTemplateFolder.c_str());
        Song song;
        for (int number = 1; reader.Status() == 0 && !reader.AtEnd(); ++number)
        {
            PString name;
            PString kind;
            int32_t volume = 100;
            reader.GetString("name", &name);
            reader.GetString("kind", &kind);
            reader.GetInt32("volume", &volume, 0);
            const int32_t type = TrackTypeOfKind(std::string(kind.View()));
            if (name.IsEmpty() || type < 0)
                failures.push_back(
                    {path + " record " + std::to_string(number), "needs a name and a known kind"});
            else
            {
                Track track(type, 0, nullptr, &song, false);
                track.SetName(name.String());
                track.SetVolume(static_cast<float>(volume) / 100.0f);
                if (templates.SaveTrack(&track, name.String(), "") < 0)
                    failures.push_back({trackTemplateFolder, "cannot be written"});
            }
            if (reader.NextLine() < 0) break;
        }
    }

    const std::string ideaFolder = bundle + "/" + IdeaDB::kFolderName;
    vq::os::CreateFolderPath(ideaFolder);
    {
        std::vector<Failure> again; // the factory sources' own faults are reported above
        const std::vector<SourceLine> phraseLines =
            ReadSource(sources + "/FactoryPhrases.txt", "notes", &again);
        const std::vector<SourceLine> rhythmLines =
            ReadSource(sources + "/FactoryRhythms.txt", "pattern", &again);
        const std::string path = sources + "/IdeaPresets.txt";
        PropertyList reader(path.c_str(), false, false);
        if (reader.Status() != 0) failures.push_back({path, "cannot be read"});
        Song song;
        for (int number = 1; reader.Status() == 0 && !reader.AtEnd(); ++number)
        {
            PString name;
            reader.GetString("name", &name);
            Track track(Track::kTypeMIDI, 0, nullptr, &song, false);
            std::string why;
            if (name.IsEmpty())
                failures.push_back({path + " record " + std::to_string(number), "needs a name"});
            else if (!BuildIdeaPreset(reader, phraseLines, rhythmLines, track, &why))
                failures.push_back({path + " record " + std::to_string(number), why});
            else
            {
                const std::string file =
                    ideaFolder + "/" + std::string(library_paths::SafeNameComponent(name.View()).View());
                std::string error;
                if (track_idea::Save(track, file, &error).empty()) failures.push_back({file, error});
            }
            if (reader.NextLine() < 0) break;
        }
    }

    const std::string curveFolder = bundle + "/" + MIDICCCurvePreset::kFolderName;
    {
        const std::string path = sources + "/CurvePresets.txt";
        PropertyList reader(path.c_str(), false, false);
        if (reader.Status() != 0) failures.push_back({path, "cannot be read"});
        MIDICCCurvePresetDB presets(curveFolder.c_str());
        for (int number = 1; reader.Status() == 0 && !reader.AtEnd(); ++number)
        {
            PString name, group;
            std::string why;
            std::unique_ptr<MIDICCCurvePreset> preset = BuildCurvePreset(reader, &name, &group, &why);
            if (!preset)
                failures.push_back({path + " record " + std::to_string(number), why});
            else if (presets.AddPreset(preset.release(), group.String(), name.String()) < 0)
                failures.push_back({curveFolder, "cannot be written"});
            if (reader.NextLine() < 0) break;
        }
    }
    if (failures.empty())
    {
        // Reading a preset files it under its group through a "group2" tag, which every later save writes:
        // ship the presets as the program writes them back, so a user's first save changes no shipped byte.
        MIDICCCurvePresetDB reread(curveFolder.c_str());
        for (DatabaseRecord* record : reread.Records())
            reread.MarkRecordChanged(record);
        if (reread.Save() < 0) failures.push_back({curveFolder, "cannot be written"});
    }

    for (const Failure& failure : failures)
        std::fprintf(stderr, "MakeDefaultData: %s: %s\n", failure.where.c_str(), failure.why.c_str());
    return failures.empty() ? 0 : 1;
}
