// The inspector's previews. A preview is a renderer of the playback hub keyed by its owner; the same command
// stops it again. A renderer's end is reported on the playback side: the report is handed to the window's
// thread, which alone touches the inspector and its buttons.
#include "editor/EditorViewCallbacks.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "framework/Context.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/window/UIWindowBase.h"

namespace
{
// Plays three kinds of preview: the edited phrase in a song built for it, the edited notes in
// place inside the current song, and the pattern of a single rhythm element. Each start creates a
// renderer, gives it a stop callback and hands it to the hub, and the end comes back as one of the
// three codes below, which PreviewCommand answers by clearing the matching flag. The phrase and
// variation previews share the inspector as their key and the ruler's moving cursor, while a
// rhythm preview is keyed by its element. A variation preview borrows the target phrase's notes,
// and VariationPreviewEnded has to run to give them back.
constexpr uint32_t kPhrasePreviewEnded = FourCC("PhSt");
constexpr uint32_t kVariationPreviewEnded = FourCC("VaSt");
constexpr uint32_t kRhythmPreviewEnded = FourCC("RhSt");

// The playback side reports a renderer's end (data: PreviewStopData() of the thread that started it): the
// report goes to the window's thread of that editor, which finds the inspector again by name (it may have
// gone since) and alone changes it.
void PostPreviewEnded(uint32_t code, void* data)
{
    // Has to stand before the call below, so that the current editor is looked up on the bus the
    // preview was started from and not on whichever one this thread has.
    const Context::BusScope scope(PreviewStopBus(data));
    TESKEditor* editor = TESKEditor::Current();
    UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
    // With the editor or its window gone there is nobody left to tell, and the report is dropped.
    if (window == nullptr) return;
    // The lambda carries nothing but the code. A pointer to the editor or inspector taken here
    // could be stale by the time the window's thread runs it.
    window->PostLambda(
        [code](PMessage*, void*)
        {
            TESKEditor* current = TESKEditor::Current();
            Context* bus = current != nullptr ? current->GetBusContext() : nullptr;
            auto* inspector =
                bus != nullptr ? dynamic_cast<UIPhraseInspector*>(bus->FindChild("Phrase")) : nullptr;
            if (inspector != nullptr)
            {
                PMessage ended(code);
                inspector->MessageReceived(&ended);
            }
            return true;
        });
}

// The renderer is given a plain function and a data pointer, and the data tells which editor is
// meant, so the kind of preview is told by which of these three functions was set.
void PhraseInspectorPreviewStopped(void* data)
{
    PostPreviewEnded(kPhrasePreviewEnded, data);
}

void PlayallPreviewStopped(void* data)
{
    PostPreviewEnded(kVariationPreviewEnded, data);
}

void PhraseInspectorRhythmPreviewStopped(void* data)
{
    PostPreviewEnded(kRhythmPreviewEnded, data);
}

// A phrase whose track voices its chords for the acoustic guitar itself sounds so in its preview too: the
// preview's track takes over the track's own voicing.
void TakeOverGuitarVoicing(Song& preview, const Track* source)
{
    // Only the first track of the preview is changed; a preview without tracks is left as it is.
    if (!pitch_resolution::TrackUsesOwnGuitarVoicing(source) || preview.GetTrackCount() == 0) return;
    Track* track = preview.GetTrack(0);
    if (track == nullptr) return;
    track->type = Track::kTypeMIDI;
    track->useMasterVoicing = 0;
    track->voicingKind = source->voicingKind;
}

// Whether an instrument plays through the MIDI kind (else through a sampler or plug-in that needs preparing
// while the transport stands).
bool PlaysAsMIDI(const Instrument* instrument)
{
    // No instrument counts as MIDI, since there is nothing to prepare and playing can start at
    // once.
    return instrument == nullptr || instrument->kind == InstrumentKind::kMIDI;
}
} // namespace

void UIPhraseInspector::StopPreview()
{
    // Without the Generator page's timeline nothing of these previews can play.
    if (fGeneratorEdit == nullptr) return;
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    // One lookup covers both kinds, as both are added to the hub with the inspector as key. A
    // rhythm preview has its element as key and goes on playing.
    if ((fPhrasePreviewPlaying || fVariationPreviewPlaying) && hub != nullptr)
        if (RTSongRenderer* renderer = hub->FindRenderer(this); renderer != nullptr && renderer->IsPlaying())
            renderer->Finish(false);
    // The flags drop at once, without waiting for the renderer's report. The borrowed notes of a
    // variation preview are not given back here; that is left to VariationPreviewEnded when the
    // report arrives.
    fPhrasePreviewPlaying = false;
    fVariationPreviewPlaying = false;
    StopFollowingPreviewOnRuler();
}

