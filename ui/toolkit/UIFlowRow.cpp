/*
 * Lays children out left to right and wraps them onto further lines when the width runs out.
 * CalculateGroupLimits derives the width limits from the widest run that must stay together, and
 * the height limits from the lines that fit the width laid out last. LayoutChildren stores that
 * width, breaks the lines again with the same BreakLines, places them, and asks for another layout
 * when the resulting height differs from the limits. The marks set on children decide where lines
 * may break and who gives up width; they are plain addresses compared with the children.
 */
#include "ui/toolkit/UIFlowRow.h"

#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIString.h"

#include <algorithm>
#include <cmath>

// A negative spacing leaves the spacing the base class set up.
UIFlowRow::UIFlowRow(const char* name, float spacing, float lineSpacing)
    : UIElement(ui_group_kind::kFlowRow, name, 0, 0), fLineSpacing(lineSpacing)
{
    if (spacing >= 0) SetSpacing(spacing);
}

void UIFlowRow::KeepWithNext(const UIElement* child)
{
    if (!Kept(child)) fKeptWithNext.push_back(child);
}

// Such a child can end below its minimum width, even at zero, when its line is still too wide
// after everyone has shrunk.
void UIFlowRow::GiveUpWidthFirst(const UIElement* child)
{
    if (!ShrinksFirst(child)) fShrinkingFirst.push_back(child);
}

// This affects line breaking only: the child counts at its preferred width, so a line wraps before
// squeezing it. On a line that is too wide anyway it still shrinks like the others.
void UIFlowRow::KeepWhole(const UIElement* child)
{
    if (!Whole(child)) fWhole.push_back(child);
}

void UIFlowRow::ShrinkOnlyAlone(const UIElement* child)
{
    KeepWhole(child);
    if (!ShrinksOnlyAlone(child)) fAloneShrinking.push_back(child);
}

bool UIFlowRow::ShrinksOnlyAlone(const UIElement* child) const
{
    return std::find(fAloneShrinking.begin(), fAloneShrinking.end(), child) != fAloneShrinking.end();
}

// All four lists are updated, so the replacement breaks and shrinks exactly as the old child did.
void UIFlowRow::ChildReplaced(const UIElement* old, const UIElement* replacement)
{
    for (std::vector<const UIElement*>* marked :
         {&fKeptWithNext, &fShrinkingFirst, &fWhole, &fAloneShrinking})
        std::replace(marked->begin(), marked->end(), old, replacement);
}

bool UIFlowRow::Whole(const UIElement* child) const
{
    return std::find(fWhole.begin(), fWhole.end(), child) != fWhole.end();
}

// With fLabelsKept on, every UIString stays with the child after it without being marked.
bool UIFlowRow::Kept(const UIElement* child) const
{
    if (fLabelsKept && dynamic_cast<const UIString*>(child) != nullptr) return true;
    return std::find(fKeptWithNext.begin(), fKeptWithNext.end(), child) != fKeptWithNext.end();
}

bool UIFlowRow::ShrinksFirst(const UIElement* child) const
{
    return std::find(fShrinkingFirst.begin(), fShrinkingFirst.end(), child) != fShrinkingFirst.end();
}

float UIFlowRow::Narrowest(const UIElement* child)
{
    return child->Weight() == NO_RESIZE ? child->PreferredWidth() : child->MinWidth();
}

float UIFlowRow::Widest(const UIElement* child)
{
    return child->PreferredWidth();
}

// The least width of a child that may have a line to itself. The preferred width caps it, so a
// larger minimum does not widen the row.
float UIFlowRow::Least(const UIElement* child) const
{
    return ShrinksOnlyAlone(child) ? std::min(child->MinWidth(), Widest(child)) : Narrowest(child);
}

// Fills lines greedily in child order. With spacing 10 and units of 100, 80 and 60 in a width of
// 200, the first two make 190 and share a line; the third would make 260 and starts the next.
std::vector<UIFlowRow::line_span> UIFlowRow::BreakLines(float innerWidth) const
{
    // Units first: a child and the ones it is kept with.
    struct unit
    {
        int first;
        int end;
        float width;
    };
    std::vector<int> shown;
    for (int i = 0; i < CountChildren(); ++i)
        if (Participates(ChildAt(i))) shown.push_back(i);
    std::vector<unit> units;
    for (size_t k = 0; k < shown.size(); ++k)
    {
        const UIElement* child = ChildAt(shown[k]);
        const float needed = Whole(child) ? Widest(child) : Narrowest(child);
        // The previous participating child decides, so a hidden child in between does not break a
        // run. The span may then include hidden children, which is why users of a span test
        // Participates again.
        const bool joined = !units.empty() && Kept(ChildAt(shown[k - 1]));
        if (joined)
        {
            units.back().end = shown[k] + 1;
            units.back().width += fSpacing + needed;
        }
        else
        {
            units.push_back({shown[k], shown[k] + 1, needed});
        }
    }
    if (fBreakKept)
    {
        // A kept run wider than the row falls apart into its children, each a unit of its own.
        std::vector<unit> split;
        for (const unit& u : units)
        {
            if (u.width <= innerWidth || u.end - u.first < 2)
            {
                split.push_back(u);
                continue;
            }
            for (int i = u.first; i < u.end; ++i)
                if (const UIElement* child = ChildAt(i); Participates(child))
                    split.push_back({i, i + 1, Whole(child) ? Widest(child) : Narrowest(child)});
        }
        units = std::move(split);
    }
    std::vector<line_span> lines;
    float used = 0;
    for (const unit& u : units)
    {
        // A unit wider than the row still gets a line of its own rather than none.
        if (!lines.empty() && used + fSpacing + u.width <= innerWidth)
        {
            lines.back().end = u.end;
            used += fSpacing + u.width;
            continue;
        }
        lines.push_back({u.first, u.end});
        used = u.width;
    }
    return lines;
}

