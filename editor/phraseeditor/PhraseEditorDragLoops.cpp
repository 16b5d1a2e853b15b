// The note drags of the piano roll: moving the selected notes in time and pitch, and stretching them, inside
// the window's local mouse loop. Each step edits the notes in place; the move also commits every step to the
// phrases so that what plays follows the pointer.
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseEditorLocks.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/GuitarPositionWord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/GuitarVoicing.h"
#include "theory/PitchClass.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIFloatingLabel.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>

using namespace editing_flags;

namespace
{
// Read by CommitDragStep: a phrase whose definition carries this bit is marked with the edited bit
// below at every commit, and its length is not refitted to its notes.
constexpr uint32_t kDragGeneratedDefinition = 0x100;
constexpr uint32_t kDragEditedDefinition = 0x200000;
// Seed for the running minimum of note starts in a step. If no selected note survives the step,
// this value itself is what the notesMoving callback receives.
constexpr int32_t kNoEarliestStart = 0x7FFFFF00;
constexpr int32_t kShortestDraggedLength = 16;
constexpr uint32_t kInKeyLabelColour = 0xFFA0E080;
constexpr uint32_t kOutOfKeyLabelColour = 0xFFFFC0C0;
// Bit of the notePreview option that lets a drag sound its notes; DragAudition stays silent when
// it is clear.
constexpr int32_t kMovingNotePreviewBit = 0x8;
constexpr float kLabelOffsetX = 16;
constexpr float kLabelOffsetY = -12;

// The floating label of a note drag, in the editor's label font (the bold face its labels use elsewhere).
void OpenDragLabel(std::optional<UIFloatingLabel>& label, UIWindowBase* window, PPoint at, const char* text,
                   bool inKey)
{
    // The font reference is given back once the label has been built with it; a missing font is
    // passed on as null and nothing is released.
    PFont* font = PFontManager::Get()->GetSystemBoldFont();
    label.emplace(window, at, text, inKey ? kInKeyLabelColour : kOutOfKeyLabelColour, font, 0, 4, 4);
    if (font != nullptr) font->Release();
}

// Asks the window's own platform for the modifier keys and falls back on the global query when
// there is no window or it has no platform.
uint32_t DragModifiers(UIElementWindow* window)
{
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    return platform != nullptr ? platform->GetModifiers() : GetModifiers();
}

// Turns a pixel distance into ticks, truncated towards zero. With 100 pixels per quarter, 50
// pixels give half of kTicksPerQuarter. The sign is kept, so a drag to the left gives negative
// ticks.
int32_t TicksForPixels(float pixels, float pixelsPerQuarter)
{
    const double ticks =
        static_cast<double>(pixels) / pixelsPerQuarter * PhraseEditorElement2::kTicksPerQuarter;
    // A zero scale makes the quotient infinite or NaN; the distance then counts as no movement.
    // The clamp below keeps the cast in range, since converting a double that does not fit an
    // int32_t is undefined.
    if (!std::isfinite(ticks)) return 0;
    return static_cast<int32_t>(std::clamp(ticks, -1e9, 1e9));
}

// Saturates instead of wrapping. Callers add in 64 bits first, so 2147483647 + 10 comes back as
// 2147483647 and not as a large negative tick.
int32_t HeldTo32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Whether the reference still names a note of its list: a callback may have shortened the list meanwhile.
PhraseNoteEvent* DraggedNote(const SelectedNoteRef& ref)
{
    // The reference is a list and an index, so this proves that a live note is there, not that it
    // is the same one. The lists must keep their order while a drag runs; the explicit sorts come
    // after the mouse loop has returned.
    if (ref.events == nullptr || ref.index < 0 || ref.index >= ref.events->CountEvents()) return nullptr;
    PhraseNoteEvent& note = ref.events->EventAt(ref.index);
    return note.IsDeleted() ? nullptr : &note;
}
} // namespace

// Counts the selected notes and, when out is given, appends a reference to each; null just counts.
// The array is not emptied first. The saved and savedPitch fields are left to the drag loops,
// which use them for different things.
int PhraseEditorElement2::CollectSelectedNotes(TArray<SelectedNoteRef>* out)
{
    int count = 0;
    auto collect = [&](PhraseInstance* instance)
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) return;
        for (int i = 0; i < list->CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = list->EventAt(i);
            // A frozen note is skipped even when it is selected, so no drag moves, stretches or
            // transposes it.
            if (note.IsDeleted() || (note.flags & PhraseNoteEvent::kSelected) == 0 ||
                (note.flags & PhraseNoteEvent::kFrozen) != 0)
                continue;
            ++count;
            if (out == nullptr) continue;
            SelectedNoteRef ref;
            ref.phrase = instance;
            ref.events = list;
            ref.index = i;
            out->Add(ref);
        }
    };
    if (tracks.CountItems() != 0)
    {
        for (int t = 0; t < tracks.CountItems(); ++t)
        {
            Track* track = tracks.ItemAt(t);
            if (track == nullptr) continue;
            // With tracks shown, an instance that has a source is passed over. The list of
            // instances used when there are no tracks has no such test.
            for (int i = 0; i < track->phrases.CountItems(); ++i)
                if (PhraseInstance* instance = track->phrases.ItemAt(i);
                    instance != nullptr && instance->source == nullptr)
                    collect(instance);
        }
    }
    else
    {
        for (int i = 0; i < instances.CountItems(); ++i)
            if (PhraseInstance* instance = instances.ItemAt(i); instance != nullptr) collect(instance);
    }
    return count;
}

