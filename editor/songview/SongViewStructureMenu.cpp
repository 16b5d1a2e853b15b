/*
 * Builds the view options menu: a column of labelled choices for the size of the notes and of the
 * chords bar, and for what clicks on the chords do. Every control is filled from a stored setting
 * and writes the user's choice straight back through a pointer to it.
 */
#include "editor/songview/SongView.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UILabelGroup.h"

#include <array>

namespace
{
constexpr int kStructureMenuChoiceKind = 1;

constexpr std::array<const char*, 7> kChordToolChoices = {
    "Show chords top menu",         "Show Chord Builder", "Show Quick Suggestions",
    "Show Circle Of 5ths",          "Show Tonnetz",       "Show 'Enter Chords From Keyboard'",
    "Show 'Enter Chords From MIDI'"};

UIElement* StructureMenuRow(const char* caption, UIElement* control)
{
    return new UILabelGroup(caption, -2.0f, control);
}
} // namespace

UIElement* SongStructureView::PrepareSongViewViewMenu()
{
    // The struct is local, but the handlers keep the pointers copied out of it, so the settings
    // they point at must outlive the menu.
    const structure_view_settings settings = StructureViewSettings();
    auto* menu = new UIElement(VERTICAL, "view options", 0, 0);

    auto size = [this](float* stored, std::initializer_list<std::pair<const char*, float>> choices)
    {
        auto* control = new UIUniversalControllerT<float>(kStructureMenuChoiceKind, 0);
        for (const auto& [label, value] : choices)
            control->AddValue(label, value);
        control->SetValue(*stored);
        // Set after the initial SetValue, so that filling the control cannot rebuild the view. A
        // size changes the layout, hence the rebuild, which the click choices below do without.
        control->fOnAction = [this, stored](UIUniversalControllerT<float>* changed, ui_action)
        {
            *stored = changed->GetValue();
            RegenerateSongView();
        };
        return control;
    };
    auto choice = [](int8_t* stored, bool tools)
    {
        auto* control = new UIUniversalControllerT<signed char>(kStructureMenuChoiceKind, 0);
        // The stored number is the position in kChordToolChoices, so "Show Tonnetz" is kept as 4.
        // Reordering that array would change what settings already stored select.
        if (tools)
            for (size_t i = 0; i < kChordToolChoices.size(); ++i)
                control->AddValue(kChordToolChoices[i], static_cast<signed char>(i));
        else
            control->AddValue("Ignore", 0)->AddValue("Preview chord", 1);
        control->SetValue(*stored);
        control->fOnAction = [stored](UIUniversalControllerT<signed char>* changed, ui_action)
        { *stored = changed->GetValue(); };
        return control;
    };

    menu->AddChild(StructureMenuRow(
        "Display notes:",
        size(settings.notes,
             {{"No", 0.0f}, {"Compact", 1.0f}, {"Standard", 2.0f}, {"Expanded", 4.0f}, {"Large", 8.0f}})));
    menu->AddChild(StructureMenuRow(
        "Chords bar:",
        size(settings.chordsBar, {{"No", 0.0f}, {"Compact", 1.0f}, {"Standard", 1.5f}, {"Expanded", 2.0f}})));
    menu->AddChild(StructureMenuRow("      Left-click:", choice(settings.previewClick, false)));
    menu->AddChild(StructureMenuRow("      Right-click:", choice(settings.rightClick, true)));
    menu->AddChild(StructureMenuRow("      Shift-right-click:", choice(settings.shiftRightClick, true)));
    menu->AddChild(StructureMenuRow("      Ctrl-right-click:", choice(settings.ctrlRightClick, true)));
    return menu;
}
