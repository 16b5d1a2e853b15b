// "Generation Settings..." of a section: generate or mutate the rhythm of its rhythm letter and the melody of
// its motive letter.
#include "editor/melody/MelodyEditorContext.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <cstring>
#include <string>

namespace
{
// These codes travel as the what of each button's message and pick the case in RunSectionOption.
constexpr uint32_t kGenerateRhythm = FourCC("GRhy");
constexpr uint32_t kMutateRhythm = FourCC("MRhy");
constexpr uint32_t kGenerateMelody = FourCC("GMel");
constexpr uint32_t kMutateMelody = FourCC("MMel");
constexpr uint32_t kCtrlKey = 0x2;

// Asks the platform for the modifier keys; false when there is no button, window or platform.
bool CtrlHeld(UIButton* button)
{
    UIElementWindow* window = button != nullptr ? button->Window() : nullptr;
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    return platform != nullptr && (platform->GetModifiers() & kCtrlKey) != 0;
}

// Every press of the four buttons: the secondary button mutates by 1.0 (new random parameters).
bool SectionOptionsButtonDown(UIButton* button, PPoint, int buttons, int, int modifiers)
{
    // The page is found through the button's context, which PrepareSegmentOptionsMenu sets on the
    // group. Without a page or message the press is left unhandled.
    auto* page = button != nullptr ? dynamic_cast<MelodyEditorContext*>(button->GetContext()) : nullptr;
    PMessage* message = button != nullptr ? button->Message() : nullptr;
    if (page == nullptr || message == nullptr) return false;
    const int32_t section = message->GetInt32("section");
    const bool ctrl = (modifiers & kCtrlKey) != 0 || CtrlHeld(button);
    page->RunSectionOption(section, message->what, buttons == 2, ctrl);
    return true;
}

// The command and section ride in the message, so one handler can serve all four buttons.
UIButton* SectionOptionsButton(const char* label, uint32_t icon, uint32_t command, int32_t section,
                               const char* help)
{
    PMessage message(command);
    message.AddInt32("section", section);
    auto* button = new UIButton(label, &message, &SectionOptionsButtonDown);
    button->SetupAsIconButton(icon, icon, true, help, 0, 1.0f, 0, 0);
    button->SetRounded(0xA30000, -1, false);
    button->SetName(label);
    return button;
}

// The formula field tells the page when its pop-up takes it away.
class MelodyFormulaControl : public UITextControl
{
public:
    explicit MelodyFormulaControl(MelodyEditorContext* page)
        : UITextControl(200, "Formula:", -1, 0xC3), fPage(page)
    {
    }
    // RunSectionOption writes through the page's bare pointer to this field, so the page must hear
    // of it before the field is gone, and must itself outlive the field.
    ~MelodyFormulaControl() override { fPage->ForgetFormulaField(this); }

private:
    MelodyEditorContext* fPage;
};

UIElement* SectionOptionsRow(const std::string& caption, UIButton* generate, UIButton* mutate)
{
    auto* row = new UIElement(HORIZONTAL, "sectionoptionsrow", 0, 0);
    row->AddChild(new UIString(caption.c_str(), nullptr, 0xF30000, false));
    row->AddChild((new UIElement(0u, 0))->SetSizeLimits(10, 10, 1, 1, -2, 0.5f));
    row->AddChild(generate);
    row->AddChild(mutate);
    return row;
}
} // namespace