// Rewrites how the note is described so that it will sound at target, a sounding pitch. It does
// not touch note_rendered: that follows when CommitDragStep renders the track or resolves the
// phrase's pitches.
void PhraseEditorElement2::RedescribeNote(PhraseInstance* instance, PhraseNoteEvent& note, int target) const
{
    if ((note.flags & PhraseNoteEvent::kAbsolute) != 0)
    {
        // An absolute note is stored before the instance's transposition. With a transposition of
        // 2, a target of 64 is stored as 62.
        note.note_index = static_cast<int8_t>(target - instance->GetTransposeAmount());
        return;
    }
    const int algorithm = DescriptionAlgorithm(instance);
    // The encoder is handed the address of the flags and may rewrite them, so the selection bit is
    // set aside here and put back at the end. Losing it would drop the note from the selection in
    // mid-drag.
    const uint32_t kept = note.flags & PhraseNoteEvent::kSelected;
    const int pitch = std::clamp(target, 0, 127);
    // A lane's note sounds under the harmony of the song where it lies: it is described against that.
    Song* song = instance->track != nullptr ? instance->track->GetSong() : nullptr;
    // The harmony is looked up only in lane mode, at the note's position in the song: a phrase at
    // 1920 with a note at 240 asks for tick 2160. Without a fragment, chord and scale stay null
    // and the note is described from the phrase's own pitches further down.
    SongFragment* fragment = mode == EM_LANE_EDIT && song != nullptr
                                 ? song->GetFragmentAt(HeldTo32(int64_t{instance->start} + note.start), -1)
                                 : nullptr;
    const BasicChord* chordThere = fragment != nullptr ? fragment->GetChord() : nullptr;
    const Scale* scaleThere = fragment != nullptr ? fragment->GetScale(0) : nullptr;
    // A phrase whose lock is on sounds the chord led from the one before: the note is described against
    // that voicing (the lock pass keeps a chord tone's pitch under it).
    BasicChord led;
    Scale ledScale;
    // The track is not tested again: a chord can only have been found through the song of a track
    // that exists.
    const bool locked = chordThere != nullptr && scaleThere != nullptr &&
                        instance->track->LedChordFor(*fragment, *instance, led, ledScale);
    if (locked) scaleThere = &ledScale;
    if (chordThere != nullptr && scaleThere != nullptr)
    {
        // The description is found against the chord as the phrase sounds it there, as rendering will
        // resolve it: a guitar track's fingering, or the chord's voicing, moved by the phrase's own
        // transposition and inversion (a guitar track keeps its fingering where "guitxpose" is off).
        const bool guitar = !locked && pitch_resolution::TrackUsesOwnGuitarVoicing(instance->track);
        BasicChord chord = locked ? led : *chordThere;
        if (guitar)
        {
            // ApplyGuitarVoicing works on a copy because the fragment's chord is shared with the
            // rest of the song and must not change for the sake of one note.
            BasicChord played(*chordThere);
            ApplyGuitarVoicing(played, &chord);
        }
        // A led chord keeps the notes LedChordFor gave it; otherwise they are calculated from the
        // chord and scale at this place before the phrase's transposition is applied to them.
        if (!locked) chord.CalculateNotes(scaleThere);
        std::array<int16_t, kChordMaxVoicedNotes> notes{};
        // The count is held to the array's size before the copy, and the same count is handed to
        // the transposition and to the span, so unused slots never reach the chord.
        const int count = std::min<int>(chord.voicedNotes.Count(), kChordMaxVoicedNotes);
        std::copy_n(chord.voicedNotes.begin(), count, notes.begin());
        TransposeChordNotes(instance->transpose_mode, instance->transpose_amount, count, notes.data(),
                            guitar);
        chord.voicedNotes.Assign(std::span<const int16_t>(notes.data(), static_cast<size_t>(count)));
        EncodePitchInChord(algorithm, pitch, scaleThere, &chord, &note.flags, &note.note_index, &note.steps,
                           &note.semi, &note.oct);
    }
    else
    {
        EncodeOwnPitch(instance, algorithm, pitch, note);
    }
    note.flags |= kept;
}

// Publishes the edited notes and has them rendered. The callers hold the song's locks around it.
// All definitions are written before any track is rendered, so a track with several dragged
// phrases is rendered once with all of them in place: three phrases on two tracks cost two
// renders.
void PhraseEditorElement2::CommitDragStep(const std::vector<PhraseInstance*>& phrases, bool keepPhraseLength)
{
    for (PhraseInstance* phrase : phrases)
    {
        if ((phrase->definition.flags & kDragGeneratedDefinition) != 0)
            phrase->definition.flags |= kDragEditedDefinition;
        else
            phrase->FitLengthToNotes(keepPhraseLength);
        // The length is copied after the fit above, so the definition gets it as the fit left it.
        phrase->definition.notes.length = phrase->edit_notes.length;
        phrase->definition.notes.events = phrase->edit_notes.events;
    }
    std::vector<Track*> rendered;
    for (PhraseInstance* phrase : phrases)
    {
        // A phrase without a track has no track render to work out its pitches, so they are
        // resolved directly. DragAudition and the next drag step read note_rendered and depend on
        // this.
        if (phrase->track == nullptr)
        {
            ResolveOwnPitches(phrase, true, true);
        }
        else if (std::find(rendered.begin(), rendered.end(), phrase->track) == rendered.end())
        {
            rendered.push_back(phrase->track);
            phrase->track->RenderPhrases(true);
        }
    }
    layoutDirty[0] = layoutDirty[1] = 1;
}

