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

int32_t PhraseParameter::CountChoices() const
{
    const std::string_view text = label.View();
    return static_cast<int32_t>(std::count(text.begin(), text.end(), kChoiceSeparator));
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
    case parameter_kind::kRangeSlider:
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
        float last = std::max(0.0f, std::trunc(hi));
        // An index past the label's items would make the menus and the callbacks' tables look past their
        // ends. An arrangement menu's items follow the phrase count before it, not its label.
        if (const int32_t items = CountChoices(); items > 0 && kind != parameter_kind::kArrangement)
            last = std::min(last, static_cast<float>(items - 1));
        return std::min(std::trunc(number), last);
    }
    case parameter_kind::kBitMenu:
    case parameter_kind::kToggles:
    case parameter_kind::kWideToggles:
    {
        // Bit sets of at most 31 items, so the value stays exact in a float's 24-bit mantissa only up to
        // 24 items; nothing offers more.
        if (std::isnan(number) || number < 0.0f) return 0.0f;
        const float whole = std::min(std::trunc(number), 2147483647.0f);
        const int32_t items = CountChoices();
        if (items <= 0 || items >= 31) return whole;
        // Bits of no item are dropped: no control can set them, and readers may look items up by bit.
        return static_cast<float>(static_cast<uint32_t>(whole) & ((1u << items) - 1u));
    }
    case parameter_kind::kNoteSelector:
    {
        namespace code = note_selector_code;
        if (std::isnan(number)) return static_cast<float>(code::kNone);
        // Between the bands no code has a meaning, and no nearer code is more right than none.
        const float whole = std::trunc(number);
        const bool known = whole == static_cast<float>(code::kNone) ||
                           (whole >= 0.0f && whole <= static_cast<float>(code::kBass)) || // notes, bass
                           (whole >= static_cast<float>(code::kFirstDegree) &&
                            whole <= static_cast<float>(code::kLastDegree)) ||
                           (whole >= static_cast<float>(code::kFirstChordNote) &&
                            whole <= static_cast<float>(code::kLastChordNote));
        return known ? whole : static_cast<float>(code::kNone);
    }
    default:
        return number;
    }
}

bool PhraseParameter::HasValueEnvelope() const
{
    switch (kind)
    {
    case parameter_kind::kSlider:
    case parameter_kind::kHighlightSlider:
    case parameter_kind::kLabelledSlider:
    case parameter_kind::kThreePartSlider:
    case parameter_kind::kCheckBox:
        return true;
    default:
        return IsIndexKind() || IsBitSetKind();
    }
}

float PhraseParameter::ConstrainPoint(float number) const
{
    const float lo = std::min(min, max);
    if (std::isnan(number)) return lo;
    return std::clamp(number, lo, std::max(min, max));
}

void PhraseParameter::ConstrainRangeEnds()
{
    const float lo = std::min(min, max);
    const float hi = std::max(min, max);
    value = ConstrainPoint(value);
    value2 = ConstrainPoint(value2);
    value3 = std::isnan(value3) ? 0.0f : std::clamp(value3, 0.0f, hi - lo);
    if (value2 >= value) return;
    // The slider never crosses its knobs: a knob dragged past the other pushes it on by the gap.
    value2 = value + value3;
    if (value2 > hi)
    {
        value2 = hi;
        value = std::max(lo, hi - value3);
    }
}
