/*
 * Spreads a set of notes, treated as the strings of an instrument, over the events of a rhythm.
 * Bass strings first claim about one event per bar, then a repeating pattern of bit masks assigns
 * the upper strings to the remaining events, adding extra notes where a mask has several bits. The
 * pattern is either parsed from text or drawn from built-in rows by the number of upper strings.
 * Notes are inserted and sorted only after both passes, because these address events by index; the
 * optional sustain pass needs the sorted result.
 */
#include "generate/generators/FingerpickingGenerator.h"

#include "framework/PRandom.h"
#include "framework/TArray.h"
#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/AllowedNotes.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListRange.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>

namespace
{
namespace picking_parameter
{
enum : int
{
    kNotes = 0,
    kBass = 1,
    kRetrigger = 2,
    kSustain = 3,
    kPattern = 4,
};
} // namespace picking_parameter

// Each entry is one pattern step and each bit one upper string, bit 0 being the first in the play
// order. In kPick4b, 10 has bits 1 and 3 set, so two strings sound together.
constexpr uint32_t kPick2a[] = {1, 2};
constexpr uint32_t kPick3a[] = {1, 6};
constexpr uint32_t kPick3b[] = {1, 6, 1};
constexpr uint32_t kPick3c[] = {1, 2, 4};
constexpr uint32_t kPick3d[] = {1, 2, 4, 2};
constexpr uint32_t kPick3e[] = {1, 2, 1, 4};
constexpr uint32_t kPick4a[] = {1, 2, 4, 8};
constexpr uint32_t kPick4b[] = {1, 10, 4, 10};
constexpr uint32_t kPick4c[] = {1, 2, 4, 2, 8, 2};
constexpr uint32_t kPick4d[] = {1, 2, 1, 4, 1, 8};
constexpr uint32_t kPick4e[] = {1, 2, 5, 2, 9, 2};
constexpr uint32_t kPick4f[] = {1, 2, 4, 8, 4, 2};
constexpr uint32_t kPick5a[] = {1, 2, 4, 8, 16};
constexpr uint32_t kPick5b[] = {1, 2, 4, 8, 16, 4};
constexpr uint32_t kPick5c[] = {1, 2, 4, 1, 8, 16};
constexpr uint32_t kPick5d[] = {1, 2, 4, 2, 8, 2, 16, 2};
constexpr uint32_t kPick6a[] = {1, 2, 4, 8, 16, 32};
constexpr uint32_t kPick6b[] = {1, 2, 4, 1, 8, 16, 1, 32};
constexpr uint32_t kPick6c[] = {1, 2, 4, 2, 8, 2, 16, 32};

using PickPattern = std::span<const uint32_t>;
constexpr PickPattern kPickRow2[] = {kPick2a};
constexpr PickPattern kPickRow3[] = {kPick3a, kPick3b, kPick3c, kPick3d, kPick3e};
constexpr PickPattern kPickRow4[] = {kPick4a, kPick4b, kPick4c, kPick4d, kPick4e, kPick4f};
constexpr PickPattern kPickRow5[] = {kPick5a, kPick5b, kPick5c, kPick5d};
constexpr PickPattern kPickRow6[] = {kPick6a, kPick6b, kPick6c};

// Fewer than two upper strings still get the two-string row, so its masks may name a string that
// does not exist; the caller clamps those bits.
std::span<const PickPattern> PickRow(int upperStrings)
{
    if (upperStrings <= 2) return kPickRow2;
    if (upperStrings == 3) return kPickRow3;
    if (upperStrings == 4) return kPickRow4;
    if (upperStrings == 5) return kPickRow5;
    return kPickRow6;
}

constexpr int32_t kPickingQuarter = 256;
constexpr uint32_t kPickingChordFromTop = 0x201;

// Copies the pitch fields and flags only; start, length, level and expr stay those of the event.
void TakeTemplate(PhraseNoteEvent& event, const PhraseNoteEvent& string)
{
    event.note_index = string.note_index;
    event.flags = string.flags | PhraseNoteEvent::kGenerated;
    event.oct = string.oct;
    event.steps = string.steps;
    event.semi = string.semi;
}
} // namespace

