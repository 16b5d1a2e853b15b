/*
 * Computes how large elements want to be and then places them. Measuring runs bottom up:
 * CalculateGroupLimits has GatherChildLimits measure the children, combines their limits by group
 * kind and ends in ApplyLimitsAndRules. Placing runs top down: LayoutChildren hands the inner size
 * to LayoutLine, which shares it out and lays out nested groups in turn. RecalculateLayout drives
 * both and repeats them when a size switch changed the tree on the way. Limits must be current
 * before placing, and a preferred size of -1, set by RequestRelayout, is the mark that asks for
 * fresh ones.
 */
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

// ---- Limits and rules -------------------------------------------------------------------------------------

UIElement* UIElement::SetSizeLimits(float minW, float maxW, float minH, float maxH, float weight, float ortho)
{
    // A negative size keeps the old value, so a caller can change one limit alone. The hard copies
    // are what ApplyLimitsAndRules later clamps against; the plain ones may be rewritten by
    // measuring.
    if (minW >= 0) fMinWidth = fHardMinWidth = minW;
    if (maxW >= 0) fMaxWidth = fHardMaxWidth = maxW;
    if (minH >= 0) fMinHeight = fHardMinHeight = minH;
    if (maxH >= 0) fMaxHeight = fHardMaxHeight = maxH;
    // Weights down to -3 are let through because NO_RESIZE (-2) and kTabStop (-3) are negative;
    // anything lower keeps the current weight.
    if (weight >= -3) fWeight = weight;
    if (ortho >= 0) fOrtho = ortho;
    return this;
}

UIElement* UIElement::SetMargins(float left, float top, float right, float bottom)
{
    fMargins[0] = left;
    fMargins[1] = top;
    fMargins[2] = right;
    fMargins[3] = bottom;
    return this;
}

UIElement* UIElement::SetGroupKind(int32_t kind)
{
    fGroupKind = kind;
    return this;
}

UIElement* UIElement::SetSpacing(float spacing)
{
    fSpacing = spacing;
    return this;
}

UIElement* UIElement::AddLayoutRule(uint16_t word, float factor)
{
    // The word is the key: adding one that is already there replaces its factor, so
    // SetFixedWidth(80) followed by SetFixedWidth(100) leaves one rule with 100. Slots fill from
    // the front and a zero word ends the list. With eight different words stored, a further one is
    // dropped.
    for (int slot = 0; slot < 8; ++slot)
    {
        if (fRuleWords[slot] == 0 || fRuleWords[slot] == word)
        {
            fRuleWords[slot] = word;
            fRuleFactors[slot] = factor;
            break;
        }
    }
    return this;
}

void UIElement::ClearLayoutRules()
{
    // The factors may stay behind, because ApplyLimitsAndRules stops at the first zero word.
    std::fill(std::begin(fRuleWords), std::end(fRuleWords), 0);
}

UIElement* UIElement::FixSizeToPreferred()
{
    // The source is the preferred width, so the factor is not read. The rule runs when limits are
    // computed, and so follows a preferred size that changes later.
    AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_TO_PREFW, 0);
    return AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 0);
}

UIElement* UIElement::FixHeightToPreferred()
{
    return AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 0);
}

UIElement* UIElement::SetFixedWidth(float width)
{
    return AddLayoutRule(UI_SET_PREFW | UI_SET_MINW | UI_SET_MAXW, width);
}

float UIElement::RuleSource(uint16_t source, float factor) const
{
    switch (source)
    {
    case UI_TO_PREFW:
        return fPreferredWidth;
    case UI_TO_PREFH:
        return fPreferredHeight;
    case UI_TO_MINW:
        return fMinWidth;
    case UI_TO_MAXW:
        return fMaxWidth;
    case UI_TO_MINH:
        return fMinHeight;
    case UI_TO_MAXH:
        return fMaxHeight;
    default:
        return factor;
    }
}

namespace
{
// The targets in the order rules visit and write them.
constexpr uint16_t kTargets[] = {UI_SET_PREFW, UI_SET_PREFH, UI_SET_MINW,
                                 UI_SET_MAXW,  UI_SET_MINH,  UI_SET_MAXH};
} // namespace

