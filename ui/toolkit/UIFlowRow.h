#pragma once

#include "ui/toolkit/UIElement.h"

#include <vector>

// Children left to right as in a horizontal group; where the width runs out the row breaks into further
// lines between its children instead of cutting the last ones off. Each line is laid out as a horizontal
// group of its own: before a child moves to the next line, the children of the line shrink towards their
// minimum widths (those marked to give up width first before the others), and what a line leaves over goes
// to its children of positive weight. The row's height follows its width.
class UIFlowRow : public UIElement
{
public:
    // A negative spacing keeps the toolkit's default between children.
    UIFlowRow(const char* name, float spacing, float lineSpacing);
    ~UIFlowRow() override = default;

    void CalculateGroupLimits() override;
    bool LayoutChildren(float width, float height) override;

    // No line ends after child: a label stays on the line of the control it names.
    void KeepWithNext(const UIElement* child);
    // No line ends after any text label of the row, whenever it was added: a row of labelled controls
    // breaks only between a control and the next label.
    void KeepLabelsWithNext() { fLabelsKept = true; }
    // The child shrinks before the other children of its line do (a spacer, a bar that can show less).
    void GiveUpWidthFirst(const UIElement* child);
    // The child shares a line only at its preferred width: rather than shrink beside others (a group that
    // would break into lines of its own), it takes the next line, where it shrinks if it must.
    void KeepWhole(const UIElement* child);
    // Kept whole, and beside other children of its line it gives no width at all, as a control that could
    // not shrink before: only alone on its line (a narrow window) does it shrink, down to its least width.
    void ShrinkOnlyAlone(const UIElement* child);

    // A run of children kept together (KeepWithNext, KeepLabelsWithNext) that is wider than the whole row
    // breaks between them after all, so that the row needs no more width than its widest child: a caption
    // goes on the line above its control only where the two do not fit in the row side by side.
    void BreakKeptWhenNarrow() { fBreakKept = true; }

    // While all its children fit on one line, the row shares the room out as a horizontal group would: a row
    // that breaks only in a narrow window looks in a wide one as the plain row it stands in for.
    void LayOutOneLineAsRow() { fOneLineAsRow = true; }
    // With LayOutOneLineAsRow: while one line, the row also takes the height it is given, up to its tallest
    // child's largest, as the plain row does (a drop field that fills the height its page has).
    void FillHeightOnOneLine() { fFillHeight = true; }

    // The width the row needs to lay out without cutting a child: its widest child, or children kept on one
    // line, as measured by the last limits. A rule may give the row a smaller minimum than this.
    float LeastWidth() const { return fLeastWidth; }

    // The lines of the last layout, each as the indices of its first and one past its last child.
    struct line_span
    {
        int first = 0;
        int end = 0;
    };
    const std::vector<line_span>& Lines() const { return fLines; }

protected:
    void ChildReplaced(const UIElement* old, const UIElement* replacement) override;

private:
    bool Kept(const UIElement* child) const;
    bool ShrinksFirst(const UIElement* child) const;
    bool Whole(const UIElement* child) const;
    bool ShrinksOnlyAlone(const UIElement* child) const;
    // The width a child needs at least, and the one it asks for.
    static float Narrowest(const UIElement* child);
    static float Widest(const UIElement* child);
    // The least width of a child alone on its line: a child that shrinks only alone goes down to its
    // smallest width there, even one that keeps its preferred width in a plain row.
    float Least(const UIElement* child) const;
    std::vector<line_span> BreakLines(float innerWidth) const;
    float LineHeight(const line_span& span) const;
    float HeightOf(const std::vector<line_span>& lines) const;
    // Places the children of one line in the band from left to left + width.
    bool LayOutLine(const line_span& span, float left, float top, float width, float height);

    float fLineSpacing;
    bool fLabelsKept = false;
    bool fOneLineAsRow = false;
    bool fBreakKept = false;
    bool fFillHeight = false;
    std::vector<const UIElement*> fKeptWithNext;
    std::vector<const UIElement*> fShrinkingFirst;
    std::vector<const UIElement*> fWhole;
    std::vector<const UIElement*> fAloneShrinking;
    std::vector<line_span> fLines;
    // The width the last layout had (0 before the first): the height of the next limits follows it.
    float fLaidOutWidth = 0;
    float fLeastWidth = 0;
};
