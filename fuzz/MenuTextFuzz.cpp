// Menu texts come from libraries and songs (rule set names, voicings, instruments), and typed values from the
// user: any bytes must become menus that measure and draw, and values that parse and clamp, without reading
// or writing out of bounds.
#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIMenuSelector.h"
#include "ui/toolkit/UIPopUp.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PDrawSurface surface = []
    {
        PDrawSurface s;
        s.InitFromRect(PRect(0, 0, 160, 120));
        return s;
    }();
    if (size < 2 || size > 4096) return 0;

    // The first byte picks what else is done; the rest is the text.
    const uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    UIPopUp popUp;
    popUp.AddItems(text.c_str());
    if (options & 1)
    {
        auto* sub = new UIPopUp();
        sub->AddItems(text.c_str());
        popUp.AddSubMenu(text.c_str(), sub);
    }
    if (UIMenuItem* first = popUp.ItemAt(0)) first->SetMarked(true);
    popUp.BuildNative();
    popUp.SetBuilt(true);
    popUp.MarkItemWithLabel(text.c_str());
    const std::vector<kit_menu_entry> entries = kit_menus::Entries(popUp.NativeMenu());
    const menu_layout layout = UIMenuLayout::Measure(entries);
    UIMenuLayout::Draw(&surface, layout, entries, options >> 4, static_cast<float>(options & 0x0E));
    for (int i = 0; i < popUp.CountItems(); ++i)
        popUp.ItemAt(i)->GetNativeRect();

    // The selector's typed values and its entry texts.
    UIMenuSelector selector(UIMenuSelector::CCallback(nullptr));
    selector.SetKind((options & 2) ? selector_kind::kFloat : selector_kind::kInt);
    selector.SetIntLimits(-100, 100, 1);
    selector.SetFloatLimits(-1, 1, 0.25f);
    selector.SetFloatFormat(text.c_str());
    selector.SetSecondText(text.c_str());
    selector.SetSelectorFlags(UIMS_VALUE_FORMAT);
    selector.SetTitle(text.c_str());
    selector.OnEditDone(PString(text.c_str()), true);
    selector.SetIntValue(UIMenuSelector::ParseTypedInt(text.c_str()));
    selector.SetFloatValue(UIMenuSelector::ParseTypedFloat(text.c_str()));
    for (int i = 0; i < 130 && (options & 4); ++i)
        selector.AddEntry(text.c_str(), i);
    selector.SetIntValue(static_cast<int32_t>(options));
    selector.RebuildMenu();
    selector.StepUp();
    selector.StepDown();
    return 0;
}