void UIElement::WriteRuleTarget(uint16_t target, float value)
{
    switch (target)
    {
    case UI_SET_PREFW:
        fPreferredWidth = value;
        break;
    case UI_SET_PREFH:
        fPreferredHeight = value;
        break;
    case UI_SET_MINW:
        // A minimum pushes the maximum and preferred width up with it: with 50, 60 and 80 as
        // minimum, preferred and maximum, writing a minimum of 100 leaves all three at 100.
        // Heights are stored on their own, so a height rule has to name each limit it means to
        // move.
        fMinWidth = value;
        if (fMaxWidth < value) fMaxWidth = value;
        if (fPreferredWidth < value) fPreferredWidth = value;
        break;
    case UI_SET_MAXW:
        fMaxWidth = value;
        if (fMinWidth > value) fMinWidth = value;
        if (fPreferredWidth > value) fPreferredWidth = value;
        break;
    case UI_SET_MINH:
        fMinHeight = value;
        break;
    case UI_SET_MAXH:
        fMaxHeight = value;
        break;
    }
}

void UIElement::ApplyRule(uint16_t word, float factor)
{
    const int operation = word & 0xF;
    // Operation 0 stores the source as it is; 1 and anything from 8 up turn the rule off.
    if (operation == 1 || operation >= 8) return;
    float value = RuleSource(word & 0xF0, factor);
    switch (operation)
    {
    case 2:
        value += factor;
        break;
    case 3:
        value = std::floor(value * factor);
        break;
    case 4:
        value = std::min(value, factor);
        break;
    case 5:
        value = std::max(value, factor);
        break;
    case 6:
    case 7:
        // Folds the targets' present values into the source, then gives the result to all of them.
        // A rule from UI_TO_PREFW to both preferred sizes turns 40 by 25 into 25 by 25 with
        // operation 6 and into 40 by 40 with 7.
        for (uint16_t target : kTargets)
        {
            if ((word & target) == 0) continue;
            const float current = RuleSource(static_cast<uint16_t>(target == UI_SET_PREFW   ? UI_TO_PREFW
                                                                   : target == UI_SET_PREFH ? UI_TO_PREFH
                                                                   : target == UI_SET_MINW  ? UI_TO_MINW
                                                                   : target == UI_SET_MAXW  ? UI_TO_MAXW
                                                                   : target == UI_SET_MINH  ? UI_TO_MINH
                                                                                            : UI_TO_MAXH),
                                             factor);
            value = operation == 6 ? std::min(value, current) : std::max(value, current);
        }
        break;
    default:
        break;
    }
    // The value is settled before the first write, so a target that is also the source cannot
    // change it halfway. The order matters, since a width limit written later can move the
    // preferred width written earlier.
    for (uint16_t target : kTargets)
        if (word & target) WriteRuleTarget(target, value);
}

void UIElement::ApplyLimitsAndRules()
{
    if (fWeight == NO_RESIZE)
    {
        fMinWidth = fMaxWidth = fPreferredWidth;
        fMinHeight = fMaxHeight = fPreferredHeight;
    }
    fMinWidth = std::min(std::max(fMinWidth, fHardMinWidth), fHardMaxWidth);
    fMinHeight = std::min(std::max(fMinHeight, fHardMinHeight), fHardMaxHeight);
    fMaxWidth = std::max(std::min(fMaxWidth, fHardMaxWidth), fHardMinWidth);
    fMaxHeight = std::max(std::min(fMaxHeight, fHardMaxHeight), fHardMinHeight);
    fPreferredWidth = std::min(std::max(fPreferredWidth, fMinWidth), fMaxWidth);
    fPreferredHeight = std::min(std::max(fPreferredHeight, fMinHeight), fMaxHeight);
    // Rules run after the clamping and in slot order, so each sees what earlier ones wrote and may
    // go past the hard limits.
    for (int slot = 0; slot < 8 && fRuleWords[slot] != 0; ++slot)
        ApplyRule(fRuleWords[slot], fRuleFactors[slot]);
}

