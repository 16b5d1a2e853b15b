#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class PhraseController;
class TESKEditor;
class UIElement;
class UIList;
class UIListItem;

// What the rows of a variation chain report once they have written a new value into a controller. The rows
// never decide what a change means: the owner regenerates, records undo steps and broadcasts. An empty
// function is not called.
struct variation_row_callbacks
{
    std::function<void(PhraseController*, int32_t parameter)> parameterChanged;
    std::function<void(PhraseController*)> enableToggled;
    std::function<void(PhraseController*, int32_t parameter)> envelopeModeChanged;
    std::function<void(PhraseController*, int32_t parameter)> showToggled;
};

// The header row of one controller (its name, an enable box when asked, "RND!" for controllers that draw
// random numbers) and, through panel, its parameter panel with one control per shown parameter (null when no
// control was made). Null for a controller without a name that has parameters. Every control keeps the
// controller and its parameter index: both must stay in place while the row lives. The caller adds the row
// to its list, which owns it from then on. editor gives the song of the track menus and the window whose lock
// the sliders take; it may be null.
UIListItem* PrepareVariationListItemV4(TESKEditor* editor, UIElement** panel, PhraseController* controller,
                                       bool withEnableBox, bool withEnvelopeButtons,
                                       const variation_row_callbacks& callbacks);

// Refills list with one row (and its panel as the row's child) per controller. The collapsed state of the
// rows that go is kept in their controllers (kEditorState1), so it survives the refill; the row of selected
// is selected and scrolled to.
void AddVariationListItems(TESKEditor* editor, UIList* list,
                           const std::vector<PhraseController*>& controllers, int32_t selected,
                           bool withEnvelopeButtons, const variation_row_callbacks& callbacks);

// The width the rows size their sliders and check boxes by, measured in the system font now.
float VariationRowMeasureWidth();

// Builds the drop field of a melody phrase parameter (the controller's attached phrase); changed is called
// after a drop took a phrase. The phrase inspector's library installs it, as the selector lives there;
// without it a row shows no control for such a parameter. Window thread only.
using variation_phrase_field_factory =
    std::function<UIElement*(PhraseController* controller, int32_t parameter, std::function<void()> changed)>;
void SetVariationPhraseFieldFactory(variation_phrase_field_factory factory);
// The same for a rhythm parameter: a dropped phrase or MIDI file becomes the controller's rhythm.
void SetVariationRhythmFieldFactory(variation_phrase_field_factory factory);
