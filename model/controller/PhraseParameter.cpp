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
    return kind == ParameterKind::kBitMenu || kind == ParameterKind::kToggles ||
           kind == ParameterKind::kWideToggles;
}

bool PhraseParameter::IsIndexKind() const
{
    return kind == ParameterKind::kMenu || kind == ParameterKind::kChoices ||
           kind == ParameterKind::kWideChoices || kind == ParameterKind::kPhraseCount ||
           kind == ParameterKind::kArrangement;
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
    return !(kind == ParameterKind::kBitMenu && text.StartsWith("#"));
}

void PhraseParameter::ChooseItem(int32_t item)
{
    if (kind == ParameterKind::kCheckBox)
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
    case ParameterKind::kSlider:
    case ParameterKind::kHighlightSlider:
    case ParameterKind::kLabelledSlider:
    case ParameterKind::kThreePartSlider:
        if (std::isnan(number)) return lo;
        return std::clamp(number, lo, hi);
    case ParameterKind::kCheckBox:
        return (number != 0.0f && !std::isnan(number)) ? 1.0f : 0.0f;
    case ParameterKind::kMenu:
    case ParameterKind::kChoices:
    case ParameterKind::kWideChoices:
    case ParameterKind::kPhraseCount:
    case ParameterKind::kArrangement:
    {
        if (std::isnan(number) || number < 0.0f) return 0.0f;
        const float last = std::max(0.0f, std::trunc(hi));
        return std::min(std::trunc(number), last);
    }
    case ParameterKind::kBitMenu:
    case ParameterKind::kToggles:
    case ParameterKind::kWideToggles:
        // Bit sets of at most 31 items, so the value stays exact in a float's 24-bit mantissa only up to
        // 24 items; nothing offers more.
        if (std::isnan(number) || number < 0.0f) return 0.0f;
        return std::min(std::trunc(number), 2147483647.0f);
    default:
        return number;
    }
}
