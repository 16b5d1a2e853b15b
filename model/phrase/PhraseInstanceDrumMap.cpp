#include "model/phrase/PhraseInstance.h"

#include "library/DrumMap.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr std::string_view kWeakWord = "drum";
constexpr std::array<std::string_view, 18> kQualifierWords = {
    "open",  "close", "closed", "mute", "low", "mid", "high", "short", "long",
    "pedal", "room",  "floor",  "elec", "808", "1",   "2",    "3",     "4"};
// Above this a drum of the new map counts as the same drum.
constexpr int kMatchThreshold = 3;

struct Abbreviation
{
    std::string_view word;
    std::string_view replacement;
    std::string_view appended; // empty: nothing appended
};
constexpr std::array<Abbreviation, 13> kAbbreviations = {{
    {"hi", "high", ""},
    {"lo", "low", ""},
    {"sd", "snare", ""},
    {"hh", "hi-hat", ""},
    {"bd", "bass", ""},
    {"electric", "elec", ""},
    {"bd1", "bass", "1"},
    {"bd2", "bass", "2"},
    {"lo-mid", "low", "mid"},
    {"low-mid", "low", "mid"},
    {"hi-mid", "high", "mid"},
    {"chh", "closed", "hi-hat"},
    {"ohh", "open", "hi-hat"},
}};

// One recorded drum: its name and note under the old map, and its note in the new one.
struct conv
{
    std::string name;
    int16_t old_note = 0;
    int16_t new_note = 0;
    bool matched = false;
};

std::vector<std::string> SplitNonEmpty(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= text.size())
    {
        const size_t end = std::min(text.find(separator, at), text.size());
        if (end > at) parts.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// Lower-cased, abbreviations spelled out; words an abbreviation stands for besides go to the end and are
// normalised in their turn.
std::vector<std::string> NormalizeDrumWords(std::string_view name)
{
    std::vector<std::string> words = SplitNonEmpty(name, ' ');
    for (size_t i = 0; i < words.size(); ++i)
    {
        std::string& word = words[i];
        for (char& c : word)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        for (const Abbreviation& abbreviation : kAbbreviations)
        {
            if (word != abbreviation.word) continue;
            word = std::string(abbreviation.replacement);
            if (!abbreviation.appended.empty()) words.emplace_back(abbreviation.appended);
            break;
        }
    }
    return words;
}

int WordScore(const std::string& word, const std::vector<std::string>& list)
{
    const bool found = std::find(list.begin(), list.end(), word) != list.end();
    const bool qualifier =
        std::find(kQualifierWords.begin(), kQualifierWords.end(), word) != kQualifierWords.end();
    if (qualifier) return found ? 3 : -2;
    if (word == kWeakWord) return found ? 1 : -1;
    return found ? 10 : -5;
}

int DrumNameScore(std::string_view entryName, std::string_view recordedName)
{
    const std::vector<std::string> a = NormalizeDrumWords(entryName);
    const std::vector<std::string> b = NormalizeDrumWords(recordedName);
    int score = 0;
    for (const std::string& word : a)
        score += WordScore(word, b);
    for (const std::string& word : b)
        score += WordScore(word, a);
    return score;
}

std::vector<conv> ReadRecords(std::string_view text)
{
    std::vector<conv> records;
    for (const std::string& piece : SplitNonEmpty(text, ';'))
    {
        const std::vector<std::string> parts = SplitNonEmpty(piece, '=');
        if (parts.size() != 2) continue;
        conv record;
        record.name = parts[0];
        record.old_note = static_cast<int16_t>(std::strtol(parts[1].c_str(), nullptr, 0));
        records.push_back(std::move(record));
    }
    return records;
}

const conv* FirstWithOldNote(const std::vector<conv>& records, int note)
{
    for (const conv& record : records)
        if (record.old_note == note) return &record;
    return nullptr;
}
} // namespace

int DrumNameMatchScore(std::string_view entryName, std::string_view recordedName)
{
    return DrumNameScore(entryName, recordedName);
}

void PhraseInstance::StoreDrumNames(drummap* map)
{
    drum_names = PString();
    if (map == nullptr) return;
    std::array<bool, 128> played{};
    for (const PhraseNoteEvent& note : rendered_notes.events)
        if (!note.IsDeleted() && note.note_rendered >= 0 && note.note_rendered <= 127)
            played[static_cast<size_t>(note.note_rendered)] = true;
    std::string text;
    for (int pitch = 0; pitch < 128; ++pitch)
    {
        if (!played[static_cast<size_t>(pitch)]) continue;
        if (map->shownCount < 0) map->UpdateVisibleNotes();
        for (int row = 0; row < std::min(map->shownCount, drummap::kTableSize); ++row)
        {
            if (map->shownNotes[row] != pitch) continue;
            const size_t entry = map->shownEntries[row];
            if (entry < map->entries.size())
            {
                const drumpreset& preset = map->entries[entry];
                text += preset.name;
                text += "=" + std::to_string(preset.note) + ";";
            }
            break;
        }
    }
    drum_names = PString(text.c_str(), static_cast<int>(text.size()));
}

void PhraseInstance::ConvertForNewDrumMap(drummap* map)
{
    if (drum_names.IsEmpty()) return;
    std::vector<conv> records = ReadRecords(drum_names.View());
    for (conv& record : records)
    {
        if (map == nullptr) break;
        int best = 0;
        const drumpreset* chosen = nullptr;
        for (const drumpreset& entry : map->entries)
        {
            const int score = DrumNameScore(entry.name, record.name);
            if (score > best)
            {
                best = score;
                chosen = &entry;
            }
        }
        if (chosen != nullptr && best > kMatchThreshold)
        {
            record.new_note = chosen->note;
            record.matched = true;
        }
    }

    // A drum the new map has no match for keeps its old note: moving it to note 0, or a generated phrase by
    // -60, would lose the drum altogether.
    if (definition.IsGenerated())
    {
        if (rendered_notes.CountEvents() > 0)
        {
            const int first = rendered_notes.EventAt(0).note_index;
            const conv* record = first >= 0 ? FirstWithOldNote(records, first) : nullptr;
            if (record != nullptr && record->matched)
                SetTransposeAndInversion(record->new_note - 60, -1, true);
        }
    }
    else
    {
        for (PhraseNoteEvent& note : definition.notes.events)
        {
            if (note.IsDeleted() || (note.flags & PhraseNoteEvent::kAbsolute) == 0 || note.note_index < 0)
                continue;
            const conv* record = FirstWithOldNote(records, note.note_index);
            if (record != nullptr && record->matched)
                note.note_index = static_cast<int8_t>(record->new_note & 0xFF);
        }
    }
    drum_names = PString();
}