// Turns text into one mask per token, with spaces between tokens and quotes around a token that
// contains spaces. Digit 6 maps to bit 0 and digit 1 to bit 5, so "64" gives 1 + 4 = 5. Empty or
// blank text gives an empty list, which the generator takes as a request for a built-in pattern.
std::vector<uint32_t> ParsePickingPattern(std::string_view text)
{
    std::vector<uint32_t> masks;
    size_t i = 0;
    while (i < text.size())
    {
        if (text[i] == ' ')
        {
            ++i;
            continue;
        }
        std::string token;
        if (text[i] == '"')
        {
            for (++i; i < text.size() && text[i] != '"'; ++i)
            {
                // An escaped quote is added to the token instead of closing it.
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') ++i;
                token += text[i];
            }
            // Steps over the closing quote. If the quote was never closed, this moves one past the
            // end, which the outer loop's test still handles.
            ++i;
        }
        else
            for (; i < text.size() && text[i] != ' '; ++i)
                token += text[i];
        uint32_t mask = 0;
        for (int string = 6; string >= 1; --string)
            if (token.find(static_cast<char>('0' + string)) != std::string::npos) mask |= 1u << (6 - string);
        // A token without a digit from 1 to 6 still counts as a step and plays bit 0, so no mask
        // is ever 0.
        masks.push_back(mask != 0 ? mask : 1);
    }
    return masks;
}

void RunFingerpickingGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    namespace P = picking_parameter;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t at = instance->GetPosition();

    int bassStrings = ReadGeneratorInt(controller, P::kBass, at, 0, 2);
    const int retrigger = ReadGeneratorInt(controller, P::kRetrigger, at, 0, 1 << 16);
    const bool sustain = ReadGeneratorInt(controller, P::kSustain, at, 0, 1) != 0;
    const PhraseParameter* patternParameter = controller.ParameterAt(P::kPattern);
    // The parameter is only dereferenced when the count shows that it exists; otherwise the text
    // stays empty.
    const std::string patternText = controller.CountParameters() > P::kPattern
                                        ? std::string(patternParameter->format.String())
                                        : std::string();
    TArray<PhraseNoteEvent> strings;
    if (const PhraseParameter* notesParameter = controller.ParameterAt(P::kNotes))
        ParseAllowedNotes(strings, notesParameter->format);
    // A note set that does not parse still plays: on the chord's lowest note.
    if (strings.IsEmpty())
    {
        PhraseNoteEvent root;
        root.flags = PhraseNoteEvent::kChordTone;
        root.note_index = 0;
        strings.Add(root);
    }
    RandomState state = GeneratorDrawState(controller, P::kBass);
    int32_t length = instance->GetLength();
    if (length == 0) length = def.rhythm.length;

    const std::vector<uint32_t> custom = ParsePickingPattern(patternText);
    TArray<int> order;
    if (custom.empty())
    {
        // Only the upper strings are shuffled, numbered from 0 without the bass strings, whose
        // count is added back when a string is looked up.
        for (int i = 0; i < std::max(0, strings.CountItems() - bassStrings); ++i)
            order.Add(i);
        ShuffleItems(order, &state);
    }
    else
    {
        // A custom pattern names strings by fixed number, so the order stays unshuffled and no
        // string is set aside for the bass. The set is filled up to six so that every mask bit has
        // a string of its own.
        bassStrings = 0;
        for (int i = 0; i < 6; ++i)
            order.Add(i);
        while (strings.CountItems() < 6)
        {
            PhraseNoteEvent string;
            string.flags = kPickingChordFromTop;
            string.note_index = static_cast<int8_t>(strings.CountItems());
            strings.Add(string);
        }
    }
    // Counted only now, since the custom branch can change both the strings and bassStrings.
    const int stringCount = strings.CountItems();
    const int upper = std::max(0, stringCount - bassStrings);

    def.notes = def.rhythm;
    PhraseNoteList& notes = def.notes;
    // Runs parallel to the events of notes, so nothing may be inserted, removed or sorted until
    // the pattern pass is done.
    std::vector<bool> isBass(static_cast<size_t>(notes.CountEvents()), false);

    if (bassStrings > 0)
    {
        const int64_t barLength = GeneratorTicksPerBar(&context);
        int64_t t = 0;
        int64_t lastRestart = 0;
        int b = 0;
        while (t < notes.length)
        {
            const int index = notes.FindFirstStartAtOrAfter(static_cast<int>(t));
            if (index < 0 || index >= notes.CountEvents()) break;
            // In a sparse rhythm two bars can find the same event; the later bass string then
            // overwrites the earlier one.
            TakeTemplate(notes.EventAt(index), *strings.ItemAt(b % bassStrings));
            isBass[static_cast<size_t>(index)] = true;
            t += barLength;
            // A restart cuts the bar short and returns to the first bass string. With bars of 1024
            // ticks and a retrigger of 6 beats, the search points are 0, 1024, 1536, 2560, 3072
            // and so on.
            if (retrigger > 0 && t >= lastRestart + int64_t{retrigger} * kPickingQuarter)
            {
                lastRestart += int64_t{retrigger} * kPickingQuarter;
                t = lastRestart;
                b = 0;
            }
            else
                ++b;
        }
    }

    std::vector<uint32_t> pattern = custom;
    if (pattern.empty())
    {
        const std::span<const PickPattern> row = PickRow(upper);
        // The draw is made on a copy, so state itself does not advance.
        RandomState peek = state;
        const float u = RandomFraction31(RandomStep(peek));
        // With four upper strings the row holds six patterns, and u at 0.5 selects index 3,
        // kPick4d. The upper bound covers a product that reaches the row's size.
        const auto choice = std::min(static_cast<size_t>(static_cast<float>(row.size()) * u), row.size() - 1);
        pattern.assign(row[choice].begin(), row[choice].end());
    }

    // Extra notes are collected apart, so the loop does not visit them and isBass keeps matching
    // the event indices.
    TArray<PhraseNoteEvent> added;
    size_t position = 0;
    // Counted in beats: a retrigger of 4 sends the pattern back to its first step at the first
    // non-bass event from tick 1024 on.
    int64_t nextRestart = retrigger;
    for (int e = 0; e < notes.CountEvents(); ++e)
    {
        // Bass events do not use up a pattern step.
        if (isBass[static_cast<size_t>(e)]) continue;
        PhraseNoteEvent& event = notes.EventAt(e);
        if (retrigger > 0 && event.start >= nextRestart * kPickingQuarter)
        {
            position = 0;
            nextRestart += retrigger;
        }
        const uint32_t mask = pattern[position];
        bool first = true;
        for (int s = 0; s < 6; ++s)
        {
            if ((mask & (1u << s)) == 0) continue;
            // With no upper string left every event plays on the bass strings.
            int string = 0;
            if (upper == 0)
                string = std::min(s, stringCount - 1);
            else
                string = std::min(*order.ItemAt(std::min(s, order.CountItems() - 1)) + bassStrings,
                                  stringCount - 1);
            // The lowest set bit takes over the event itself, and each further bit adds a note
            // with the same timing. A mask of 10 thus gives the event bit 1's string and adds one
            // extra for bit 3.
            if (first)
            {
                TakeTemplate(event, *strings.ItemAt(string));
                first = false;
                continue;
            }
            PhraseNoteEvent extra;
            extra.start = event.start;
            extra.start_offset = event.start_offset;
            extra.length = event.length;
            extra.level = event.level;
            extra.expr = event.expr;
            TakeTemplate(extra, *strings.ItemAt(string));
            added.Add(extra);
        }
        position = (position + 1) % pattern.size();
    }
    InsertShifted(notes, added, 0, -1);
    notes.SortEvents();

    if (sustain)
    {
        // Notes are grouped by note_index alone, so octave and flags play no part in which note
        // ends another.
        std::map<int, std::vector<int32_t>> starts; // ascending, as the list is sorted
        for (const PhraseNoteEvent& event : notes.events)
            starts[event.note_index].push_back(event.start);
        for (PhraseNoteEvent& event : notes.events)
        {
            const std::vector<int32_t>& same = starts[event.note_index];
            // Finds the first strictly later start, so notes that begin together do not cut each
            // other to nothing. Starts at 0 and 512 in a length of 1024 give two lengths of 512.
            const auto next = std::upper_bound(same.begin(), same.end(), event.start);
            const int64_t until = next != same.end() ? int64_t{*next} : int64_t{length};
            // An event that starts beyond the phrase length would come out negative and gets 0
            // instead.
            event.length = static_cast<int32_t>(std::max<int64_t>(until - event.start, 0));
        }
    }
}