// Runs one button's command on a section; a negative result from ResolveSection ends the call.
// Motives and rhythms are kept by letter, so mutating one changes it for every section with the
// same letter.
void MelodyEditorContext::RunSectionOption(int32_t section, uint32_t command, bool secondary, bool ctrl)
{
    MelodyEditorSettings* settings = Settings();
    section = ResolveSection(section);
    if (settings == nullptr || section < 0) return;
    // A reference, so the letter read after generating is the one the section has by then.
    const auto& segment = settings->segments[static_cast<size_t>(section)];
    // Letters count from 1: letter 1 is motives[0], and 0 or a letter past the end gives null.
    // Rhythm letters use the same list, where each entry carries both a melody and a rhythm: a
    // section with motive 1 and rhythm 2 takes motives[0]->melody and motives[1]->rhythm.
    const auto motiveOf = [settings](int32_t letter) -> NoteListWithOptions*
    {
        if (letter < 1 || letter > static_cast<int32_t>(settings->motives.size())) return nullptr;
        return settings->motives[static_cast<size_t>(letter - 1)].get();
    };
    switch (command)
    {
    // With Ctrl both generate commands do the same thing, remaking motive and rhythm together.
    case kGenerateRhythm:
        if (ctrl)
            GenerateMotiveAndRhythm(section);
        else
            GenerateRhythmByDensity(section);
        break;
    case kGenerateMelody:
        if (ctrl)
            GenerateMotiveAndRhythm(section);
        else
            GenerateNewMotive(section);
        // The field shows the new motive's formula.
        if (NoteListWithOptions* motive = motiveOf(segment.motive);
            motive != nullptr && fFormulaField != nullptr &&
            std::strcmp(fFormulaField->GetText(), motive->melody.formula.String()) != 0)
        {
            fFormulaField->SetText(motive->melody.formula.String(), "Formula");
            fFormulaField->Invalidate();
        }
        break;
    // Mutating the options generates nothing: the user generates afterwards.
    case kMutateRhythm:
        // A normal press passes 0.3, the secondary button 1.0. A letter without an entry is
        // skipped, and the controls are refreshed all the same.
        if (NoteListWithOptions* rhythm = motiveOf(segment.rhythm))
            rhythm->rhythm.Randomize(secondary ? 1.0f : 0.3f);
        UpdateRhythmOptionsUI();
        break;
    case kMutateMelody:
        if (NoteListWithOptions* motive = motiveOf(segment.motive))
            motive->melody.Randomize(secondary ? 1.0f : 0.3f);
        UpdateMelodyOptionsUI();
        break;
    default:
        break;
    }
}

// Returns a group in every case; without settings or a valid section it is empty, so callers need
// no null test.
UIElement* MelodyEditorContext::PrepareSegmentOptionsMenu(int32_t section)
{
    // Cleared first, since any earlier field belongs to an earlier menu and this one may end up
    // without a formula row.
    fFormulaField = nullptr;
    auto* group = new UIElement(VERTICAL, "sectionoptions", 0, 0);
    group->SetContext(this);
    MelodyEditorSettings* settings = Settings();
    // Resolved before the controls are made, so the buttons and the Enter handler carry the
    // resolved index.
    section = ResolveSection(section);
    if (settings == nullptr || section < 0) return group;
    const auto& segment = settings->segments[static_cast<size_t>(section)];
    // Letter 1 plus 64 is 65, the character 'A'; letter 2 gives 'B'.
    const std::string rhythm = std::string("Rhythm '") + static_cast<char>(segment.rhythm + 64) + "'";
    const std::string motive = std::string("Motive '") + static_cast<char>(segment.motive + 64) + "'";
    group->AddChild(SectionOptionsRow(
        rhythm,
        SectionOptionsButton("Generate Rhythm", FourCC("flsh"), kGenerateRhythm, section,
                             "Generate rhythm in this section\nCtrl+click to regenerate motive and rhythm."),
        SectionOptionsButton(
            "Mutate Rhythm", FourCC("dice"), kMutateRhythm, section,
            "Mutate rhythm parameters in this section\n\nRight click to set parameters randomly")));
    group->AddChild(GetRhythmOptionsUI(section));
    group->AddChild(SectionOptionsRow(
        motive,
        SectionOptionsButton("Generate Melody", FourCC("flsh"), kGenerateMelody, section,
                             "Generate melody in this section\nCtrl+click to regenerate motive and rhythm."),
        SectionOptionsButton(
            "Mutate Melody", FourCC("dice"), kMutateMelody, section,
            "Mutate melody parameters in this section\n\nRight click to set parameters randomly")));
    group->AddChild(GetMelodyOptionsUI(section));
    // The same range as motiveOf in RunSectionOption; a section whose letter has no motive gets no
    // formula row.
    if (segment.motive >= 1 && segment.motive <= static_cast<int32_t>(settings->motives.size()))
    {
        const NoteListWithOptions& notes = *settings->motives[static_cast<size_t>(segment.motive - 1)];
        auto* row = new UIElement(HORIZONTAL, "formularow", 0, 0);
        auto* field = new MelodyFormulaControl(this);
        field->SetText(notes.melody.formula.String(), "Formula");
        field->SetHelpText(
            "Edit the melody formula and press Enter...\nUse the following characters for melody "
            "movement:\n\n[b]r[/b]: repeat note\n[b]R[/b]: repeat note before last note\n[b]u[/b]: "
            "step up\n[b]d[/b]: step down\n[b]U[/b]: leap up\n[b]D[/b]: leap down\n");
        field->SetEnterHandler([this, section](UITextControl* control)
                               { ApplyMelodyFormulaText(section, control->GetText()); });
        field->SetName("Formula");
        row->AddChild(field);
        group->AddChild(row);
        // Kept so that RunSectionOption can show a newly generated formula while the menu is open.
        fFormulaField = field;
    }
    return group;
}
