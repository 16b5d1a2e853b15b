// The commands that edit phrases on their tracks: conversions, structure edits, history steps, selection and
// the regeneration of generated phrases.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/EditorWindowLock.h"
#include "editor/PhraseAutoTranspose.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITransportInspector.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "model/song/TrackNearestNoteFitting.h"
#include "theory/BasicChord.h"
#include "theory/GuitarVoicing.h"
#include "theory/Scale.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>

namespace
{
// A definition with this flag is never cut in two.
constexpr uint32_t kUnsplittable = 0x1000000;
// Covers two bits, 0x8000 and 0x4000. JoinPhrases tests the lower one through kHandEditedBit but
// clears both together.
constexpr uint32_t kHandEdited = 0xc000;
constexpr uint32_t kHandEditedBit = 0x4000;

// The conversion algorithm of each of the shortcut conversions 'Key1' … 'Key5' (not in order).
int32_t KeyConversionAlgorithm(uint32_t code)
{
    // 'Key3' gives 3, 'Key4' gives 5 and 'Key5' gives 4, so the number cannot be computed from the
    // digit, and no shortcut gives 2. The -1 is not reached from ConversionCommand, whose case
    // labels list the same five codes.
    switch (code)
    {
    case FourCC("Key1"):
        return 0;
    case FourCC("Key2"):
        return 1;
    case FourCC("Key3"):
        return 3;
    case FourCC("Key4"):
        return 5;
    case FourCC("Key5"):
        return 4;
    default:
        return -1;
    }
}

// A generated phrase becomes a plain one of its rendered notes before a conversion of its notes.
void RenderedFirst(PhraseInstance* phrase)
{
    if (phrase->definition.IsGenerated()) phrase->ConvertToRendered(false);
}

// How far a semitone transposition moves: the nearest step (up to an octave) after which the most sounding
// notes fit the harmony at the phrase's start, a note fitting when it lies in the scale or is a tone of the
// chord (a chord may borrow a note from outside the scale); one semitone without a scale or notes.
int SemitoneStepInHarmony(const PhraseNoteList& notes, const Scale* scale, const BasicChord* chord, bool up)
{
    // bestFitting starts below zero so that step 1 is accepted even when no note fits. With an
    // empty note list every step scores 0, none beats step 1, and the result is one semitone.
    int best = 1;
    int bestFitting = -1;
    if (scale == nullptr) return up ? 1 : -1;
    const auto isChordTone = [chord](int pitch)
    {
        if (chord == nullptr) return false;
        // Compares pitch classes, whatever the octave. The added 12 is needed because % keeps the
        // sign in C++: a chord note 60 against pitch 61 gives -1, then 11, which is no match,
        // while 60 against 72 gives 0, a match.
        for (int i = 0; i < chord->voicedNotes.Count(); ++i)
            if (((chord->voicedNotes[i] - pitch) % 12 + 12) % 12 == 0) return true;
        return false;
    };
    // Steps are tried from near to far and a later one has to score strictly higher, so the
    // nearest wins a tie. Example: one C (60) going up in C major without a chord scores 0 at step
    // 1 (61) and 1 at step 2 (62); no later step can beat 1, so the result is 2.
    for (int step = 1; step <= 12; ++step)
    {
        const int offset = up ? step : -step;
        int fitting = 0;
        // Silent events carry no pitch to compare, so they count neither for nor against a step.
        for (const PhraseNoteEvent& note : notes.events)
            if (note.note_rendered != PhraseNoteEvent::kSilentPitch &&
                (scale->ContainsNote(note.note_rendered + offset) ||
                 isChordTone(note.note_rendered + offset)))
                ++fitting;
        if (fitting > bestFitting)
        {
            bestFitting = fitting;
            best = step;
        }
    }
    return up ? best : -best;
}

// The first position after the phrase, measured with its linked length. The range tests in
// SelectionCommand treat it as exclusive.
int32_t PhraseEnd(PhraseInstance* phrase)
{
    return phrase->start + phrase->GetLinkedLength();
}
} // namespace