void UIElement::CalculateLimits()
{
    fPreferredWidth = fMinWidth;
    fPreferredHeight = fMinHeight;
    ApplyLimitsAndRules();
}

bool UIElement::Participates(const UIElement* child) const
{
    if (child->fFlags & UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT) return false;
    // Compares with this group's own count: with the group at 1, a child at 1 keeps its place and
    // a child at 2 loses it. A hidden group can so still be measured with its children in it.
    if ((child->fFlags & UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN) && child->fHideCount > fHideCount) return false;
    return true;
}

UIElement::child_limits UIElement::GatherChildLimits(bool recompute)
{
    child_limits limits;
    if (CountChildren() == 0)
    {
        limits.largestMinW = limits.sumMinW = fMinWidth;
        limits.largestMinH = limits.sumMinH = fMinHeight;
        limits.largestMaxW = limits.smallestMaxW = limits.sumMaxW = fMaxWidth;
        limits.largestMaxH = limits.smallestMaxH = limits.sumMaxH = fMaxHeight;
        limits.largestPrefW = limits.sumPrefW = fPreferredWidth;
        limits.largestPrefH = limits.sumPrefH = fPreferredHeight;
        return limits;
    }
    for (int i = 0; i < CountChildren(); ++i)
    {
        UIElement* child = fChildren->ItemAt(i);
        // Groups are measured again on each pass, since something deeper may have changed; a plain
        // child is measured again only on request or while it has no positive preferred width.
        if (child->fGroupKind != 0)
        {
            child->CalculateGroupLimits();
        }
        else if (recompute || child->fPreferredWidth <= 0)
        {
            child->CalculateLimits();
            child->ApplyLimitsAndRules();
            if (child->fPreferredWidth < 0)
            {
                child->CalculateLimits();
                child->ApplyLimitsAndRules();
            }
        }
        // The rules had the last word in ApplyLimitsAndRules, so the hard limits are enforced once
        // more before the totals are taken.
        child->fMinWidth = std::max(child->fMinWidth, child->fHardMinWidth);
        child->fMinHeight = std::max(child->fMinHeight, child->fHardMinHeight);
        child->fMaxWidth = std::min(child->fMaxWidth, child->fHardMaxWidth);
        child->fMaxHeight = std::min(child->fMaxHeight, child->fHardMaxHeight);
        child->fPreferredWidth =
            std::min(std::max(child->fPreferredWidth, child->fMinWidth), child->fMaxWidth);
        child->fPreferredHeight =
            std::min(std::max(child->fPreferredHeight, child->fMinHeight), child->fMaxHeight);
        if (!Participates(child)) continue;

        float minW = child->fMinWidth, maxW = child->fMaxWidth, prefW = child->fPreferredWidth;
        float minH = child->fMinHeight, maxH = child->fMaxHeight, prefH = child->fPreferredHeight;
        if (child->fWeight == NO_RESIZE)
        {
            minW = maxW = prefW;
            minH = maxH = prefH;
        }
        ++limits.participating;
        limits.largestMinW = std::max(limits.largestMinW, minW);
        limits.largestMinH = std::max(limits.largestMinH, minH);
        limits.largestMaxW = std::max(limits.largestMaxW, maxW);
        limits.largestMaxH = std::max(limits.largestMaxH, maxH);
        limits.smallestMaxW = std::min(limits.smallestMaxW, maxW);
        limits.smallestMaxH = std::min(limits.smallestMaxH, maxH);
        limits.sumMinW += minW;
        limits.sumMinH += minH;
        limits.sumMaxW += maxW;
        limits.sumMaxH += maxH;
        limits.sumPrefW += prefW;
        limits.sumPrefH += prefH;
        limits.largestPrefW = std::max(limits.largestPrefW, prefW);
        limits.largestPrefH = std::max(limits.largestPrefH, prefH);
        if (child->fWeight > 0) limits.sumWeights += child->fWeight;
    }
    return limits;
}

