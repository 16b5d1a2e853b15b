// "Insert Rest:": another button pressed at a section's edge offers a rest of one to four quarters to put
// right after that section.
#include "editor/melody/MelodyEditorContext.h"

#include "framework/PRect.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <array>
#include <utility>

UIElement* MelodyEditorContext::PrepareInsertRestMenu(int32_t section)
{
    auto* row = new UIElement(HORIZONTAL, "insertrest", 0, 0.5f);
    row->AddChild(new UIString("Insert Rest: ", false));
    // Lengths are in ticks at 256 to the quarter, so "3/4" is 3 * 256 = 768.
    constexpr std::array<std::pair<const char*, int32_t>, 4> kRests = {{
        {"1/4", 256},
        {"2/4", 512},
        {"3/4", 768},
        {"4/4", 1024},
    }};
    for (const auto& [label, ticks] : kRests)
    {
        auto* link = new UIButton(label,
                                  [this, section, ticks = ticks](UIButton* button)
                                  {
                                      // Fetched before InsertRest changes the melody, so closing
                                      // the layer does not depend on the button still being
                                      // attached to its window afterwards.
                                      UIElementWindow* window = button->Window();
                                      InsertRest(section, ticks);
                                      if (auto* base = dynamic_cast<UIWindowBase*>(window))
                                          base->CloseTransientLayer();
                                  });
        link->SetStyle(button_style::kFlatText);
        link->SetName(label);
        row->AddChild(link);
    }
    return row;
}

void MelodyEditorContext::ShowInsertMenu(PPoint where, int32_t section)
{
    UIWindowBase* window = Window();
    if (window == nullptr) return;
    // A rectangle of one by one at the pressed point serves as the anchor, as there is no button
    // frame to use.
    window->OpenStandardModalLayer(PRect(where.x, where.y, where.x + 1, where.y + 1), 1,
                                   PrepareInsertRestMenu(section), nullptr, 0, 0, {});
}