// The result does not tell whether the code was recognised: conversions return false just as
// unknown codes do, and true comes back only from the two settings, 'Algo' and 'rEmc'. A caller
// cannot use false to mean "not handled".
bool UIPhraseInspector::ConversionCommand(uint32_t code, PMessage* message)
{
    switch (code)
    {
    case FourCC("Abso"):
    case FourCC("Rest"):
    case FourCC("Key0"):
    {
        const auto phrases = code == FourCC("Key0") ? EditorSelection() : ElementSelection();
        if (code != FourCC("Key0") && fSourceElement == nullptr) return false;
        for (PhraseInstance* phrase : phrases)
        {
            // The order matters: a generated phrase first has to own its notes as plain ones,
            // since the conversion to absolute works on the notes of the phrase.
            RenderedFirst(phrase);
            phrase->ConvertToAbsoluteNotes();
            Mark(phrase);
        }
        Do("Phrases converted to absolute");
        PostTrackContents(true);
        return false;
    }
    case FourCC("Conv"):
    {
        if (fSourceElement == nullptr) return false;
        for (PhraseInstance* phrase : ElementSelection())
        {
            // Runs before any matching to chords, so that keyswitches have become articulations by
            // the time the notes are described against the harmony.
            if (convert_articulations_when_abs_to_rel != 0) phrase->ConvertKeyswitchesToArticulations();
            if (phrase->track != nullptr)
            {
                // With "Replace master track chords" the chords heard in the phrase go to the master track
                // first, the lowest lone note below the editor's bass limit counting as their bass.
                if (fChordTrackConversion != 0)
                    phrase->track->ApplyPhraseChords(fConversionAlgorithm, phrase,
                                                     fEditor != nullptr ? fEditor->Options().lowestBass : 48);
                // Snapping describes the notes again against the chords now in force.
                if (set_notes_to_nearest_scale_chord_notes != 0)
                    FitPhraseToNearestScaleOrChordNotes(*phrase->track, fConversionAlgorithm, phrase);
                else if (fChordTrackConversion == 0)
                    phrase->track->FitPhraseToChords(fConversionAlgorithm, phrase);
            }
            // Keeps the algorithm with the phrase, so the phrase carries the number its notes were
            // fitted with.
            phrase->setting_a = fConversionAlgorithm;
            Mark(phrase);
        }
        Do("Phrases converted to relative");
        // When chords were written to the master track, more than the converted phrases may be
        // affected, so the change goes out as one of song structure. Otherwise news of the track
        // contents is enough.
        if (fChordTrackConversion != 0)
            Broadcast("SongStructureChanged", true);
        else
            PostTrackContents(true);
        return false;
    }
    case FourCC("Key1"):
    case FourCC("Key2"):
    case FourCC("Key3"):
    case FourCC("Key4"):
    case FourCC("Key5"):
    {
        const int32_t algorithm = KeyConversionAlgorithm(code);
        for (PhraseInstance* phrase : EditorSelection())
        {
            // Three steps that build on each other: generated notes become plain, plain notes
            // become absolute, and the absolute notes are then fitted to the chords. Starting from
            // absolute notes keeps an earlier relative description from being fitted a second
            // time.
            RenderedFirst(phrase);
            phrase->ConvertToAbsoluteNotes();
            if (phrase->track != nullptr) phrase->track->FitPhraseToChords(algorithm, phrase);
            phrase->setting_a = algorithm;
            Mark(phrase);
        }
        Do("Phrases converted to relative");
        PostTrackContents(true);
        return false;
    }
    case FourCC("Algo"):
        // The current value is passed as the default, so a message without the field leaves the
        // setting unchanged.
        fConversionAlgorithm = message->GetInt32("value", fConversionAlgorithm);
        return true;
    case FourCC("rEmc"):
        fChordTrackConversion = message->GetInt32("state", fChordTrackConversion);
        return true;
    case FourCC("Rndr"):
    case FourCC("rndr"):
    case FourCC("Rnd2"):
    case FourCC("rnd2"):
    {
        // Two independent choices are packed into the code: a capital R takes the phrases of the
        // source element, a small r the editor's selection, and a final 2 includes the locks.
        // 'Rnd2' is thus the element's phrases with locks.
        const bool element = code == FourCC("Rndr") || code == FourCC("Rnd2");
        const bool withLocks = code == FourCC("Rnd2") || code == FourCC("rnd2");
        if (element && fSourceElement == nullptr) return false;
        for (PhraseInstance* phrase : element ? ElementSelection() : EditorSelection())
        {
            phrase->ConvertToRendered(withLocks);
            Mark(phrase);
        }
        Do(withLocks ? "Phrases rendered with variations+voicing+locks"
                     : "Phrases rendered with variations+voicing");
        PostTrackContents(true);
        return false;
    }
    case FourCC("Brek"):
    {
        if (fSourceElement == nullptr) return false;
        {
            EditorWindowLock lock(fEditor);
            if (lock.Held())
                for (PhraseInstance* phrase : ElementSelection())
                {
                    // Marked before the expansion, because the phrase is the very container being
                    // broken up. Its pointer is not used again after ExpandPhraseContainer.
                    Mark(phrase);
                    if (phrase->track != nullptr) phrase->track->ExpandPhraseContainer(phrase);
                }
            // Rendered once after the loop rather than per container, so the expanded phrases are
            // handled in a single pass.
            if (Song* song = CurrentSong()) song->RenderPhrases();
        }
        Do("Phrase containers broke up");
        PostSelectionChanged();
        PostTrackContents(false);
        return false;
    }
    case FourCC("dete"):
    case FourCC("alig"):
    {
        for (PhraseInstance* phrase : EditorSelection())
        {
            if (code == FourCC("dete"))
            {
                phrase->RescaleAndTrim();
                // Has to follow RescaleAndTrim: definition.length is read here, after the
                // rescaling, and becomes the length of the phrase on the track.
                phrase->SetLengthOnly(phrase->definition.length);
            }
            else
                phrase->AlignToBeat();
            Mark(phrase);
        }
        Do(code == FourCC("dete") ? "Tempo detected and converted" : "Phrases aligned to beats");
        PostTrackContents(true);
        return false;
    }
    case FourCC("TRAn"):
        for (PhraseInstance* phrase : EditorSelection())
        {
            // Articulations are held in both the definition's notes and the edit notes. Clearing
            // just one set would leave the two disagreeing.
            phrase->definition.notes.ClearArticulation();
            phrase->edit_notes.ClearArticulation();
            Mark(phrase);
        }
        PostTrackContents(false);
        return false;
    case FourCC("Auto"):
    {
        std::vector<PhraseInstance*> phrases = EditorSelection();
        if (phrases.empty()) return false;
        // The phrases are marked when the call reports success; the whole selection is handed over
        // at once, so they are transposed as a group and not one by one. Mode 2 stands in when
        // there is no editor to ask.
        if (AutoTransposeSelectedPhrases(phrases, fEditor != nullptr ? fEditor->Options().transposeMode : 2))
            for (PhraseInstance* phrase : phrases)
                Mark(phrase);
        Do("Phrases autotransposed");
        PostTrackContents(true);
        return false;
    }
    default:
        return false;
    }
}