// Gives the preview renderer of the phrase only while it is playing. No renderer, no key, a lock
// that cannot be taken and a stopped preview all give null, so callers treat them alike. The
// renderer's lock covers the lookup and the playing test.
RTSongRenderer* PhraseEditorElement2::RunningPhrasePreview()
{
    if (renderer == nullptr || phrasePreviewKey == nullptr) return nullptr;
    PLock& lock = renderer->RendererLock();
    if (!lock.Lock()) return nullptr;
    RTSongRenderer* preview = renderer->FindRenderer(phrasePreviewKey);
    const bool playing = preview != nullptr && preview->IsPlaying();
    lock.Unlock();
    return playing ? preview : nullptr;
}

void PhraseEditorElement2::RefreshPhrasePreview()
{
    // A running preview works from a song of its own, which must be told that its tracks are out
    // of date before it picks up the committed notes. Nothing happens when no preview is playing.
    if (RTSongRenderer* preview = RunningPhrasePreview(); preview != nullptr)
        if (Song* song = preview->GetSong(); song != nullptr) song->InvalidateTracks(0, 0x7FFFFF, true);
}

// Levels from 0 to 127 are velocities already and pass through: 90 stays 90. Outside that range
// the two accent markers give 127 and 76, and anything else gives 100.
int32_t PhraseEditorElement2::AuditionVelocity(int level)
{
    if (level >= 0 && level <= 127) return level;
    if (level == PhraseNoteEvent::kStrongAccent) return 127;
    if (level == PhraseNoteEvent::kWeakAccent) return 76;
    return 100;
}

// Plays the notes through the hook if one is set, else through their tracks, else through the
// preview instrument. The hook replaces the output entirely and is not told about silenceFirst.
void PhraseEditorElement2::AuditionNotes(const std::vector<PhraseEditorAuditionNote>& notes, bool onTracks,
                                         bool silenceFirst)
{
    if (auditionOutput)
    {
        auditionOutput(notes, onTracks);
        return;
    }
    TESKEditor* editor = TESKEditor::Current();
    AudioRenderer* output = editor != nullptr ? editor->GetAudioRenderer() : nullptr;
    if (output == nullptr) return;
    if (onTracks)
    {
        // The song of the first note that has a track stands for all of them when the sounding
        // notes are stopped. Notes without a track are left out of the playing below.
        Song* song = nullptr;
        for (const PhraseEditorAuditionNote& note : notes)
            if (note.track != nullptr && song == nullptr) song = note.track->GetSong();
        if (silenceFirst) output->StopAllNotes(song);
        for (const PhraseEditorAuditionNote& note : notes)
            if (note.track != nullptr)
                output->PlayTrackNote(note.track, note.offset, note.length, note.pitch, note.velocity,
                                      AudioRenderer::kNoArticulation);
        return;
    }
    const PhraseEditorPreviewSource source = PreviewSource();
    if (source.setting == nullptr) return;
    const auto channel = static_cast<uint8_t>(source.channel);
    if (silenceFirst) output->InstrumentAllNotesOff(source.setting, channel);
    for (const PhraseEditorAuditionNote& note : notes)
        output->PreviewInstrumentNote(source.tempo, source.setting, channel, note.offset, note.length,
                                      note.pitch, note.velocity);
}

// Sounds the dragged notes as they now stand. It must follow CommitDragStep, because the pitch
// played is note_rendered, which is only brought up to date there.
void PhraseEditorElement2::DragAudition(const TArray<SelectedNoteRef>& selection, int32_t earliestStart,
                                        bool withOffsets)
{
    TESKEditor* editor = TESKEditor::Current();
    if (editor == nullptr || editor->Options().enablePreview == 0 ||
        (editor->Options().notePreview & kMovingNotePreviewBit) == 0)
        return;
    const bool onTracks = mode != EM_EDIT_NOTES;
    // While the phrase's own preview plays, RefreshPhrasePreview already makes the change heard,
    // so the notes are not sounded a second time over it.
    if (!onTracks && RunningPhrasePreview() != nullptr) return;
    std::vector<PhraseEditorAuditionNote> notes;
    for (const SelectedNoteRef& ref : selection)
    {
        const PhraseNoteEvent* note = DraggedNote(ref);
        if (note == nullptr || (onTracks && ref.phrase->track == nullptr)) continue;
        PhraseEditorAuditionNote played;
        // Offsets count from the earliest dragged note and keep the rhythm: a phrase at 960 with a
        // note at 240 and an earliest start of 960 gives 240. Without offsets the notes sound
        // together.
        played.offset = withOffsets ? HeldTo32(int64_t{ref.phrase->start} + note->start - earliestStart) : 0;
        played.length = note->length;
        played.pitch = note->note_rendered;
        played.velocity = AuditionVelocity(note->level);
        played.track = ref.phrase->track;
        notes.push_back(played);
    }
    AuditionNotes(notes, onTracks);
}

// Writes the note's name and whether it counts as in key. With drums, a named entry of the drum
// map for this pitch gives "drum (note)" and counts as in key; a filled map without one counts as
// out of key. An empty map leaves the answer of the scale.
void PhraseEditorElement2::DragLabelText(int pitch, float x, char* out, size_t size, bool* inKey) const
{
    char name[kNoteNameBufferSize];
    GetNoteNameWithOctave(pitch, name, &currentScale, true);
    *inKey = scaleRegions.empty() ? currentScale.ContainsNote(pitch) : IsPitchInScaleAt(TickAtX(x, 0), pitch);
    std::snprintf(out, size, "%s", name);
    if ((flags & EF_DRUMS) == 0) return;
    const drummap* map = &drumMap;
    // The first track's drum map takes precedence over the editor's own.
    if (tracks.CountItems() != 0 && tracks.ItemAt(0) != nullptr) map = &tracks.ItemAt(0)->drumMap;
    if (map->entries.empty()) return;
    for (const drumpreset& drum : map->entries)
    {
        // An entry without a name is passed over and the search goes on, so a later entry for the
        // same pitch can still supply the name.
        if (drum.note != pitch || drum.name[0] == 0) continue;
        std::snprintf(out, size, "%s (%s)", drum.name, name);
        *inKey = true;
        return;
    }
    *inKey = false;
}

