// The inspector's previews. A preview is a renderer of the playback hub keyed by its owner; the same command
// stops it again. A renderer's end is reported on the playback side: the report is handed to the window's
// thread, which alone touches the inspector and its buttons.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/window/UIWindowBase.h"

namespace
{
// The window's thread finds the inspector again by name: it may have gone since the renderer ended.
void PostPreviewStopped(bool rhythm)
{
    TESKEditor* editor = TESKEditor::Current();
    UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
    if (window == nullptr) return;
    window->PostLambda(
        [rhythm](PMessage*, void*)
        {
            TESKEditor* current = TESKEditor::Current();
            Context* bus = current != nullptr ? current->GetBusContext() : nullptr;
            auto* inspector =
                bus != nullptr ? dynamic_cast<UIPhraseInspector*>(bus->FindChild("Phrase")) : nullptr;
            if (inspector != nullptr)
            {
                PMessage stopped(rhythm ? FourCC("RhSt") : FourCC("PhSt"));
                inspector->MessageReceived(&stopped);
            }
            return true;
        });
}

void PhraseInspectorRhythmPreviewStopped(void*)
{
    PostPreviewStopped(true);
}
} // namespace

void UIPhraseInspector::StopPreview()
{
    // Without the Generator page's timeline nothing of these previews can play.
    if (fGeneratorEdit == nullptr) return;
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    if ((fPhrasePreviewPlaying || fVariationPreviewPlaying) && hub != nullptr)
        if (RTSongRenderer* renderer = hub->FindRenderer(this); renderer != nullptr && renderer->IsPlaying())
            renderer->Finish(false);
    fPhrasePreviewPlaying = false;
    fVariationPreviewPlaying = false;
}

bool UIPhraseInspector::PreviewCommand(uint32_t code, PMessage* message)
{
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    switch (code)
    {
    case FourCC("PrVP"):
    case FourCC("PrVA"):
        // Both play the Generator page's edited phrase; without it there is nothing to play.
        return false;
    case FourCC("PrUT"):
        if (fGeneratorEdit == nullptr)
        {
            InfoFeedback("Shortcut usable only during editing a phrase generator.");
            return true;
        }
        return false;
    case FourCC("prRh"):
    {
        void* pointer = nullptr;
        if (message->FindPointer("reditor", &pointer) != 0 || pointer == nullptr) return false;
        auto* element = static_cast<PhraseEditorElement2*>(pointer);
        if (hub == nullptr) return true;
        if (RTSongRenderer* running = hub->FindRenderer(element); running != nullptr && running->IsPlaying())
        {
            hub->StopRenderer(element);
            fRhythmPreviewPlaying = false;
            return true;
        }
        if (element->instances.CountItems() == 0) return true;
        PhraseInstance* phrase = element->instances.ItemAt(0);
        if (phrase->definition.rhythm_generator != nullptr &&
            phrase->definition.rhythm_generator->note_list != nullptr)
            phrase->definition.notes = *phrase->definition.rhythm_generator->note_list;
        phrase->rendered_notes = phrase->definition.notes;
        phrase->rendered_notes.length = phrase->GetLength();
        Track* previewTrack = fEditor->GetPreviewTrack(PreviewRole::Rhythm);
        const Instrument* instrument = previewTrack != nullptr ? &previewTrack->GetInstrument() : nullptr;
        Song* song = CurrentSong();
        const float tempo = song != nullptr ? song->GetRootFragment()->tempo : 120.0f;
        std::unique_ptr<Song> preview =
            preview_songs::CreatePreviewSong(phrase->rendered_notes, tempo, instrument);
        if (preview == nullptr) return true;
        auto* renderer = new RTSongRenderer(preview.release(), true, true);
        renderer->SetCallbacks(nullptr, PhraseInspectorRhythmPreviewStopped, this);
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
    case FourCC("PhSt"):
        // A phrase or variation preview ended: its buttons come back.
        fPhrasePreviewPlaying = false;
        fVariationPreviewPlaying = false;
        return true;
    case FourCC("RhSt"):
        fRhythmPreviewPlaying = false;
        return true;
    default:
        return false;
    }
}
