// Phrase and note selection over everything the element shows, its chord and scale, its snap and grid, the
// window it draws into and its size limits.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIElementWindow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace editing_flags;

namespace
{
// Fixed notes are left alone by every selection of the element.
bool IsSelectableNote(const PhraseNoteEvent& note)
{
    // Deleted events stay in the list as entries, so they are filtered here as well. The selecting
    // methods pass through this test before setting kSelected; deselecting does not use it.
    return !note.IsDeleted() && (note.flags & PhraseNoteEvent::kFrozen) == 0;
}

// Folds a pitch into 0 to 11. C++ keeps the sign of the left operand in %, so -1 % 12 is -1;
// adding 12 and folding again gives 11. For 64 the result is 4.
int SelectionPitchClass(int pitch)
{
    return ((pitch % 12) + 12) % 12;
}

bool ChordHoldsPitchClass(const BasicChord& chord, const Scale* scale, int pitchClass)
{
    // CalculateNotes fills in the notes, so it runs on a copy and the caller's chord stays as it
    // was. The scale is handed on as received.
    BasicChord resolved(chord);
    resolved.CalculateNotes(scale);
    for (int i = 0; i < resolved.notes.Count(); ++i)
        if (SelectionPitchClass(resolved.notes[i]) == pitchClass) return true;
    return false;
}

bool ScaleHoldsPitchClass(const Scale& scale, int pitchClass)
{
    // Intervals count from the root and may run past the octave: root 9 with interval 3 makes 12,
    // which folds to pitch class 0.
    for (int i = 0; i < scale.intervals.Count(); ++i)
        if (SelectionPitchClass(scale.root + scale.intervals[i]) == pitchClass) return true;
    return false;
}
} // namespace

// Appends to the list without emptying it first, so a caller can gather from several elements.
// Ghost instances are left out unless includeLinked is set.
void PhraseEditorElement2::CollectSelectedPhrases(TList<PhraseInstance*>& out, bool includeLinked) const
{
    for (PhraseInstance* instance : ShownInstances())
        if (instance->selected != 0 && (includeLinked || !instance->IsGhost())) out.AddItem(instance);
}

// Measures the distance between the end of the earlier phrase and the start of the later one. With
// phrases at 0 (length 768) and 1024 the gap is 256; an overlap of 256 scores the same because of
// the absolute value. The phrase passed in is a candidate too if it is selected, and scores its
// own length. The result is null when nothing is selected.
PhraseInstance* PhraseEditorElement2::FindNearestSelectedPhrase(PhraseInstance* instance) const
{
    if (instance == nullptr) return nullptr;
    std::vector<PhraseInstance*> candidates;
    if (tracks.CountItems() == 0)
    {
        candidates = ShownInstances();
    }
    else if (Track* first = tracks.ItemAt(0); first != nullptr)
    {
        // With tracks shown, only the first track's phrases compete. Null entries may get in here;
        // the scoring loop drops them.
        for (int i = 0; i < first->phrases.CountItems(); ++i)
            candidates.push_back(first->phrases.ItemAt(i));
    }
    PhraseInstance* nearest = nullptr;
    int64_t best = 0;
    for (PhraseInstance* candidate : candidates)
    {
        if (candidate == nullptr || candidate->selected == 0) continue;
        const bool candidateFirst = candidate->start <= instance->start;
        PhraseInstance* earlier = candidateFirst ? candidate : instance;
        PhraseInstance* later = candidateFirst ? instance : candidate;
        const int64_t gap =
            std::llabs(int64_t{later->start} - (int64_t{earlier->start} + earlier->GetLength()));
        // The strict comparison keeps the first of several equally near phrases.
        if (nearest == nullptr || gap < best)
        {
            nearest = candidate;
            best = gap;
        }
    }
    return nearest;
}