void UIPhraseInspector::SplitPhrases(const std::vector<PhraseInstance*>& phrases)
{
    // Each phrase is cut at the same place, the inspector's fPosition. Phrases without a track and
    // those flagged kUnsplittable are passed over without a message.
    for (PhraseInstance* phrase : phrases)
    {
        Track* track = phrase->track;
        if (track == nullptr || (phrase->definition.flags & kUnsplittable) != 0) continue;
        track->SplitPhraseAt(phrase, fPosition);
        track->MarkDirty(0, 0x7fffff, true);
    }
}

void UIPhraseInspector::JoinPhrases(const std::vector<PhraseInstance*>& phrases, bool leaveSelection)
{
    std::map<Track*, TList<PhraseInstance*>> byTrack;
    // The map is ordered by pointer value, which differs from run to run, so this list records the
    // tracks in the order they first appear. For phrases A1, B1, A2 it holds A, B; A then joins A1
    // with A2.
    std::vector<Track*> order;
    for (PhraseInstance* phrase : phrases)
    {
        if (phrase->track == nullptr) continue;
        if (byTrack.find(phrase->track) == byTrack.end()) order.push_back(phrase->track);
        byTrack[phrase->track].AddItem(phrase);
    }
    for (Track* track : order)
    {
        TList<PhraseInstance*>& list = byTrack[track];
        // Joining happens within a track, never across tracks. A track that contributes a single
        // phrase has nothing to join and keeps it as it is.
        if (list.CountItems() < 2) continue;
        for (int32_t i = 0; i < list.CountItems(); ++i)
        {
            PhraseInstance* phrase = list.ItemAt(i);
            PhraseDef& def = phrase->definition;
            // A generated phrase edited by hand joins with the notes it shows, as a plain phrase does.
            if (def.IsGenerated() && (def.flags & kHandEditedBit) != 0)
            {
                // Both bits go before the shown notes are taken into the definition, so the phrase
                // enters the join without its hand-edited state.
                def.flags &= ~kHandEdited;
                def.notes = phrase->rendered_notes;
            }
            if (def.IsGenerated()) phrase->ClearHistory();
        }
        // A null result means that no joined phrase came back, and the track is then not marked
        // dirty here.
        if (PhraseInstance* joined = track->GluePhrases(list))
        {
            // With leaveSelection the joined phrase ends up unselected, otherwise selected. 'join'
            // passes true and 'Join' passes false.
            joined->selected = leaveSelection ? 0 : 1;
            track->MarkDirty(0, 0x7fffff, true);
        }
    }
}

bool UIPhraseInspector::RepeatPhrase(int32_t until, bool ghosts)
{
    // Returns true on every path, including the refusal, so the result says nothing about whether
    // a repeat was made.
    const std::vector<PhraseInstance*> selection = EditorSelection();
    if (selection.size() != 1)
    {
        ErrorFeedback("Please select exactly one phrase to repeat.");
        return true;
    }
    PhraseInstance* phrase = selection.front();
    Song* song = CurrentSong();
    if (song == nullptr || phrase->track == nullptr) return true;
    // until 0 repeats to the end of the line, 1 of the part, 2 of the composition.
    const int level = 2 - std::clamp(until, 0, 2);
    // The level runs opposite to until: 0 becomes 2, 1 becomes 1 and 2 becomes 0, the whole
    // composition. Values outside 0 to 2 are clamped first. The fragment is looked up at the
    // phrase's start, so a phrase reaching across a boundary counts as part of the fragment it
    // begins in.
    const SongFragment* fragment =
        SongFragment::FindFragmentAt(phrase->start, song->GetRootFragment(), level);
    // The end is exclusive: a part that starts at 4096 and is 2048 long gives 6144.
    const int32_t end = fragment != nullptr ? fragment->start + fragment->length : 0;
    phrase->track->RepeatPhraseUntil(phrase, end, ghosts);
    phrase->track->MarkDirty(0, 0x7fffff, true);
    Do("Phrase repeated");
    PostSelectionChanged();
    PostTrackContents(false);
    return true;
}

// Takes no lock itself: both callers, the cut command and RemoveSelectedPhrases, call it while
// they hold the editor window lock. A new caller must do the same.
void UIPhraseInspector::TakeSelectedPhrasesOff(Song& song)
{
    for (PhraseInstance* phrase : EditorSelection())
    {
        // Membership is tested first, so phrase->track is read only for a phrase that the song
        // contains.
        if (!song.ContainsPhrase(phrase) || phrase->track == nullptr) continue;
        // The inspector's own pointers are dropped before the removal, so that neither is left
        // naming a phrase that is off its track. A new member that holds a phrase needs the same
        // treatment here.
        if (phrase == fCurrentPhrase) fCurrentPhrase = nullptr;
        if (phrase == fLastInspected) fLastInspected = nullptr;
        // Kept in a local because the phrase is not to be followed after RemovePhrase, while the
        // track still has to be marked.
        Track* track = phrase->track;
        track->RemovePhrase(phrase, true, true);
        track->MarkDirty(0, 0x7fffff, true);
    }
}

void UIPhraseInspector::RemoveSelectedPhrases()
{
    Song* song = CurrentSong();
    {
        EditorWindowLock lock(fEditor);
        if (lock.Held() && song != nullptr)
        {
            // Panic is called only while the song is stopped and a hub exists, and before the
            // phrases go, not after.
            if (fEditor != nullptr && !fEditor->IsSongPlaying() && fEditor->GetHub() != nullptr)
                fEditor->Panic();
            TakeSelectedPhrasesOff(*song);
        }
    }
    Do("Phrases removed");
    PostSelectionChanged();
    PostTrackContents(false);
}