float UIFlowRow::LineHeight(const line_span& span) const
{
    float height = 0;
    for (int i = span.first; i < span.end; ++i)
        if (const UIElement* child = ChildAt(i); Participates(child))
            height = std::max(height, child->PreferredHeight());
    return height;
}

float UIFlowRow::HeightOf(const std::vector<line_span>& lines) const
{
    float height = 0;
    for (const line_span& span : lines)
        height += LineHeight(span);
    if (lines.size() > 1) height += static_cast<float>(lines.size() - 1) * fLineSpacing;
    return height;
}

void UIFlowRow::CalculateGroupLimits()
{
    const child_limits sums = GatherChildLimits(fPreferredWidth < 0);
    const float h = fMargins[0] + fMargins[2];
    const float v = fMargins[1] + fMargins[3];
    float widestUnit = 0;
    float unitWidth = 0;
    float oneLine = 0;
    bool joined = false;
    bool any = false;
    for (int i = 0; i < CountChildren(); ++i)
    {
        const UIElement* child = ChildAt(i);
        if (!Participates(child)) continue;
        // A kept child adds to the running unit; any other starts a new one. A fixed label of 50
        // kept with a field of minimum 40 at spacing 10 needs 100; when kept runs may break, the
        // widest single child counts, here 50.
        unitWidth = joined && !fBreakKept ? unitWidth + fSpacing + Narrowest(child) : Least(child);
        oneLine += (any ? fSpacing : 0) + Widest(child);
        any = true;
        widestUnit = std::max(widestUnit, unitWidth);
        joined = Kept(child);
    }
    fMinWidth = fLeastWidth = widestUnit + h;
    fPreferredWidth = std::max(oneLine, widestUnit) + h;
    fMaxWidth = fHardMaxWidth;
    // The height of the lines at the width laid out last; before any layout, of the one line it asks for.
    const float width = fLaidOutWidth > 0 ? fLaidOutWidth : fPreferredWidth;
    const std::vector<line_span> lines = BreakLines(std::max(0.0f, width - h));
    // The height follows from the width, so minimum, maximum and preferred are equal; only a
    // single line that fills the height may grow beyond this.
    fMinHeight = fMaxHeight = fPreferredHeight = HeightOf(lines) + v;
    if (fOneLineAsRow && fFillHeight && lines.size() == 1)
        fMaxHeight = std::max(fMinHeight, sums.largestMaxH + v);
    ApplyLimitsAndRules();
}