// Song ticks and ruler ticks differ by songStart. With a start of 1024 and the ruler at 256, the
// hub is asked with 1280, and a playing tick of 1536 puts the cursor at 512.
void UIPhraseInspector::FollowPreviewOnRuler(int32_t songStart)
{
    fRulerFollowStart = songStart;
    UITimelineView* timeline = fGeneratorTimeline;
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    if (timeline == nullptr || timeline->ruler == nullptr || hub == nullptr) return;
    // Used as a lookup key for the hub; the provider itself never follows it to the inspector.
    void* key = this;
    const int32_t from = timeline->GetPosition();
    // Asked on the ruler's tracking thread: the hub looks the renderer up each time, as it may let go of it
    // at any moment.
    timeline->SetPositionProvider([hub, key, songStart, from]
                                  { return hub->PlayingTickOf(key, from + songStart) - songStart; });
    // Set after the early return above, so it is true only when there is tracking to undo.
    fRulerFollowing.store(true);
    timeline->SetTracking(true, from, -1);
}

void UIPhraseInspector::StopFollowingPreviewOnRuler()
{
    // The stop command and the renderer's report may both come here. The exchange lets the first
    // one through, and later calls return without moving the cursor.
    if (!fRulerFollowing.exchange(false)) return;
    UITimelineView* timeline = fGeneratorTimeline;
    if (timeline == nullptr || timeline->ruler == nullptr) return;
    // Tracking is switched off before its provider is taken away, and the ruler then goes back to
    // the user's own cursor position.
    timeline->SetTracking(false, 0, 0);
    timeline->SetPositionProvider({});
    timeline->ruler->SetPosition(fPreviewCursor, false, false);
    timeline->Invalidate();
}

// Returns true when the command was dealt with, which includes starts that came to nothing, and
// false for codes that belong elsewhere. The message is read only for the rhythm command.
bool UIPhraseInspector::PreviewCommand(uint32_t code, PMessage* message)
{
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    switch (code)
    {
    case FourCC("PrVP"):
        return PhrasePreview();
    // Unlike the command below, this one can arrive without a generator being edited, and it then
    // explains itself instead of starting.
    case FourCC("PrUT"):
        if (fGeneratorEdit == nullptr)
        {
            InfoFeedback("Shortcut usable only during editing a phrase generator.");
            return true;
        }
        return VariationPreview();
    case FourCC("PrVA"):
        return VariationPreview();
    case FourCC("prRh"):
    {
        void* pointer = nullptr;
        if (message->FindPointer("reditor", &pointer) != 0 || pointer == nullptr) return false;
        // The pointer travels untyped, so the sender must have stored exactly a
        // PhraseEditorElement2 pointer; nothing here can check it.
        auto* element = static_cast<PhraseEditorElement2*>(pointer);
        if (hub == nullptr) return true;
        // The same command stops a rhythm that is playing. Because the element is the key, another
        // element's preview is not affected.
        if (RTSongRenderer* running = hub->FindRenderer(element); running != nullptr && running->IsPlaying())
        {
            hub->StopRenderer(element);
            fRhythmPreviewPlaying = false;
            return true;
        }
        if (element->instances.CountItems() == 0) return true;
        PhraseInstance* phrase = element->instances.ItemAt(0);
        // Brings the phrase up to date with its rhythm generator's present list, so the hits heard
        // are the current ones; without such a list the phrase's own notes are played.
        if (phrase->definition.rhythm_generator != nullptr &&
            phrase->definition.rhythm_generator->note_list != nullptr)
            phrase->definition.notes = *phrase->definition.rhythm_generator->note_list;
        phrase->rendered_notes = phrase->definition.notes;
        phrase->rendered_notes.length = phrase->GetLength();
        Track* previewTrack = fEditor->Previews().GetPreviewTrack(PreviewRole::Rhythm);
        const Instrument* instrument = previewTrack != nullptr ? &previewTrack->GetInstrument() : nullptr;
        Song* song = CurrentSong();
        // Without a song to take the tempo from, the rhythm plays at 120.
        const float tempo = song != nullptr ? song->GetRootFragment()->tempo : 120.0f;
        std::unique_ptr<Song> preview =
            preview_songs::CreatePreviewSong(phrase->rendered_notes, tempo, instrument);
        if (preview == nullptr) return true;
        auto* renderer = new RTSongRenderer(preview.release(), true, true);
        renderer->SetCallbacks(nullptr, PhraseInspectorRhythmPreviewStopped, PreviewStopData());
        // A renderer the hub did not keep still belongs to this code and is deleted here, before
        // the flag is set. The two other previews follow the same rule.
        if (hub->AddRenderer(renderer, element) == nullptr || !hub->HasRenderer(renderer))
        {
            delete renderer;
            return true;
        }
        fRhythmPreviewPlaying = true;
        // The rhythm plays whatever the transport does.
        if (instrument != nullptr && instrument->kind != InstrumentKind::kMIDI)
            renderer->Prepare(0, 0, -1, false);
        else
            renderer->Play(0, 0, -1, false, true);
        return true;
    }
    case kPhrasePreviewEnded:
        fPhrasePreviewPlaying = false;
        // The ruler is shared by two previews, so a late report from the phrase preview must not
        // stop it while a variation preview is moving it.
        if (!fVariationPreviewPlaying) StopFollowingPreviewOnRuler();
        return true;
    case kVariationPreviewEnded:
        VariationPreviewEnded();
        return true;
    case kRhythmPreviewEnded:
        fRhythmPreviewPlaying = false;
        return true;
    default:
        return false;
    }
}

