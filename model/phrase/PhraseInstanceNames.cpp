#include "model/phrase/PhraseInstance.h"

#include "library/TextVariables.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <string>
#include <utility>

namespace
{
constexpr int32_t kNameTicksPerQuarter = 256;
} // namespace

void PhraseInstance::SetNameVariables()
{
    TextVariables::Set("name", definition.name.View());
    TextVariables::Set("length", std::to_string(definition.length / kNameTicksPerQuarter));
    // The line and the part at the instance's start, each only where the structure has one there.
    const Song* song = track != nullptr ? track->song : nullptr;
    if (song != nullptr && song->rootFragment != nullptr)
    {
        for (const auto& [level, variable] : {std::pair{2, "line"}, std::pair{1, "part"}})
        {
            const SongFragment* fragment = SongFragment::FindFragmentAt(start, song->rootFragment, level);
            if (fragment != nullptr && fragment->level == level)
                TextVariables::Set(variable, fragment->name.View());
        }
    }
    // The chord names ("chords", "chordsr", "chordst") are not set yet: they need the chord display names of
    // the chord track under the instance.
}
