// The menu element that starts a new composition whose tracks the assistant proposes for a genre.
#include "editor/GenreMenu.h"
#include "editor/TESKEditor.h"
#include "framework/PMessage.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/window/UIWindowBase.h"

namespace
{
// The structure's options only count when the structure is set up too; they keep their values meanwhile.
void EnableStructureOptions(UIElement* complexity, UIElement* progressions, bool on)
{
    if (complexity != nullptr) complexity->SetEnabled(on);
    if (progressions != nullptr) progressions->SetEnabled(on);
}

// Closes the layer whose root holds element, without one the topmost layer. The click that asks for it is
// still running inside the element, so the layer goes once the window has finished with that click.
void CloseLayerOf(UIElement* element, UIWindowBase* window)
{
    if (window == nullptr) return;
    UIElement* top = element;
    while (top->Parent() != nullptr)
        top = top->Parent();
    layer_id layer = 0;
    for (int32_t i = window->CountLayers() - 1; i >= 0 && layer == 0; --i)
        if (window->LayerAt(i)->element == top) layer = window->LayerAt(i)->id;
    window->PostLambda(
        [window, layer](PMessage*, void*)
        {
            if (layer != 0)
                window->CloseLayer(layer, true, true);
            else
                window->CloseTopLayer();
            return true;
        });
}
} // namespace

UIElement* TESKEditor::CreateAINewCompositionForGenreMenu()
{
    EditorPreferences& preferences = fPreferences;
    auto* menu = new UIElement(VERTICAL, "genremenu", 0, 0);
    // The selector hands back its text field when that starts hidden; here it stays so until a free-text
    // choice shows it.
    UIElement* genreText = nullptr;
    menu->AddChild(CreateGenreMenu(genreText, preferences.ai_genre));

    UIElement* complexity = CreateUIElementFor(preferences.ai_setup_track_structure_complexity,
                                               "<AUTO>[{Simple=0}{Typical=1}{Complex=2}]", [](UIElement*) {});
    auto* progressions = new UICheckBox("Set up progressions", static_cast<uint32_t>(0), nullptr, false);
    progressions->SetName("genreprogressions");
    progressions->SetState(preferences.ai_setup_track_progressions != 0 ? 1 : 0);
    progressions->SetClickHandler([&preferences](UIButton* box)
                                  { preferences.ai_setup_track_progressions = box->GetState() > 0 ? 1 : 0; });
    auto* structure = new UICheckBox("Set up structure:", static_cast<uint32_t>(0), nullptr, false);
    structure->SetName("genrestructurebox");
    structure->SetState(preferences.ai_setup_track_structure != 0 ? 1 : 0);
    structure->SetClickHandler(
        [&preferences, complexity, progressions](UIButton* box)
        {
            preferences.ai_setup_track_structure = box->GetState() > 0 ? 1 : 0;
            EnableStructureOptions(complexity, progressions, preferences.ai_setup_track_structure != 0);
        });
    auto* structureRow = new UIElement(HORIZONTAL, "genrestructure", 0, 0);
    structureRow->AddChild(structure);
    structureRow->AddChild(complexity);
    menu->AddChild(structureRow);
    menu->AddChild(progressions);
    EnableStructureOptions(complexity, progressions, preferences.ai_setup_track_structure != 0);

    auto* buttonRow = new UIElement(HORIZONTAL, "genrebuttons", 0, 0);
    buttonRow->AddChild(CreateUIElementFromText("<->"));
    UIElement* create = CreateUIElementFor("[Create]",
                                           [this, menu](UIElement* button)
                                           {
                                               button->SetEnabled(false);
                                               if (fAITrackSetup) fAITrackSetup(button);
                                               button->SetEnabled(true);
                                               CloseLayerOf(menu, GetWindow());
                                           });
    create->SetHelpText("Start a new composition and add genre-specific tracks");
    buttonRow->AddChild(create);
    menu->AddChild(buttonRow);
    fGenreStructureOptions = {complexity, progressions, create, structure};
    return menu;
}
