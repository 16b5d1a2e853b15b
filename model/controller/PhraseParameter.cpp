#include "model/controller/PhraseParameter.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace
{
constexpr char kChoiceSeparator = '|';

// The label's items after its title, empty ones included.
TArray<PString> SplitChoices(const PString& label)
{
    TArray<PString> items;
    std::string_view rest = label.View();
    bool title = true;
    while (true)
    {
        const size_t bar = rest.find(kChoiceSeparator);
        const std::string_view item = rest.substr(0, bar);
        if (!title) items.Add(PString(item.data(), static_cast<int>(item.size())));
        title = false;
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return items;
}
} // namespace

float PhraseParameter::ReadAt(int32_t tick) const
{
    return (flags & kSingleValue) != 0 ? value : curve.GetValueAt(tick);
}

bool PhraseParameter::IsBitSetKind() const
{
    return kind == parameter_kind::kBitMenu || kind == parameter_kind::kToggles ||
           kind == parameter_kind::kWideToggles;
}

bool PhraseParameter::IsIndexKind() const
{
    return kind == parameter_kind::kMenu || kind == parameter_kind::kChoices ||
           kind == parameter_kind::kWideChoices || kind == parameter_kind::kPhraseCount ||
           kind == parameter_kind::kArrangement;
}

TArray<PString> PhraseParameter::GetChoices() const
{
    return SplitChoices(label);
}

bool PhraseParameter::IsChoiceSelectable(int32_t item) const
{
    const TArray<PString> choices = GetChoices();
    if (item < 0 || item >= choices.CountItems()) return false;
    const PString& text = *choices.ItemAt(item);
    if (text == "-") return false;
    return !(kind == parameter_kind::kBitMenu && text.StartsWith("#"));
}

void PhraseParameter::ChooseItem(int32_t item)
{
    if (kind == parameter_kind::kCheckBox)
    {
        if (item == 0 || item == 1) value = static_cast<float>(item);
        return;
    }
    if (!IsChoiceSelectable(item)) return;
    if (IsIndexKind())
    {
        value = static_cast<float>(item);
    }
    else if (IsBitSetKind() && item < 31)
    {
        const auto bits = static_cast<uint32_t>(Constrain(value));
        value = static_cast<float>(bits ^ (1u << item));
    }
}

float PhraseParameter::Constrain(float number) const
{
    const float lo = std::min(min, max);
    const float hi = std::max(min, max);
    switch (kind)
    {
    case parameter_kind::kSlider:
    case parameter_kind::kHighlightSlider:
    case parameter_kind::kLabelledSlider:
    case parameter_kind::kThreePartSlider:
        if (std::isnan(number)) return lo;
        return std::clamp(number, lo, hi);
    case parameter_kind::kCheckBox:
        return (number != 0.0f && !std::isnan(number)) ? 1.0f : 0.0f;
    case parameter_kind::kMenu:
    case parameter_kind::kChoices:
    case parameter_kind::kWideChoices:
    case parameter_kind::kPhraseCount:
    case parameter_kind::kArrangement:
    {
        if (std::isnan(number) || number < 0.0f) return 0.0f;
        const float last = std::max(0.0f, std::trunc(hi));
        return std::min(std::trunc(number), last);
    }
    case parameter_kind::kBitMenu:
    case parameter_kind::kToggles:
    case parameter_kind::kWideToggles:
        // Bit sets of at most 31 items, so the value stays exact in a float's 24-bit mantissa only up to
        // 24 items; nothing offers more.
        if (std::isnan(number) || number < 0.0f) return 0.0f;
        return std::min(std::trunc(number), 2147483647.0f);
    default:
        return number;
    }
}