void UIPhraseInspector::UnghostPhrases(const std::vector<PhraseInstance*>& phrases)
{
    EditorWindowLock lock(fEditor);
    if (!lock.Held()) return;
    for (PhraseInstance* phrase : phrases)
    {
        if (phrase->source == nullptr) continue;
        // Track, start and source are saved before CopyFrom overwrites the phrase with its
        // source's data. Track and start are written back below; without that the phrase would
        // take over the place of its source.
        Track* track = phrase->track;
        const int32_t start = phrase->start;
        PhraseInstance* source = phrase->source;
        // The source's definition is what the ghost showed; its own place stays.
        phrase->CopyFrom(*source);
        phrase->definition.CopyFrom(source->definition, true);
        // Cuts the link, so the phrase now stands on the definition it was just given and later
        // edits of the former source do not reach it through this pointer.
        phrase->source = nullptr;
        phrase->link_id = 0;
        phrase->track = track;
        phrase->start = start;
        phrase->display_length = 0;
        phrase->selected = 1;
        Mark(phrase);
    }
    // Still inside the lock, which lasts to the end of the method, and run once for all the
    // phrases.
    if (Song* song = CurrentSong()) song->RenderPhrases();
}

void UIPhraseInspector::ExtractIntoNewTrack()
{
    Song* song = CurrentSong();
    const std::vector<PhraseInstance*> selection = EditorSelection();
    if (song == nullptr || selection.empty()) return;
    Track* lowest = nullptr;
    Track* highest = nullptr;
    // The opposite starting extremes let the first track found become both lowest and highest,
    // which is the right result when the whole selection lies on one track.
    int32_t lowestIndex = INT32_MAX;
    int32_t highestIndex = -1;
    for (PhraseInstance* phrase : selection)
    {
        const int32_t index = song->tracks.IndexOf(phrase->track);
        // A phrase whose track is not in the song's list has no index and takes no part in
        // choosing the tracks.
        if (index < 0) continue;
        if (index < lowestIndex) lowestIndex = index, lowest = phrase->track;
        if (index > highestIndex) highestIndex = index, highest = phrase->track;
    }
    if (lowest == nullptr || highest == nullptr) return;
    // The new track takes its instrument from the uppermost track in list order and its place from
    // the last. With phrases on tracks 1, 3 and 4 it gets the instrument of track 1 and stands
    // right after track 4.
    Track* created = song->AddInstrumentTrackAfter(&lowest->GetInstrument(), highest);
    if (created == nullptr) return;
    if (fEditor != nullptr) fEditor->ApplyNewTrackDefaults(created);
    {
        EditorWindowLock lock(fEditor);
        if (lock.Held())
        {
            // Links among the copies are kept: a ghost's copy follows its source's copy.
            std::map<PhraseInstance*, PhraseInstance*> copies;
            for (PhraseInstance* phrase : selection)
            {
                // The selected phrases are copied, not moved: they stay on their own tracks,
                // unchanged.
                auto copy = std::make_unique<PhraseInstance>(*phrase, true);
                copy->selected = 0;
                copy->track = nullptr;
                const auto found = copies.find(phrase->source);
                // The map knows just the copies placed so far. A ghost that comes after its source
                // in the selection follows the source's copy; one whose source is unselected, or
                // comes later, stays linked to the original source. A phrase that is no ghost
                // finds nothing and keeps a null source.
                copy->source = found != copies.end() ? found->second : phrase->source;
                if (copy->source == nullptr && phrase->source != nullptr)
                    copy->definition.CopyFrom(phrase->source->definition, true);
                const int32_t start = phrase->start;
                if (PhraseInstance* placed = created->AddNewPhrase(std::move(copy), start))
                    copies[phrase] = placed;
            }
            created->MarkDirty(0, 0x7fffff, true);
        }
    }
    Relayout();
}

void UIPhraseInspector::DuplicateIntoEveryTrack()
{
    Song* song = CurrentSong();
    if (song == nullptr) return;
    const std::vector<PhraseInstance*> selection = EditorSelection();
    for (int32_t t = 0; t < song->GetTrackCount(); ++t)
    {
        Track* track = song->GetTrack(t);
        if (track == nullptr || track->muted != 0) continue;
        // A fresh map for each track, so that a copy is linked only to copies on its own track and
        // not to those placed on the track before.
        std::map<PhraseInstance*, PhraseInstance*> copies;
        for (PhraseInstance* phrase : selection)
        {
            // A phrase is not doubled on the track it already occupies. It is then missing from
            // the map as well, so a ghost of it copied to this track takes the branch below for an
            // unmatched source.
            if (phrase->track == track) continue;
            auto copy = std::make_unique<PhraseInstance>(*phrase, true);
            copy->selected = 0;
            copy->track = nullptr;
            const auto found = copies.find(phrase->source);
            // Three cases: a ghost whose source has no copy on this track becomes independent,
            // with the source's definition; a ghost whose source was copied follows that copy; a
            // phrase without a source goes through unchanged. ExtractIntoNewTrack differs in the
            // first case, where it keeps the original link.
            if (phrase->source != nullptr && found == copies.end())
            {
                copy->definition.CopyFrom(phrase->source->definition, true);
                copy->source = nullptr;
            }
            else if (phrase->source != nullptr)
                copy->source = found->second;
            if (PhraseInstance* placed = track->AddNewPhrase(std::move(copy), phrase->start))
                copies[phrase] = placed;
        }
        track->MarkDirty(0, 0x7fffff, true);
    }
}