// Makes the cells of one column equally wide across the rows, and returns the width of the columns
// with the gaps between them. Rows with minimums 10, 40 and 30, 20 and a spacing of 5 give columns
// of 30 and 40, and 75 in total. Needs measured cells, so it runs after GatherChildLimits; the
// widths it writes into the cells are what LayoutLine reads when it places the rows.
void UIElement::CalculateMatrixColumns(float* minWidth)
{
    std::vector<float> columnMin;
    std::vector<float> columnPref;
    float rowSpacing = 0;
    for (int i = 0; i < CountChildren(); ++i)
    {
        UIElement* row = fChildren->ItemAt(i);
        if (row->fGroupKind != HORIZONTAL || !Participates(row)) continue;
        if (rowSpacing == 0) rowSpacing = row->fSpacing;
        for (int j = 0; j < row->CountChildren(); ++j)
        {
            const UIElement* cell = row->ChildAt(j);
            if (static_cast<size_t>(j) >= columnMin.size())
            {
                columnMin.push_back(cell->fMinWidth);
                columnPref.push_back(cell->fPreferredWidth);
            }
            else
            {
                columnMin[j] = std::max(columnMin[j], cell->fMinWidth);
                columnPref[j] = std::max(columnPref[j], cell->fPreferredWidth);
            }
        }
    }
    for (int i = 0; i < CountChildren(); ++i)
    {
        UIElement* row = fChildren->ItemAt(i);
        if (row->fGroupKind != HORIZONTAL || !Participates(row)) continue;
        for (int j = 0; j < row->CountChildren(); ++j)
        {
            UIElement* cell = row->ChildAt(j);
            cell->fMinWidth = columnMin[j];
            cell->fPreferredWidth = columnPref[j];
        }
    }
    float sum = 0;
    for (float m : columnMin)
        sum += m;
    const float columns = static_cast<float>(columnMin.size());
    *minWidth = (columns > 0 ? (columns - 1) * rowSpacing : 0) + sum;
}

void UIElement::CalculateGroupLimits()
{
    // Read first, because CalculateLimits overwrites the mark with a real size.
    const bool recompute = fPreferredWidth < 0;
    if (fGroupKind == 0)
    {
        CalculateLimits();
        ApplyLimitsAndRules();
        if (CountChildren() > 0) GatherChildLimits(recompute);
        return;
    }
    if (fGroupKind == VERTICAL && CountChildren() > 0) AlignLabelGroups();
    const child_limits c = GatherChildLimits(recompute);
    const float h = fMargins[0] + fMargins[2];
    const float v = fMargins[1] + fMargins[3];
    // Gaps are counted between participating children: three of them with a spacing of 4 give 8,
    // and one gives 0.
    const float g = c.participating > 1 ? static_cast<float>(c.participating - 1) * fSpacing : 0;
    const bool line = fGroupKind == HORIZONTAL || fGroupKind == VERTICAL || fGroupKind == VERTICAL_MATRIX;
    if (line && c.participating == 0)
    {
        // Nothing to place: the margins alone, so that repeated passes settle on the same limits.
        fMinWidth = fPreferredWidth = h;
        fMinHeight = fPreferredHeight = v;
        fMaxWidth = fHardMaxWidth;
        fMaxHeight = fHardMaxHeight;
    }
    else if (fGroupKind == HORIZONTAL)
    {
        // Along the row sizes add up, across it the largest child decides. Minimums adding up to
        // 100, margins of 5 and 5 and gaps of 8 give a minimum of 118.
        fMinWidth = c.sumMinW + h + g;
        fMaxWidth = c.sumMaxW + h + g;
        fPreferredWidth = c.sumPrefW + h + g;
        fMinHeight = c.largestMinH + v;
        fPreferredHeight = c.largestPrefH + v;
        fMaxHeight = (fFlags & UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS)
                         ? std::max(c.smallestMaxH + v, fMinHeight)
                         : c.largestMaxH + v;
    }
    else if (fGroupKind == VERTICAL || fGroupKind == VERTICAL_MATRIX)
    {
        if (fGroupKind == VERTICAL)
        {
            fMinWidth = c.largestMinW + h;
            fPreferredWidth = c.largestPrefW + h;
        }
        else
        {
            float minWidth = 0;
            CalculateMatrixColumns(&minWidth);
            fMinWidth = fPreferredWidth = minWidth;
        }
        fMaxWidth = (fFlags & UI_MAXIMUM_WIDTH_IS_MINIMUM_OF_MAXWS) ? std::max(c.smallestMaxW + h, fMinWidth)
                                                                    : c.largestMaxW + h;
        fMinHeight = c.sumMinH + v + g;
        fMaxHeight = c.sumMaxH + v + g;
        fPreferredHeight = c.sumPrefH + v + g;
    }
    ApplyLimitsAndRules();
}

