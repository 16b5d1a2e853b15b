// The options of the phrase generator, shown above the "Create/Continue" button of the Phrase Editor page's
// AI command: the instrument, signature and lengths the model writes for, and the shared sampling rows.
#include "editor/TESKEditor.h"
#include "editor/songview/AICompositionOptions.h"
#include "editor/timeline/UILengthController.h"
#include "editor/timeline/UISignatureController.h"
#include "framework/PFontManager.h"
#include "library/GeneralMIDI.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"

#include <memory>

namespace
{
constexpr uint32_t kPanelColour = 0xF00000;
constexpr uint32_t kNoteColour = 0xFF0000;
// Menus offer the first 96 programs: the sound effects at the end are no instruments to compose for.
constexpr int kMenuPrograms = 96;
constexpr const char* kNote =
    "   The scale and tempo will be taken from the Phrase Editor settings.\n   Notes will be "
    "converted to the selected 'note mapping'.";

bool GeneratorDenominator(int denominator)
{
    return denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
}

// The two length controls count in the signature's denominator: both are shown again when it changes.
struct phrase_generator_options
{
    TESKEditor* editor = nullptr;
    UILengthController* length = nullptr;
    UILengthController* position = nullptr;

    void ShowLengths()
    {
        const EditorPreferences& settings = editor->Preferences();
        const int32_t unit = editor->midigenDenominator;
        length->SetLength(settings.midigen_length, false, unit);
        position->SetLength(settings.midigen_continue, false, unit);
        for (UIElement* control : {static_cast<UIElement*>(length), static_cast<UIElement*>(position)})
            control->Invalidate();
    }
};

// A stored signature the control cannot show (or the model cannot take) becomes the composition's.
void ValidateGeneratorSignature(TESKEditor& editor)
{
    const uint8_t numerator = editor.midigenNumerator;
    const uint8_t denominator = editor.midigenDenominator;
    if (numerator != 0 && numerator <= 16 && GeneratorDenominator(denominator)) return;
    TimeSignature signature = TimeSignature::FourFour();
    Song* song = editor.GetSong();
    if (const SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr)
    {
        const TimeSignature own = root->GetTimeSignature();
        if (own.numerator >= 1 && own.numerator <= 16 && GeneratorDenominator(own.denominator))
            signature = own;
    }
    editor.midigenNumerator = static_cast<uint8_t>(signature.numerator);
    editor.midigenDenominator = signature.denominator;
}

UIElement* InstrumentMenu(TESKEditor& editor)
{
    const uint8_t chosen = editor.Preferences().midigen_instrument;
    auto* popUp = new UIPopUp();
    for (int program = 0; program < kMenuPrograms; ++program)
    {
        const char* name = GetGMProgramName(program);
        if (name == nullptr || *name == 0) continue;
        popUp->AddItem(new UIMenuItem(name, PValue(static_cast<int32_t>(program))))
            ->SetMarked(program == chosen);
    }
    const char* shown = chosen < kMenuPrograms ? GetGMProgramName(chosen) : "";
    auto* field =
        new UIMenuField("", shown != nullptr ? shown : "", 0, popUp, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                        [&editor](UIMenuField*, UIMenuItem* item)
                        {
                            if (item == nullptr || item->GetData() == nullptr) return;
                            const int32_t program = item->GetData()->GetInt32();
                            if (program < 0 || program >= kMenuPrograms) return;
                            editor.Preferences().midigen_instrument = static_cast<uint8_t>(program);
                        });
    field->SetName("instrument");
    field->SetHelpText(
        "Selecting an instrument makes the model generate phrases tailored for that instrument.");
    return new UILabelGroup("Instrument:", field, UILabelGroup::kAlignWidth);
}
} // namespace

UIElement* TESKEditor::PrepareOptionsForAIMIDIGenerator(int32_t continuePosition, int32_t phraseLength)
{
    EditorPreferences& settings = fPreferences;
    settings.midigen_length = phraseLength;
    settings.midigen_continue = continuePosition;
    auto state = std::make_shared<phrase_generator_options>();
    state->editor = this;

    auto* panel = new UIRoundedBackground(kPanelColour);
    panel->SetName("phrase generator options");
    panel->SetGroupKind(VERTICAL);
    const float margin = PFontManager::ScaleSize(1);
    panel->SetMargins(margin, margin, margin, margin);
    panel->SetSpacing(PFontManager::ScaleSize(0.3f));

    panel->AddChild(InstrumentMenu(*this));

    ValidateGeneratorSignature(*this);
    auto* signature = new UISignatureController();
    signature->SetName("time signature");
    signature->SetSignature(TimeSignature(static_cast<int8_t>(midigenNumerator), midigenDenominator), false);
    signature->onChange = [state](UISignatureController* changed)
    {
        const TimeSignature chosen = changed->Signature();
        state->editor->midigenNumerator = static_cast<uint8_t>(chosen.numerator);
        state->editor->midigenDenominator = chosen.denominator;
        state->ShowLengths();
    };
    panel->AddChild(new UILabelGroup("Time signature:", signature, UILabelGroup::kAlignWidth));

    TESKEditor* editor = this;
    state->length = new UILengthController(0);
    state->length->SetName("phrase length");
    state->length->SetHelpText("Phrase length");
    state->length->onChange = [editor](UILengthController* changed)
    { editor->Preferences().midigen_length = changed->Length(); };
    panel->AddChild(new UILabelGroup("Phrase length:", state->length, UILabelGroup::kAlignWidth));

    state->position = new UILengthController(0);
    state->position->SetName("continue from");
    state->position->name = "Position";
    state->position->SetHelpText("Set 0 to make an entirely new phrase");
    state->position->onChange = [editor](UILengthController* changed)
    { editor->Preferences().midigen_continue = changed->Length(); };
    panel->AddChild(new UILabelGroup("Continue from:", state->position, UILabelGroup::kAlignWidth));
    state->ShowLengths();

    auto* note = new UIString(kNote, false);
    note->SetName("generator note");
    // The text takes a reference of its own.
    if (PFont* small = PFontManager::Get()->GetSmallFont())
    {
        note->SetFont(small);
        small->Release();
    }
    note->SetColor(kNoteColour);
    panel->AddChild(note);

    AddMIDIGenCreativityGroup(*this, panel);
    // Keeps the panel wide enough for the sampling rows; it goes before the seed box, the group's last row.
    const float width = PFontManager::ScaleSize(30);
    panel->AddChild(new UIElement(PRect{0, 0, width, 1}, "width strut", 0, width, 64000, 1, 1, 1, 0),
                    panel->CountChildren() - 1);
    const float gap = PFontManager::ScaleSize(1);
    panel->AddChild(new UIElement(PRect{0, 0, 1, gap}, "gap", 0, 1, 1, gap, gap, -2, 0));
    return panel;
}
