#pragma once

#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>

// What the Properties view's building and its edits share.
namespace master_track_properties
{
// Tracks are invalidated from the start to past any composition's end.
inline constexpr int32_t kInvalidateEnd = 0x7FFFFF;

inline void SetEnabled(UIElement* element, bool enabled)
{
    if (element != nullptr && element->IsEnabled() != enabled) element->SetEnabled(enabled);
}

inline void SetTicked(UIButton* box, bool ticked)
{
    if (box != nullptr) box->SetState(ticked ? 1 : 0);
}
} // namespace master_track_properties
