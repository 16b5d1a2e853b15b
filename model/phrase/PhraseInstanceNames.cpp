#include "model/phrase/PhraseInstance.h"

#include "framework/TList.h"
#include "library/TextVariables.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"

#include <array>
#include <optional>
#include <string>

namespace
{
constexpr int32_t kTicksPerQuarter = 256;
constexpr int kPartLevel = 1;
constexpr int kLineLevel = 2;

// The variables of the three chord-name formats, in format order.
constexpr std::array<const char*, 3> kChordVariables = {"chords", "chordsr", "chordst"};

std::optional<std::string> FragmentName(Song& song, int32_t tick, int level)
{
    SongFragment* fragment = SongFragment::FindFragmentAt(tick, song.rootFragment, level);
    if (fragment == nullptr) return std::nullopt;
    return std::string(fragment->GetName().View());
}
} // namespace

void PhraseInstance::SetNameVariables()
{
    TextVariables::Set("name", definition.name.View());
    TextVariables::Set("length", std::to_string(definition.length / kTicksPerQuarter));

    Song* song = track != nullptr ? track->GetSong() : nullptr;
    if (song == nullptr || song->rootFragment == nullptr) return;
    song->UpdateStructure();
    if (auto line = FragmentName(*song, start, kLineLevel)) TextVariables::Set("line", *line);
    if (auto part = FragmentName(*song, start, kPartLevel)) TextVariables::Set("part", *part);

    // A chord that began before the phrase counts when the phrase starts inside it; a later one when it
    // begins before the phrase ends.
    const int64_t end = int64_t{start} + GetLinkedLength();
    TList<BasicChord*> chords;
    song->CollectChords(chords);
    std::array<std::string, kChordVariables.size()> texts;
    for (BasicChord* chord : chords)
    {
        const int64_t chordStart = chord->start;
        const bool overlaps = chordStart < start ? start < chordStart + chord->length : chordStart < end;
        if (!overlaps) continue;
        const Scale* scale = song->GetScaleAt(chord->start);
        for (size_t format = 0; format < kChordVariables.size(); ++format)
        {
            BasicChord copy = *chord;
            const PString name = copy.GetDisplayName(static_cast<uint32_t>(format), scale, true, false,
                                                     nullptr, false, false, nullptr);
            if (!texts[format].empty()) texts[format] += " - ";
            texts[format] += name.View();
        }
    }
    for (size_t format = 0; format < kChordVariables.size(); ++format)
        TextVariables::Set(kChordVariables[format], texts[format]);
}
