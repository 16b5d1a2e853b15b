/*
 * Builds the left hand in one of three ways, chosen by hand.bass: copies of chord notes already in
 * notes, copies of rhythm hits, or a figure repeated bar by bar. The tied way reads the right hand
 * out of the same list it appends to, so the right hand must be written first. Most figures are
 * tables of FigureNote entries found by code, while two regular patterns are computed in loops.
 * Every figure note passes through the add lambda, which drops empty notes and picks octave and
 * velocity, and then LeftHandNote, which fills in the event.
 */
#include "generate/generators/PianoChordPatternGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <span>

namespace piano_left_hand_detail
{
namespace
{
constexpr uint32_t kBassNote = PhraseNoteEvent::kGenerated | PhraseNoteEvent::kBass;
constexpr uint32_t kChordNote = PhraseNoteEvent::kGenerated | PhraseNoteEvent::kChordTone;

// How long a figure note lasts within a bar of n ticks.
enum class Span : uint8_t
{
    Given, // min(ticks, n)
    Bar,   // n
    // The bar minus 256 ticks: 768 in a bar of 1024.
    BarLessQuarter,
    // The bar minus 128 ticks: 896 in a bar of 1024.
    BarLessEighth,
};

// Which pitch a figure note asks for. Bass becomes a bass-flagged note; the others become chord
// tones, told apart by note_index.
enum class Tone : uint8_t
{
    Bass,
    Root,
    Third,
    Fifth,
};

struct FigureNote
{
    // Ticks from the start of the bar; the value is added as it stands, not scaled to the bar's
    // length.
    int32_t offset;
    // Read for Span::Given only.
    int32_t ticks;
    Span span;
    bool lower; // the lower bass octave, else the upper one
    Tone tone;
    bool fifthUp; // a fifth above the bass note ("+7")
    bool soft;    // three quarters of the bass velocity
};

constexpr FigureNote B(int32_t offset, int32_t ticks, bool lower, bool fifthUp = false)
{
    return {offset, ticks, Span::Given, lower, Tone::Bass, fifthUp, false};
}
// For notes whose length follows the bar: ticks is set to 0 because the span alone decides the
// length.
constexpr FigureNote Whole(int32_t offset, Span span, bool lower, bool fifthUp = false)
{
    return {offset, 0, span, lower, Tone::Bass, fifthUp, false};
}
constexpr FigureNote T(Tone tone, int32_t offset, int32_t ticks, bool lower, bool soft = false)
{
    return {offset, ticks, Span::Given, lower, tone, false, soft};
}

constexpr bool kUp = false;
constexpr bool kLo = true;
constexpr Tone kR = Tone::Root;
constexpr Tone k5 = Tone::Fifth;

constexpr FigureNote kOne[] = {Whole(0, Span::Bar, kUp)};
constexpr FigureNote kOnePlusEight[] = {Whole(0, Span::Bar, kUp), Whole(0, Span::Bar, kLo)};
// The tables are laid out for a bar of 1024 ticks. Here the last note ends at 936 + 87 = 1023, one
// tick before such a bar closes.
constexpr FigureNote kOneEightA[] = {B(0, 640, kUp), B(0, 640, kLo), B(680, 204, kUp), B(680, 204, kLo),
                                     B(936, 87, kUp)};
// In a bar of 1024 ticks the three notes last 768 each and enter 128 apart, covering 0 to 768, 128
// to 896 and 256 to 1024, so they build up into a held chord.
constexpr FigureNote kOneFiveEightA[] = {Whole(0, Span::BarLessQuarter, kLo),
                                         Whole(128, Span::BarLessQuarter, kLo, true),
                                         Whole(256, Span::BarLessQuarter, kUp)};
constexpr FigureNote kOneEightFiveA[] = {Whole(0, Span::Bar, kLo), B(512, 512, kUp), B(768, 256, kLo, true)};
constexpr FigureNote kOneEightC[] = {Whole(0, Span::Bar, kLo), B(128, 256, kUp), B(384, 256, kUp),
                                     B(640, 256, kUp), B(896, 128, kUp)};
constexpr FigureNote kEightFiveOne[] = {Whole(0, Span::Bar, kUp), Whole(128, Span::BarLessEighth, kLo, true),
                                        B(256, 256, kLo), B(512, 512, kLo)};
constexpr FigureNote kOneEightFiveB[] = {Whole(0, Span::Bar, kLo), B(128, 256, kUp), B(384, 384, kUp),
                                         B(768, 256, kLo, true)};
constexpr FigureNote kOneEightB[] = {Whole(0, Span::Bar, kLo), B(128, 256, kUp), B(512, 256, kUp),
                                     B(768, 256, kUp)};
constexpr FigureNote kOneEightD[] = {B(0, 128, kLo), Whole(128, Span::BarLessEighth, kLo), B(0, 64, kUp),
                                     B(256, 128, kUp), B(512, 512, kUp)};
constexpr FigureNote kOneEightE[] = {Whole(0, Span::Bar, kLo), B(128, 768, kUp), B(896, 128, kUp)};
constexpr FigureNote kOneFiveEightB[] = {T(kR, 0, 640, kLo), T(kR, 768, 256, kLo), T(k5, 256, 128, kLo),
                                         T(k5, 512, 512, kLo), T(kR, 384, 640, kUp)};
constexpr FigureNote kOneFiveEightC[] = {T(kR, 0, 128, kLo),   T(kR, 128, 256, kLo), T(kR, 512, 256, kLo),
                                         T(k5, 256, 256, kLo), T(k5, 640, 256, kLo), T(kR, 384, 256, kUp),
                                         T(kR, 768, 256, kUp)};
constexpr FigureNote kOneFiveEightD[] = {T(kR, 0, 384, kLo),   T(kR, 512, 256, kLo), T(k5, 128, 384, kLo),
                                         T(k5, 640, 256, kLo), T(kR, 256, 384, kUp), T(kR, 768, 256, kUp)};
constexpr FigureNote kOnePlusFivePlusEightA[] = {
    T(kR, 0, 384, kLo), T(kR, 512, 384, kLo),       T(k5, 256, 256, kLo), T(k5, 512, 384, kLo),
    T(kR, 0, 128, kUp), T(kR, 256, 128, kUp, true), T(kR, 512, 128, kUp), T(kR, 768, 128, kUp, true)};
constexpr FigureNote kOnePlusFivePlusEightB[] = {
    T(kR, 0, 64, kLo),  T(kR, 128, 192, kLo), T(kR, 512, 384, kLo),
    T(k5, 0, 64, kLo),  T(k5, 128, 192, kLo), T(k5, 512, 384, kLo),
    T(kR, 0, 128, kUp), T(kR, 512, 64, kUp),  T(kR, 640, 192, kUp, true)};

constexpr int32_t kOctaveBass = -13; // "8-1-8-1..."
constexpr int32_t kAlberti = -19;

// Ties a value of the bass setting to its table.
struct Figure
{
    int32_t code;
    std::span<const FigureNote> notes;
};

// Codes -13 and -19 have no entry because AddPianoLeftHand computes those two patterns itself. A
// new code needs a row here, or it is taken as unknown and adds nothing.
constexpr Figure kFigures[] = {
    {-10, kOne},
    {-11, kOnePlusEight},
    {-12, kOneEightA},
    {-14, kOneFiveEightA},
    {-15, kOneEightFiveA},
    {-16, kOneEightC},
    {-17, kEightFiveOne},
    {-18, kOneEightFiveB},
    {-20, kOneEightB},
    {-21, kOneEightD},
    {-22, kOneEightE},
    {-23, kOneFiveEightB},
    {-24, kOneFiveEightC},
    {-25, kOneFiveEightD},
    {-26, kOnePlusFivePlusEightA},
    {-27, kOnePlusFivePlusEightB},
};

// Fills one event from already resolved values; fields not set here keep the defaults of
// PhraseNoteEvent. The velocity must lie in 0..127 to survive the cast to int8_t, which the
// caller's clamp ensures.
PhraseNoteEvent LeftHandNote(int64_t start, int64_t length, int8_t octave, Tone tone, bool fifthUp,
                             int32_t velocity)
{
    PhraseNoteEvent note;
    note.start = static_cast<int32_t>(start);
    note.length = static_cast<int32_t>(length);
    note.oct = octave;
    note.level = static_cast<int8_t>(velocity);
    // Seven semitones on top of the bass note make the fifth without asking the chord for its own.
    note.semi = fifthUp ? 7 : 0;
    switch (tone)
    {
    case Tone::Bass:
        note.flags = kBassNote;
        break;
    case Tone::Root:
        note.flags = kChordNote;
        break;
    case Tone::Third:
        note.flags = kChordNote;
        note.note_index = 1;
        break;
    case Tone::Fifth:
        note.flags = kChordNote;
        note.note_index = 2;
        break;
    }
    return note;
}
} // namespace
} // namespace piano_left_hand_detail

