/*
 * Turns the live rhythm events into right-hand chord notes and then adds the left hand. Mode 0
 * plays block chords, modes 1 to 29 one arpeggio tone per hit; Voicing supplies the tones as
 * chord-note indexes with octaves, and RightHandNote joins them to a hit's timing and level. Up to
 * four extensions are laid over this. The right hand is written even when it is switched off, and
 * purged only after the left hand has been added.
 */
#include "generate/generators/PianoChordPatternGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/PitchGeneratorSupport.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"

#include <array>
#include <string_view>

namespace piano_pattern_detail
{
namespace
{
constexpr int32_t kHands = 0;
constexpr int32_t kPosition = 1;
constexpr int32_t kMode = 2;
constexpr int32_t kPlacements[4] = {3, 5, 7, 9}; // 7th, 9th, 11th, 13th
constexpr int32_t kDrops[4] = {4, 6, 8, 10};
constexpr int32_t kBass = 11;
constexpr int32_t kBassVelocity = 12;
constexpr int32_t kRootless = 17;

constexpr uint32_t kLeftHandOn = 0x80;
constexpr uint32_t kRightHandOn = 0x100;
constexpr uint32_t kBothHands = kLeftHandOn | kRightHandOn;
constexpr int32_t kLastMode = 29;
constexpr uint32_t kRightHandFlags =
    PhraseNoteEvent::kGenerated | PhraseNoteEvent::kNonExistent | PhraseNoteEvent::kChordTone;

// The arpeggio patterns of modes 1 .. 29, written as chord tones: '1' is voicing note 0, '3' note 1, '5'
// note 2, '7' note 3.
constexpr std::string_view kPatterns[kLastMode + 1] = {
    "",     "135",  "153",  "315",   "351",  "513",  "531",  "1353", "1535", "3151",
    "3515", "5131", "5313", "31531", "1357", "1537", "7531", "7351", "357",  "375",
    "537",  "573",  "735",  "753",   "3575", "3757", "5373", "5737", "7353", "7535",
};

// A tone relative to the chord: index ends up in the event's note_index and octave in its oct, so
// no absolute pitch is fixed here.
struct ToneRef
{
    int8_t index = 0;
    int8_t octave = 0;
};

int32_t VoicingIndex(char digit)
{
    switch (digit)
    {
    case '3':
        return 1;
    case '5':
        return 2;
    case '7':
        return 3;
    default:
        return 0;
    }
}

// The four voicing notes for a mode, a position (0 .. 3) and the rootless shift r.
std::array<ToneRef, 4> Voicing(int32_t mode, int32_t position, int32_t r)
{
    const auto ref = [](int index, int octave) {
        return ToneRef{static_cast<int8_t>(index), static_cast<int8_t>(octave)};
    };
    // The patterns of these modes contain no '1', so slot 0 is never read and the position rotates
    // only the other three: position 1 puts indexes 2 and 3 in octave -1 and index 1 in octave 0.
    // The shift r is not applied.
    if (mode >= 18)
    {
        switch (position)
        {
        case 0:
            return {ref(0, -1), ref(1, -1), ref(2, -1), ref(3, -1)};
        case 1:
            return {ref(0, -1), ref(2, -1), ref(3, -1), ref(1, 0)};
        case 2:
            return {ref(0, -1), ref(3, -1), ref(1, 0), ref(2, 0)};
        default:
            return {ref(0, 0), ref(1, 0), ref(2, 0), ref(3, 0)};
        }
    }
    // From mode 14 the patterns use '7', so all four tones take part in the inversion. Below that
    // only slots 0 to 2 are read and must hold the three rotated tones: with r 0 and position 1
    // the indexes are 1, 2, 0, 3, against 1, 2, 3, 0 from mode 14.
    const bool sevenths = mode >= 14;
    switch (position)
    {
    case 0:
        return {ref(r, -1), ref(r + 1, -1), ref(r + 2, -1), ref(r + 3, -1)};
    case 1:
        return sevenths ? std::array{ref(r + 1, -1), ref(r + 2, -1), ref(r + 3, -1), ref(r, 0)}
                        : std::array{ref(r + 1, -1), ref(r + 2, -1), ref(r, 0), ref(r + 3, -1)};
    case 2:
        return sevenths ? std::array{ref(r + 2, -1), ref(r + 3, -1), ref(r, 0), ref(r + 1, 0)}
                        : std::array{ref(r + 2, -1), ref(r, 0), ref(r + 1, 0), ref(r + 3, -1)};
    default:
        return {ref(r, 0), ref(r + 1, 0), ref(r + 2, 0), ref(r + 3, 0)};
    }
}

PhraseNoteEvent RightHandNote(const PhraseNoteEvent& hit, ToneRef tone)
{
    PhraseNoteEvent note;
    note.start = hit.start;
    note.start_offset = hit.start_offset;
    note.length = hit.length;
    note.level = hit.level;
    note.flags = kRightHandFlags;
    note.note_index = tone.index;
    note.oct = tone.octave;
    return note;
}
} // namespace
} // namespace piano_pattern_detail