// ---- Placement --------------------------------------------------------------------------------------------

bool UIElement::LayoutChildren(float width, float height)
{
    // The switch is checked before anything is placed. If it flipped, this pass is given up and
    // true asks the caller to measure and lay out again.
    if (UpdateSizeSwitch(width, height)) return true;
    const float innerW = std::max(0.0f, width - (fMargins[0] + fMargins[2]));
    const float innerH = std::max(0.0f, height - (fMargins[1] + fMargins[3]));
    // Earlier exclusions are lifted at the start of each layout, so a child dropped for want of
    // room returns when the group is large enough again.
    if (fFlags & UI_CHECK_CHILDREN_FOR_EXCLUDING_FROM_LAYOUT)
        for (int i = 0; i < CountChildren(); ++i)
            fChildren->ItemAt(i)->fFlags &= ~UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT;
    if (fGroupKind != HORIZONTAL && fGroupKind != VERTICAL && fGroupKind != VERTICAL_MATRIX) return false;
    return LayoutLine(fGroupKind != HORIZONTAL, innerW, innerH);
}

namespace
{
// One child's limits along the group's axis and across it.
struct axis_view
{
    bool vertical;
    float Pref(const UIElement* e) const { return vertical ? e->PreferredHeight() : e->PreferredWidth(); }
    float Min(const UIElement* e) const { return vertical ? e->MinHeight() : e->MinWidth(); }
    float Max(const UIElement* e) const { return vertical ? e->MaxHeight() : e->MaxWidth(); }
    float CrossMin(const UIElement* e) const { return vertical ? e->MinWidth() : e->MinHeight(); }
};
} // namespace