bool UIFlowRow::LayOutLine(const line_span& span, float left, float top, float width, float height)
{
    std::vector<UIElement*> kids;
    for (int i = span.first; i < span.end; ++i)
        if (UIElement* child = ChildAt(i); Participates(child)) kids.push_back(child);
    if (kids.empty()) return false;
    std::vector<float> sizes;
    float total = 0;
    for (const UIElement* child : kids)
    {
        sizes.push_back(Widest(child));
        total += sizes.back();
    }
    // The gaps are taken off first, because only the children can shrink or grow.
    const float room = width - static_cast<float>(kids.size() - 1) * fSpacing;
    // A child that shrinks only alone keeps its preferred width beside others.
    const auto narrowest = [this, alone = kids.size() == 1](const UIElement* child)
    {
        if (!ShrinksOnlyAlone(child)) return Narrowest(child);
        return alone ? Least(child) : Widest(child);
    };
    if (total > room)
    {
        // Short of room: the children that give up width first, then the others, each in proportion to
        // what it can give.
        float deficit = total - room;
        for (const bool first : {true, false})
        {
            float can = 0;
            for (size_t k = 0; k < kids.size(); ++k)
                if (ShrinksFirst(kids[k]) == first) can += sizes[k] - narrowest(kids[k]);
            // Skipping a group that has nothing to give also avoids a division by zero below.
            if (can <= 0) continue;
            const float take = std::min(deficit, can);
            // With 30 too much and two children able to give 40 and 20, they give 20 and 10.
            for (size_t k = 0; k < kids.size(); ++k)
                if (ShrinksFirst(kids[k]) == first) sizes[k] -= (sizes[k] - narrowest(kids[k])) * take / can;
            deficit -= take;
            if (deficit <= 0) break;
        }
        // Still wider than the row at the least widths (a unit longer than the row is wide, on a line of its
        // own): the children that give up width first give the rest as well, below their least widths, so
        // that the line ends where the row does. A link there shortens its text to the room it gets.
        if (deficit > 0)
        {
            float can = 0;
            for (size_t k = 0; k < kids.size(); ++k)
                if (ShrinksFirst(kids[k])) can += sizes[k];
            if (can > 0)
            {
                const float take = std::min(deficit, can);
                for (size_t k = 0; k < kids.size(); ++k)
                    if (ShrinksFirst(kids[k])) sizes[k] -= sizes[k] * take / can;
            }
        }
    }
    else if (total < room)
    {
        // Room left over: the weighted children take it up to their maximum widths.
        float extra = room - total;
        std::vector<bool> full(kids.size(), false);
        // Each further pass needs a child that has just reached its maximum, so the loop ends.
        // With 100 to share between equal weights and a first child that can grow by 20, the first
        // pass gives 20 and 50, and the second gives the remaining 30 to the other child.
        for (bool again = true; again && extra > 0.5f;)
        {
            again = false;
            float weights = 0;
            for (size_t k = 0; k < kids.size(); ++k)
                if (!full[k] && kids[k]->Weight() > 0) weights += kids[k]->Weight();
            if (weights <= 0) break;
            float given = 0;
            for (size_t k = 0; k < kids.size(); ++k)
            {
                if (full[k] || kids[k]->Weight() <= 0) continue;
                float grow = extra * kids[k]->Weight() / weights;
                if (sizes[k] + grow >= kids[k]->MaxWidth())
                {
                    // A maximum below the current size must not shrink the child here.
                    grow = std::max(0.0f, kids[k]->MaxWidth() - sizes[k]);
                    full[k] = true;
                    again = true;
                }
                sizes[k] += grow;
                given += grow;
            }
            extra -= given;
        }
    }
    bool changed = false;
    float x = left;
    for (size_t k = 0; k < kids.size(); ++k)
    {
        UIElement* child = kids[k];
        // Both edges are rounded down from the exact running position, so rounding does not add up
        // along the line. Two children of 33.5 without spacing become 33 and 34 wide.
        const float l = std::floor(x);
        const float r = std::floor(x + sizes[k]);
        const float h = child->Weight() == NO_RESIZE
                            ? child->PreferredHeight()
                            : std::max(child->MinHeight(), std::min(child->MaxHeight(), height));
        // Ortho places the child in the spare height: a child of 20 in a line of 30 with 0.5
        // starts 5 down.
        const float t = std::floor(top + (height - h) * child->Ortho());
        // The frame is set before the nested layout, because a nested group such as this one
        // places its children from its own frame.
        child->SetFrame(PRect(l, t, r, t + h));
        if (child->GroupKind() != 0 && child->LayoutChildren(r - l, h)) changed = true;
        ResizeTo(child, r - l, h, false);
        MoveTo(child, PPoint(l, t), false);
        x += sizes[k] + fSpacing;
    }
    return changed;
}

bool UIFlowRow::LayoutChildren(float width, float height)
{
    // Kept for CalculateGroupLimits, which counts lines at this width next time.
    fLaidOutWidth = width;
    const float innerWidth = std::max(0.0f, width - (fMargins[0] + fMargins[2]));
    fLines = BreakLines(innerWidth);
    bool changed = false;
    float top = fFrame.top + fMargins[1];
    if (fOneLineAsRow && fLines.size() == 1)
        changed =
            LayoutLine(false, innerWidth,
                       fFillHeight ? std::max(LineHeight(fLines.front()), height - fMargins[1] - fMargins[3])
                                   : LineHeight(fLines.front()));
    else
        for (const line_span& span : fLines)
        {
            const float lineHeight = LineHeight(span);
            if (LayOutLine(span, fFrame.left + fMargins[0], top, innerWidth, lineHeight)) changed = true;
            top += lineHeight + fLineSpacing;
        }
    // A width that makes more or fewer lines than the limits counted changes the row's height: the
    // layout above it runs again with the new limits.
    const bool taller = HeightOf(fLines) + fMargins[1] + fMargins[3] != fMinHeight;
    // If the limits counted one line of 20 and this width makes two with line spacing 5, the
    // height is 45 and a new pass is requested. That pass counts at the stored width, so the
    // heights agree once the width stays the same. No second request is made while one is pending.
    if (taller && fWindow != nullptr && !fWindow->IsRelayoutPending()) RequestRelayout(this);
    return changed || taller;
}