// Moves the selected notes until the mouse loop ends and returns whether the pointer ever changed
// its x or its pitch row. Each step is worked out from the values saved at the press, not from the
// step before, so snapping errors do not add up and returning to the press point brings the notes
// back to their snapped start.
bool PhraseEditorElement2::NoteMoveLoop(PPoint press, bool keepPhraseLength)
{
    UIElementWindow* target = GetWindow();
    if (target == nullptr || TESKEditor::Current() == nullptr) return false;
    TArray<SelectedNoteRef> selection;
    const int count = CollectSelectedNotes(&selection);
    if (count == 0) return false;

    const float startX = press.x;
    float lastX = startX;
    int startPitch = PitchAtY(press.y, true);
    {
        // The window may be drawing from the rows being read; without the lock the rows are still this
        // thread's own, so the pitch is read all the same.
        const bool locked = target->GetPlatform() != nullptr && target->LockWindow();
        startPitch = PitchAtY(press.y, true);
        if (locked) target->UnlockWindow();
    }
    int lastPitch = startPitch;
    bool movedVertically = false;
    bool changed = false;
    bool cursorSet = false;

    dragOriginStarts.MakeEmpty();
    dragCurrentStarts.MakeEmpty();
    std::vector<PhraseInstance*> phrases;
    for (SelectedNoteRef& ref : selection)
    {
        PhraseNoteEvent& note = ref.events->EventAt(ref.index);
        // The semitone offset of an absolute note is folded into its index: index 60 with semi 1
        // becomes 61 with semi 0. RedescribeNote sets only the index of such a note, so an offset
        // left behind would remain on top of the new target.
        if ((note.flags & PhraseNoteEvent::kAbsolute) != 0 && note.semi != 0)
        {
            note.note_index = static_cast<int8_t>(note.note_index + note.semi);
            note.note_fixed = note.note_index;
            note.semi = 0;
        }
        // The start is saved in song ticks, not phrase ticks. Each step subtracts the phrase's
        // current start, so a note still follows the pointer if its phrase is moved during the
        // drag: saved 2400 is 480 in a phrase at 1920 and 240 once that phrase lies at 2160.
        ref.saved = HeldTo32(int64_t{ref.phrase->start} + note.start);
        dragOriginStarts.Add(ref.saved);
        dragCurrentStarts.Add(ref.saved);
        // In the drum editor a row is a fixed key, so any chord or scale description is replaced
        // by the pitch the note sounds at now. Of the old flags just the selection survives.
        if ((flags & EF_DRUMS) != 0)
        {
            note.flags = (note.flags & PhraseNoteEvent::kSelected) | PhraseNoteEvent::kAbsoluteNote;
            note.note_index = static_cast<int8_t>(note.note_rendered);
            note.steps = note.semi = note.oct = 0;
        }
        ref.savedPitch = note.note_rendered;
        // Each phrase is listed once however many of its notes are selected; this list decides
        // what is locked and committed.
        if (std::find(phrases.begin(), phrases.end(), ref.phrase) == phrases.end())
            phrases.push_back(ref.phrase);
    }

    PPoint where = press;
    // The label opens where the pointer is now, which may no longer be the press point.
    target->GetMouse(&where, nullptr);
    auto* base = dynamic_cast<UIWindowBase*>(target);
    std::optional<UIFloatingLabel> label;
    char labelText[256];
    bool labelInKey = false;
    if (base != nullptr)
    {
        DragLabelText(startPitch, where.x, labelText, sizeof labelText, &labelInKey);
        PPoint at(where.x + kLabelOffsetX, where.y + kLabelOffsetY);
        OpenDragLabel(label, base, at, labelText, labelInKey);
    }
    // The window counts the move as a modal gesture for as long as it lasts.
    struct tracking_scope
    {
        UIWindowBase* window;
        explicit tracking_scope(UIWindowBase* w) : window(w)
        {
            if (window != nullptr) window->RaiseMouseTracking();
        }
        // Lowering the count in a destructor pairs it with the raise on every way out of the
        // function.
        ~tracking_scope()
        {
            if (window != nullptr) window->LowerMouseTracking();
        }
        tracking_scope(const tracking_scope&) = delete;
        tracking_scope& operator=(const tracking_scope&) = delete;
    } tracking(base);

    target->TrackMouse(
        [&](PPoint p)
        {
            const int pitch = PitchAtY(p.y, false);
            // Outside the pitch rows the step is dropped whole, so the notes stay where the last
            // valid position put them.
            if (pitch < 0) return;
            // Once set this stays set. A drag that goes up and comes back must still redescribe
            // the notes to restore their pitch, while a purely horizontal one never touches their
            // descriptions.
            if (!movedVertically) movedVertically = pitch != startPitch;
            const bool pitchChanged = pitch != lastPitch;
            const bool xChanged = p.x != lastX;
            if (pitchChanged || xChanged) changed = true;
            if (label) label->MoveTo(PPoint(p.x + kLabelOffsetX, p.y + kLabelOffsetY));
            if (!pitchChanged && !xChanged) return;
            if (!cursorSet)
            {
                // The cursor changes with the first real movement, so a plain click leaves it
                // alone; the end of the loop resets it under the same flag.
                UICursor::SetTo(CURSOR_GRAB, target);
                cursorSet = true;
            }
            lastX = p.x;
            if (label)
            {
                DragLabelText(pitch, p.x, labelText, sizeof labelText, &labelInKey);
                label->SetText(labelText, labelInKey ? kInKeyLabelColour : kOutOfKeyLabelColour);
            }
            const int32_t dt = TicksForPixels(p.x - startX, pixelsPerQuarter);
            const int32_t grid = GetSnapTicks();
            int32_t earliestStart = kNoEarliestStart;
            {
                DragSongLocks locks(phrases);
                // Without the locks nothing is edited. lastPitch has not been advanced yet, so the
                // next mouse event still sees the pitch as changed and applies it.
                if (!locks.Held()) return;
                for (int i = 0; i < selection.CountItems(); ++i)
                {
                    const SelectedNoteRef& ref = *selection.ItemAt(i);
                    PhraseNoteEvent* note = DraggedNote(ref);
                    if (note == nullptr) continue;
                    // The snap is counted from the phrase's start. With saved 2500, a phrase at
                    // 1920, dt 100 and a grid of 240, 680 snaps to 720 and the note lies at 2640
                    // in the song.
                    const int32_t start =
                        QuantizeTicksNearest(HeldTo32(int64_t{ref.saved} - ref.phrase->start + dt), grid);
                    note->start = start;
                    const int32_t absolute = HeldTo32(int64_t{start} + ref.phrase->start);
                    // The three arrays run in parallel: entry i of the origin and current starts
                    // belongs to entry i of the selection, so a note that has vanished is skipped
                    // without shifting the others.
                    if (i < dragCurrentStarts.CountItems()) *dragCurrentStarts.ItemAt(i) = absolute;
                    earliestStart = std::min(earliestStart, absolute);
                }
                if (movedVertically)
                {
                    for (const SelectedNoteRef& ref : selection)
                    {
                        PhraseNoteEvent* note = DraggedNote(ref);
                        if (note == nullptr || note->note_rendered < 0) continue;
                        // The pointer's distance in rows is added to every note's pitch at the
                        // press, which keeps the intervals: notes at 60 and 64, pressed at 62 and
                        // dragged to 65, go to 63 and 67.
                        RedescribeNote(ref.phrase, *note, ref.savedPitch + pitch - startPitch);
                        note->flags |= PhraseNoteEvent::kSelected;
                    }
                }
                lastPitch = pitch;
                // In lane mode the fit runs before the commit, so what is rendered at each step is
                // the fitted list. Other modes are fitted once, after the loop.
                if (mode == EM_LANE_EDIT) FitNotesToPhrases();
                CommitDragStep(phrases, keepPhraseLength);
            }
            // From here on the song's locks are released: the preview lookup takes the renderer's
            // lock, and the callback runs code outside this class.
            RefreshPhrasePreview();
            // Only a new pitch is sounded; sliding along the same row stays silent.
            if (pitchChanged) DragAudition(selection, earliestStart, true);
            if (callbacks.notesMoving) callbacks.notesMoving(earliestStart);
            layoutDirty[0] = layoutDirty[1] = 1;
            Invalidate();
        },
        false);

    // Notes that passed each other go back into start order before anyone reads the final list.
    fDragSorted = false;
    {
        DragSongLocks locks(phrases);
        if (locks.Held())
            for (PhraseInstance* phrase : phrases)
                if (PhraseNoteList* list = GetNoteList(phrase); list != nullptr && list->SortEvents())
                {
                    // Records that at least one list was reordered, after which indexes taken
                    // before the sort may name other notes.
                    fDragSorted = true;
                    // Sorting changed the edit list after the last commit, so its events are
                    // copied over again. A phrase without a track then has its pitches resolved
                    // anew for the replaced events.
                    if (changed && list == &phrase->edit_notes)
                    {
                        phrase->definition.notes.events = phrase->edit_notes.events;
                        if (phrase->track == nullptr) ResolveOwnPitches(phrase, true, true);
                    }
                }
    }
    // The fit may cut or move the notes the steps committed: what the phrases keep is the fitted list.
    if (FitNotesToPhrases() && changed)
    {
        DragSongLocks locks(phrases);
        if (locks.Held()) CommitDragStep(phrases, keepPhraseLength);
    }
    ComputeNoteRange();
    // A start of -1 tells the listener that the move is over; the steps pass the earliest start in
    // the song instead.
    if (callbacks.notesMoving) callbacks.notesMoving(-1);
    layoutDirty[0] = layoutDirty[1] = 1;
    Invalidate();
    if (callbacks.dragFinished && !fSuppressDragFinished) callbacks.dragFinished();
    if (cursorSet) UICursor::SetTo(CURSOR_ARROW, target);
    // The layer is closed through the window while the label still exists to name it.
    if (label && base != nullptr) base->CloseLayer(label->Layer(), true, false);
    return changed;
}