bool UIElement::LayoutLine(bool vertical, float innerW, float innerH)
{
    const axis_view axis{vertical};
    const float along = vertical ? innerH : innerW;
    const float across = vertical ? innerW : innerH;
    std::vector<UIElement*> kids;
    float room = 0;
    // Each round starts over with the children still taking part; another round follows only after
    // one has been dropped, so the loop ends when none can be.
    for (;;)
    {
        kids.clear();
        for (int i = 0; i < CountChildren(); ++i)
            if (Participates(fChildren->ItemAt(i))) kids.push_back(fChildren->ItemAt(i));
        const size_t n = kids.size();
        room = n > 1 ? along - static_cast<float>(n - 1) * fSpacing : along;
        float prefSum = 0;
        float weightSum = 0;
        bool isShort = false;
        for (UIElement* child : kids)
        {
            child->fLayoutFixed = false;
            prefSum += axis.Pref(child);
            if (child->fWeight > 0) weightSum += child->fWeight;
            if (across < axis.CrossMin(child)) isShort = true;
        }

        // Phase A: fixed children, then shares in proportion to the preferred sizes.
        const float roomAtStart = room;
        float used = 0;
        // A child that meets a limit is settled there, and its size and preference leave the pool,
        // which changes the shares of the others; hence the restart. Each restart settles one more
        // child, so the loop ends. In a column of 300 without gaps, a NO_RESIZE child of 50 leaves
        // 250 for two preferences of 100; a child of weight 0 gets 100 * 250 / 200 = 125, and 125
        // stays for a stretching one.
        for (bool restart = true; restart;)
        {
            restart = false;
            used = 0;
            for (UIElement* child : kids)
            {
                if (child->fLayoutFixed)
                {
                    used += child->fLayoutSize;
                    continue;
                }
                const float pref = axis.Pref(child);
                if (child->fWeight == NO_RESIZE)
                {
                    child->fLayoutSize = pref;
                    child->fLayoutFixed = true;
                    room -= pref;
                    prefSum -= pref;
                    restart = true;
                    break;
                }
                // Stretching plain children are passed over here, though their preferred size is
                // in prefSum, which holds back space for them.
                if (child->fWeight == 0 || child->fGroupKind != 0)
                {
                    float size = prefSum > 0 ? pref * room / prefSum : 0;
                    size = vertical ? std::floor(size + 0.5f) : std::floor(size);
                    child->fLayoutSize = size;
                    if (size <= axis.Min(child) || size >= axis.Max(child))
                    {
                        child->fLayoutSize = size <= axis.Min(child) ? axis.Min(child) : axis.Max(child);
                        child->fLayoutFixed = true;
                        room -= child->fLayoutSize;
                        prefSum -= pref;
                        restart = true;
                        break;
                    }
                    used += size;
                }
            }
        }
        // Vertical groups share out what phase A left, its unsettled sizes included; horizontal ones only
        // take the settled sizes off.
        if (vertical) room = roomAtStart - used;

        // Phase B: stretching children by weight.
        for (bool restart = true; restart;)
        {
            restart = false;
            for (UIElement* child : kids)
            {
                if (child->fLayoutFixed || child->fWeight <= 0) continue;
                const float size = weightSum > 0 ? std::floor(child->fWeight * room / weightSum) : 0;
                child->fLayoutSize = size;
                if (size > axis.Max(child) || size < axis.Min(child))
                {
                    child->fLayoutSize = size > axis.Max(child) ? axis.Max(child) : axis.Min(child);
                    child->fLayoutFixed = true;
                    room -= child->fLayoutSize;
                    weightSum -= child->fWeight;
                    restart = true;
                    break;
                }
            }
        }

        if ((fFlags & UI_CHECK_CHILDREN_FOR_EXCLUDING_FROM_LAYOUT) && (room < 0 || isShort))
        {
            UIElement* drop = nullptr;
            // Searched from the end, so the last removable child goes first and those earlier in
            // the list stay longest.
            for (int i = CountChildren() - 1; i >= 0 && drop == nullptr; --i)
            {
                UIElement* child = fChildren->ItemAt(i);
                if ((child->fFlags & UI_REMOVE_WHEN_SIZED_TO_SMALLER_THAN_MINIMUM) &&
                    !(child->fFlags & UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT))
                    drop = child;
            }
            if (drop != nullptr)
            {
                drop->fFlags |= UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT;
                drop->fFrame = PRect(0, 0, 0, 0);
                continue;
            }
        }
        break;
    }

    const float frameLeft = fFrame.left;
    const float frameTop = fFrame.top;
    bool changed = false;
    float pos = vertical ? fMargins[1] : fMargins[0];
    for (UIElement* child : kids)
    {
        const float size = child->fLayoutSize;
        if (!vertical)
        {
            if (child->fWeight == ui_weight::kTabStop)
            {
                // For a tab stop fSpacing holds a position, measured from the group's left edge,
                // where the next child starts. At 30 with a group spacing of 5 and a stop at 100
                // the filler is 65 wide, and 30 + 65 + 5 is 100. A stop already passed gives a
                // width of 0.
                const float tabSize = std::max(0.0f, child->fSpacing - pos - fSpacing);
                const float left = std::floor(pos + frameLeft);
                const float top =
                    std::floor((innerH - child->fPreferredHeight) * child->fOrtho + frameTop) + fMargins[1];
                ResizeTo(child, tabSize, child->fPreferredHeight, false);
                MoveTo(child, PPoint(left, top), false);
                pos += tabSize + fSpacing;
                continue;
            }
            float left, top, right, bottom;
            if (child->fWeight == NO_RESIZE)
            {
                left = std::floor(pos + frameLeft);
                // fOrtho places the child across the axis: 0 at the start, 0.5 in the middle, 1 at
                // the end. With an inner height of 40, a child of 20, an fOrtho of 0.5, a frame
                // top of 10 and a margin of 3 the top is 23.
                top = std::floor((innerH - child->fPreferredHeight) * child->fOrtho + frameTop) + fMargins[1];
                right = std::floor(left + size);
                bottom = std::floor(top + child->fPreferredHeight);
            }
            else
            {
                const float h = std::max(child->fMinHeight, std::min(child->fMaxHeight, innerH));
                left = std::floor(pos + frameLeft);
                top = std::floor((innerH - h) * child->fOrtho + frameTop) + fMargins[1];
                right = std::floor(left + size);
                bottom = std::floor(h + top);
            }
            // The frame has to be in place before the nested call, because LayoutLine takes the
            // positions of its children from fFrame.
            child->fFrame = PRect(left, top, right, bottom);
            if (child->fGroupKind != 0 && child->LayoutChildren(right - left, bottom - top)) changed = true;
            ResizeTo(child, size, child->fWeight == NO_RESIZE ? child->fPreferredHeight : bottom - top,
                     false);
            MoveTo(child, PPoint(left, top), false);
        }
        else
        {
            float left, top, right, bottom;
            if (child->fWeight == NO_RESIZE)
            {
                left =
                    std::floor((innerW - child->fPreferredWidth) * child->fOrtho + frameLeft) + fMargins[0];
                top = std::floor(pos + frameTop);
                right = std::floor(left + child->fPreferredWidth);
                bottom = std::floor(top + size);
                child->fFrame = PRect(left, top, right, bottom);
                if (child->fGroupKind != 0 && child->LayoutChildren(right - left, bottom - top))
                    changed = true;
                ResizeTo(child, child->fPreferredWidth, size, false);
            }
            else
            {
                const float w = std::max(child->fMinWidth, std::min(child->fMaxWidth, innerW));
                left = std::floor((innerW - w) * child->fOrtho + frameLeft) + fMargins[0];
                top = std::floor(pos + frameTop);
                bottom = std::floor(top + size);
                if (child->fGroupKind == 0)
                {
                    right = std::floor(w + left);
                    child->fFrame = PRect(left, top, right, bottom);
                }
                else if (child->fGroupKind == ui_group_kind::kWrappingButton)
                {
                    // A widget that only needs to be told its width: as wide as its limits allow, not
                    // stretched over the column as a group is.
                    right = std::floor(w + left);
                    child->fFrame = PRect(left, top, right, bottom);
                    if (child->LayoutChildren(right - left, bottom - top)) changed = true;
                }
                else
                {
                    right = std::floor(innerW + left);
                    bottom = std::min(bottom, innerH + top + fMargins[3]);
                    child->fFrame = PRect(left, top, right, bottom);
                    if (child->LayoutChildren(right - left, bottom - top)) changed = true;
                }
                ResizeTo(child, right - left, size, false);
            }
            MoveTo(child, PPoint(left, top), false);
        }
        pos += size + fSpacing;
    }
    return changed;
}