// Starts the edited phrase on its own, or stops it when it is playing. False means there was no
// phrase, song or fragment to work with; a missing instrument is reported to the user and counts
// as dealt with.
bool UIPhraseInspector::PhrasePreview()
{
    PhraseInstance* edited = EditedPhrase();
    PhraseInstance* target = TargetPhrase();
    Song* song = CurrentSong();
    if (edited == nullptr || target == nullptr || song == nullptr) return false;
    SongFragment* fragment = SongFragment::FindFragmentAt(target->start, song->GetRootFragment(), -1);
    if (fragment == nullptr) return false;
    RTSongRendererHandler* hub = fEditor->PlaybackHub();
    if (fPhrasePreviewPlaying)
    {
        fPhrasePreviewPlaying = false;
        StopFollowingPreviewOnRuler();
        RTSongRenderer* running = hub != nullptr ? hub->FindRenderer(this) : nullptr;
        // If the flag was still set but the renderer has already finished, the function goes on
        // and starts anew, so the user need not give the command twice.
        if (running != nullptr && running->IsPlaying())
        {
            running->Finish(false);
            return true;
        }
    }
    // A phrase without a track is heard through the editor's current instrument instead.
    const Instrument* instrument =
        target->track != nullptr ? &target->track->GetInstrument() : fEditor->GetInstrumentTarget(-1);
    if (instrument == nullptr)
    {
        ErrorFeedback("Current instrument not found. Please select a track.");
        return true;
    }
    edited->rendered_notes.length = edited->GetLength();
    Track* track = target->track;
    BasicChord chord;
    Scale scale;
    // The chord and scale are those at the phrase's place in the song; without a track both stay
    // as constructed.
    if (track != nullptr)
        track->GetChordAndScale(
            chord, scale, SongFragment::FindFragmentAt(target->start, song->GetRootFragment(), 2), target);
    // A fragment tempo of 0 or less means it has none of its own: with 0 here and 96 in the root
    // fragment, the preview runs at 96.
    const float tempo = fragment->tempo > 0 ? fragment->tempo : song->GetRootFragment()->tempo;
    std::unique_ptr<Song> preview =
        preview_songs::CreateCopyPreviewSong(*edited, tempo, &chord, &scale, instrument);
    if (preview == nullptr || hub == nullptr) return true;
    TakeOverGuitarVoicing(*preview, track);
    preview->InvalidateTracks(0, 0x7fffff, true);
    fVariationPreviewTarget = nullptr;
    auto* renderer = new RTSongRenderer(preview.release(), true, true);
    renderer->SetCallbacks(nullptr, PhraseInspectorPreviewStopped, PreviewStopData());
    if (hub->AddRenderer(renderer, this) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return true;
    }
    fPhrasePreviewPlaying = true;
    const bool loop = phrase_preview_play_n_times_option > 0;
    if (fEditor->IsSongPlaying() || PlaysAsMIDI(instrument))
        renderer->Play(0, 0, -1, loop, true);
    else
        renderer->Prepare(0, 0, -1, loop);
    // The built song is followed from tick 0, whereas the variation preview passes the phrase's
    // position in the real song.
    FollowPreviewOnRuler(0);
    return true;
}

