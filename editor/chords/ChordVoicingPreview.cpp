#include "editor/chords/ChordVoicingPreview.h"

#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

namespace
{
// What the preview plays, kept for the process so that the stopping worker never reads a chord that went.
struct voicing_preview_store
{
    BasicChord chord;
    Scale scale;
};

voicing_preview_store& PreviewStore()
{
    static voicing_preview_store store;
    return store;
}
} // namespace

bool PreviewChordWithVoicing(const BasicChord* chord, const Scale* scale, TESKEditor* editor)
{
    if (editor == nullptr) editor = TESKEditor::Current();
    BasicChord copy;
    if (chord != nullptr) copy = *chord;
    // A voicing kept only as a table is named "Custom@…" so that the preview applies it by name.
    copy.SetVoicingPattern(copy.GetVoicingName());
    copy.CalculateNotes(scale);

    if (editor != nullptr && editor->Preferences().master_track_guitar_chord != 0)
        return PreviewChordsOrPhrase(editor, chord_preview_option::kGuitarStrum, copy, scale, nullptr);

    voicing_preview_store& store = PreviewStore();
    store.chord = copy;
    store.scale = scale != nullptr ? *scale : Scale();
    if (ChordPreviewSongPlaying() || (editor != nullptr && editor->IsSongPlaying())) return false;
    UIChordSettings* settings = ChordPaletteSettings();
    const uint32_t options = settings != nullptr ? static_cast<uint32_t>(settings->PreviewOptions()) &
                                                       chord_preview_option::kAnyPreview
                                                 : 0;
    if (options == 0) return false;
    const bool started = PreviewChordsOrPhrase(editor, options, store.chord, &store.scale, nullptr);
    ChordPreviewTiming().stopOptions.store(options);
    if (started && (options & (chord_preview_option::kChord | chord_preview_option::kChordAndBass)) != 0)
        ScheduleChordPreviewStop(options, UIChordButton::kPreviewDurationMicros);
    return started;
}
