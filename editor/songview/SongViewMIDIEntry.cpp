/*
 * Runs the layer in which chords are entered into the master track's slots from a MIDI keyboard or
 * an on-screen one. Opening builds the widgets and a timer into one entry state, kept in
 * midi_entry, then registers for MIDI input. Each key event names the held notes: a growing chord
 * goes into the target slot at once, a shrinking one after a delay, and releasing the last key can
 * move the target to the next slot. Every chord written also rebuilds the list of scales that fit
 * it, whose links change the scale. Key events, the delayed action and closing take the window
 * lock before they touch the entry.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIKeyboard.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/MIDIEntryState.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/RunAsync.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/RTMidiEventHandler.h"
#include "theory/ChordDB.h"
#include "theory/PitchClass.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
constexpr int kFirstEntryKey = 36;
constexpr int kLastEntryKey = 95;
constexpr int64_t kReleaseDelayMicros = 1000000;
constexpr uint32_t kMIDIEntryLayerFlags = 0x210;
// Three columns of six make the eighteen, so both limits in UpdatePossibleScales are reached at
// the same entry; change them together.
constexpr int kMaxPossibleScales = 18;
constexpr int kScalesPerColumn = 6;
constexpr int kMaxScaleColumns = 3;
constexpr int32_t kEntryWholeSong = 0x7FFFFF;
// Where the jump setting and the collapse state live when the view has no song editor context.
int32_t gOwnJumpToNextChord = 1;
int32_t gOwnScaleGroupState = 0;
// Numbers the entries, so that a layer's close handler knows its own.
uint32_t gEntrySessions = 0;

// The window lock for as long as the scope lasts, when there is a window.
class EntryWindowLock
{
public:
    // Without a window, or when LockWindow fails, fLocked stays false and the destructor unlocks
    // nothing. The scope's body runs either way, so callers check their state for themselves.
    explicit EntryWindowLock(UIWindowBase* window)
        : fWindow(window), fLocked(window != nullptr && window->LockWindow())
    {
    }
    ~EntryWindowLock()
    {
        if (fLocked) fWindow->UnlockWindow();
    }
    // A copy would unlock the window a second time.
    EntryWindowLock(const EntryWindowLock&) = delete;
    EntryWindowLock& operator=(const EntryWindowLock&) = delete;

private:
    UIWindowBase* fWindow;
    bool fLocked;
};

bool MIDIKeyboardLayerCallback(void* view, uint32_t&, int32_t heldCount, const signed char* keys)
{
    // The pointer is the &fView that OpenMIDIKeyboardLayer registers together with this function;
    // CloseMIDIEntry has to pass the same pair to take it out again.
    static_cast<SongView*>(view)->fChordTools.MIDIEntryKeys(heldCount, keys);
    // The event goes on to the live target: the entry only listens.
    return false;
}

// The chord the library knows for the keys, or one it names for them.
BasicChord ChordForKeys(const unsigned char* pitches, int count)
{
    BasicChord chord;
    if (ChordDB* library = GetChordDB())
        library->FindOrCreateChord(pitches, count, &chord, false, false);
    else
    {
        // Callers collect their pitches in buffers of 128, one place per MIDI note, so the widened
        // copy needs no more.
        short wide[128];
        for (int i = 0; i < count; ++i)
            wide[i] = pitches[i];
        FindChordForPitches(wide, count, &chord, false);
    }
    return chord;
}

// Gives a copy, or a default Scale when there is no slot or no scale for it, so callers can pass
// its address on without a null check and without changing the slot's own scale.
Scale ScaleAt(SongFragment* slot)
{
    const Scale* scale = slot != nullptr ? slot->GetScale() : nullptr;
    return scale != nullptr ? *scale : Scale();
}

PString FullChordName(const BasicChord& chord, SongFragment* slot)
{
    BasicChord named(chord);
    Scale scale = ScaleAt(slot);
    return named.GetFullName(15, &scale, true, false, nullptr, true, false, 1.0f);
}

SongFragment* SlotAfter(SongFragment* slot)
{
    if (slot == nullptr || slot->song == nullptr) return nullptr;
    // A slot at 960 with length 480 is followed by the one found at 1440, provided that it starts
    // exactly there. A longer fragment merely covering 1440 is refused, and so is the slot itself,
    // which a zero length would find again.
    SongFragment* next = slot->song->GetFragmentAt(slot->start + slot->length, -1);
    return next != nullptr && next != slot && next->start == slot->start + slot->length ? next : nullptr;
}

// Whether the slot is still one of the song's chord slots: the song may have dropped it while the entry was
// open.
bool EntrySlotInSong(Song* song, SongFragment* slot)
{
    SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    if (root == nullptr || slot == nullptr) return false;
    SongFragment::List slots;
    root->CollectByLevel(slots, 3, 3);
    // Only addresses are compared and the slot is never dereferenced, so the question may be asked
    // about a slot that has already been deleted.
    for (int i = 0; i < slots.CountItems(); ++i)
        if (slots.ItemAt(i) == slot) return true;
    return false;
}

// The keyboard marks the chord's notes as they sound in the slot's scale.
void MarkChordNotes(UIKeyboard* keyboard, SongFragment* slot)
{
    keyboard->ClearAll();
    // The notes are calculated on a copy, so showing a chord leaves the slot's own one untouched.
    BasicChord chord(slot->chord);
    const Scale scale = ScaleAt(slot);
    chord.CalculateNotes(&scale);
    for (int16_t pitch : chord.notes)
        keyboard->SetSelection(pitch, 1);
}
} // namespace

void MasterTrackChordTools::OpenMIDIKeyboardLayer(SongFragment* slot, PRect cell)
{
    fView.NoteChordToolRequest("MIDI keyboard", slot, cell, 1);
    if (slot == nullptr) return;
    // One entry at a time: the earlier one gives up its callback, timer and recording mark before
    // a new state is built.
    CloseMIDIEntry();
    UIWindowBase* window = fView.ChordToolWindow();
    // The check boxes are bound to the addresses of these two integers, which therefore have to
    // outlive the layer. That is why the fallbacks are file-level variables and not locals.
    int32_t* jump =
        fView.chord_context != nullptr ? &fView.chord_context->jump_to_next_chord : &gOwnJumpToNextChord;
    int32_t* groupState = fView.chord_context != nullptr ? &fView.chord_context->scale_suggestions_group_state
                                                         : &gOwnScaleGroupState;

    auto state = std::make_unique<MIDIEntryState>();
    state->window = window;
    state->target = slot;
    state->session = ++gEntrySessions;
    auto* group = new UIElement(VERTICAL, "midientry", 0, 0.5f);
    group->SetSpacing(4);

    PFontManager* fonts = PFontManager::Get();
    PFont* big = fonts->GetFont(nullptr, 0, 2.0f * PFontManager::ScaleSize(1.0f), 0);
    state->label = new UIString(FullChordName(slot->chord, slot).String(), big, 0xF30000, false);
    if (big != nullptr) big->Release();
    state->label->SetName("chordname");
    group->AddChild(state->label);

    state->keyboard =
        new UIKeyboard(kFirstEntryKey, kLastEntryKey, static_cast<int>(PFontManager::ScaleSize(4.5f)), true);
    state->keyboard->target = slot;
    MarkChordNotes(state->keyboard, slot);
    // Attached after the chord's notes have been marked, so that filling the keyboard cannot be
    // taken for an edit by the user.
    state->keyboard->onChanged = [this](UIKeyboard* keyboard) { OnScreenKeyboardChanged(keyboard); };
    group->AddChild(state->keyboard);

    auto* jumpBox =
        new UICheckBox("Jump to next chord after chord entry from MIDI keyboard", 0u, nullptr, false);
    jumpBox->SetName("jump");
    jumpBox->SetHelpText("When you release the keys, the next chord becomes active.");
    jumpBox->BindState(jump);
    group->AddChild(jumpBox);

    auto* headingRow = new UIElement(HORIZONTAL, "scalesrow", 0, 0.5f);
    headingRow->SetSpacing(4);
    auto* toggle = new UICheckBox("", 0u, nullptr, false);
    toggle->SetName("scalestoggle");
    toggle->BindState(groupState);
    headingRow->AddChild(toggle);
    PFont* labelFont = fonts->GetSystemBoldFont();
    state->scalesHeading = new UIString("Possible Scales:", labelFont, 0xFF0000, false);
    if (labelFont != nullptr) labelFont->Release();
    state->scalesHeading->SetName("scalesheading");
    headingRow->AddChild(state->scalesHeading);
    group->AddChild(headingRow);

    state->scalesGroup = new UIElement(VERTICAL, "possiblescales", 0, 0.5f);
    state->scalesGroup->SetMargins(16, 0, 0, 0);
    // Folded, the group holds nothing (the heading still names the chord); unfolding fills it.
    toggle->SetClickHandler(
        [this](UIButton*)
        {
            // Asks the entry for its present target instead of capturing the slot, because a jump
            // after chord entry may have moved on to another one.
            if (midi_entry != nullptr) UpdatePossibleScales(midi_entry->target);
        });
    group->AddChild(state->scalesGroup);

    // The timer is started before anything is published. If that fails, midi_entry is still null
    // and the slot is not marked as recording, so deleting the unattached group is enough.
    auto timer = std::make_unique<MIDIEntryTimer>(midi_entry_clock);
    if (!timer->Start())
    {
        delete group;
        if (window != nullptr)
            UIWindowBase::ShowErrorFeedback(window, "The MIDI chord entry could not start a thread.");
        return;
    }
    state->timer = std::move(timer);
    // Lets the first key event take the naming path in MIDIEntryKeys even if it reports no held
    // keys.
    state->refresh = true;
    state->open = true;
    midi_entry = std::move(state);
    // The master track shows which chord the live input goes into.
    slot->recording = true;
    fView.Invalidate();
    // Has to come after the state has moved into midi_entry, since the method looks there for the
    // group it fills and returns early without it.
    UpdatePossibleScales(slot);

    const uint32_t id =
        OpenChordToolBubble(group, fView.ToWindowPoint(PPoint(cell.left, cell.bottom)), kMIDIEntryLayerFlags);
    if (id == 0)
    {
        // No window took the layer (its content is gone with it): there is no entry to feed.
        CloseMIDIEntry();
        return;
    }
    Layers().toolLayer = id;
    active_chord_tool = chord_tool::kMIDIKeyboard;
    // The layer's closing ends its own entry, never one opened after it.
    if (window != nullptr && id != 0)
        window->SetHandlerById(id,
                               [this, alive = fView.fAlive, session = midi_entry->session](uint32_t)
                               {
                                   // The flag is captured separately because the view may be gone
                                   // when the layer closes; it is tested before anything is
                                   // reached through this.
                                   if (!*alive) return;
                                   StopDueChordPreview(fView.editor);
                                   if (midi_entry != nullptr && midi_entry->session == session)
                                       CloseMIDIEntry();
                               });
    // Registered last, when the state is in place and the layer is open, so the first key event
    // already finds an entry to feed.
    RTMidiEventHandler::Get().AddMIDIInputCallback(MIDIKeyboardLayerCallback, &fView);
}

void MasterTrackChordTools::CloseMIDIEntry()
{
    // Closing twice does nothing the second time. That matters because a failed opening, the
    // layer's close handler and the next opening can each end up here.
    if (midi_entry == nullptr) return;
    // Input is cut off first, before the state it feeds is taken away.
    RTMidiEventHandler::Get().RemoveMIDIInputCallback(MIDIKeyboardLayerCallback, &fView);
    std::unique_ptr<MIDIEntryState> state;
    {
        // The state is moved out under the same lock that MIDIEntryKeys and the delayed action
        // take, so they find either a complete entry or none.
        EntryWindowLock lock(fView.ChordToolWindow());
        state = std::move(midi_entry);
        state->open = false;
        // The recording mark is cleared only if the slot is still found in the song; otherwise the
        // pointer may lead nowhere.
        if (EntrySlotInSong(fView.song, state->target)) state->target->recording = false;
    }
    if (*fView.fAlive) fView.Invalidate();
    if (state->timer == nullptr) return;
    // A due action may wait for the window lock that whoever closes the layer may hold: the timer is told
    // to stop now, and its thread is waited for elsewhere. The action finds the flag cleared and does
    // nothing.
    state->timer->RequestStop();
    // Shared ownership keeps the timer alive until the asynchronous Stop has returned, although
    // the rest of the state is destroyed when this method ends. If no asynchronous run can be had,
    // the wait happens here.
    std::shared_ptr<MIDIEntryTimer> timer(state->timer.release());
    if (!RunAsync([timer] { timer->Stop(); })) timer->Stop();
}

void MasterTrackChordTools::MIDIEntryKeys(int32_t heldCount, const signed char* keys)
{
    UIWindowBase* window = fView.ChordToolWindow();
    EntryWindowLock lock(window);
    // Read only once the lock is held, because CloseMIDIEntry empties midi_entry under it.
    MIDIEntryState* state = midi_entry.get();
    if (state == nullptr || !state->open || keys == nullptr) return;
    if (state->keyboard != nullptr)
    {
        state->keyboard->SetKeyStates(keys);
        state->keyboard->Invalidate();
    }
    SongFragment* slot = state->target;
    if (heldCount > 0 || state->refresh)
    {
        state->refresh = false;
        unsigned char pitches[128];
        int count = 0;
        // Walks the notes upwards, so the pitches come out in ascending order; entries of zero or
        // below count as not held.
        for (int note = 0; note < 128; ++note)
            if (keys[note] > 0) pitches[count++] = static_cast<unsigned char>(note);
        const BasicChord chord = ChordForKeys(pitches, count);
        if (state->label != nullptr) state->label->SetText(FullChordName(chord, slot).String());
        // Pressing three keys in turn gives counts 1, 2 and 3 against 0, 1 and 2 before, so the
        // chord is written as it grows. Letting one go gives 2 against 3, which changes the label
        // at once but leaves the slot to the timer. An equal count is treated like a release.
        if (state->previousHeld >= heldCount)
        {
            // A key went up: the chord is kept only when the hand rests on it for a second.
            MIDIEntryTimer* timer = state->timer.get();
            timer->Schedule(timer->Now() + kReleaseDelayMicros,
                            [this, window, timer, chord]
                            {
                                // The chord is the one captured at the release, while the slot is
                                // looked up when the action runs.
                                EntryWindowLock later(window);
                                // Checked after the lock is obtained, since the layer may have
                                // closed during the wait. The timer's own flag is needed besides
                                // midi_entry, which may by then hold a newer entry with another
                                // timer.
                                if (!timer->IsRunning() || midi_entry == nullptr || !midi_entry->open) return;
                                SetMIDIEntryChord(chord, midi_entry->target);
                            });
        }
        else if (chord.intervals.Count() > 1)
            SetMIDIEntryChord(chord, slot);
        state->previousHeld = heldCount;
        return;
    }

    // With the last key up, a pending release action is dropped. A triad let go key by key within
    // a second thus stays in the slot whole, not as the two notes or one that were held last.
    state->timer->Cancel();
    if (state->label != nullptr) state->label->SetText("-");
    // Nothing is held now: the next key starts a new chord, which sounds into the slot as it grows.
    state->previousHeld = 0;
    const int32_t jump =
        fView.chord_context != nullptr ? fView.chord_context->jump_to_next_chord : gOwnJumpToNextChord;
    // chordSet is true once a chord has been written for this target, so a single stray note does
    // not move the entry on.
    if (jump != 0 && state->chordSet && slot != nullptr)
    {
        SongFragment* next = SlotAfter(slot);
        // At the last slot, or before a gap, the entry stays where it is. The marks are cleared on
        // slot before they are set on next, so they end up set even when both are the same.
        if (next == nullptr) next = slot;
        slot->selected = false;
        slot->recording = false;
        next->selected = true;
        next->recording = true;
        state->target = next;
        fView.Invalidate();
        // OnScreenKeyboardChanged writes to the keyboard's own target, so that has to move along
        // with the entry's.
        if (state->keyboard != nullptr) state->keyboard->target = next;
        state->chordSet = false;
        UpdatePossibleScales(next);
    }
    if (state->target != nullptr && state->target->song != nullptr)
        state->target->song->InvalidateTracks(0, kEntryWholeSong, true);
    if (fView.chord_context != nullptr)
        fView.chord_context->NotifyAsync("FragmentDataChanged", state->target, true);
}

bool MasterTrackChordTools::SetMIDIEntryChord(const BasicChord& chord, SongFragment* slot)
{
    // The delayed action passes its chord on without counting, so this check keeps a lone
    // remaining note from replacing the slot's chord.
    if (slot == nullptr || chord.intervals.Count() < 2) return false;
    BasicChord placed(chord);
    // The chord found for the keys knows nothing of its place: start and length come from the
    // slot, and the notes are recalculated in the slot's scale.
    placed.start = slot->start;
    placed.length = slot->length;
    const Scale scale = ScaleAt(slot);
    placed.CalculateNotes(&scale);
    // Stored before UpdatePossibleScales runs, which reads the chord back from the slot.
    slot->chord = placed;
    if (midi_entry != nullptr) midi_entry->chordSet = true;
    UpdatePossibleScales(slot);
    if (slot->song != nullptr) slot->song->InvalidateTracks(0, kEntryWholeSong, true);
    if (fView.chord_context != nullptr) fView.chord_context->NotifyAsync("FragmentDataChanged", slot, true);
    return true;
}

// Writes whatever is selected on the on-screen keyboard into its target slot, with no minimum
// number of notes. It leaves chordSet alone, so clicking keys here does not by itself cause a jump
// at the next MIDI release.
void MasterTrackChordTools::OnScreenKeyboardChanged(UIKeyboard* keyboard)
{
    auto* slot = static_cast<SongFragment*>(keyboard->target);
    if (slot == nullptr) return;
    unsigned char pitches[128];
    const int count = keyboard->CollectSelected(pitches, 128);
    BasicChord chord = ChordForKeys(pitches, count);
    chord.start = slot->start;
    chord.length = slot->length;
    const Scale scale = ScaleAt(slot);
    chord.CalculateNotes(&scale);
    slot->chord = chord;
    const PString name = FullChordName(chord, slot);
    if (midi_entry != nullptr && midi_entry->label != nullptr) midi_entry->label->SetText(name.String());
    UpdatePossibleScales(slot);
    if (slot->song != nullptr) slot->song->InvalidateTracks(0, kEntryWholeSong, true);
    if (fView.chord_context != nullptr) fView.chord_context->NotifyAsync("FragmentDataChanged", slot, true);
    if (fView.editor != nullptr)
    {
        BasicChord named(chord);
        fView.editor->Do("Chord changed to '%s'",
                         named.GetDisplayNamePlain(15, &scale, true, false).String());
    }
}

// Rebuilds the heading and the list from the slot's present chord and scale. The heading is
// renewed even when the list is folded; the search for scales runs only when it is unfolded.
void MasterTrackChordTools::UpdatePossibleScales(SongFragment* slot)
{
    MIDIEntryState* state = midi_entry.get();
    if (state == nullptr || state->scalesGroup == nullptr || slot == nullptr) return;
    UIElement* group = state->scalesGroup;
    while (group->CountChildren() > 0)
        group->RemoveChild(group->ChildAt(0), false);
    Scale scale = ScaleAt(slot);
    BasicChord chord(slot->chord);
    chord.CalculateNotes(&scale);

    PString heading("Possible scales for ");
    heading += chord.GetDisplayNamePlain(0, &scale, true, false);
    heading += " (";
    heading += chord.GetFormulaText();
    heading += ") (";
    heading += chord.GetNoteNamesText(&scale);
    heading += "):";
    if (state->scalesHeading != nullptr) state->scalesHeading->SetText(heading.String());
    // The links hold plain pointers to these scales, so they are taken out of the group above
    // before the scales are destroyed.
    state->shownScales.clear();
    const int32_t unfolded = fView.chord_context != nullptr
                                 ? fView.chord_context->scale_suggestions_group_state
                                 : gOwnScaleGroupState;
    if (unfolded == 0)
    {
        if (UIElementWindow* window = group->Window()) window->RequestLayout(nullptr, 0, 0);
        return;
    }

    BasicChord resolved(slot->chord);
    resolved.ResolveScaleDegree(&scale);
    TList<Scale*> found;
    if (ScaleDB* library = GetScaleDB()) library->FindScalesForChord(&resolved, &found, false, false);
    std::vector<std::unique_ptr<Scale>> candidates;
    // Each scale found is taken into ownership here, so those that are not shown are freed when
    // the method returns.
    for (int i = 0; i < found.CountItems(); ++i)
        candidates.emplace_back(found.ItemAt(i));
    // Lower rank first, then fewer notes; full ties keep the library's order. A seven-note and a
    // five-note scale of rank 1 and a five-note one of rank 2 come out as five (rank 1), seven,
    // five (rank 2).
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const std::unique_ptr<Scale>& a, const std::unique_ptr<Scale>& b)
                     {
                         const int rankA = a->GetSortRank(), rankB = b->GetSortRank();
                         if (rankA != rankB) return rankA < rankB;
                         return a->intervals.Count() < b->intervals.Count();
                     });

    // Tested below with 0x800 >> pitch: E, pitch 4, is bit 0x080 and A, pitch 9, is 0x004.
    const int chordClasses = resolved.GetPitchClassSet();
    auto* columns = new UIElement(HORIZONTAL, "scalecolumns", 0, 0.5f);
    UIElement* column = new UIElement(VERTICAL, "scalecolumn", 0, 0.5f);
    int inColumn = 0;
    int columnCount = 0;
    for (std::unique_ptr<Scale>& candidate : candidates)
    {
        if (static_cast<int>(state->shownScales.size()) >= kMaxPossibleScales) break;
        // The plain pointer stays good after the move and while the vector grows, because only the
        // owning pointers change place, not the scale.
        Scale* shown = candidate.get();
        state->shownScales.push_back(std::move(candidate));
        auto* entry = new UIElement(VERTICAL, "scaleentry", 0, 0.5f);
        entry->SetSpacing(0);
        const std::string linkText = "[b]" + std::string(shown->GetName().String()) + "[/b]";
        auto* link = new UIURLString(
            linkText.c_str(), [this, slot, shown](UIURLString*) { ChoosePossibleScale(slot, *shown); },
            false);
        link->SetName("scalelink");
        entry->AddChild(link);
        std::string notes;
        for (int i = 0; i < shown->intervals.Count(); ++i)
        {
            // Wraps into one octave: root 9 with interval 3 gives 12, which becomes 0, a C.
            const int pitch = (shown->root + shown->intervals[i]) % 12;
            if (!notes.empty()) notes += ", ";
            const PString name = GetNoteName(pitch, false, shown, true);
            // The chord's pitch classes in the set's order: C is the highest bit.
            const bool inChord = (chordClasses & (0x800 >> pitch)) != 0;
            if (inChord) notes += "[c:00FF30]";
            notes += name.String();
            if (inChord) notes += "[/c]";
        }
        entry->AddChild(new UIString(notes.c_str(), nullptr, 0xFF0000, false));
        column->AddChild(entry);
        // A full column is handed over and an empty one begun at once. Eight scales therefore give
        // a column of six here and one of two, which is added after the loop.
        if (++inColumn == kScalesPerColumn)
        {
            columns->AddChild(column);
            columns->AddChild(new UIElement(PRect(0, 0, 20, 20), "scalespacer", 0, 20, 20, 20, 20, 0, 0.5f));
            column = new UIElement(VERTICAL, "scalecolumn", 0, 0.5f);
            inColumn = 0;
            if (++columnCount == kMaxScaleColumns) break;
        }
    }
    if (state->shownScales.empty()) column->AddChild(new UIString("(None Found)", nullptr, 0xFF0000, false));
    // With 6, 12 or 18 scales the column begun last is still empty. It has no parent that would
    // own it, so it is deleted here.
    if (column->CountChildren() > 0)
        columns->AddChild(column);
    else
        delete column;
    group->AddChild(columns);
    if (UIElementWindow* window = group->Window()) window->RequestLayout(nullptr, 0, 0);
}

void MasterTrackChordTools::ChoosePossibleScale(SongFragment* slot, const Scale& scale)
{
    if (slot == nullptr) return;
    SongFragment* supplier = nullptr;
    // Asks which fragment the slot's scale comes from, so the choice is made there and not as a
    // separate scale on the slot. If none supplies one, the song's root takes it, or the slot
    // itself when it has no song.
    slot->GetScale(0, &supplier);
    if (supplier == nullptr) supplier = slot->song != nullptr ? slot->song->rootFragment : slot;
    // Copied, because the chosen scale belongs to the entry's shownScales and goes with it. Its
    // name is still read below, so nothing before that may rebuild the list.
    supplier->scale = scale;
    supplier->scale.UpdateDegreeTable();
    if (slot->song != nullptr) slot->song->InvalidateTracks(0, kEntryWholeSong, true);
    if (fView.chord_context != nullptr)
        fView.chord_context->NotifyAsync("FragmentDataChanged", supplier, true);
    if (fView.editor != nullptr) fView.editor->Do("Scale changed to '%s'", scale.GetName().String());
    // The link that asked is in the layer: it goes after the click has been handled.
    if (UIWindowBase* window = fView.ChordToolWindow())
        fView.AfterThisEvent(window, [window] { window->CloseTopLayer(); });
}