// Judges a phrase by its start alone, in the half-open range from..to: one that begins before from
// but reaches into the range is not taken. Adds to the existing selection.
void PhraseEditorElement2::SelectPhrasesInRange(int32_t from, int32_t to)
{
    for (PhraseInstance* instance : ShownInstances())
        if (instance->start >= from && instance->start < to) instance->selected = 1;
}

// A null name matches every phrase and a null track means all shown tracks. Without tracks the
// track argument plays no part, since the phrases then come from ShownInstances.
void PhraseEditorElement2::SelectPhrasesByName(Track* track, const char* name)
{
    auto matches = [name](PhraseInstance* instance)
    { return name == nullptr || std::strcmp(instance->definition.name.String(), name) == 0; };
    if (tracks.CountItems() == 0)
    {
        for (PhraseInstance* instance : ShownInstances())
            if (matches(instance)) instance->selected = 1;
        return;
    }
    for (int t = 0; t < tracks.CountItems(); ++t)
    {
        Track* shown = tracks.ItemAt(t);
        if (shown == nullptr || (track != nullptr && shown != track)) continue;
        for (int i = 0; i < shown->phrases.CountItems(); ++i)
            if (PhraseInstance* instance = shown->phrases.ItemAt(i); instance != nullptr && matches(instance))
                instance->selected = 1;
    }
}

// Clears phrase flags only and leaves the notes' selection, unlike DeselectAll. The result tells
// whether any flag was really set before.
bool PhraseEditorElement2::DeselectAllPhrases()
{
    bool changed = false;
    for (PhraseInstance* instance : ShownInstances())
    {
        changed |= instance->selected != 0;
        instance->selected = 0;
    }
    return changed;
}

bool PhraseEditorElement2::DeselectAllExceptTrack(Track* track)
{
    bool changed = false;
    for (PhraseInstance* instance : ShownInstances())
    {
        // The exemption holds only while the element shows tracks; without them each shown phrase
        // and its notes are cleared.
        if (tracks.CountItems() != 0 && instance->track == track) continue;
        changed |= instance->selected != 0;
        instance->selected = 0;
        if (PhraseNoteList* list = GetNoteList(instance); list != nullptr) changed |= ::DeselectAll(*list);
    }
    return changed;
}

bool PhraseEditorElement2::DeselectAll()
{
    bool changed = false;
    for (PhraseInstance* instance : ShownInstances())
    {
        changed |= instance->selected != 0;
        instance->selected = 0;
        // The leading :: is needed, because the plain name would find this member function, which
        // takes no list. With |= the call is made even when changed is already true.
        if (PhraseNoteList* list = GetNoteList(instance); list != nullptr) changed |= ::DeselectAll(*list);
    }
    return changed;
}

void PhraseEditorElement2::SelectAll()
{
    for (PhraseInstance* instance : ShownInstances())
    {
        instance->selected = 1;
        if (PhraseNoteList* list = GetNoteList(instance); list != nullptr)
            for (PhraseNoteEvent& note : list->events)
                if (IsSelectableNote(note)) note.flags |= PhraseNoteEvent::kSelected;
    }
}

// Adds to the selection the notes whose pitch class is in the chord, or with inside false those
// outside it. Notes on a song's track are judged by the chord and scale at their own tick, others
// by the element's current ones.
void PhraseEditorElement2::SelectNotesByChord(bool inside)
{
    for (PhraseInstance* instance : ShownInstances())
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        Song* song =
            tracks.CountItems() != 0 && instance->track != nullptr ? instance->track->GetSong() : nullptr;
        for (PhraseNoteEvent& note : list->events)
        {
            if (!IsSelectableNote(note)) continue;
            const BasicChord* chord = &currentChord;
            const Scale* scale = &currentScale;
            if (song != nullptr)
            {
                // Phrase start and note start are added in 64 bits and clamped, so an extreme
                // position ends at the limit of the 32-bit tick instead of overflowing.
                const int32_t tick = static_cast<int32_t>(
                    std::clamp<int64_t>(int64_t{instance->start} + note.start, INT32_MIN, INT32_MAX));
                chord = song->GetChordAt(tick);
                scale = song->GetScaleAt(tick);
                // Where the song has no chord, the note counts neither as inside nor as outside.
                if (chord == nullptr) continue;
            }
            // Comparing with inside serves both directions. Under a chord of classes 0, 4 and 7, a
            // rendered pitch of 61 gives class 1, which is not held, so it is selected only when
            // inside is false.
            if (ChordHoldsPitchClass(*chord, scale, SelectionPitchClass(note.note_rendered)) == inside)
                note.flags |= PhraseNoteEvent::kSelected;
        }
    }
}

