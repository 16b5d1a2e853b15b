#include "ui/widgets/GenericPresetPanel.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PFontManager.h"
#include "framework/PString.h"
#include "framework/TList.h"
#include "library/GenericPresetDB.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <memory>

namespace
{

constexpr uint32_t kPresetTitleColour = 0xFF0000;
constexpr uint32_t kPresetRemoveIcon = FourCC("clea");
constexpr float kPresetListWidth = 240;
constexpr float kPresetListHeight = 232;
constexpr float kPresetLargest = 64000;

// What the rows and the save row share: the store and the owner's two callbacks, alive as long as the panel.
struct PresetPanelState
{
    GenericPresetDB* store = nullptr;
    PString group;
    PresetLoadCallback load;
    PresetSaveCallback save;
};
using SharedPresetState = std::shared_ptr<PresetPanelState>;

UIWindowBase* PanelWindow(const UIElement* element)
{
    return element != nullptr ? dynamic_cast<UIWindowBase*>(element->Window()) : nullptr;
}

UIElement* PresetRow(const SharedPresetState& state, UIElement* holder, const GenericPreset& preset)
{
    auto* row = new UIElement(HORIZONTAL, "presetrow", 0, 0);
    const PString group = preset.group;
    const PString name = preset.name;

    auto* remove = new UIButton("", nullptr);
    remove->SetName("remove");
    remove->SetupAsIconButton(kPresetRemoveIcon, kPresetRemoveIcon, true, "Remove preset", 0, 1.0f, 0, 0);
    remove->SetClickHandler(
        [state, holder, row, group, name](UIButton* button)
        {
            state->store->DeletePreset(group.String(), name.String());
            // Taking the row away deletes this button and this handler: nothing captured is read after.
            UIWindowBase* const window = PanelWindow(button);
            UIElement* const list = holder;
            UIElement* const entry = row;
            const bool locked = window != nullptr && window->LockWindow();
            UIElement::RequestRelayout(list);
            list->RemoveChild(entry);
            if (locked) window->UnlockWindow();
        });
    row->AddChild(remove);

    auto* link = new UIURLString(
        name.String(),
        [state, group, name](UIURLString* text)
        {
            UIWindowBase* const window = PanelWindow(text);
            if (state->load && state->load(group.String(), name.String()) && window != nullptr)
            {
                // Closing the pop-up deletes the link.
                window->CloseTransientLayer();
                return;
            }
            text->Invalidate();
        },
        false);
    link->SetName("load");
    row->AddChild(link);
    return row;
}

UIElement* SaveRow(const SharedPresetState& state)
{
    auto* row = new UIElement(HORIZONTAL, "saverow", 0, 0.5f);
    auto* field = new UITextControl(0, text_control_option::kSingleLine | text_control_option::kFramed);
    field->SetName("presetname");
    field->SetText(GenericPresetDB::kNewPresetName, "Preset name");
    const float minimum =
        static_cast<float>(PFontManager::Get()->StringWidth("Preset NameXXX", nullptr, nullptr, nullptr));
    field->SetSizeLimits(minimum, kPresetLargest, 1, kPresetLargest, 1, 0.5f);
    field->FixHeightToPreferred();

    auto* save = new UIButton("Save as",
                              [state, field](UIButton* button)
                              {
                                  UIWindowBase* const window = PanelWindow(button);
                                  const layer_id layer = window != nullptr ? window->FindLayerOf(button) : 0;
                                  PBuffer data;
                                  if (state->save) state->save(state->group.String(), &data);
                                  const PString name(field->GetText());
                                  state->store->SavePreset(state->group.String(), name.String(), data);
                                  // Closing the layer deletes this button and this handler.
                                  if (layer != 0) window->CloseLayer(layer, true, true);
                              });
    save->SetName("save");
    save->SetHelpText("Save current state as a preset");
    row->AddChild(save);
    row->AddChild(field);
    return row;
}

} // namespace

UIElement* BuildPresetMenu(GenericPresetDB& store, const char* group, const char* title,
                           PresetLoadCallback load, PresetSaveCallback save)
{
    auto state = std::make_shared<PresetPanelState>();
    state->store = &store;
    state->group.SetTo(group != nullptr ? group : "");
    state->load = std::move(load);
    state->save = std::move(save);

    TList<GenericPreset*> presets;
    store.GetPresets(state->group.String(), &presets);

    auto* panel = new UIElement(VERTICAL, "presetpanel", 0, 0);
    const PString heading = GenericPresetDB::PanelTitle(title, state->group.String());
    // The title takes a reference of its own.
    PFont* headingFont = PFontManager::Get()->GetAlternateFont();
    auto* label = new UIString(heading.String(), headingFont, kPresetTitleColour, true);
    if (headingFont != nullptr) headingFont->Release();
    label->SetName("title");
    panel->AddChild(label);

    if (presets.IsEmpty())
        panel->AddChild(new UIString("(No presets found)", nullptr, kPresetTitleColour, true));
    else if (GenericPresetDB::PanelScrolls(presets.CountItems()))
    {
        auto* list = new UIElement(VERTICAL, "list", 1, 0);
        for (GenericPreset* preset : presets)
            list->AddChild(PresetRow(state, list, *preset));
        auto* scroller = new UIScrollGroup(0, "scroller", 0, 2, list);
        scroller->SetSizeLimits(kPresetListWidth, kPresetLargest, kPresetListHeight, kPresetLargest, 1, 1);
        scroller->SetPreferredSize(kPresetListWidth, kPresetListHeight);
        panel->AddChild(scroller);
    }
    else
        for (GenericPreset* preset : presets)
            panel->AddChild(PresetRow(state, panel, *preset));

    panel->AddChild(new UIBorder(1, -1));
    panel->AddChild(SaveRow(state));
    return panel;
}
