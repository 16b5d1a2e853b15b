// The "Timing" page of the "MIDI Recaster": the beat timing editor. A drag of a beat (or its reset, or a
// loaded timing preset) re-times the notes from those frozen when the change began, so that a drag ending
// where it began leaves the notes as they were; the end of the change is one history step.
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/recaster/UITimingEditor.h"
#include "editor/timeline/UISignatureController.h"
#include "framework/PApplication.h"
#include "framework/PFontManager.h"
#include "library/GenericPresetDB.h"
#include "model/song/TimeSignature.h"

#include <algorithm>
#include <memory>
#include <string>

GenericPresetDB& MIDIRecasterContext::TimingPresets()
{
    if (!fTimingPresets)
    {
        std::string folder;
        if (PApplication* application = PApplication::Current())
        {
            const PString data = application->GetDataFolder();
            if (!data.IsEmpty()) folder = std::string(data.String()) + "/" + kTimingPresetsFolder;
        }
        fTimingPresets = std::make_unique<GenericPresetDB>(folder.c_str(), kTimingPresetExtension);
    }
    return *fTimingPresets;
}

void MIDIRecasterContext::SetTimingPresetsFolder(const char* folder)
{
    fTimingPresets = std::make_unique<GenericPresetDB>(folder, kTimingPresetExtension);
    if (fTimingEditor != nullptr) fTimingEditor->presets = fTimingPresets.get();
}

UIElement* MIDIRecasterContext::CreateRecasterTimingOptions()
{
    auto* page = new UIElement(VERTICAL, "timingoptions", 0, 0);
    page->SetSpacing(0);
    auto* editor = new UITimingEditor();
    editor->timing = fEngine.BeatTiming();
    editor->tempo = fEngine.options.fTempo;
    editor->presets = &TimingPresets();
    editor->presetButtonSize = PFontManager::Get()->GetLineHeight();
    editor->onBeginChange = [this](const TimingMap& timing)
    {
        fBeatTimingBefore = timing;
        fEngine.SelectAlgorithm(recast_algorithm::kBeatTiming, true, true);
    };
    // A timing of another signature (a loaded preset) shows its signature; the phrase keeps its own.
    const auto showSignature = [this](const TimingMap& timing)
    {
        const Signature shown = fEngine.GetSignature();
        if (fSignatureControl != nullptr &&
            (timing.Numerator() != shown.numerator || timing.Denominator() != shown.denominator))
            fSignatureControl->SetSignature(TimeSignature(timing.Numerator(), timing.Denominator()), false);
    };
    editor->onChange = [this, showSignature](const TimingMap& timing)
    {
        fEngine.RetimeNotes(fBeatTimingBefore, timing);
        SyncPhraseFromEngine();
        if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
        showSignature(timing);
    };
    editor->onEndChange = [this, showSignature](const TimingMap& timing)
    {
        fEngine.BeatTiming() = timing;
        fEngine.EditNotes().SortEvents();
        fEngine.CommitRecast();
        Refresh(false);
        showSignature(timing);
    };
    fTimingEditor = editor;
    page->AddChild(editor);
    return page;
}

void MIDIRecasterContext::UpdateTimingEditor()
{
    if (fTimingEditor == nullptr) return;
    fTimingEditor->tempo = fEngine.options.fTempo;
    if (fEngine.GetAlgorithm() == recast_algorithm::kBeatTiming) return;
    const Signature signature = fEngine.GetSignature();
    TimingMap grid;
    grid.SetSignature(
        TimeSignature(signature.numerator, static_cast<uint8_t>(signature.denominator)).Packed());
    const int32_t tpb = std::max(TicksPerBeat(), 1);
    for (int i = 0; i <= TimingMap::kMaxBeats; ++i)
        grid.positions[i] = i <= grid.Numerator() ? i * tpb : 0;
    fTimingEditor->timing = grid;
    fTimingEditor->RequestRelayout();
    fTimingEditor->Invalidate();
}
