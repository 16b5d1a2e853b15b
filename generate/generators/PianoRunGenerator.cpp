/*
 * Turns each rhythm event into the chord notes of one figure step. RunPianoRunGenerator reads the
 * settings, picks an up and a down figure through FiguresOf, and walks the rhythm with four pieces
 * of state: the place in the figure, the octave shift, the events played in the current direction,
 * and the direction itself. The figures are fixed tables of chord note numbers, so the harmony at
 * each event decides the pitches. Notes are appended as the walk goes and sorted at the end.
 */
#include "generate/generators/PianoRunGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/MelodyHarmony.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <span>

namespace
{
namespace piano_run_parameter
{
// Indexes of this generator's parameters in the controller; they must match the order in which the
// controller holds them.
enum : int
{
    kTechnique = 0,
    kDirection = 1,
    kUpRange = 2,
    kDownRange = 3,
};
} // namespace piano_run_parameter

// One chord note of a step: counted from 1 at the root, with its octave.
struct RunNote
{
    int8_t note;
    // Relative to the run's current shift, not an absolute octave.
    int8_t octave;
};

// The notes struck together at one rhythm event (unused entries have note 0).
struct RunStep
{
    // Entries left out of a table's braces are zero-initialized, which is what marks them as
    // unused.
    RunNote notes[3];
};

using RunFigure = std::span<const RunStep>;

constexpr RunStep kStraddleUp[] = {{{{1, 0}, {3, 0}}}, {{{2, 0}}},         {{{2, 0}, {4, 0}}},
                                   {{{3, 0}}},         {{{3, 0}, {2, 1}}}, {{{4, 0}}}};
constexpr RunStep kStraddleDown[] = {{{{1, 0}, {3, 0}}}, {{{2, 0}}},           {{{2, 0}, {3, -1}}},
                                     {{{4, -1}}},        {{{4, -1}, {2, -1}}}, {{{3, -1}}}};
constexpr RunStep kStraddleShortUp[] = {{{{1, 0}, {3, 0}}}, {{{2, 0}, {4, 0}}}, {{{3, 0}, {2, 1}}}};
constexpr RunStep kStraddleShortDown[] = {{{{1, 0}, {3, 0}}}, {{{2, 0}, {3, -1}}}, {{{4, -1}, {2, -1}}}};
constexpr RunStep kBreakup21Up[] = {{{{2, 0}, {3, 0}}}, {{{1, 0}}},         {{{3, 0}, {4, 0}}},
                                    {{{2, 0}}},         {{{1, 1}, {2, 1}}}, {{{3, 0}}}};
constexpr RunStep kBreakup21Down[] = {{{{2, 0}, {3, 0}}}, {{{1, 0}}},           {{{1, 0}, {2, 0}}},
                                      {{{3, -1}}},        {{{3, -1}, {4, -1}}}, {{{2, -1}}}};
constexpr RunStep kBreakup31Up[] = {{{{2, 0}, {3, 0}, {4, 0}}}, {{{1, 0}}},
                                    {{{3, 0}, {4, 0}, {2, 1}}}, {{{2, 0}}},
                                    {{{1, 1}, {2, 1}, {3, 1}}}, {{{3, 0}}}};
constexpr RunStep kBreakup31Down[] = {{{{2, 0}, {3, 0}, {4, 0}}},   {{{1, 0}}},
                                      {{{1, 0}, {2, 0}, {3, 0}}},   {{{3, -1}}},
                                      {{{3, -1}, {4, -1}, {2, 0}}}, {{{2, -1}}}};
constexpr RunStep kWaterfall4Up[] = {{{{1, 0}}}, {{{2, 0}}}, {{{3, 0}}}, {{{4, 0}}}};
constexpr RunStep kWaterfall4Down[] = {{{{4, 0}}}, {{{3, 0}}}, {{{2, 0}}}, {{{1, 0}}}};
constexpr RunStep kWaterfall3Up[] = {{{{1, 0}}}, {{{2, 0}}}, {{{3, 0}}}};
constexpr RunStep kWaterfall3Down[] = {{{{3, 0}}}, {{{2, 0}}}, {{{1, 0}}}};
// Four groups of four, each starting one chord note higher than the last: 1 2 3 4, 2 3 4 1, 3 4 1
// 2, 4 1 2 3, with the wrapped notes an octave up.
constexpr RunStep kInversions4Up[] = {{{{1, 0}}}, {{{2, 0}}}, {{{3, 0}}}, {{{4, 0}}}, {{{2, 0}}}, {{{3, 0}}},
                                      {{{4, 0}}}, {{{1, 1}}}, {{{3, 0}}}, {{{4, 0}}}, {{{1, 1}}}, {{{2, 1}}},
                                      {{{4, 0}}}, {{{1, 1}}}, {{{2, 1}}}, {{{3, 1}}}};
constexpr RunStep kInversions4Down[] = {
    {{{4, 0}}}, {{{3, 0}}}, {{{2, 0}}},  {{{1, 0}}},  {{{3, 0}}}, {{{2, 0}}},  {{{1, 0}}},  {{{4, -1}}},
    {{{2, 0}}}, {{{1, 0}}}, {{{4, -1}}}, {{{3, -1}}}, {{{1, 0}}}, {{{4, -1}}}, {{{3, -1}}}, {{{2, -1}}}};
// The same idea in three groups of three: 1 2 3, 2 3 1, 3 1 2.
constexpr RunStep kInversions3Up[] = {{{{1, 0}}}, {{{2, 0}}}, {{{3, 0}}}, {{{2, 0}}}, {{{3, 0}}},
                                      {{{1, 1}}}, {{{3, 0}}}, {{{1, 1}}}, {{{2, 1}}}};
constexpr RunStep kInversions3Down[] = {{{{3, 0}}},  {{{2, 0}}}, {{{1, 0}}},  {{{2, 0}}}, {{{1, 0}}},
                                        {{{3, -1}}}, {{{1, 0}}}, {{{3, -1}}}, {{{2, -1}}}};

struct RunFigures
{
    RunFigure up;
    RunFigure down;
};

// The chord size only matters to techniques 4 and 5; the others use one table for any chord.
// Technique 5 takes the default branch. The returned spans view constants that live as long as the
// program.
RunFigures FiguresOf(int technique, bool fourNotes)
{
    switch (technique)
    {
    case 0:
        return {kStraddleUp, kStraddleDown};
    case 1:
        return {kStraddleShortUp, kStraddleShortDown};
    case 2:
        return {kBreakup21Up, kBreakup21Down};
    case 3:
        return {kBreakup31Up, kBreakup31Down};
    case 4:
        return fourNotes ? RunFigures{kWaterfall4Up, kWaterfall4Down}
                         : RunFigures{kWaterfall3Up, kWaterfall3Down};
    default:
        return fourNotes ? RunFigures{kInversions4Up, kInversions4Down}
                         : RunFigures{kInversions3Up, kInversions3Down};
    }
}

constexpr uint32_t kPianoRunNoteFlags = 0x841;
} // namespace

void RunPianoRunGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    namespace P = piano_run_parameter;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t at = instance->GetPosition();
    const int technique = ReadGeneratorInt(controller, P::kTechnique, at, 0, 5);
    const int direction = ReadGeneratorInt(controller, P::kDirection, at, 0, 5);
    const int upRange = ReadGeneratorInt(controller, P::kUpRange, at, 1, 1 << 20);
    const int downRange = ReadGeneratorInt(controller, P::kDownRange, at, 1, 1 << 20);
    GeneratorDrawState(controller, 1);

    const int32_t length = GeneratorFillLength(controller, instance->GetLength(), &context);
    const PhraseNoteList rhythm = def.rhythm;
    // Any negative length is passed on as -1.
    def.notes.Clear(length >= 0 ? length : -1);
    PhraseNoteList& notes = def.notes;

    const BasicChord* startChord = context.GetChordAt(at);
    // Decided once, from the chord at the phrase start; later chords change the pitches but not
    // the figure. Without a chord the three-note figures are used.
    const bool fourNotes = startChord != nullptr && startChord->voicedNotes.Count() >= 4;
    const RunFigures figures = FiguresOf(technique, fourNotes);
    // Even directions start upward, odd ones downward. 0 and 1 go one way and stop, 2 and 3 turn
    // once and stop after the second leg, 4 and 5 keep turning until the rhythm ends.
    bool up = direction == 0 || direction == 2 || direction == 4;
    RunFigure figure = up ? figures.up : figures.down;
    size_t position = 0;
    int shift = 0;
    int counter = 0;
    for (const PhraseNoteEvent& hit : rhythm.events)
    {
        // The figure is used up, so it starts over an octave further along. With the four-note
        // rising waterfall, the fifth event plays note 1 with shift 1.
        if (position == figure.size())
        {
            position = 0;
            shift += up ? 1 : -1;
        }
        const auto tick = static_cast<int32_t>(int64_t{at} + hit.start);
        // Looked up per event, so a chord change inside the phrase is followed.
        const MelodyChordNotes chord = ChordNotesOf(context.GetChordAt(tick), context.GetScaleAt(tick));
        const auto chordSize = static_cast<int>(chord.resolved.size());
        for (const RunNote& note : figure[position].notes)
        {
            if (note.note == 0) continue;
            const int octave = note.octave + shift;
            // A long run walks out of MIDI's notes: those notes are left out.
            if (chordSize > 0)
            {
                // Note numbers beyond the chord's size wrap into the next octave. On a three-note
                // chord, note 4 has index 3, giving resolved[0] plus 12 * (1 + octave).
                const int index = note.note - 1;
                const int pitch = chord.resolved[static_cast<size_t>(index % chordSize)] +
                                  12 * (index / chordSize + octave);
                if (pitch < 0 || pitch > 127) continue;
            }
            // Start and length come from the hit; the pitch fields and the level are overwritten,
            // so the rhythm's own accents do not carry over.
            PhraseNoteEvent event = hit;
            event.flags = kPianoRunNoteFlags;
            event.note_index = static_cast<int8_t>(note.note - 1);
            event.oct = static_cast<int8_t>(octave);
            event.steps = 0;
            event.semi = 0;
            event.level = PhraseNoteEvent::kStrongAccent;
            notes.AddEvent(event);
        }
        // Advances even when notes of the step were left out for their pitch, so the figure stays
        // in time with the rhythm.
        ++position;
        ++counter;
        if (direction == 0 && counter >= upRange) break;
        if (direction == 1 && counter >= downRange) break;
        // A leg is over. The shift is kept, so the way back begins in the octave the run has
        // reached. With an up range of 4, the four-note waterfall plays 1 2 3 4 and then 4 3 2 1
        // in the same octave, because resetting position here keeps the end-of-figure test above
        // from shifting first.
        if (direction >= 2 && counter >= (up ? upRange : downRange))
        {
            // The second leg has just ended: downward for direction 2, upward for direction 3.
            if ((direction == 2 && !up) || (direction == 3 && up)) break;
            up = !up;
            figure = up ? figures.up : figures.down;
            position = 0;
            counter = 0;
        }
    }
    notes.SortEvents();
}
