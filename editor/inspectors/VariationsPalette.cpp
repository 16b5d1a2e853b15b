/*
 * Lays out the library's variations as buttons grouped by category and shows them in a modal layer
 * over the window of the button that asked. Each button carries its own copy of a variation's name
 * and sends it to the receiver, so the library is read only while the palette is being built. The
 * id of the open layer sits in one process-wide atomic: the opener stores it, and the click that
 * closes the palette takes it out.
 */
#include "editor/inspectors/VariationsPalette.h"

#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/variations/VariationDB.h"
#include "model/controller/PhraseController.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <atomic>
#include <iterator>

namespace
{
constexpr uint32_t kHeadingToken = 0xFF0000;

// The open palette's layer; a click in it closes that layer.
std::atomic<uint32_t> gPaletteLayer{0};

struct palette_section
{
    const char* title;
    VariationCategory category;
};

// The heading and the empty button column are made even when library is null or has nothing in the
// category, so the layout of the palette stays the same.
UIElement* PaletteSection(const palette_section& section, Context* receiver, uint32_t exclude,
                          const VariationDB* library)
{
    const float size = PFontManager::ScaleSize(1.0f);
    auto* column = new UIElement(VERTICAL, "section", 0, 0);
    column->SetSpacing(0.2f * size);
    column->AddChild(new UIString(section.title, nullptr, kHeadingToken, false));
    auto* buttons = new UIElement(VERTICAL, "variations", 0, 0);
    buttons->SetMargins(1.6f * size, 0, 0, 0);
    buttons->SetSpacing(0.2f * size);
    if (library != nullptr)
    {
        TArray<const PhraseController*> found = library->CollectByCategory(section.category, false, exclude);
        for (int32_t i = 0; i < found.CountItems(); ++i)
        {
            const PString name = (*found.ItemAt(i))->name;
            // The name is captured by value because the click comes long after this loop's local
            // has gone. The receiver is kept as a bare pointer and must outlive the palette.
            auto* button = new UIButton(name.String(),
                                        [receiver, name](UIButton* pressed)
                                        {
                                            PMessage message(FourCC("TCon"));
                                            message.AddString("name", name.String());
                                            const bool keepOpen =
                                                (pressed->LastModifiers() & key_modifier::kControl) != 0;
                                            if (receiver != nullptr)
                                                receiver->SendMessage(&message, false, 0);
                                            // The cast gives null when the button's window is not
                                            // a UIWindowBase. The message has been sent by then,
                                            // so only the closing is skipped.
                                            auto* window = dynamic_cast<UIWindowBase*>(pressed->Window());
                                            // exchange(0) takes the id out as it is used, so a
                                            // further click that arrives before the layer has gone
                                            // finds 0 and closes nothing else. Closing is the last
                                            // step, and no capture is used after it.
                                            if (!keepOpen && window != nullptr && gPaletteLayer.load() != 0)
                                                window->CloseLayer(gPaletteLayer.exchange(0), true, true);
                                        });
            button->SetName(name.String());
            button->SetHelpText("Add this variation\nCtrl-click to add multiple variations without closing "
                                "this window");
            buttons->AddChild(button);
        }
    }
    column->AddChild(buttons);
    return column;
}
} // namespace

uint32_t VariationsPaletteExclusion(bool forTrack)
{
    // A track's palette leaves out kNeverOffered alone, a phrase's leaves out kTrackOnly as well.
    return forTrack ? PhraseControllerFlags::kNeverOffered
                    : PhraseControllerFlags::kNeverOffered | PhraseControllerFlags::kTrackOnly;
}

UIElement* BuildVariationsPalette(Context* receiver, bool forTrack, const VariationDB* library)
{
    const uint32_t exclude = VariationsPaletteExclusion(forTrack);
    const float size = PFontManager::ScaleSize(1.0f);
    auto* palette = new UIElement(HORIZONTAL, "variationspalette", 0, 0);
    palette->SetSpacing(1.0f * size);
    static const palette_section kLeft[] = {
        {"['musi'] Note and pitch", VariationCategory::NoteAndPitch},
        {"['Velo'] Expression and dynamics", VariationCategory::ExpressionAndDynamics},
        {"['phra'] Phrase operations", VariationCategory::PhraseOperations}};
    static const palette_section kRight[] = {
        {"['stro'] Rhythm and timing", VariationCategory::RhythmAndTiming},
        {"['piaw'] MIDI utilities", VariationCategory::MidiUtilities}};
    for (const auto* side : {&kLeft[0], &kRight[0]})
    {
        auto* column = new UIElement(VERTICAL, "column", 0, 0);
        column->SetSpacing(1.0f * size);
        // A pointer to the first element has lost the array's size, so comparing it with kLeft
        // tells which count applies: three sections on the left, two on the right.
        const size_t count = side == &kLeft[0] ? std::size(kLeft) : std::size(kRight);
        for (size_t i = 0; i < count; ++i)
            column->AddChild(PaletteSection(side[i], receiver, exclude, library));
        palette->AddChild(column);
    }
    return palette;
}

void OpenNewVariationsMenu(UIButton* button, Context* receiver, Track* track, const VariationDB* library)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    // Checked before the palette is built, so no element tree is left without an owner.
    if (window == nullptr) return;
    UIElement* palette = BuildVariationsPalette(receiver, track != nullptr, library);
    const layer_id id = window->OpenStandardModalLayer2(palette, nullptr, 0, 0, {}, true);
    // The id exists only once the layer is open. The buttons read it when clicked, which is why
    // they can be built before it is known.
    gPaletteLayer.store(id);
    window->SetLayerOpener(id, button);
}