bool UIPhraseInspector::StructureCommand(uint32_t code, PMessage* message)
{
    Song* song = CurrentSong();
    switch (code)
    {
    case FourCC("Cut!"):
    case FourCC("Splt"):
        if (code == FourCC("Cut!") && fSourceElement == nullptr) return false;
        SplitPhrases(code == FourCC("Cut!") ? ElementSelection() : EditorSelection());
        Do("Phrases split");
        PostTrackContents(false);
        PostSelectionChanged();
        return false;
    case FourCC("Join"):
        if (fSourceElement == nullptr) return false;
        JoinPhrases(ElementSelection(), false);
        Do("Phrases joined");
        PostSelectionChanged();
        PostTrackContents(true);
        return false;
    case FourCC("join"):
    {
        // The block ends before the notifications, so the lock is already released when the views
        // are told.
        EditorWindowLock lock(fEditor);
        if (lock.Held()) JoinPhrases(EditorSelection(), true);
    }
        Do("Phrases glued");
        PostSelectionChanged();
        PostTrackContents(true);
        return false;
    case FourCC("mvlt"):
    case FourCC("mvrt"):
    {
        // One step is the editor's snap, or 256 without an editor. Moving left stops at 0: a
        // phrase at 100 with a step of 256 goes to 0, not to -156.
        const int32_t step = fEditor != nullptr ? fEditor->Options().snap : 256;
        const int32_t songLength = song != nullptr ? song->GetRootFragment()->length : 0;
        for (PhraseInstance* phrase : EditorSelection())
        {
            if (code == FourCC("mvlt"))
                phrase->SetPosition(std::max(0, phrase->start - step));
            else
            {
                // In a song of 4096 with a step of 256, a phrase at 3840 would reach 4096, so it
                // is held at 3840. In a song shorter than 256 the limit becomes 0.
                int32_t start = phrase->start + step;
                // A phrase never goes to or past the end of the composition: it stops a quarter before.
                if (start >= songLength) start = std::max(0, songLength - 256);
                phrase->SetPosition(start);
            }
            // The start has just changed, so the track's phrases are put back in order before the
            // next one is moved.
            if (phrase->track != nullptr) phrase->track->SortPhrases(false);
            Mark(phrase);
        }
        Do(code == FourCC("mvlt") ? "Phrases moved left" : "Phrases moved right");
        Relayout();
        return false;
    }
    case FourCC("PItr"):
        for (PhraseInstance* phrase : EditorSelection())
        {
            // Sets the amount outright, unlike 'mvup' and 'mvdn', which add to the present one.
            // The cast drops the fraction towards zero: 2.9 gives 2 and -1.5 gives -1.
            phrase->SetTransposeAndInversion(static_cast<int>(message->GetFloat("value", 0.0f)), -1, false);
            Mark(phrase);
        }
        PostTrackContents(false);
        return false;
    case FourCC("mvup"):
    case FourCC("mvdn"):
        // Tested here so that an empty selection does not reach Do and report a transposition that
        // moved nothing.
        if (EditorSelection().empty()) return false;
        TransposeSelectionStep(code == FourCC("mvup"));
        Do(code == FourCC("mvup") ? "Phrases transposed up" : "Phrases transposed down");
        PostTrackContents(true);
        Relayout();
        return false;
    case FourCC("resT"):
        for (PhraseInstance* phrase : EditorSelection())
        {
            phrase->SetTransposeAndInversion(0, -1, false);
            Mark(phrase);
        }
        Broadcast("PhrasePropertiesChanged", true);
        Relayout();
        return false;
    case FourCC("Remo"):
    case FourCC("remo"):
        RemoveSelectedPhrases();
        return false;
    case FourCC("Ungh"):
    case FourCC("ungh"):
        if (code == FourCC("Ungh") && fSourceElement == nullptr) return false;
        UnghostPhrases(code == FourCC("Ungh") ? ElementSelection() : EditorSelection());
        Do("Phrases unghosted");
        PostSelectionChanged();
        PostTrackContents(code == FourCC("ungh"));
        return false;
    case FourCC("ExtN"):
        if (EditorSelection().empty()) return false;
        ExtractIntoNewTrack();
        Do("Phrases extracted into new track");
        return false;
    case FourCC("2xpt"):
        DuplicateIntoEveryTrack();
        Do("Phrases duplicated");
        // The copies are drawn only once the views hear of them.
        PostTrackContents(false);
        return false;
    // The six repeat codes spell out their arguments: the digit is until, and a final G asks for
    // ghosts. 're1G' repeats to the end of the part with ghosts.
    case FourCC("re00"):
        return RepeatPhrase(0, false);
    case FourCC("re0G"):
        return RepeatPhrase(0, true);
    case FourCC("re10"):
        return RepeatPhrase(1, false);
    case FourCC("re1G"):
        return RepeatPhrase(1, true);
    case FourCC("re20"):
        return RepeatPhrase(2, false);
    case FourCC("re2G"):
        return RepeatPhrase(2, true);
    case FourCC("repP"):
        // Repeats with the remembered choices. When nothing is stored yet, that means to the end
        // of the line, with ghosts.
        return RepeatPhrase(GetStateInt32("lastrepeatuntilopt", 0), GetStateInt32("repeatghosts", 1) != 0);
    case FourCC("ReA2"):
    case FourCC("ReA3"):
    case FourCC("ReAT"):
    {
        if (song == nullptr || fEditor == nullptr) return false;
        EditorTransportModel& model = fEditor->GetTransportModel();
        // These deletions work on the time range of the transport, not on selected phrases, so
        // without a valid range there is nothing to do.
        if (!model.HasValidSelection()) return false;
        std::vector<Track*> targets;
        if (code == FourCC("ReA3"))
            for (int32_t t = 0; t < song->GetTrackCount(); ++t)
                targets.push_back(song->GetTrack(t));
        else if (code == FourCC("ReA2"))
            targets.push_back(song->GetSelectedTrack(0));
        else
            targets.push_back(fCurrentTrack != nullptr ? fCurrentTrack
                              : LiveSourceElement() != nullptr && fSourceElement->tracks.CountItems() > 0
                                  ? fSourceElement->tracks.ItemAt(0)
                                  : nullptr);
        // For the two single-track codes this catches the missing track. With 'ReA3' it looks at
        // the first entry alone, so the loop below still tests each track.
        if (targets.empty() || targets.front() == nullptr) return false;
        {
            EditorWindowLock lock(fEditor);
            if (lock.Held())
                for (Track* track : targets)
                    if (track != nullptr)
                        track->DeletePhrasesInRange(model.SelectionStart(), model.SelectionEnd(), true);
        }
        Do(code == FourCC("ReA3") ? "All phrases removed" : "Phrases removed");
        PostSelectionChanged();
        PostTrackContents(false);
        return false;
    }
    case FourCC("msg0"):
        // The stored flag makes this hint appear once; later messages return true without showing
        // it.
        if (GetStateInt32("melodymsgshown", 0) == 0)
        {
            InfoFeedback("Make the melody phrase shorter or longer by dragging the right edge.");
            SetStateInt32("melodymsgshown", 1);
        }
        return true;
    default:
        return false;
    }
}