// Plays the real song over the span of the target phrase, with the edited notes put into that
// phrase for the time being. Every way out after the notes are exchanged must lead to
// VariationPreviewEnded, or the phrase keeps them.
bool UIPhraseInspector::VariationPreview()
{
    PhraseInstance* edited = EditedPhrase();
    PhraseInstance* target = TargetPhrase();
    Song* song = CurrentSong();
    if (edited == nullptr || target == nullptr || song == nullptr) return false;
    RTSongRendererHandler* hub = fEditor->PlaybackHub();
    if (fVariationPreviewPlaying)
    {
        fVariationPreviewPlaying = false;
        StopFollowingPreviewOnRuler();
        RTSongRenderer* running = hub != nullptr ? hub->FindRenderer(this) : nullptr;
        if (running != nullptr && running->IsPlaying())
        {
            running->Finish(false);
            return true;
        }
    }
    if (hub == nullptr) return true;
    const int32_t start = target->start;
    const int32_t length = target->GetLength();
    // The phrase plays the edited notes in its place; its own come back from this history state at the end.
    target->PushHistory();
    fVariationPreviewTarget = target;
    target->definition.notes = edited->definition.notes;
    target->rendered_notes = edited->rendered_notes;
    edited->rendered_notes.length = edited->GetLength();
    // Comes after the exchange of notes, so what is prepared for playback is made from the edited
    // ones.
    song->InvalidateTracks(0, 0x7fffff, false);
    // The other previews release a song built for them into the renderer and pass true; this one
    // is given the editor's own song and passes false.
    auto* renderer = new RTSongRenderer(song, false, true);
    renderer->SetCallbacks(nullptr, PlayallPreviewStopped, PreviewStopData());
    if (hub->AddRenderer(renderer, this) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        // A failed start is ended like a finished one, which gives the phrase its own notes back
        // straight away.
        VariationPreviewEnded();
        return true;
    }
    fVariationPreviewPlaying = true;
    const int32_t cursor = fPreviewCursor;
    const int32_t end = start + length;
    // The ruler's cursor counts from the start of the phrase. With a start of 1024 and a length of
    // 512, a cursor at 256 plays from 1280; one at 600 would lie past the end at 1536, so playing
    // begins at 1024.
    const int32_t from = end < start + cursor ? start : start + cursor;
    const bool loop = phrase_preview_play_n_times_option > 0;
    // Stopped, a song with an instrument that needs its samples first is prepared; it starts once ready.
    if (fEditor->IsSongPlaying() || song->IsMIDIOnly())
        renderer->Play(from, start, end, loop, true);
    else
        renderer->Prepare(from, start, end, loop);
    fVariationPreviewFrom = from;
    FollowPreviewOnRuler(start);
    return true;
}

// Undoes what VariationPreview did to the target phrase. It is reached from the renderer's report
// and from a failed start, so it cannot rely on the playing flag having been set.
void UIPhraseInspector::VariationPreviewEnded()
{
    fVariationPreviewPlaying = false;
    if (!fPhrasePreviewPlaying) StopFollowingPreviewOnRuler();
    PhraseInstance* target = fVariationPreviewTarget;
    // Forgotten before anything is restored, so a second call finds no target and cannot remove
    // another history state.
    fVariationPreviewTarget = nullptr;
    Song* song = CurrentSong();
    // A song replaced meanwhile took the phrase with it.
    if (target == nullptr || song == nullptr || !song->ContainsPhrase(target)) return;
    // The order matters: the definition comes back first, the rendered notes are then copied from
    // it, and the state pushed at the start is removed last, so each preview leaves the history as
    // long as it was.
    target->RestoreHistoryState();
    target->rendered_notes = target->definition.notes;
    target->DeleteCurrentHistoryState();
    Mark(target);
    if (target->track != nullptr) target->track->Update();
}
