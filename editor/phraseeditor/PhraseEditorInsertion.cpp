// New notes put in at a point (a drawn note or chord stack, a tablature note, a pasted note), the frets of
// the tablature notes around a tick, and the auditions of the notes a scrub passes over.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/GuitarPositionWord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <climits>

using namespace editing_flags;

namespace
{
constexpr int32_t kCreationPreviewBit = 0x4;
constexpr int32_t kNewPhraseLength = 256;
constexpr int32_t kTablatureKind = 6;
// A chord stack's notes: chord tones with a semitone offset, silent where the chord has no such tone.
constexpr uint32_t kStackNoteFlags =
    PhraseNoteEvent::kChordTone | PhraseNoteEvent::kSemiOffset | PhraseNoteEvent::kNonExistent;
constexpr int kStackNotes = 6;
constexpr float kFallbackPreviewTempo = 120.0f;

// Tick sums are formed in 64 bits and brought back through here, so a sum past either end of
// int32_t stops at the limit instead of wrapping: 2147483647 + 10 gives 2147483647, not a large
// negative tick.
int32_t HeldTick(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Both the general preview switch and bit 0x4 of notePreview must be set: a notePreview of 0x6
// passes, 0x3 does not. With no current editor the answer is false.
bool CreationPreviews()
{
    TESKEditor* editor = TESKEditor::Current();
    return editor != nullptr && editor->Options().enablePreview != 0 &&
           (editor->Options().notePreview & kCreationPreviewBit) != 0;
}

// The edit list becomes what the phrase keeps and plays: its definition's notes, rendered on its track.
void CommitToPhrase(PhraseInstance* instance)
{
    // The copy has to precede RenderPhrases, which works on the track's phrases and would
    // otherwise run before the new notes are in the definition. Callers with a song hold its
    // trackLock around this.
    instance->definition.notes.length = instance->edit_notes.length;
    instance->definition.notes.events = instance->edit_notes.events;
    // A phrase without a track is copied but not rendered, so its pitches have to be resolved
    // separately where they depend on harmony.
    if (instance->track != nullptr) instance->track->RenderPhrases(true);
}
} // namespace

// The element's own tuning wins when useOwnTuning is set, then the guitar setup of the first
// track, then a default-constructed tuning. The result is a reference into one of these, not a
// copy.
const guitar_tuning& PhraseEditorElement2::TablatureTuning() const
{
    // Static so that the reference handed back in the last case stays valid after the return.
    static const guitar_tuning standard;
    if (useOwnTuning != 0) return ownTuning;
    if (tracks.CountItems() != 0 && tracks.ItemAt(0) != nullptr) return tracks.ItemAt(0)->guitarSetup.tuning;
    return standard;
}

// An existing current phrase is reused as it is, and tick and kind count only when a new one has
// to be made. It takes the song's trackLock itself, so the insertion methods call it before they
// lock. It can return null, which they check.
PhraseInstance* PhraseEditorElement2::TakeCurrentInstance(int32_t tick, int32_t kind, bool drawn)
{
    if (currentInstance != nullptr) return currentInstance;
    auto made = std::make_unique<PhraseInstance>();
    made->definition.name = "New";
    // The new phrase begins on the quarter at or before the tick, so the note that caused it
    // normally lies a little way inside.
    const int32_t start = QuantizeTicksDown(tick, kTicksPerQuarter);
    made->SetPosition(start);
    // The definition and the placed instance both get the 256 ticks, so they start out equal in
    // length.
    made->definition.length = kNewPhraseLength;
    made->length = kNewPhraseLength;
    made->setting_a = kind;
    Track* target = nullptr;
    // currentTrack counts only while it is still among the tracks shown here. Otherwise the first
    // track takes the phrase.
    if (currentTrack != nullptr && tracks.HasItem(currentTrack)) target = currentTrack;
    if (target == nullptr && tracks.CountItems() != 0) target = tracks.ItemAt(0);
    if (target == nullptr)
    {
        // No track to own it: the element keeps it and shows it among its own instances, so that the
        // selection of its notes (and the next insertion) finds it again.
        currentInstance = made.get();
        instances.AddItem(made.get());
        fNewInstances.push_back(std::move(made));
        layoutDirty[0] = layoutDirty[1] = 1;
        return currentInstance;
    }
    Song* song = target->GetSong();
    // On a failed lock nothing has been added yet. The unique_ptr frees the new phrase and
    // currentInstance stays null.
    if (song != nullptr && !song->trackLock.Lock()) return nullptr;
    PhraseInstance* placed = target->AddNewPhrase(std::move(made), start);
    // Marked only for an owner that completes the addition (and takes the mark away again).
    const bool announced = placed != nullptr && drawn && callbacks.phraseAdded;
    // The mark is set while the lock is still held, but the callback runs only after the unlock,
    // so the owner is free to take the lock in it.
    if (announced) placed->flags |= kNewPhraseMark;
    if (song != nullptr) song->trackLock.Unlock();
    currentInstance = placed;
    layoutDirty[0] = layoutDirty[1] = 1;
    if (announced)
    {
        // addedPhrase and currentInstance are both set before the callback, because it receives
        // only the element and has to find the new phrase through it.
        addedPhrase = placed;
        callbacks.phraseAdded(this);
    }
    return placed;
}

// The pitch is read from note_rendered, so this must run after CommitToPhrase or ResolveOwnPitches
// has filled it. Nothing sounds when creation previews are switched off.
void PhraseEditorElement2::PlayNewNotesOnTrack(PhraseInstance* instance, const std::vector<int>& indices)
{
    if (!CreationPreviews() || instance == nullptr) return;
    PhraseNoteList* list = GetNoteList(instance);
    if (list == nullptr) return;
    std::vector<PhraseEditorAuditionNote> played;
    for (int index : indices)
    {
        // The indices were recorded at insertion, before FitNotesToPhrases ran, so any that no
        // longer fall inside the list are passed over.
        if (index < 0 || index >= list->CountEvents()) continue;
        const PhraseNoteEvent& note = list->EventAt(index);
        PhraseEditorAuditionNote one;
        one.length = note.length;
        one.pitch = note.note_rendered;
        one.velocity = AuditionVelocity(note.level);
        one.track = instance->track;
        played.push_back(one);
    }
    AuditionNotes(played, instance->track != nullptr);
}

// The work runs in a fixed order: insert under the lock, fit the notes without it, commit under it
// again, then resolve, audition and drag. The later steps read what the earlier ones wrote, so
// they can't be swapped freely.
void PhraseEditorElement2::CreateNoteAndDrag(int tick, int16_t pitch, bool absolute, bool select, bool chord,
                                             bool drag, PPoint point)
{
    UIElementWindow* target = GetWindow();
    if (target == nullptr || TESKEditor::Current() == nullptr) return;
    PhraseInstance* instance = TakeCurrentInstance(tick, DescriptionAlgorithm(nullptr), true);
    PhraseNoteList* list = GetNoteList(instance);
    if (instance == nullptr || list == nullptr) return;
    Song* song = instance->track != nullptr ? instance->track->GetSong() : nullptr;
    // Events store their start relative to the phrase: a click at tick 1000 in a phrase that
    // starts at 960 is kept as 40. The value is negative if a reused phrase starts after the tick.
    const int32_t start = HeldTick(int64_t{tick} - instance->start);
    const int32_t snap = GetSnapTicks();
    std::vector<int> added;
    {
        if (song != nullptr && !song->trackLock.Lock()) return;
        PhraseNoteEvent note;
        note.start = start;
        note.length = snap;
        note.level = static_cast<int8_t>(0xFF);
        if (chord)
        {
            // Here the old selection must go before the insertion, since the stack notes carry
            // kSelected from the start and a later DeselectAll would clear them as well.
            if (select) DeselectAll();
            note.flags = kStackNoteFlags | (select ? PhraseNoteEvent::kSelected : 0);
            for (int i = 0; i < kStackNotes; ++i)
            {
                // The six notes share start, length and flags and differ only in note_index, 0 to
                // 5. Their pitches come later, from rendering or from ResolveOwnPitches.
                note.note_index = static_cast<int8_t>(i);
                added.push_back(list->InsertEventSorted(note, false));
            }
        }
        else
        {
            // A pitch off either end is drawn at the nearest valid one: 130 becomes 127 and -5
            // becomes 0. This also keeps the value within the int8_t note_index used below.
            const int clamped = std::clamp<int>(pitch, 0, 127);
            SongFragment* fragment = nullptr;
            if (song != nullptr)
            {
                // The structure is brought up to date before the lookup, so that the fragment
                // found matches the song's present layout.
                song->UpdateStructure();
                // start is relative to the phrase, so the phrase's start is added back to get the
                // song tick the fragments are measured in.
                fragment = SongFragment::FindFragmentAt(HeldTick(int64_t{start} + instance->start),
                                                        song->GetRootFragment(), -1);
                if (fragment != nullptr) song->currentFragment = fragment;
            }
            note.note_rendered = note.note_fixed = static_cast<int16_t>(clamped);
            // Without a song, or with no fragment at the tick, there is no harmony to describe the
            // note against, so it is stored by its pitch even if the caller did not ask for an
            // absolute note.
            if (fragment == nullptr || absolute)
            {
                note.flags = PhraseNoteEvent::kAbsoluteNote;
                note.note_index = static_cast<int8_t>(clamped);
            }
            else
            {
                // Described against the harmony where the note lies, as rendering will resolve it.
                const EditingMode2 kept = mode;
                // The editing mode is switched to EM_LANE_EDIT for this one call and put back
                // straight after, so the user's mode is unchanged. An early exit between the two
                // assignments would leave the element in the wrong mode.
                mode = EM_LANE_EDIT;
                RedescribeNote(instance, note, clamped);
                mode = kept;
            }
            const int inserted = list->InsertEventSorted(note, false);
            if (select)
            {
                // The reverse order of the chord branch: this note goes in unselected, and
                // SelectNote picks it by the index the sorted insertion returned.
                DeselectAll();
                SelectNote(instance, inserted);
            }
            added.push_back(inserted);
        }
        if (song != nullptr) song->trackLock.Unlock();
    }
    // Called between the two locked stretches, after the first unlock, and before the commit so
    // that the definition receives the fitted notes.
    FitNotesToPhrases();
    {
        if (song != nullptr && !song->trackLock.Lock()) return;
        CommitToPhrase(instance);
        if (song != nullptr) song->trackLock.Unlock();
    }
    // With no track, nothing was rendered, so the element works out the pitches itself. This must
    // come before the audition, which plays note_rendered.
    if (instance->track == nullptr) ResolveOwnPitches(instance, true, true);
    layoutDirty[0] = layoutDirty[1] = 1;
    PlayNewNotesOnTrack(instance, added);
    Invalidate();
    if ((flags & EF_COMPACT) == 0 && drag)
    {
        // The previous value is saved rather than assumed false, so a suppression already in force
        // around this call outlasts the drag loop.
        const bool suppressed = fSuppressDragFinished;
        fSuppressDragFinished = true;
        NoteResizeLoop(point, nullptr, -1, true, false);
        fSuppressDragFinished = suppressed;
    }
    // Sent after the drag loop returns, so listeners see the note as the drag left it.
    NotifySelectionChanged();
    UpdateCurrentInstance();
}

void PhraseEditorElement2::CreateGuitarNoteAndDrag(int tick, int8_t string, int8_t fret, bool select,
                                                   PPoint point)
{
    UIElementWindow* target = GetWindow();
    if (target == nullptr || TESKEditor::Current() == nullptr) return;
    const guitar_tuning& tuning = TablatureTuning();
    // The string is used as an index into the tuning's notes, so it has to be checked against the
    // string count before any phrase is made. A rejected position therefore leaves no empty phrase
    // behind.
    if (string < 0 || string >= tuning.Strings() || fret < 0) return;
    PhraseInstance* instance = TakeCurrentInstance(tick, kTablatureKind, true);
    PhraseNoteList* list = GetNoteList(instance);
    if (instance == nullptr || list == nullptr) return;
    Song* song = instance->track != nullptr ? instance->track->GetSong() : nullptr;
    int inserted = -1;
    {
        if (song != nullptr && !song->trackLock.Lock()) return;
        PhraseNoteEvent note;
        note.start = HeldTick(int64_t{tick} - instance->start);
        note.length = GetSnapTicks();
        note.level = static_cast<int8_t>(0xFF);
        // The pitch is the open string's note plus the fret: an open note of 40 at fret 5 gives
        // 45.
        const auto pitch = static_cast<int8_t>(static_cast<uint8_t>(fret + tuning.notes[string]));
        // note_rendered is set here directly, so the note can be auditioned without
        // ResolveOwnPitches even in a phrase that has no track.
        note.note_rendered = note.note_fixed = pitch;
        note.note_index = pitch;
        note.steps = note.semi = note.oct = 0;
        // The note is absolute and its fingering is locked, which ties it to the string and fret
        // that were clicked rather than to the harmony.
        note.flags = PhraseNoteEvent::kAbsoluteNote | guitar_word::kFingeringLocked;
        guitar_position position;
        position.string = string;
        position.fret = fret;
        // String and fret are packed into the note as one word, the same word FretOnString later
        // unpacks to find neighbouring frets.
        guitar_word::Set(note, guitar_word::Pack(position));
        inserted = list->InsertEventSorted(note, false);
        if (select)
        {
            DeselectAll();
            SelectNote(instance, inserted);
        }
        if (song != nullptr) song->trackLock.Unlock();
    }
    FitNotesToPhrases();
    {
        if (song != nullptr && !song->trackLock.Lock()) return;
        CommitToPhrase(instance);
        if (song != nullptr) song->trackLock.Unlock();
    }
    layoutDirty[0] = layoutDirty[1] = 1;
    PlayNewNotesOnTrack(instance, {inserted});
    Invalidate();
    if ((flags & EF_COMPACT) == 0)
    {
        const bool suppressed = fSuppressDragFinished;
        fSuppressDragFinished = true;
        NoteResizeLoop(point, nullptr, -1, false, false);
        fSuppressDragFinished = suppressed;
    }
    NotifySelectionChanged();
    UpdateCurrentInstance();
}

// tick is the origin of the paste and the event's own start is an offset from it. The source event
// is left untouched, as all changes are made on a copy.
void PhraseEditorElement2::PasteNoteAt(int tick, const PhraseNoteEvent* event, bool deselectFirst,
                                       bool keepPhraseLength)
{
    if (event == nullptr) return;
    PhraseInstance* instance =
        TakeCurrentInstance(HeldTick(int64_t{tick} + event->start), DescriptionAlgorithm(nullptr));
    PhraseNoteList* list = GetNoteList(instance);
    if (instance == nullptr || list == nullptr) return;
    Song* song = instance->track != nullptr ? instance->track->GetSong() : nullptr;
    {
        if (song != nullptr && !song->trackLock.Lock()) return;
        PhraseNoteEvent copy(*event);
        // With tick 480, an event start of 120 and a phrase starting at 384, the copy starts at
        // 216 within the phrase. The sum is formed in 64 bits before HeldTick limits it.
        copy.start = HeldTick(int64_t{tick} + event->start - instance->start);
        copy.curve.reset();
        // The copy keeps its curves only when the source has points in them; an empty curve list
        // is dropped rather than carried along.
        if (event->curves == nullptr || !event->curves->HasPoints()) copy.curves.reset();
        // A caller pasting several notes can ask for this on the first one only. Later notes then
        // join the selection, since the flag below adds each to whatever is already selected.
        if (deselectFirst) DeselectAll();
        const int inserted = list->InsertEventSorted(copy, false);
        list->EventAt(inserted).flags |= PhraseNoteEvent::kSelected;
        if (song != nullptr) song->trackLock.Unlock();
    }
    FitNotesToPhrases();
    if (instance->track != nullptr)
    {
        if (song != nullptr && !song->trackLock.Lock()) return;
        // A definition with bit 0x100 set keeps its length. For others the length is fitted before
        // the commit, so rendering already sees the new one.
        if ((instance->definition.flags & 0x100) == 0) instance->FitLengthToNotes(keepPhraseLength);
        CommitToPhrase(instance);
        if (song != nullptr) song->trackLock.Unlock();
    }
    else
    {
        instance->definition.notes.events = instance->edit_notes.events;
        // No track renders this phrase, so the pitches of the pasted note are resolved against the
        // element's own harmony.
        ResolveOwnPitches(instance, true, true);
    }
    layoutDirty[0] = layoutDirty[1] = 1;
    Invalidate();
    NotifySelectionChanged();
    UpdateCurrentInstance();
}

// Finds the note on the string that lies nearest to tick in one direction, with a note exactly at
// tick counting both ways. With fret 5 at 200 and fret 7 at 300, tick 250 gives 5 before and 7
// after, while tick 200 gives 5 either way. The result is -1 if there is none.
int8_t PhraseEditorElement2::FretOnString(int tick, int8_t string, bool before) const
{
    if ((flags & EF_AUDIO_TRACK) != 0) return -1;
    bool found = false;
    int64_t best = 0;
    int8_t fret = -1;
    for (PhraseInstance* instance : ShownInstances())
    {
        const PhraseNoteList* list = instance != nullptr ? GetNoteList(instance) : nullptr;
        if (list == nullptr) continue;
        for (const PhraseNoteEvent& note : list->events)
        {
            const uint32_t word = guitar_word::Get(note);
            // Notes without a stored fingering are skipped, so a note entered by pitch alone has
            // no influence here.
            if (word == guitar_word::kNone || guitar_word::String(word) != string) continue;
            // Positions are compared in song ticks, because notes of different phrases count from
            // different starts. The scan covers all shown phrases and so does not depend on their
            // order.
            const int64_t at = int64_t{instance->start} + note.start;
            const bool inside = before ? at <= tick : at >= tick;
            if (!inside) continue;
            // The first note found wins among equal starts.
            if (found && (before ? at <= best : at >= best)) continue;
            found = true;
            best = at;
            fret = guitar_word::Fret(word);
        }
    }
    return fret;
}

int8_t PhraseEditorElement2::PreviousFretOnString(int tick, int8_t string) const
{
    return FretOnString(tick, string, true);
}

int8_t PhraseEditorElement2::NextFretOnString(int tick, int8_t string) const
{
    return FretOnString(tick, string, false);
}

// ---- auditions of a scrub

PhraseEditorPreviewSource PhraseEditorElement2::PreviewSource() const
{
    PhraseEditorPreviewSource source;
    // Set first so that the early return without an editor still carries a usable tempo.
    source.tempo = kFallbackPreviewTempo;
    if (callbacks.auditionSetup)
    {
        void* preset = nullptr;
        int channel = 0;
        double tempo = kFallbackPreviewTempo;
        // The owner's answer is final: the editor's options are not consulted afterwards. The
        // variables are filled beforehand, so one the callback leaves alone stays at no preset,
        // channel 0 or 120.
        callbacks.auditionSetup(&preset, &channel, &tempo);
        source.setting = static_cast<const Instrument*>(preset);
        source.channel = channel;
        source.tempo = static_cast<float>(tempo);
        return source;
    }
    TESKEditor* editor = TESKEditor::Current();
    if (editor == nullptr) return source;
    Song* song = editor->GetSong();
    const int32_t choice = editor->Options().previewInstrumentIndex;
    // A choice of zero or more is a track index in the current song. One that no longer fits, such
    // as 12 in a song of 8 tracks, goes on to the built-in instruments below.
    if (choice >= 0 && song != nullptr && choice < song->GetTrackCount() && song->GetTrack(choice) != nullptr)
    {
        Track* track = song->GetTrack(choice);
        source.setting = &track->GetInstrument();
        source.channel = track->GetChannel();
    }
    else
    {
        // -1 to -4 name the built-in preview instruments; anything else falls back to the first.
        const int role = choice <= -1 && choice >= -4 ? -choice - 1 : 0;
        // A choice of -1 gives role 0 and -4 gives role 3, while -7 or a stale track index gives
        // role 0.
        Track* builtIn = editor->Previews().GetPreviewTrack(static_cast<PreviewRole>(role));
        if (builtIn == nullptr && role != 0) builtIn = editor->Previews().GetPreviewTrack(PreviewRole::Chord);
        if (builtIn != nullptr)
        {
            source.setting = &builtIn->GetInstrument();
            source.channel = builtIn->GetChannel();
        }
    }
    source.tempo = PreviewTempo(song);
    return source;
}

float PhraseEditorElement2::PreviewTempo(Song* song)
{
    // The first fragment along the chain from the root that names a tempo gives it; one that follows the
    // host gives the host's.
    for (SongFragment* node = song != nullptr ? song->GetRootFragment() : nullptr; node != nullptr;
         node = node->CountChildren() != 0 ? node->ChildAt(0) : nullptr)
    {
        // A tempo of 0 names none, so the walk goes on to the first child: a root with 0 whose
        // first child has 90 gives 90. Only first children are followed, never their siblings.
        if (node->tempo > 0.0f) return node->tempo;
        if (node->tempo == -2.0f) return external_time::Tempo();
    }
    const float current = external_time::Tempo();
    // A host tempo of 1 or less is taken as no tempo, and 120 is used in its place.
    return current > 1.0f ? current : kFallbackPreviewTempo;
}

void PhraseEditorElement2::PreviewNotesInRange(int32_t a, int32_t b)
{
    // A scrub can run either way, so the two ends are put in order first.
    const int32_t lo = std::min(a, b);
    const int32_t hi = std::max(a, b);
    // Instances are in start order: the walk ends at the first one past the range.
    auto walk = [&](const TList<PhraseInstance*>& list, BasicChord* chord, const Scale* scale)
    {
        for (int i = 0; i < list.CountItems(); ++i)
        {
            PhraseInstance* instance = list.ItemAt(i);
            if (instance == nullptr) continue;
            if (instance->start > hi) break;
            // A phrase that ends before the range is skipped, not a reason to stop, since a later
            // one may still reach into it.
            if (int64_t{instance->start} + instance->GetLength() < lo) continue;
            PreviewInstanceNotesInRange(lo, hi, instance, chord, scale);
        }
    };
    if (tracks.CountItems() == 0)
    {
        // Without tracks there is no song to ask, so the element's own phrases are heard against
        // its own chord and scale.
        walk(instances, &currentChord, &currentScale);
        return;
    }
    SongFragment* fragment = nullptr;
    // The first track that yields a fragment settles the harmony for all tracks; the search stops
    // there.
    for (int t = 0; t < tracks.CountItems() && fragment == nullptr; ++t)
    {
        Song* song = tracks.ItemAt(t) != nullptr ? tracks.ItemAt(t)->GetSong() : nullptr;
        if (song == nullptr || song->GetRootFragment() == nullptr) continue;
        song->UpdateStructure();
        SongFragment* root = song->GetRootFragment();
        // The last tick belonging to the root: start 0 and length 3840 give 3839. The max keeps it
        // from falling below the start when the length is 0, as std::clamp needs its bounds in
        // order.
        const int32_t last = std::max(root->start, root->start + root->length - 1);
        const int32_t at = std::clamp(hi, root->start, last);
        fragment = SongFragment::FindFragmentAt(at, root, 3);
        if (fragment != nullptr) song->currentFragment = fragment;
    }
    BasicChord chord = currentChord;
    const Scale* scale = &currentScale;
    if (fragment != nullptr)
    {
        // Chord and scale are replaced independently, so a fragment that has only one of them
        // leaves the element's own value for the other.
        if (const BasicChord* there = fragment->GetChord(); there != nullptr) chord = *there;
        if (const Scale* there = fragment->GetScale(0); there != nullptr) scale = there;
    }
    for (int t = 0; t < tracks.CountItems(); ++t)
        if (Track* track = tracks.ItemAt(t); track != nullptr) walk(track->phrases, &chord, scale);
}

void PhraseEditorElement2::PreviewInstanceNotesInRange(int32_t lo, int32_t hi, PhraseInstance* instance,
                                                       BasicChord* chord, const Scale* scale)
{
    UIElementWindow* target = GetWindow();
    TESKEditor* editor = TESKEditor::Current();
    if (target == nullptr || editor == nullptr || instance == nullptr) return;
    PhraseNoteList* list = GetNoteList(instance);
    if (list == nullptr) return;
    if (chord == nullptr || scale == nullptr) return;
    // The chord's notes as the scale voices them: the caller's chord is left as it is.
    BasicChord voiced(*chord);
    voiced.CalculateNotes(scale);
    std::vector<PhraseEditorAuditionNote> played;
    for (PhraseNoteEvent& note : list->events)
    {
        const int64_t at = int64_t{instance->start} + note.start;
        // The range includes lo but not hi, so a note at 100 sounds once when 0 to 100 is followed
        // by 100 to 200, and an empty range sounds nothing. Stopping at hi relies on the events
        // being sorted by start.
        if (at < lo) continue;
        if (at >= hi) break;
        // The pitch is worked out afresh from the harmony passed in, not read from note_rendered
        // as the audition of new notes does.
        const int16_t pitch = note.CalculatePitch(&voiced, scale, true, false, instance->GetTransposeMode(),
                                                  instance->GetTransposeAmount(), false);
        if (pitch < 0 || pitch > 127) continue;
        PhraseEditorAuditionNote one;
        one.length = note.length;
        one.pitch = pitch;
        one.velocity = AuditionVelocity(note.level);
        played.push_back(one);
    }
    // Leaves before PreviewSource is asked, so the owner's auditionSetup is not called when
    // nothing is to be heard.
    if (played.empty()) return;
    // An installed previewOutput receives the whole batch in one call and replaces the renderer
    // entirely.
    if (previewOutput)
    {
        previewOutput(played, PreviewSource());
        return;
    }
    AudioRenderer* output = editor->GetAudioRenderer();
    const PhraseEditorPreviewSource source = PreviewSource();
    if (output == nullptr || source.setting == nullptr) return;
    for (const PhraseEditorAuditionNote& note : played)
        output->PreviewInstrumentNote(source.tempo, source.setting, static_cast<uint8_t>(source.channel), 0,
                                      note.length, note.pitch, note.velocity);
}

void PhraseEditorElement2::StopNotePreview()
{
    UIElementWindow* target = GetWindow();
    TESKEditor* editor = TESKEditor::Current();
    if (target == nullptr || editor == nullptr) return;
    // The source is looked up anew, so the cut goes to the instrument and channel chosen at this
    // moment.
    const PhraseEditorPreviewSource source = PreviewSource();
    if (previewOutput)
    {
        // An empty batch is how the hook is told to stop; PreviewInstanceNotesInRange never sends
        // one.
        previewOutput({}, source);
        return;
    }
    AudioRenderer* output = editor->GetAudioRenderer();
    // The next auditions are timed from the output position of their own call, so the cut is all there is
    // to reset.
    if (output != nullptr && source.setting != nullptr)
        output->InstrumentAllNotesOff(source.setting, static_cast<uint8_t>(source.channel));
}