bool UIPhraseInspector::HistoryCommand(uint32_t code)
{
    // Works as a gate: the seven codes that act phrase by phrase break out to the loop below,
    // 'ClrH' is finished on the spot, and anything else leaves before a phrase is touched. A new
    // history code needs an entry here as well as in the second switch.
    switch (code)
    {
    case FourCC("frst"):
    case FourCC("last"):
    case FourCC("next"):
    case FourCC("prev"):
    case FourCC("delc"):
    case FourCC("rest"):
    case FourCC("rege"):
        break;
    case FourCC("ClrH"):
    {
        EditorWindowLock lock(fEditor);
        if (lock.Held())
            for (PhraseInstance* phrase : EditorSelection())
                phrase->ClearHistory();
        if (fEditor != nullptr && fEditor->GetWindow() != nullptr) fEditor->GetWindow()->RedrawAll();
        return false;
    }
    default:
        return false;
    }
    for (PhraseInstance* phrase : EditorSelection())
    {
        const int count = phrase->CountHistory();
        // A reference, so the assignments below move the phrase's own history position.
        int& index = phrase->history_index;
        bool changed = false;
        switch (code)
        {
        case FourCC("frst"):
            // changed is set only when the position really moves, so a phrase already at the first
            // state is not restored over its present content.
            if (index > 0) index = 0, changed = true;
            break;
        case FourCC("last"):
            if (index < count - 1) index = count - 1, changed = true;
            break;
        case FourCC("next"):
            if (index < count - 1)
            {
                // Stored while index still names the state being left, so edits made since then
                // are kept there. After ++index they would land in the state about to be shown.
                // With three states and index 2 the test fails and nothing happens.
                phrase->StoreHistoryState();
                ++index;
                changed = true;
            }
            break;
        case FourCC("prev"):
            if (index > 0)
            {
                phrase->StoreHistoryState();
                --index;
                changed = true;
            }
            break;
        case FourCC("delc"):
            phrase->DeleteCurrentHistoryState();
            // After a deletion there is something to restore only if a state is left. When the
            // last one goes, the phrase keeps its present content.
            changed = phrase->CountHistory() > 0;
            break;
        case FourCC("rest"):
            phrase->ClearHistory();
            break;
        case FourCC("rege"):
            // The present content is saved first, so it can be returned to. A phrase with no
            // history therefore ends with two states, the one before and the one after the
            // regeneration; with a history, one state is added.
            if (count == 0) phrase->PushHistory();
            phrase->definition.flags |= PhraseDef::kRegenerate;
            phrase->definition.RequestRegeneration(true, true, false);
            if (phrase->track != nullptr) phrase->track->RegeneratePhrase(phrase);
            phrase->PushHistory();
            break;
        default:
            break;
        }
        // A state comes back with the seeds it was made with: it renders again, it is not generated anew.
        if (changed) phrase->RestoreHistoryState();
        Mark(phrase);
    }
    // One pass after the loop renders the whole selection, including the phrases whose states were
    // restored.
    if (Song* song = CurrentSong()) song->RenderPhrases();
    Upd();
    return false;
}