void PhraseEditorElement2::SelectNotesByScale(bool inside)
{
    for (PhraseInstance* instance : ShownInstances())
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        Song* song =
            tracks.CountItems() != 0 && instance->track != nullptr ? instance->track->GetSong() : nullptr;
        for (PhraseNoteEvent& note : list->events)
        {
            if (!IsSelectableNote(note)) continue;
            const Scale* scale = &currentScale;
            if (song != nullptr)
            {
                const int32_t tick = static_cast<int32_t>(
                    std::clamp<int64_t>(int64_t{instance->start} + note.start, INT32_MIN, INT32_MAX));
                scale = song->GetScaleAt(tick);
                // The scale is dereferenced below, so a tick without one skips the note in both
                // directions.
                if (scale == nullptr) continue;
            }
            if (ScaleHoldsPitchClass(*scale, SelectionPitchClass(note.note_rendered)) == inside)
                note.flags |= PhraseNoteEvent::kSelected;
        }
    }
}

void PhraseEditorElement2::SelectNotesByLength(int32_t minTicks, int32_t maxTicks)
{
    for (PhraseInstance* instance : ShownInstances())
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        for (PhraseNoteEvent& note : list->events)
        {
            if (!IsSelectableNote(note)) continue;
            // Equal bounds ask for that exact length, as the half-open range would then be empty.
            // 64 to 128 takes a length of 64 but not 128; 128 to 128 takes only 128.
            const bool hit = minTicks == maxTicks ? note.length == minTicks
                                                  : note.length >= minTicks && note.length < maxTicks;
            if (hit) note.flags |= PhraseNoteEvent::kSelected;
        }
    }
}

void PhraseEditorElement2::SelectNote(PhraseInstance* instance, int index)
{
    PhraseNoteList* list = GetNoteList(instance);
    if (list == nullptr || index < 0 || index >= list->CountEvents()) return;
    PhraseNoteEvent& note = list->EventAt(index);
    if (IsSelectableNote(note)) note.flags |= PhraseNoteEvent::kSelected;
}

void PhraseEditorElement2::SetChord(const BasicChord* chord)
{
    currentChord = chord != nullptr ? *chord : BasicChord("tmp");
    // Resolving a degree reads currentScale, so the scale has to be in place before the chord is
    // set. The octave default comes after it and therefore sees the resolved chord.
    if (currentChord.degreeMode != 0) currentChord.ResolveScaleDegree(&currentScale);
    if (currentChord.kind == 0 && currentChord.octave < 0) currentChord.octave = 5;
}

void PhraseEditorElement2::ResolveOwnPitches(PhraseInstance* instance, bool renderMissing, bool editList)
{
    if (instance == nullptr) return;
    ResolveUnplacedPitches(*instance, instance->GetLength(), currentChord, currentScale, &leadInChord,
                           renderMissing, editList);
}