// Stretches the selected notes by the pointer's distance from the press. Steps change the lengths
// in the edit lists, and the commit follows after the loop. While a note is being drawn, vertical
// movement can also transpose it, and that does commit at once.
bool PhraseEditorElement2::NoteResizeLoop(PPoint press, PhraseInstance* clicked, int clickedIndex,
                                          bool creating, bool keepPhraseLength)
{
    UIElementWindow* target = GetWindow();
    TESKEditor* editor = TESKEditor::Current();
    if (target == nullptr || editor == nullptr) return false;
    // An insertion marker still on screen is erased first: its rectangle is invalidated with one
    // pixel to spare on each side, and the zeroed edges keep it from being handled twice.
    if (markerTop != 0 && markerBottom != 0 && markerTop < markerBottom)
    {
        PRect area{markerLeft - 1, markerTop - 1, markerRight + 1, markerBottom + 1};
        target->Invalidate(area, false);
        markerTop = markerBottom = markerLeft = markerRight = 0;
    }
    TArray<SelectedNoteRef> selection;
    CollectSelectedNotes(&selection);
    // From here on a negative index means that there is no clicked note. A non-negative one
    // guarantees a list and an index that was inside it, which is what later uses of clickedList
    // rely on.
    if (clicked == nullptr) clickedIndex = -1;
    PhraseNoteList* clickedList = GetNoteList(clicked);
    if (clickedList == nullptr || clickedIndex >= clickedList->CountEvents()) clickedIndex = -1;
    const int32_t referenceLength = clickedIndex >= 0 ? clickedList->EventAt(clickedIndex).length : 0;

    const float startX = press.x;
    float lastX = startX;
    float lastY = press.y;
    const int startPitch = PitchAtY(press.y, true);
    int lastRow = startPitch;
    int lastTransposition = startPitch;
    bool changed = false;

    dragOriginStarts.MakeEmpty();
    dragCurrentStarts.MakeEmpty();
    std::vector<PhraseInstance*> phrases;
    for (SelectedNoteRef& ref : selection)
    {
        PhraseNoteEvent& note = ref.events->EventAt(ref.index);
        if ((note.flags & PhraseNoteEvent::kAbsolute) != 0 && note.semi != 0)
        {
            note.note_index = static_cast<int8_t>(note.note_index + note.semi);
            note.note_fixed = note.note_index;
            note.semi = 0;
        }
        // Here saved holds the note's length at the press, unlike the move loops, where it holds
        // the start.
        ref.saved = note.length;
        // The starts are recorded only when the editor shows instances without tracks; otherwise
        // both arrays stay empty during a stretch.
        if (tracks.CountItems() == 0)
        {
            const int32_t absolute = HeldTo32(int64_t{ref.phrase->start} + note.start);
            dragOriginStarts.Add(absolute);
            dragCurrentStarts.Add(absolute);
        }
        if ((flags & EF_DRUMS) != 0)
        {
            note.flags = (note.flags & PhraseNoteEvent::kSelected) | PhraseNoteEvent::kAbsoluteNote;
            note.note_index = static_cast<int8_t>(note.note_rendered);
            note.steps = note.semi = note.oct = 0;
        }
        ref.savedPitch = note.note_rendered;
        if (std::find(phrases.begin(), phrases.end(), ref.phrase) == phrases.end())
            phrases.push_back(ref.phrase);
    }
    // The clicked note's phrase takes part in the locks even when the note is not selected.
    std::vector<PhraseInstance*> locked = phrases;
    if (clickedIndex >= 0 && std::find(locked.begin(), locked.end(), clicked) == locked.end())
        locked.push_back(clicked);

    target->TrackMouse(
        [&](PPoint p)
        {
            const int row = PitchAtY(p.y, true);
            if (row < 0) return;
            // A change of row runs the length step too, even with the same x, and so picks up a
            // Control key pressed or let go meanwhile.
            if (p.x != lastX || row != lastRow)
            {
                lastX = p.x;
                const int32_t dt = TicksForPixels(p.x - startX, pixelsPerQuarter);
                if (dt != 0) changed = true;
                DragSongLocks locks(locked);
                if (locks.Held())
                {
                    const bool ctrl = (DragModifiers(target) & key_modifier::kControl) != 0;
                    // With Control, all selected notes take the clicked note's new length: from
                    // 480 with dt 130 and a grid of 120, 610 snaps to 600 for each. The index is
                    // checked again because the list may have shrunk since the press.
                    if (ctrl && clickedIndex >= 0 && clickedIndex < clickedList->CountEvents())
                    {
                        const int32_t grid = GetSnapTicks();
                        int32_t length = QuantizeTicksNearest(HeldTo32(int64_t{referenceLength} + dt), grid);
                        // No note gets shorter than one grid step or 16 ticks, whichever is more:
                        // a result of 0 becomes 120 on a grid of 120, and 16 on a grid of 1.
                        length = std::max(std::max(length, kShortestDraggedLength), grid);
                        clickedList->EventAt(clickedIndex).length = length;
                        for (const SelectedNoteRef& ref : selection)
                            if (ref.phrase != clicked || ref.index != clickedIndex)
                                if (PhraseNoteEvent* note = DraggedNote(ref); note != nullptr)
                                    note->length = length;
                    }
                    else if (!ctrl)
                    {
                        // Without Control each note grows from its own saved length: 240 and 480
                        // with dt 120 on a grid of 120 become 360 and 600. Letting go of Control
                        // in mid-drag therefore gives the selected notes their own lengths back.
                        // Control without a clicked note changes nothing.
                        for (const SelectedNoteRef& ref : selection)
                        {
                            PhraseNoteEvent* note = DraggedNote(ref);
                            if (note == nullptr) continue;
                            const int32_t grid = GetSnapTicks();
                            int32_t length = QuantizeTicksNearest(HeldTo32(int64_t{ref.saved} + dt), grid);
                            note->length = std::max(std::max(length, kShortestDraggedLength), grid);
                        }
                    }
                }
                layoutDirty[0] = layoutDirty[1] = 1;
                Invalidate();
                lastRow = row;
            }
            // Transposing needs all three: a note being drawn, the preference set to 1 and a new
            // y. An ordinary stretch keeps its pitches however far the pointer strays.
            if (!creating || editor->Preferences().app_note_editing_and_transpose != 1 || p.y == lastY)
                return;
            lastY = p.y;
            const int pitch = PitchAtY(p.y, false);
            if (pitch < 0 || pitch == lastTransposition) return;
            lastTransposition = pitch;
            if (selection.CountItems() == 0) return;
            // Only the first selected note is transposed, although the whole selection is
            // committed and sounded.
            const SelectedNoteRef& first = *selection.ItemAt(0);
            // The locks of the length step ended with its block, so these are taken afresh and do
            // not nest.
            DragSongLocks locks(phrases);
            if (!locks.Held()) return;
            PhraseNoteEvent* note = DraggedNote(first);
            if (note == nullptr || note->note_rendered < 0) return;
            RedescribeNote(first.phrase, *note, first.savedPitch + pitch - startPitch);
            note->flags |= PhraseNoteEvent::kSelected;
            changed = true;
            CommitDragStep(phrases, keepPhraseLength);
            RefreshPhrasePreview();
            DragAudition(selection, 0, false);
        },
        false);

    // The fit runs even when no length changed, and ahead of the commit, so that the phrases keep
    // the fitted notes.
    FitNotesToPhrases();
    // New lengths reach the phrases (and what plays) once, here: the steps only showed them. A note drawn
    // by this press is committed again after the fit, which may have moved it with its phrase.
    if (changed || creating)
    {
        DragSongLocks locks(locked);
        if (locks.Held())
        {
            std::vector<PhraseInstance*> committed = phrases;
            // The clicked note may have been stretched without being selected; its phrase is then
            // missing from the list and is added for the commit. It was part of the locks all
            // along.
            if (clickedIndex >= 0 &&
                std::find(committed.begin(), committed.end(), clicked) == committed.end())
                committed.push_back(clicked);
            CommitDragStep(committed, keepPhraseLength);
        }
    }
    ComputeNoteRange();
    layoutDirty[0] = layoutDirty[1] = 1;
    Invalidate();
    if (callbacks.dragFinished && !fSuppressDragFinished) callbacks.dragFinished();
    return changed;
}

