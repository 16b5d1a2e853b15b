// "Mutation Options": which of rhythm, motive and variations the next "Mutate Melody" changes, and in how
// many places. The choices only steer the next mutation.
#include "editor/melody/MelodyEditorContext.h"

#include "generate/generators/MelodyEditorSettings.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <array>
#include <string>

namespace
{
// Bit 8 of a mutation word says whether that part is mutated at all. Bits 0 to 3 hold the count
// choice and bit 4 the replace choice, so 0x112 reads as on, "Replace" and "One".
constexpr int32_t kMutationOn = 0x100;
constexpr const char* kCountHelp = "Select the number of sections affected by mutation.";

struct mutation_row
{
    const char* caption;
    const char* help;
    bool replaceChoice;
};
// Row i edits the word at index i of the array built in PrepareMutationOptionsMenu, so both lists
// must keep the same order and length.
constexpr std::array<mutation_row, 3> kMutationRows = {{
    {"Mutate Rhythm", "Mutate only the rhythm in one/some/all of the sections.", false},
    {"Mutate Motive", "Mutate only the motive in one/some/all of the sections.", false},
    {"Mutate Variations",
     "Mutate only the variations in one/some/all of the sections.\nWhen replacing variations, the "
     "probabilities in "
     "the 'Generation Options' are used.",
     true},
}};
} // namespace

// Builds one row per entry of kMutationRows, each bound to its own word. Without settings the
// caller still gets an element, just an empty one.
UIElement* MelodyEditorContext::PrepareMutationOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "mutationoptions", 0, 0);
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return group;
    std::array<int32_t*, 3> words = {&settings->rhythm_mutation, &settings->motive_mutation,
                                     &settings->variation_mutation};
    for (size_t i = 0; i < kMutationRows.size(); ++i)
    {
        const mutation_row& spec = kMutationRows[i];
        int32_t* word = words[i];
        auto* row = new UIElement(HORIZONTAL, spec.caption, 0, 0);
        auto* options = new UIElement(HORIZONTAL, "mutationchoices", 0, 0);

        auto* count = new UIUniversalController2T<int>();
        count->AddValue("All", 0)->AddValue("Some", 1)->AddValue("One", 2);
        count->SetValue(*word & 0x0F);
        count->SetHelpText(kCountHelp);
        // The mask 0x1F0 keeps the on bit and bits 4 to 7 and clears the old count: 0x110 with
        // "Some" chosen becomes 0x111.
        count->fOnChange = [word](UIUniversalController2T<int>* field)
        { *word = (*word & 0x1F0) | field->GetValue(); };
        options->AddChild(count);
        if (spec.replaceChoice)
        {
            auto* replace = new UIUniversalController2T<int>();
            replace->AddValue("Change", 0)->AddValue("Replace", 16);
            replace->SetValue(*word & 0x10);
            replace->SetHelpText(
                "Select if existing variations are modified, or replaced by new variations.");
            // Here only bit 4 is cleared before the new value goes in, so 0x112 set to "Change"
            // becomes 0x102 and the count stays "One".
            replace->fOnChange = [word](UIUniversalController2T<int>* field)
            { *word = (*word & 0x1EF) | field->GetValue(); };
            options->AddChild(replace);
        }
        options->SetEnabled((*word & kMutationOn) != 0);

        auto* enable = new UICheckBox("", 0u, nullptr, false);
        enable->SetClickHandler(
            [word, options](UIButton* box)
            {
                // The new state comes from the stored word, not from the box. Switching off keeps
                // the low eight bits, so 0x112 becomes 0x012 and the next click brings back 0x112
                // with the same choices.
                const bool on = (*word & kMutationOn) == 0;
                *word = (*word & 0xFF) | (on ? kMutationOn : 0);
                box->SetState(on ? 1 : 0);
                options->SetEnabled(on);
            });
        enable->SetHelpText("Enable mutation");
        enable->SetState((*word & kMutationOn) != 0 ? 1 : 0);
        enable->SetName("enable");
        row->AddChild(enable);
        auto* caption = new UIString((std::string("[m]") + spec.caption + "[/m]").c_str(), false);
        caption->SetHelpText(spec.help);
        row->AddChild(caption);
        row->AddChild(options);
        group->AddChild(row);
    }
    return group;
}

// Returns false for any buttons value but 2. For 2 it returns true even when no page or window is
// found and nothing opens.
bool melody_mutate_button_mousedown(UIButton* button, PPoint, int buttons, int, int)
{
    if (buttons != 2) return false;
    auto* page = button != nullptr ? dynamic_cast<MelodyEditorContext*>(button->GetContext()) : nullptr;
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (page == nullptr || window == nullptr) return true;
    window->OpenStandardModalLayer(button->GetFrame(), 1, page->PrepareMutationOptionsMenu(),
                                   "Mutation Options", 0, 0, {});
    return true;
}