void PhraseEditorElement2::EncodeOwnPitch(const PhraseInstance* instance, int algorithm, int pitch,
                                          PhraseNoteEvent& note) const
{
    // Phrases on a track, or with the scale lock off, are encoded against the plain current chord.
    // Only a trackless, locked phrase goes on to the voice-led inversion below.
    if (instance == nullptr || instance->track != nullptr ||
        instance->lock_to_scale == PhraseInstance::kLockOff)
    {
        PhraseNoteEvent::EncodePitch(algorithm, pitch, &currentScale, &currentChord, &note.flags,
                                     &note.note_index, &note.steps, &note.semi, &note.oct);
        return;
    }
    BasicChord led;
    // The lead-in chord steers the choice of inversion only if it has voiced notes; otherwise null
    // is passed. If no voiced notes come out, the plain chord is used after all.
    FindBestChordInversion(&led, &currentChord, &currentScale,
                           leadInChord.voicedNotes.Count() > 0 ? &leadInChord : nullptr);
    if (led.voicedNotes.Count() == 0)
    {
        PhraseNoteEvent::EncodePitch(algorithm, pitch, &currentScale, &currentChord, &note.flags,
                                     &note.note_index, &note.steps, &note.semi, &note.oct);
        return;
    }
    EncodePitchInChord(algorithm, pitch, &currentScale, &led, &note.flags, &note.note_index, &note.steps,
                       &note.semi, &note.oct);
}

// An explicitly set window comes first, then the owner element's, then the element's own. Callers
// still test the result for null.
UIElementWindow* PhraseEditorElement2::GetWindow() const
{
    if (window != nullptr) return window;
    if (ownerElement != nullptr && ownerElement->Window() != nullptr) return ownerElement->Window();
    return Window();
}

namespace
{
bool ShiftHeld(UIElementWindow* window)
{
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    const uint32_t modifiers = platform != nullptr ? platform->GetModifiers() : GetModifiers();
    return (modifiers & (key_modifier::kShift | key_modifier::kLeftShift | key_modifier::kRightShift)) != 0;
}
} // namespace

int32_t PhraseEditorElement2::GetSnapTicks() const
{
    UIElementWindow* target = GetWindow();
    // Shift is tested before anything else, so it gives single-tick placement whatever snap is
    // set, even without a window or editor.
    if (ShiftHeld(target)) return 1;
    TESKEditor* editor = TESKEditor::Current();
    if (target == nullptr || editor == nullptr) return kTicksPerQuarter;
    if (fSnapValue > 0) return fSnapValue;
    const EditorOptionValues& options = editor->Options();
    // A positive own value has already been returned: zero follows the phrase editor's option and
    // a negative value the general one.
    return fSnapValue == 0 ? options.phraseEditorSnap : options.snap;
}

int32_t PhraseEditorElement2::GetGridTicks() const
{
    UIElementWindow* target = GetWindow();
    TESKEditor* editor = TESKEditor::Current();
    if (target == nullptr || editor == nullptr) return kTicksPerQuarter;
    if (fGridValue > 0) return fGridValue;
    const EditorOptionValues& options = editor->Options();
    // Same choice by sign as for the snap, but Shift has no effect here, and a grid option of zero
    // falls back to the matching snap option.
    if (fGridValue == 0)
        return options.phraseEditorGrid != 0 ? options.phraseEditorGrid : options.phraseEditorSnap;
    return options.grid != 0 ? options.grid : options.snap;
}

void PhraseEditorElement2::CalculateLimits()
{
    float width;
    if (fitWidth > 0)
    {
        width = fitWidth;
    }
    else
    {
        // At least one quarter is counted, so an empty or reversed view still gets a width. At 40
        // pixels per quarter, four quarters give 160 and an empty view 40.
        const double ticks =
            std::max<double>(static_cast<double>(viewEndTick) - viewStartTick, kTicksPerQuarter);
        width = static_cast<float>(std::floor(ticks * pixelsPerQuarter / kTicksPerQuarter + 0.5));
    }
    if ((flags & EF_LEFT_INSET) != 0) width += 6;

    float height;
    if ((flags & EF_COMPACT) != 0)
        height = PFontManager::ScaleSize(1.3f);
    else if (noteAreaHeight > 0)
        height = noteAreaHeight;
    else
        height = std::floor((topVisiblePitch - bottomVisiblePitch + 1) * rowHeight);
    SetPreferredSize(width, height);
    ApplyLimitsAndRules();
}
