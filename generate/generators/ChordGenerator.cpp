/*
 * Turns the target phrase's rhythm into chords: every live rhythm event yields one note per
 * description in the note set, followed by one bass note per octave bit set in the mask. The note
 * set and the mask are read once, before the note list is cleared, and then serve all hits. The
 * rhythm itself is only read. Without an instance the run changes nothing.
 */
#include "generate/generators/ChordGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/PitchGeneratorSupport.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"

namespace chord_generator_detail
{
namespace
{
constexpr int32_t kChordNotes = 0;
constexpr int32_t kAddBass = 1;
constexpr uint32_t kGeneratedBass = PhraseNoteEvent::kGenerated | PhraseNoteEvent::kBassSemi;
constexpr int kBassOctaves = 4;
} // namespace
} // namespace chord_generator_detail

void RunChordGenerator(PhraseController& controller, const RunTarget& target, RenderContext&)
{
    using namespace chord_generator_detail;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t length = instance->GetLength();
    const TArray<PhraseNoteEvent> notes = ReadNoteSet(controller, kChordNotes);
    // Only the four octave bits mean anything; anything a file or envelope adds above them is ignored.
    const auto mask =
        static_cast<uint32_t>(ReadGeneratorInt(controller, kAddBass, instance->GetPosition(), 0, 0xFFFF)) &
        0xF;

    // Any negative length reaches Clear as the single value -1.
    def.notes.Clear(length >= 0 ? length : -1);
    for (const PhraseNoteEvent* hit : LiveRhythmEvents(def.rhythm))
    {
        for (const PhraseNoteEvent& description : notes)
        {
            PhraseNoteEvent note = NoteAtHit(*hit);
            SetNoteFields(note, description, PhraseNoteEvent::kGenerated);
            def.notes.AddEvent(note);
        }
        for (int octave = 0; octave < kBassOctaves; ++octave)
        {
            if ((mask & (1u << octave)) == 0) continue;
            PhraseNoteEvent& bass = def.notes.AddEvent();
            bass = NoteAtHit(*hit);
            bass.flags = kGeneratedBass;
            // Bit 0 gives octave -1 and bit 3 gives -4, so a mask of 5 adds bass notes at -1 and
            // -3.
            bass.oct = static_cast<int8_t>(-1 - octave);
        }
    }
}