bool UIElement::UpdateSizeSwitch(float width, float height)
{
    ui_size_switch* sw = fSizeSwitch.get();
    if (sw == nullptr || !sw->enabled) return false;
    const float v = sw->useWidth ? width : height;
    float t = sw->threshold;
    // -1 stands for the minimum size and -2 for the preferred size as last measured; other
    // negative values count as 0.
    if (t == -1)
        t = sw->useWidth ? fMinWidth : fMinHeight;
    else if (t == -2)
        t = sw->useWidth ? fPreferredWidth : fPreferredHeight;
    else if (t < 0)
        t = 0;
    auto show = [](UIElement* x)
    {
        // Shows only an element that is hidden beyond its parent, so the hide counts stay paired.
        if (x != nullptr && x->fParent != nullptr && x->fHideCount > x->fParent->fHideCount) x->Show();
    };
    auto hide = [](UIElement* x)
    {
        if (x == nullptr) return;
        if (x->fParent == nullptr || x->fHideCount <= x->fParent->fHideCount)
        {
            // Without the flag a hidden element would keep its space, and the switch would free
            // none.
            x->fFlags |= UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN;
            x->Hide();
        }
    };
    if (v > t)
    {
        // State 2 means above the threshold, 1 at or below it. Acting only on a crossing keeps the
        // switch from asking for another pass each time, which would use up the repeats in
        // RecalculateLayout.
        if (sw->state == 2) return false;
        switch (sw->mode)
        {
        case 1:
            show(sw->first);
            break;
        case 2:
            show(sw->first);
            hide(sw->second);
            break;
        case 3:
            if (sw->first != nullptr) sw->first->fGroupKind = HORIZONTAL;
            break;
        case 4:
            if (sw->first != nullptr) sw->first->fGroupKind = VERTICAL;
            break;
        }
        sw->state = 2;
    }
    else
    {
        if (sw->state == 1) return false;
        switch (sw->mode)
        {
        case 1:
            hide(sw->first);
            break;
        case 2:
            hide(sw->first);
            show(sw->second);
            break;
        case 3:
            if (sw->first != nullptr) sw->first->fGroupKind = VERTICAL;
            break;
        case 4:
            if (sw->first != nullptr) sw->first->fGroupKind = HORIZONTAL;
            break;
        }
        sw->state = 1;
    }
    // Marks this element's preferred size as -1, so the next CalculateGroupLimits measures its
    // plain children again.
    RequestRelayout(this, 0, nullptr);
    return true;
}

