#include "model/phrase/PhraseInstance.h"

#include "library/TextVariables.h"

#include <string>

namespace
{
constexpr int32_t kNameTicksPerQuarter = 256;
} // namespace

void PhraseInstance::SetNameVariables()
{
    TextVariables::Set("name", definition.name.View());
    TextVariables::Set("length", std::to_string(definition.length / kNameTicksPerQuarter));
    // "line", "part" and the chord names ("chords", "chordsr", "chordst") come from the song structure and
    // the chord track at the instance's place; they are set once instances live on the tracks of a song.
}