bool UIPhraseInspector::SelectionCommand(uint32_t code, PMessage* message)
{
    Song* song = CurrentSong();
    switch (code)
    {
    case FourCC("Dese"):
        if (LiveSourceElement() == nullptr) return false;
        fSourceElement->DeselectAllPhrases();
        PostSelectionChanged();
        return false;
    case FourCC("dese"):
        if (song == nullptr) return false;
        for (int32_t t = 0; t < song->GetTrackCount(); ++t)
        {
            song->GetTrack(t)->DeselectAllPhrases();
            PostSelectionChanged();
        }
        return false;
    case FourCC("SeA2"):
    case FourCC("SeAl"):
    {
        Track* track = song != nullptr ? song->GetSelectedTrack(0) : nullptr;
        if (track == nullptr || (code == FourCC("SeA2") && fSourceElement == nullptr)) return false;
        track->SelectAllPhrases();
        Relayout();
        PostSelectionChanged();
        return false;
    }
    case FourCC("SeA3"):
        if (fSourceElement == nullptr || song == nullptr) return false;
        for (int32_t t = 0; t < song->GetTrackCount(); ++t)
            song->GetTrack(t)->SelectAllPhrases();
        PostSelectionChanged();
        return false;
    case FourCC("SeAT"):
        if (fSourceElement == nullptr || fCurrentTrack == nullptr) return false;
        fCurrentTrack->SelectAllPhrases();
        PostSelectionChanged();
        return false;
    case FourCC("SlcO"):
    {
        void* phrase = nullptr;
        // FindPointer returns 0 when the entry was found. A missing or null phrase leaves the
        // selection alone, because the deselecting comes after this test.
        if (message->FindPointer("phrase", &phrase) != 0 || phrase == nullptr) return false;
        if (song != nullptr)
            for (int32_t t = 0; t < song->GetTrackCount(); ++t)
                song->GetTrack(t)->DeselectAllPhrases();
        static_cast<PhraseInstance*>(phrase)->selected = 1;
        PostSelectionChanged();
        return false;
    }
    case FourCC("PTmL"):
    case FourCC("PTmP"):
    case FourCC("PTmR"):
    {
        if (song == nullptr || fEditor == nullptr) return true;
        // The extremes are placed the wrong way round, so an empty selection leaves first above
        // last and is caught below. Phrases at 512 to 1024 and 2048 to 2560 give the range 512 to
        // 2560, gap included.
        int32_t first = INT32_MAX;
        int32_t last = INT32_MIN;
        for (PhraseInstance* phrase : EditorSelection())
        {
            first = std::min(first, phrase->start);
            last = std::max(last, PhraseEnd(phrase));
        }
        if (first > last) return true;
        EditorTransportModel& model = fEditor->GetTransportModel();
        model.SetSelectionState(first, last, true);
        Broadcast("TimelineRangeChanged", false);
        Context* transport =
            fEditor->GetBusContext() != nullptr ? fEditor->GetBusContext()->FindChild("Transport") : nullptr;
        // The cast gives null for a missing child as well as for one of another type, and the
        // model is then set directly. Looping is requested for 'PTmL'; the other two codes pass
        // false.
        if (auto* inspector = dynamic_cast<UITransportInspector*>(transport))
            inspector->SetPlayState(code == FourCC("PTmL"), true);
        else
            model.SetLoop(code == FourCC("PTmL"));
        // 'PTmR' sets the range and stops there. The other two move the cursor to the start of the
        // range before PLAY is sent, so playback begins at the first phrase.
        if (code != FourCC("PTmR"))
        {
            model.SetCursor(first);
            if (transport != nullptr) transport->SendMessage(FourCC("PLAY"), false, 0);
        }
        return true;
    }
    case FourCC("seal"):
    {
        if (song == nullptr) return false;
        // With a source element every track is selected in full. Without one, just the first
        // selected track is used, limited to the time range if there is a valid one.
        if (fSourceElement != nullptr)
            for (int32_t t = 0; t < song->GetTrackCount(); ++t)
                song->GetTrack(t)->SelectAllPhrases();
        else if (Track* track = song->GetSelectedTrack(0))
        {
            const EditorTransportModel& model = fEditor->GetTransportModel();
            const bool range = model.HasValidSelection();
            // An overlap is enough, but touching is not: with a range of 1024 to 2048, a phrase
            // from 0 to 1024 stays out and one from 1000 to 1100 is taken. Phrases outside the
            // range keep whatever selection they had.
            for (int32_t i = 0; i < track->GetPhraseCount(); ++i)
            {
                PhraseInstance* phrase = track->GetPhrase(i);
                if (!range ||
                    (phrase->start < model.SelectionEnd() && PhraseEnd(phrase) > model.SelectionStart()))
                    phrase->selected = 1;
            }
        }
        else
            return false;
        PostSelectionChanged();
        return false;
    }
    default:
        return false;
    }
}

bool UIPhraseInspector::RegenerationCommand(uint32_t code, PMessage* message)
{
    switch (code)
    {
    case FourCC("ReGp"):
    case FourCC("ReGr"):
    case FourCC("ReGs"):
    {
        // The code is turned into a field of the message, so 'ReGr' and a 'ReGp' that already
        // carries "rhythmonly" take the same path from here on.
        if (code == FourCC("ReGr")) message->AddBool("rhythmonly", true);
        if (code == FourCC("ReGs")) message->AddBool("shapeonly", true);
        const bool shapeOnly = message->GetBool("shapeonly");
        const bool rhythmOnly = message->GetBool("rhythmonly");
        for (PhraseInstance* phrase : EditorSelection())
        {
            PhraseDef& def = phrase->definition;
            if (!def.IsGenerated()) continue;
            // Saves the content from before the request, so that a first regeneration can be
            // stepped back from.
            if (phrase->CountHistory() == 0) phrase->PushHistory();
            // Ghosts get this flag too but no request for new seeds. The request's first two
            // arguments come out as true, false for 'ReGr', false, true for 'ReGs', and true, true
            // for a plain 'ReGp'.
            def.flags |= PhraseDef::kRegenerate;
            // Only the generator asked for gets a new seed: the other one plays as it did.
            if (!phrase->IsGhost()) def.RequestRegeneration(!shapeOnly, !rhythmOnly, false);
            Mark(phrase);
            // Pushed once the new request is in the definition; the rendering of the song follows
            // after the loop, once for all phrases.
            phrase->PushHistory();
        }
        if (Song* song = CurrentSong()) song->RenderPhrases();
        PostTrackContents(true);
        Do("Selected phrase generators regenerated");
        return false;
    }
    case FourCC("Fire"):
        PostTrackContents(true);
        Do("Selected phrase generators regenerated");
        return false;
    case FourCC("A236"):
    case FourCC("ADO7"):
    case FourCC("Al67"):
    case FourCC("HrmA"):
    case FourCC("InsC"):
    case FourCC("InvC"):
    case FourCC("StrW"):
    case FourCC("EndW"):
    case FourCC("expc"):
    case FourCC("AddH"):
    {
        // Gives each code the state key to store under and the message field that holds the value.
        // The case labels above and this table must list the same codes, since at() throws for one
        // that is missing here.
        static const std::map<uint32_t, std::pair<const char*, const char*>> kKeys = {
            {FourCC("A236"), {"allow23and6", "opt"}},  {FourCC("ADO7"), {"allowdom7", "opt"}},
            {FourCC("Al67"), {"allow6th7th", "opt"}},  {FourCC("HrmA"), {"algo", "algo"}},
            {FourCC("InsC"), {"chrdpos", "opt"}},      {FourCC("InvC"), {"invertchrd", "opt"}},
            {FourCC("StrW"), {"startwith", "opt"}},    {FourCC("EndW"), {"endwith", "opt"}},
            {FourCC("expc"), {"expectedness", "opt"}}, {FourCC("AddH"), {"addharmony", "state"}},
        };
        const auto& [key, field] = kKeys.at(code);
        // A message without the field stores 0, replacing the earlier value.
        SetStateInt32(key, message->GetInt32(field, 0));
        // An open page is filled again with the same phrase, position and element so that it shows
        // the new setting. 'AddH' stores its state without this refresh.
        if (code != FourCC("AddH") && displayer.IsOpen())
        {
            SetSelection(fCurrentPhrase, fPosition, fSourceElement);
            displayer.Go(displayer.window, PPoint(0, 0), 25);
        }
        return false;
    }
    default:
        return false;
    }
}

