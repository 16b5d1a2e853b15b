/*
 * Reacts to a change of the selected phrase: previews its sound, brings the tracks' selected flags
 * in line with their phrases while the composite track is shown, and then passes the phrase to
 * note_inspector_hook. The preview comes first and depends on the editor's options and on what the
 * playback hub is doing. A null phrase stands for a cleared selection and takes the same path.
 */
#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"

namespace
{
// "Preview phrase for selection" among the editor's phrase preview options.
constexpr int32_t kSelectionPreviewOption = 1;
} // namespace

void SongView::PhraseSelectionChanged(PhraseInstance* phrase)
{
    PreviewSelectedPhrase(phrase);
    if (song != nullptr && song->showCompositeTrack != 0)
    {
        // Two passes are needed: all flags are cleared before the second pass sets any, so
        // RouteLiveInput never runs beside a flag left from the earlier selection.
        if (song->compositeOverwriteMode == 1)
        {
            for (Track* track : song->tracks)
                track->selected = 0;
            for (Track* track : song->tracks)
                for (PhraseInstance* instance : track->phrases)
                    if (instance->selected != 0)
                    {
                        track->selected = 1;
                        song->selectionChanged = 1;
                        Song::RouteLiveInput(track);
                        break;
                    }
        }
        UpdateLayout(true);
    }
    if (note_inspector_hook) note_inspector_hook(phrase);
}

void SongView::PreviewSelectedPhrase(PhraseInstance* phrase)
{
    AudioRenderer* output = editor != nullptr ? editor->GetAudioRenderer() : nullptr;
    if (output == nullptr) return;
    Song* current = editor->GetSong();
    RTSongRendererHandler* hub = editor->PlaybackHub();
    if (phrase == nullptr)
    {
        // A cleared selection ends a preview still sounding, but leaves running playback alone.
        RTSongRenderer* first = hub != nullptr ? hub->GetRenderer(0) : nullptr;
        if (first != nullptr && !first->IsPlaying()) output->StopAllNotes(current);
        return;
    }
    const EditorOptionValues& options = editor->Options();
    if (phrase->selected == 0 || options.enablePreview == 0 ||
        (options.phrasePreview & kSelectionPreviewOption) == 0)
        return;
    // Silences the previous preview before the audio branch can return, so selecting an audio
    // phrase that cannot be played now still ends the old sound.
    output->StopAllNotes(current);
    if (phrase->definition.IsAudio())
    {
        // The file is loaded only for a preview that can sound now.
        if ((hub != nullptr && hub->IsAnyPlaying()) || phrase->track == nullptr) return;
        output->PlayAudioPreview(phrase->track, &phrase->definition);
        return;
    }
    output->PlayPhrase(phrase->track, phrase);
}
