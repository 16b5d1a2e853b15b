#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "editor/songview/UILightWeightButton.h"
#include "framework/PLock.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>

namespace
{
constexpr int32_t kAllNotesOfTheKind = 2;
constexpr int32_t kBubbleBelow = 1;
constexpr int32_t kCheckIcon = 0;
constexpr int64_t kConversionBubbleMicros = 2000000;

int32_t ConversionButtonState(const UILightWeightButton* button)
{
    if (button == nullptr) return 0;
    return button->bound_state != nullptr ? *button->bound_state : button->state;
}

// A generated phrase becomes a plain one of absolute notes, so that the fitting that follows converts it.
void FreezeGeneratedPhrase(PhraseInstance& phrase)
{
    if (!phrase.definition.IsGenerated()) return;
    phrase.ConvertToRendered(false);
    phrase.ConvertToAbsoluteNotes();
}
} // namespace

void TrackNoteConversions::ConvertTrackNotes(Track* track, uint32_t kind, UILightWeightButton* button)
{
    if (track == nullptr) return;
    const uint32_t modifiers = fView.CurrentModifiers();
    if (kind == FourCC("chor")) ConvertTrackToChordRelative(track, button, modifiers);
    if (kind == FourCC("scal")) ConvertTrackToScaleRelative(track, button, modifiers);
    if (kind == FourCC("abso")) ConvertTrackToAbsolute(track, button);
}

void TrackNoteConversions::MarkTrackConverted(Track* track)
{
    if (track == nullptr) return;
    if (track->dirty != 0 && track->dirtyStart <= 0 && track->dirtyEnd >= SongView::kWholeSongEnd) return;
    track->MarkDirty(0, SongView::kWholeSongEnd, true);
    track->phrasesChanged = 1;
}

void TrackNoteConversions::ShowConversionBubble(UILightWeightButton* button, const char* text)
{
    fView.last_feedback = text;
    const PRect frame = fView.GetFrame();
    if (fView.Window() != nullptr && frame.Width() > 0 && frame.Height() > 0) fView.Invalidate();
    auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
    if (window == nullptr || button == nullptr) return;
    const PPoint anchor(std::floor((button->rect.left + button->rect.right) / 2), button->rect.bottom);
    window->ShowFeedbackBubble(anchor, kBubbleBelow, PString(text), kCheckIcon, true,
                               kConversionBubbleMicros);
}

void TrackNoteConversions::ConvertTrackToChordRelative(Track* track, UILightWeightButton* button,
                                                       uint32_t modifiers)
{
    if (track == nullptr || ConversionButtonState(button) == kAllNotesOfTheKind) return;
    const bool ctrl = (modifiers & SongView::kCtrlKey) != 0;
    const bool alt = (modifiers & SongView::kAltKey) != 0;
    Song* owner = track->GetSong();
    {
        // The renderer reads these notes: they change under the song's track lock.
        PAutoLock lock(owner != nullptr ? &owner->trackLock : nullptr);
        if (owner != nullptr && !lock) return;
        if (owner != nullptr && !lock) return;
        for (PhraseInstance* phrase : track->phrases)
        {
            phrase->ConvertKeyswitchesToArticulations();
            if (ctrl || alt) FreezeGeneratedPhrase(*phrase);
            if (alt)
                track->ApplyPhraseChords(pitch_encoding::kChordRelativeAlt, phrase, lowest_note_as_bass);
            else
                track->FitPhraseToChords(pitch_encoding::kChordRelativeAlt, phrase);
            phrase->note_mapping = pitch_encoding::kChordRelativeAlt;
        }
        MarkTrackConverted(track);
    }
    fView.RecordUndo("Track converted to chord relative");
    fView.BroadcastChange(alt ? "SongStructureChanged" : "TrackContentsChanged", nullptr);
    ShowConversionBubble(button, alt    ? "Notes converted to chord-relative.\nMaster track chords replaced."
                                 : ctrl ? "Notes converted to chord-relative\nincluding phrase generators"
                                        : "Notes converted to chord-relative\nexcluding phrase generators");
}

void TrackNoteConversions::ConvertTrackToScaleRelative(Track* track, UILightWeightButton* button,
                                                       uint32_t modifiers)
{
    if (track == nullptr || ConversionButtonState(button) == kAllNotesOfTheKind) return;
    const bool ctrl = (modifiers & SongView::kCtrlKey) != 0;
    Song* owner = track->GetSong();
    {
        PAutoLock lock(owner != nullptr ? &owner->trackLock : nullptr);
        if (owner != nullptr && !lock) return;
        for (PhraseInstance* phrase : track->phrases)
        {
            phrase->ConvertKeyswitchesToArticulations();
            if (ctrl) FreezeGeneratedPhrase(*phrase);
            track->FitPhraseToChords(pitch_encoding::kScaleRelative, phrase);
            phrase->note_mapping = pitch_encoding::kScaleRelative;
        }
        MarkTrackConverted(track);
    }
    fView.RecordUndo("Track converted to scale relative");
    fView.BroadcastChange("TrackContentsChanged", nullptr);
    ShowConversionBubble(button, ctrl ? "Notes converted to scale-relative\nincluding phrase generators"
                                      : "Notes converted to scale-relative\nexcluding phrase generators");
}

void TrackNoteConversions::ConvertTrackToAbsolute(Track* track, UILightWeightButton* button)
{
    if (track == nullptr || ConversionButtonState(button) == kAllNotesOfTheKind) return;
    Song* owner = track->GetSong();
    {
        PAutoLock lock(owner != nullptr ? &owner->trackLock : nullptr);
        if (owner != nullptr && !lock) return;
        for (PhraseInstance* phrase : track->phrases)
        {
            phrase->ConvertKeyswitchesToArticulations();
            if (phrase->definition.IsGenerated()) phrase->ConvertToRendered(false);
            phrase->ConvertToAbsoluteNotes();
            phrase->note_mapping = pitch_encoding::kAbsolute;
        }
        MarkTrackConverted(track);
    }
    fView.RecordUndo("Track converted to absolute MIDI notes");
    fView.BroadcastChange("TrackContentsChanged", nullptr);
    ShowConversionBubble(button, "Notes converted to absolute MIDI notes");
}
