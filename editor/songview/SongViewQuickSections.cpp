// The quick suggestions' sections that follow the slot's chord: the related lists, the builder, the slash
// buttons and the chord voicing editor, refreshed together whenever one of them changes the chord.
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/chords/ChordVoicingEditor.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/RelatedList.h"
#include "editor/songview/SongView.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

// The borrowed, substituted and mediant lists are refilled here; the other kinds of related list
// are not touched. A null entry in related_lists, or a null quick_builder or quick_voicing, stands
// for a section that is not on show and is passed over.
void MasterTrackChordTools::RefreshQuickSuggestionSections(SongFragment* slot, bool builder)
{
    if (slot == nullptr) return;
    for (const int kind : {related_list::kBorrowed, related_list::kSubstituted, related_list::kMediant})
        if (related_lists[static_cast<size_t>(kind)] != nullptr)
            FillRelatedList(slot, related_lists[static_cast<size_t>(kind)], kind);
    if (builder && quick_builder != nullptr) UpdateChordBuilder(slot, quick_builder, false, false);
    RefreshSlashChordButtons(slot);
    UpdateChordVoicingEditor(slot);
}

UIElement* MasterTrackChordTools::BuildQuickVoicingSection(SongFragment* slot)
{
    auto* section = new UIElement(VERTICAL, "chordvoicingsection", 0, 0);
    PFont* heading = PFontManager::Get()->GetSystemBoldFont();
    section->AddChild(new UIString("Chord Voicing Editor", heading, 0xFF0000, false));
    if (heading != nullptr) heading->Release();
    // Assigned before the update below, which fills whatever quick_voicing points to and returns
    // early on null.
    quick_voicing = new UIElement(HORIZONTAL, "chordvoicing", 0, 0);
    section->AddChild(quick_voicing);
    UpdateChordVoicingEditor(slot);
    return section;
}

void MasterTrackChordTools::UpdateChordVoicingEditor(SongFragment* slot)
{
    if (slot == nullptr || quick_voicing == nullptr) return;
    UIWindowBase* window = fView.ChordToolWindow();
    // While the section is still being built it stands in no window, so it is filled even without
    // the lock. Once it is on show, a refused lock leaves the old editor in place.
    const bool inWindow = quick_voicing->Window() != nullptr;
    const bool locked = window != nullptr && window->LockWindow();
    if (inWindow && !locked) return;
    // The editor edits a copy with an absolute root; a change it reports is written into the slot.
    const Scale* scale = slot->GetScale();
    voicing_scale = scale != nullptr ? *scale : Scale();
    voicing_chord = BasicChord(slot->chord);
    // A chord given as a scale degree gets its root from the scale first; the notes and then the
    // voicing's text are worked out from that resolved chord, so the order matters.
    if (voicing_chord.degreeMode != 0) voicing_chord.ResolveScaleDegree(&voicing_scale);
    voicing_chord.CalculateNotes(&voicing_scale);
    voicing_text = voicing_chord.VoicingNameText();
    while (quick_voicing->CountChildren() > 0)
        quick_voicing->RemoveChild(quick_voicing->ChildAt(0), true);
    // The editor is handed pointers to members, not locals, so what they point to outlasts this
    // call. The callback holds the bare slot pointer, so the slot has to outlive the editor.
    ChordVoicingEditor* voicing = BuildChordVoicingEditorElement(
        true, &voicing_chord, &voicing_scale, &voicing_text,
        [this, slot](const PString& text) { QuickVoicingChanged(slot, text); });
    voicing->SetName("voicingeditor");
    quick_voicing->AddChild(voicing);
    quick_voicing->CalculateGroupLimits();
    if (inWindow) quick_voicing->RequestRelayout(quick_voicing, 0, nullptr);
    if (locked) window->UnlockWindow();
}

// Writes the voicing into the slot's own chord, which may still be a scale degree, and brings the
// slash buttons and the palette's settings in line with it. It does not call
// UpdateChordVoicingEditor, which would replace the editor that is reporting the change.
void MasterTrackChordTools::QuickVoicingChanged(SongFragment* slot, const PString& text)
{
    if (slot == nullptr) return;
    bool windowLocked = false;
    fView.TakeWindowLock(&windowLocked);
    const Scale* scale = slot->GetScale();
    slot->chord.SetVoicing(text);
    // Without an editor there are no preferences to ask, and the slash bass follows the voicing.
    if (fView.editor == nullptr || fView.editor->Preferences().use_slash_note_for_voicings != 0)
        slot->chord.UpdateSlashBassFromVoicing(scale);
    RefreshSlashChordButtons(slot);
    UIChordGroup& quick = Layers().quickGroup;
    UIChordSettings* settings = quick.settings != nullptr ? quick.settings : ChordPaletteSettings();
    settings->SetVoicingName(text);
    fView.ReleaseWindowLock(windowLocked);

    UIChordGroup preview;
    preview.settings = settings;
    preview.scale = scale != nullptr ? *scale : Scale();
    // A copy is played, so sounding the chord leaves the slot's chord as it was set above.
    BasicChord sounding(slot->chord);
    UIChordButton::PreviewChordForGroup(&preview, &sounding, fView.ChordToolWindow(), true);
    ChordChanged(slot);
}