void RunPianoChordPatternGenerator(PhraseController& controller, const RunTarget& target,
                                   RenderContext& context)
{
    using namespace piano_pattern_detail;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t start = instance->GetPosition();

    auto hands = static_cast<uint32_t>(ReadGeneratorInt(controller, kHands, start, 0, 0xFFFF));
    if ((hands & 1u) != 0)
    {
        // A pattern never set up plays both hands from now on.
        hands = kBothHands;
        // The stored value becomes 0x180, whose lowest bit is clear, so a later run that reads it
        // back does not enter this branch.
        controller.SetParamValue(kHands, static_cast<float>(kBothHands));
    }
    int32_t position = ReadGeneratorInt(controller, kPosition, start, -1, 3);
    if (position < 0) position = 3;
    int32_t mode = ReadGeneratorInt(controller, kMode, start, -1, kLastMode + 1);
    // Stored modes the panel cannot choose play rhythmic chords.
    if (mode < 0 || mode > kLastMode) mode = 0;
    const bool rootless = ReadGeneratorValue(controller, kRootless, start) != 0.0f;
    std::array<int32_t, 4> placements{};
    std::array<ToneRef, 4> extensions{};
    for (int x = 0; x < 4; ++x)
    {
        placements[static_cast<size_t>(x)] = ReadGeneratorInt(controller, kPlacements[x], start, -1000, 1000);
        const bool drop = ReadGeneratorValue(controller, kDrops[x], start) != 0.0f;
        extensions[static_cast<size_t>(x)] =
            ToneRef{static_cast<int8_t>(3 + x), static_cast<int8_t>(drop ? -1 : 0)};
    }
    const std::array<ToneRef, 4> voicing = Voicing(mode, position, rootless ? 1 : 0);
    // A rootless voicing takes index 3 from the first extension: the tone is the same, but its
    // octave follows that extension's drop option instead of the position.
    const auto voiced = [&](int32_t k)
    {
        const ToneRef tone = voicing[static_cast<size_t>(k)];
        return rootless && tone.index == 3 ? extensions[0] : tone;
    };

    const int32_t length = instance->GetLength();
    def.notes.Clear(length >= 0 ? length : -1);
    const std::vector<const PhraseNoteEvent*> hits = LiveRhythmEvents(def.rhythm);
    if (mode == 0)
    {
        for (const PhraseNoteEvent* hit : hits)
        {
            // Slots 0 to 2 hold indexes 0, 1 and 2 in some order at every position, or 1, 2 and 3
            // when rootless. The placements play no part in this mode: the extensions sound on
            // every hit.
            for (int32_t k = 0; k < 3; ++k)
                def.notes.AddEvent(
                    RightHandNote(*hit, rootless ? voiced(k) : voicing[static_cast<size_t>(k)]));
            // Rootless voicings already play the 7th in place of the root: it is not added a second time.
            for (size_t x = rootless ? 1 : 0; x < extensions.size(); ++x)
                def.notes.AddEvent(RightHandNote(*hit, extensions[x]));
        }
    }
    else
    {
        const std::string_view pattern = kPatterns[mode];
        size_t cursor = 0;
        for (const PhraseNoteEvent* hit : hits)
        {
            const ToneRef tone = voiced(VoicingIndex(pattern[cursor]));
            // The pattern wraps by hits, not by bars: mode 7, "1353", plays 1 3 5 3 1 3 over six
            // hits.
            cursor = (cursor + 1) % pattern.size();
            def.notes.AddEvent(RightHandNote(*hit, tone));
            int32_t last = tone.index;
            for (int x = rootless ? 1 : 0; x < 4; ++x)
            {
                const int32_t placement = placements[static_cast<size_t>(x)];
                // A placement of -1, -2 or -3 hangs the extension on hits whose tone has index 0,
                // 1 or 2. As last then becomes 3 or more, at most one extension joins a hit this
                // way, the lowest x winning when two share a placement.
                if (placement >= -3 && placement <= -1 && last == -1 - placement)
                {
                    def.notes.AddEvent(RightHandNote(*hit, extensions[static_cast<size_t>(x)]));
                    last = extensions[static_cast<size_t>(x)].index;
                }
            }
        }
        for (int x = 0; x < 4; ++x)
        {
            const int32_t every = placements[static_cast<size_t>(x)];
            // A positive placement counts hits from the first: 3 adds the extension to hits 0, 3,
            // 6 and so on. Zero has to be skipped, as a step of 0 would never end the loop.
            if (every < 1) continue;
            for (size_t i = 0; i < hits.size(); i += static_cast<size_t>(every))
            {
                // Copying the whole hit also carries over the fields that RightHandNote leaves at
                // their defaults.
                PhraseNoteEvent note = *hits[i];
                note.flags = kRightHandFlags;
                note.note_index = extensions[static_cast<size_t>(x)].index;
                note.oct = extensions[static_cast<size_t>(x)].octave;
                def.notes.AddEvent(note);
            }
        }
    }

    const bool rightHand = (hands & kRightHandOn) != 0;
    // Left without a right hand, the notes stay until the left hand has followed them.
    if (!rightHand) def.notes.MarkEventsDeleted(0, length);
    if ((hands & kLeftHandOn) != 0)
    {
        PianoLeftHand left;
        left.bass = ReadGeneratorInt(controller, kBass, start, -1000, 1000);
        left.velocity = ReadGeneratorInt(controller, kBassVelocity, start, 0, 127);
        left.position = position;
        AddPianoLeftHand(def.notes, def.rhythm, left, length, GeneratorTicksPerBar(&context));
    }
    if (!rightHand) def.notes.PurgeDeletedEvents();
    // Extensions with a positive placement are added in passes that each start again at the first
    // hit, so notes are not added in time order.
    def.notes.SortEvents();
}