void AddPianoLeftHand(PhraseNoteList& notes, const PhraseNoteList& rhythm, const PianoLeftHand& hand,
                      int32_t length, int32_t barTicks)
{
    using namespace piano_left_hand_detail;
    if (hand.bass == 0) return;
    // Clamped first, because the level is stored in an int8_t and 128 would not fit.
    const int32_t velocity = std::clamp(hand.velocity, 0, 127);
    // Integer division rounds down: 100 gives 75 and 127 gives 95.
    const int32_t softVelocity = velocity * 3 / 4;
    // Position only matters as zero or above zero: above zero the two octaves are -1 and -2,
    // otherwise -2 and -3.
    const auto upper = static_cast<int8_t>(hand.position > 0 ? -1 : -2);
    const auto lower = static_cast<int8_t>(upper - 1);

    // Takes its argument by value, so the source event stays as it is. The copy keeps the timing
    // of its source; only flags, chord index, octave and level are replaced.
    const auto asBass = [&](PhraseNoteEvent note)
    {
        note.flags = kBassNote;
        note.note_index = 0;
        note.oct = upper;
        note.level = static_cast<int8_t>(velocity);
        return note;
    };

    // Tied modes: each right-hand chord note with the wanted index is doubled in the bass at the
    // same time.
    if (hand.bass >= -4 && hand.bass <= -1)
    {
        // Deleted right-hand notes still count: a left hand without a right hand follows where it would be.
        const int32_t wanted = -1 - hand.bass;
        // Taken once before the loop, since AddEvent appends to the list being read. With a live
        // count the loop would also visit the bass notes it has just added.
        const int32_t count = notes.CountEvents();
        for (int32_t i = 0; i < count; ++i)
        {
            const PhraseNoteEvent& note = notes.EventAt(i);
            if ((note.flags & PhraseNoteEvent::kChordTone) != 0 && note.note_index == wanted)
            {
                // The copy is complete before AddEvent runs, because note refers into the list
                // that is about to grow.
                const PhraseNoteEvent bass = asBass(note);
                notes.AddEvent(bass);
            }
        }
        return;
    }
    if (hand.bass >= 1)
    {
        // Counts live hits only, so a deleted hit neither sounds nor uses up a turn. With bass 2,
        // live hits 0, 2, 4 and so on get a note.
        int32_t index = 0;
        for (const PhraseNoteEvent& hit : rhythm.events)
        {
            if (hit.IsDeleted()) continue;
            if (index % hand.bass == 0) notes.AddEvent(asBass(hit));
            ++index;
        }
        return;
    }

    // Stays null for the two computed patterns; their branches below continue before figure is
    // dereferenced.
    const Figure* figure = nullptr;
    for (const Figure& f : kFigures)
        if (f.code == hand.bass) figure = &f;
    // A code that is neither in the table nor computed, such as -5 or -28, adds nothing.
    if (figure == nullptr && hand.bass != kOctaveBass && hand.bass != kAlberti) return;
    // The bar loop advances by barTicks, so zero or less would keep it from ever reaching length.
    if (barTicks <= 0) return;

    const auto add = [&](int64_t start, int64_t noteLength, bool low, Tone tone, bool fifthUp, bool soft)
    {
        // Notes a short bar leaves without length are not played.
        if (noteLength <= 0) return;
        notes.AddEvent(LeftHandNote(start, noteLength, low ? lower : upper, tone, fifthUp,
                                    soft ? softVelocity : velocity));
    };
    // A damaged length of millions of bars stops at the most events a list may store.
    for (int64_t bar = 0; bar < length && notes.CountEvents() < kMaxGeneratedEvents; bar += barTicks)
    {
        // The last bar may be cut short: a length of 2500 with bars of 1024 gives n = 1024, 1024
        // and 452.
        const int64_t n = std::min<int64_t>(barTicks, length - bar);
        if (hand.bass == kOctaveBass)
        {
            bool low = false;
            // Only full 256-tick notes are placed, so a remainder of 452 gets one note. The octave
            // alternates from the upper one and starts afresh in each bar.
            for (int64_t t = 0; n - t >= 256; t += 256, low = !low)
                add(bar + t, 256, low, Tone::Bass, false, false);
            continue;
        }
        if (hand.bass == kAlberti)
        {
            // Root, fifth, third, fifth over 1024 ticks, repeated in longer bars. What does not
            // fit comes out with a length of zero or less and is dropped by add: with n = 1536 the
            // second round starts at 1024 and keeps only its root and first fifth.
            for (int64_t t = 0; n - t >= 256; t += 1024)
            {
                add(bar + t, std::min<int64_t>(256, n - t), true, Tone::Root, false, false);
                add(bar + t + 256, std::min<int64_t>(256, n - t - 256), true, Tone::Fifth, false, false);
                add(bar + t + 512, std::min<int64_t>(256, n - t - 512), true, Tone::Third, false, false);
                add(bar + t + 768, std::min<int64_t>(256, n - t - 768), true, Tone::Fifth, false, false);
            }
            continue;
        }
        // Lengths are worked out against n, not barTicks, so a cut last bar shortens its notes.
        // With n = 256, BarLessQuarter gives 0 and add skips the note.
        for (const FigureNote& note : figure->notes)
        {
            int64_t noteLength = 0;
            switch (note.span)
            {
            case Span::Given:
                noteLength = std::min<int64_t>(note.ticks, n);
                break;
            case Span::Bar:
                noteLength = n;
                break;
            case Span::BarLessQuarter:
                noteLength = n - 256;
                break;
            case Span::BarLessEighth:
                noteLength = n - 128;
                break;
            }
            add(bar + note.offset, noteLength, note.lower, note.tone, note.fifthUp, note.soft);
        }
    }
}
