#include "generate/variations/SelectedNoteVariations.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/NoteSelection.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

namespace
{
// A parameter's integer part; NaN reads as 0 and envelope values beyond the integers are held at their
// ends.
int ParameterInteger(float value)
{
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(std::trunc(value), -2.0e9f, 2.0e9f));
}

struct Choice
{
    int kind = 0;
    int value = 0;
};

Choice ReadChoice(const PhraseController& self, int32_t tick)
{
    return {ParameterInteger(self.ReadParameter(note_choice_param::kSelection, tick)),
            ParameterInteger(self.ReadParameter(note_choice_param::kValue, tick))};
}

// Removes the selected notes (indices clamped into the list) and restores start order.
void RemoveSelected(PhraseNoteList& notes, const TArray<int>& selected)
{
    const int n = notes.CountEvents();
    if (selected.IsEmpty() || n == 0) return;
    for (int i = 0; i < n; ++i)
    {
        PhraseNoteEvent& note = notes.EventAt(i);
        if (!note.IsDeleted()) note.flags &= ~PhraseNoteEvent::kHidden;
    }
    for (const int index : selected)
        notes.EventAt(std::clamp(index, 0, n - 1)).flags |= PhraseNoteEvent::kHidden;
    notes.RemoveHiddenEvents();
    notes.SortEvents();
}

// Splits each selected note in two halves. Highest index first, each note once: a copy is inserted behind
// its note, so the indices still to visit keep pointing at the notes that were chosen.
void DoubleSelected(PhraseNoteList& notes, const TArray<int>& selected,
                    const std::function<bool(int)>& inWindow)
{
    const int n = notes.CountEvents();
    if (selected.IsEmpty() || n == 0) return;
    std::vector<int> order;
    for (const int index : selected)
        order.push_back(std::clamp(index, 0, n - 1));
    std::sort(order.begin(), order.end(), std::greater<>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    // In a list in start order without deleted slots, putting each half behind the notes that start no later
    // is a merge of the halves into the list: one pass instead of a move of the list's tail per note.
    bool merge = true;
    for (int i = 0; i < n && merge; ++i)
        merge =
            !notes.EventAt(i).IsDeleted() && (i == 0 || notes.EventAt(i - 1).start <= notes.EventAt(i).start);
    std::vector<PhraseNoteEvent> seconds;
    for (const int index : order)
    {
        PhraseNoteEvent& note = notes.EventAt(index);
        if (!inWindow(note.start)) continue;
        PhraseNoteEvent second(note);
        const int32_t half = note.length >> 1;
        second.start =
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{note.start} + half, INT32_MIN, INT32_MAX));
        second.length = half;
        note.length = half;
        if (merge)
            seconds.push_back(std::move(second));
        else
            notes.InsertEventSorted(second, false);
    }
    if (seconds.empty()) return;
    // Halves of equal start stand in the order they were made, behind the list's notes of that start.
    const auto byStart = [](const PhraseNoteEvent& a, const PhraseNoteEvent& b) { return a.start < b.start; };
    std::stable_sort(seconds.begin(), seconds.end(), byStart);
    std::vector<PhraseNoteEvent> merged;
    merged.reserve(static_cast<size_t>(n) + seconds.size());
    std::merge(notes.events.begin(), notes.events.end(), seconds.begin(), seconds.end(),
               std::back_inserter(merged), byStart);
    notes.events.MakeEmpty();
    notes.events.SetCapacity(static_cast<int>(merged.size()));
    for (PhraseNoteEvent& event : merged)
        notes.events.Add(std::move(event));
}

// The instances a range run reaches, in the order and with the window PhraseController::Run uses.
template <typename Visit> void ForEachInWindow(const TrackRange& range, Visit visit)
{
    for (const RangePhrase& phrase : range.phrases)
    {
        const int64_t reach = int64_t{phrase.start} + std::min(phrase.start_offset, 0);
        if (reach >= range.end) break;
        if (phrase.instance != nullptr && int64_t{phrase.start} + phrase.linked_length >= range.start)
            visit(*phrase.instance);
    }
}

void RemoveNotesOf(const PhraseController& self, PhraseInstance& instance, bool absolute, RandomState& state)
{
    const Choice choice = ReadChoice(self, instance.GetPosition());
    TArray<int> selected;
    if (instance.SelectNotes(choice.kind, choice.value, selected, absolute, &state) > 0)
        RemoveSelected(instance.rendered_notes, selected);
}

void RemoveShortNotesOf(const PhraseController& self, PhraseInstance& instance, bool absolute,
                        RandomState& state)
{
    const int32_t tick = instance.GetPosition();
    const int minLength = ParameterInteger(self.ReadParameter(short_notes_param::kMinLength, tick));
    const int shortestToo =
        ParameterInteger(self.ReadParameter(short_notes_param::kRemoveShortestAtSameStart, tick));
    TArray<int> selected;
    if (instance.SelectNotes(note_selection::kShorterThan, minLength, selected, absolute, &state) > 0)
        RemoveSelected(instance.rendered_notes, selected);
    if (shortestToo == 0) return;
    selected.MakeEmpty();
    if (instance.SelectNotes(note_selection::kShortestAtSameStart, minLength, selected, absolute, &state) > 0)
        RemoveSelected(instance.rendered_notes, selected);
}

using PerInstance = void (*)(const PhraseController&, PhraseInstance&, bool, RandomState&);

void RunSelection(PhraseController& self, const RunTarget& target, PerInstance action)
{
    RandomState state = GeneratorDrawState(self, 0);
    if (target.instance != nullptr)
        action(self, *target.instance, false, state);
    else if (target.range != nullptr)
        // One copy of the state serves the whole walk, so each instance draws on from the one before.
        ForEachInWindow(*target.range,
                        [&](PhraseInstance& instance) { action(self, instance, true, state); });
}
} // namespace

void RemoveNoteCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    RunSelection(self, target, RemoveNotesOf);
}

void RemoveShortNotesCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    RunSelection(self, target, RemoveShortNotesOf);
}

void DoubleNoteCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    RandomState state = GeneratorDrawState(self, 0);
    if (target.instance != nullptr)
    {
        PhraseInstance& instance = *target.instance;
        const Choice choice = ReadChoice(self, instance.GetPosition());
        TArray<int> selected;
        instance.SelectNotes(choice.kind, choice.value, selected, false, &state);
        DoubleSelected(instance.rendered_notes, selected, [](int) { return true; });
        return;
    }
    if (target.range == nullptr) return;
    const TrackRange& range = *target.range;
    ForEachInWindow(range,
                    [&](PhraseInstance& instance)
                    {
                        const int64_t position = instance.GetPosition();
                        const Choice choice = ReadChoice(self, instance.GetPosition());
                        TArray<int> selected;
                        instance.SelectNotes(choice.kind, choice.value, selected, true, &state);
                        // On a track only the notes that start inside the window are split.
                        DoubleSelected(instance.rendered_notes, selected,
                                       [&](int start)
                                       {
                                           const int64_t song = position + start;
                                           return song >= range.start && song < range.end;
                                       });
                    });
}