// Moves the selected notes in time and across the strings of the tablature. Pitch is kept:
// changing string recalculates the fret. Returns whether the pointer changed its x or its string.
bool PhraseEditorElement2::GuitarTab_NoteMoveLoop(PhraseInstance* clicked, int clickedIndex, PPoint press)
{
    UIElementWindow* target = GetWindow();
    if (target == nullptr || TESKEditor::Current() == nullptr) return false;
    TArray<SelectedNoteRef> selection;
    if (CollectSelectedNotes(&selection) == 0) return false;

    const float startX = press.x;
    float lastX = startX;
    // The clicked note's own string is where the rows are counted from.
    auto clickedWord = [&]() -> uint32_t
    {
        PhraseNoteList* list = GetNoteList(clicked);
        if (list == nullptr || clickedIndex < 0 || clickedIndex >= list->CountEvents())
            return guitar_word::kNone;
        return guitar_word::Get(list->EventAt(clickedIndex));
    };
    int startString = 0;
    {
        const bool locked = target->GetPlatform() != nullptr && target->LockWindow();
        const uint32_t word = clickedWord();
        // A clicked note without a position counts rows from string 0.
        startString = word != guitar_word::kNone ? std::max<int>(0, guitar_word::String(word)) : 0;
        if (locked) target->UnlockWindow();
    }
    int lastString = startString;
    bool movedVertically = false;
    bool changed = false;

    dragOriginStarts.MakeEmpty();
    dragCurrentStarts.MakeEmpty();
    std::vector<PhraseInstance*> phrases;
    for (SelectedNoteRef& ref : selection)
    {
        const PhraseNoteEvent& note = ref.events->EventAt(ref.index);
        ref.saved = HeldTo32(int64_t{ref.phrase->start} + note.start);
        dragOriginStarts.Add(ref.saved);
        dragCurrentStarts.Add(ref.saved);
        // In this loop savedPitch holds the string at the press, not a pitch.
        ref.savedPitch = guitar_word::String(guitar_word::Get(note));
        if (std::find(phrases.begin(), phrases.end(), ref.phrase) == phrases.end())
            phrases.push_back(ref.phrase);
    }

    PPoint where = press;
    target->GetMouse(&where, nullptr);
    UICursor::SetTo(CURSOR_GRAB, target);
    auto* base = dynamic_cast<UIWindowBase*>(target);
    char labelText[256];
    bool labelInKey = false;
    // The clicked note's name on the string it sounds on, with that string counted from 1 and its fret.
    auto updateLabel = [&](float x)
    {
        const uint32_t word = clickedWord();
        const int string = word != guitar_word::kNone ? guitar_word::String(word) : -1;
        const int fret = word != guitar_word::kNone ? guitar_word::Fret(word) : -1;
        // The label uses the tuning of the clicked phrase's own track when it has one, and the
        // tablature's otherwise.
        const guitar_tuning& tuning = clicked != nullptr && clicked->track != nullptr
                                          ? clicked->track->guitarSetup.tuning
                                          : TablatureTuning();
        const int open = string >= 0 && string < tuning.Strings() ? tuning.notes[string] : 0;
        // The sounding pitch is the open string plus the fret: an open string at 40 with fret 3 is
        // shown as 43. A missing fret counts as 0 here.
        const int pitch = open + std::max(fret, 0);
        char name[96];
        DragLabelText(pitch, x, name, sizeof name, &labelInKey);
        std::snprintf(labelText, sizeof labelText, "%s string:%d fret:%d", name, string + 1, fret);
    };
    std::optional<UIFloatingLabel> label;
    if (base != nullptr)
    {
        updateLabel(where.x);
        PPoint at(where.x + kLabelOffsetX, where.y + kLabelOffsetY);
        OpenDragLabel(label, base, at, labelText, labelInKey);
        // Raised by hand and lowered once at the end of the function; any return added in between
        // would have to lower it as well.
        base->RaiseMouseTracking();
    }
    const guitar_tuning& tuning = TablatureTuning();
    const int frets = TablatureFretCount();

    target->TrackMouse(
        [&](PPoint p)
        {
            const int string = StringAtY(p.y, false);
            if (string < 0) return;
            // As in the pitch drag, this stays set so that coming back to the first string also
            // puts the fingerings back.
            if (!movedVertically) movedVertically = string != startString;
            const bool stringChanged = string != lastString;
            const bool xChanged = p.x != lastX;
            if (stringChanged || xChanged) changed = true;
            if (label) label->MoveTo(PPoint(p.x + kLabelOffsetX, p.y + kLabelOffsetY));
            if (!stringChanged && !xChanged) return;
            lastX = p.x;
            const int32_t dt = TicksForPixels(p.x - startX, pixelsPerQuarter);
            const int32_t grid = GetSnapTicks();
            int32_t earliestStart = kNoEarliestStart;
            {
                DragSongLocks locks(phrases);
                if (!locks.Held()) return;
                for (int i = 0; i < selection.CountItems(); ++i)
                {
                    const SelectedNoteRef& ref = *selection.ItemAt(i);
                    PhraseNoteEvent* note = DraggedNote(ref);
                    if (note == nullptr) continue;
                    const int32_t start =
                        QuantizeTicksNearest(HeldTo32(int64_t{ref.saved} - ref.phrase->start + dt), grid);
                    note->start = start;
                    const int32_t absolute = HeldTo32(int64_t{start} + ref.phrase->start);
                    if (i < dragCurrentStarts.CountItems()) *dragCurrentStarts.ItemAt(i) = absolute;
                    earliestStart = std::min(earliestStart, absolute);
                }
                if (movedVertically)
                    for (const SelectedNoteRef& ref : selection)
                    {
                        PhraseNoteEvent* note = DraggedNote(ref);
                        if (note == nullptr || note->note_rendered < 0) continue;
                        // Each note keeps its pitch; one that cannot sound on the string it would land on
                        // stays where it is.
                        const int targetString = static_cast<int8_t>(ref.savedPitch + string - startString);
                        if (targetString >= 0 && targetString < tuning.Strings())
                        {
                            const int open = tuning.notes[targetString];
                            // The fret is the distance above the open string: pitch 52 gives fret
                            // 7 on a string at 45, and none on one at 55, which is already higher.
                            // Valid frets run from 0 to frets - 1.
                            int fret = note->note_rendered < open ? -1 : note->note_rendered - open;
                            if (fret >= frets) fret = -1;
                            if (fret >= 0)
                            {
                                guitar_position position;
                                position.string = static_cast<int8_t>(targetString);
                                position.fret = static_cast<int8_t>(fret);
                                // The finger number is carried over from the old position, since
                                // packing builds the whole word anew.
                                position.reserved =
                                    static_cast<int8_t>(guitar_word::Finger(guitar_word::Get(*note)));
                                guitar_word::Set(*note, guitar_word::Pack(position));
                                // Marks the fingering as fixed by hand along with the new
                                // position; notes that could not move do not get the mark.
                                note->flags |= guitar_word::kFingeringLocked;
                            }
                        }
                        note->flags |= PhraseNoteEvent::kSelected;
                    }
                lastString = string;
                // The text is read under the song's locks; the label takes the window's lock, which comes
                // before them, once they are let go.
                if (label) updateLabel(p.x);
                if (mode == EM_LANE_EDIT) FitNotesToPhrases();
                // The tablature drag has no keepPhraseLength parameter, so phrase lengths are
                // refitted with false at each step.
                CommitDragStep(phrases, false);
            }
            if (label) label->SetText(labelText, labelInKey ? kInKeyLabelColour : kOutOfKeyLabelColour);
            RefreshPhrasePreview();
            if (stringChanged) DragAudition(selection, earliestStart, true);
            if (callbacks.notesMoving) callbacks.notesMoving(earliestStart);
            layoutDirty[0] = layoutDirty[1] = 1;
            Invalidate();
        },
        false);

    {
        DragSongLocks locks(phrases);
        // The lists are put back into start order here only in lane mode, and only now that the
        // selection's indexes are no longer needed.
        if (locks.Held() && mode == EM_LANE_EDIT)
            for (PhraseInstance* phrase : phrases)
                if (PhraseNoteList* list = GetNoteList(phrase); list != nullptr) list->SortEvents();
    }
    FitNotesToPhrases();
    ComputeNoteRange();
    if (callbacks.notesMoving) callbacks.notesMoving(-1);
    layoutDirty[0] = layoutDirty[1] = 1;
    Invalidate();
    if (callbacks.dragFinished && !fSuppressDragFinished) callbacks.dragFinished();
    // The grab cursor was set before the loop without waiting for movement, so it is reset without
    // a condition too.
    UICursor::SetTo(CURSOR_ARROW, target);
    if (base != nullptr) base->LowerMouseTracking();
    if (label && base != nullptr) base->CloseLayer(label->Layer(), true, false);
    return changed;
}