// ---- Driving a layout -------------------------------------------------------------------------------------

namespace
{
// Crossed limits are allowed: the value then stays between them. With a minimum of 100 and a
// maximum of 60, 80 stays 80, 40 becomes 60 and 150 becomes 100.
float ClampAxis(float value, float minimum, float maximum)
{
    if (minimum < maximum)
    {
        if (value < minimum) return minimum;
        if (value > maximum) return maximum;
        return value;
    }
    if (value < maximum) return maximum;
    return std::min(value, minimum);
}
} // namespace

// Measures where needed, picks the size and lays out the tree below this element. Zero for both
// arguments asks for the preferred size. If one is given, the other is used too: 300 by 0 leads to
// the minimum height, not the preferred one.
void UIElement::RecalculateLayout(float width, float height)
{
    UIElementWindow* window = fWindow;
    if (window != nullptr) window->SuspendDrawing();
    // Without a pending relayout the limits from the last pass are still used; an element outside
    // a window has no such record and is measured every time.
    if (window == nullptr || window->IsRelayoutPending())
    {
        if (fGroupKind != 0)
        {
            CalculateGroupLimits();
        }
        else
        {
            CalculateLimits();
            ApplyLimitsAndRules();
        }
    }
    auto target = [&](float* w, float* h)
    {
        const bool given = width > 0 || height > 0;
        *w = ClampAxis(given ? width : fPreferredWidth, fMinWidth, fMaxWidth);
        *h = ClampAxis(given ? height : fPreferredHeight, fMinHeight, fMaxHeight);
    };
    float w, h;
    target(&w, &h);
    bool again = LayoutChildren(w, h);
    // A repeat is needed when a switch flipped, since the limits came from the old arrangement.
    // The count bounds a layout whose switches keep flipping back and forth: after at most 21
    // passes the last result stands.
    for (int repeat = 0; again && repeat < 20; ++repeat)
    {
        CalculateGroupLimits();
        target(&w, &h);
        again = LayoutChildren(w, h);
    }
    ResizeTo(this, w, h, false);
    if (window != nullptr)
    {
        window->ResumeDrawing();
        Invalidate(false);
    }
}

// Marks the element as unmeasured and asks its window for a layout. Without a window the mark is
// all that happens. An element under the window's root goes to RequestLayout; one whose top
// ancestor is something else goes to RequestLayerLayout, where extra is not passed on.
void UIElement::RequestRelayout(UIElement* element, int32_t mode, const uint64_t* extra)
{
    if (element == nullptr) return;
    element->fPreferredWidth = -1;
    element->fPreferredHeight = -1;
    UIElementWindow* window = element->fWindow;
    if (window == nullptr) return;
    UIElement* root = element->TopAncestor();
    if (root == window->GetRootElement())
        window->RequestLayout(element, mode, extra != nullptr ? *extra : 0);
    else
        window->RequestLayerLayout(root, element, mode == 1 || mode == 2);
}