void UIPhraseInspector::TransposeSelectionStep(bool up)
{
    for (PhraseInstance* phrase : EditorSelection())
    {
        // Worked out afresh for each phrase, so in semitone mode phrases in different harmonies
        // can move by different distances.
        int step = up ? 1 : -1;
        // Scale steps and octaves always fit; a semitone transposition looks for the scale and the chord at
        // the phrase's start (the track's own, else the master track's), the chord voiced as the track's own
        // acoustic guitar voicing plays it when the track has one.
        if (phrase->GetTransposeMode() == PhraseInstance::kTransposePhrase)
        {
            Track* track = phrase->track;
            Song* song = track != nullptr ? track->GetSong() : nullptr;
            const Scale* scale = track != nullptr ? track->GetScaleAt(phrase->start) : nullptr;
            // Holds a private copy, because the voicing and the calculated notes below must not
            // change the chord in the song. It stays empty without a scale, a fragment or a chord,
            // and the scale alone then decides.
            std::optional<BasicChord> chord;
            SongFragment* fragment =
                song != nullptr ? SongFragment::FindFragmentAt(phrase->start, song->GetRootFragment(), -1)
                                : nullptr;
            if (scale != nullptr && fragment != nullptr)
                if (const BasicChord* inForce = fragment->GetChord())
                {
                    chord.emplace(*inForce);
                    if (pitch_resolution::TrackUsesOwnGuitarVoicing(track))
                    {
                        // A second copy serves as the input while *chord receives the result, so
                        // the voicing does not read from the object it is writing.
                        BasicChord plain(*chord);
                        ApplyGuitarVoicing(plain, &*chord);
                    }
                    // Comes after the voicing, so the notes that SemitoneStepInHarmony compares
                    // with are those of the chord as it is finally voiced.
                    chord->CalculateNotes(scale);
                }
            step = SemitoneStepInHarmony(phrase->rendered_notes, scale, chord ? &*chord : nullptr, up);
        }
        // The step is added to the amount in force: at 3, an upward step of 2 gives 5 and a
        // downward one of 2 gives 1.
        phrase->SetTransposeAndInversion(phrase->GetTransposeAmount() + step, -1, false);
        Mark(phrase);
    }
}

bool UIPhraseInspector::HandOverCommand(uint32_t code, PMessage* message)
{
    switch (code)
    {
    case FourCC("Aud!"):
    case FourCC("ImpA"):
    {
        // The main editor asks for the file and places it on the track at the position.
        Track* track = fCurrentTrack;
        // 'Aud!' uses the inspector's own track and position. 'ImpA' replaces both with those in
        // the message, and a message without a track leaves the pointer null and ends below.
        int32_t position = fPosition;
        if (code == FourCC("ImpA"))
        {
            void* pointer = nullptr;
            message->FindPointer("track", &pointer);
            track = static_cast<Track*>(pointer);
            position = message->GetInt32("position", 0);
        }
        if (track == nullptr || fEditor == nullptr) return true;
        // The target is set before the window is told to ask for the file, so it is in place when
        // the answer arrives. The track is named by its id and not by its pointer.
        fEditor->SetAudioImportTarget(track->id, position);
        if (UIWindowBase* window = fEditor->GetWindow(); window != nullptr)
            window->PostMessage(FourCC("AuFi"));
        return true;
    }
    case FourCC("MMo!"):
    {
        // The recaster takes the selection and shows its page (it is reached by its context's name: it
        // lives in a library of its own).
        const std::vector<PhraseInstance*> selection = EditorSelection();
        ContextRef recaster = Context::FindByName("midirecaster");
        if (!recaster || selection.empty()) return false;
        // One message carries the whole selection, as repeated "instance" entries in selection
        // order. It is a local object handed over by a direct call, so it is gone once this case
        // returns.
        PMessage open(FourCC("EdPI"));
        for (PhraseInstance* phrase : selection)
            open.AddPointer("instance", phrase);
        recaster->MessageReceived(&open);
        return false;
    }
    default:
        return false;
    }
}
