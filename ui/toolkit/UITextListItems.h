#pragma once

#include "ui/toolkit/UIListItem.h"

#include <cstdint>
#include <memory>

class PFont;
class PFormattedText;

// The list rows that show text. Each keeps its text in a formatted-text block, paints the full row width in a
// background that depends on the selection and sizes itself to its font. Texts stand the row's text indent
// (level x indent + expander width) right of the row's left edge.

// One text line, optionally with a second text under it or beside it.
class UIStringItem : public UIListItem
{
public:
    UIStringItem(const char* text, PFont* font);
    ~UIStringItem() override;

    // Makes the second text a second line; the same text again only invalidates.
    void SetSecondText(const char* text);
    // The first text, made first when it waits (below).
    PFormattedText* TextBlock() const
    {
        if (fTextsWaiting) const_cast<UIStringItem*>(this)->MakeTexts();
        return textBlock.get();
    }
    // The first text's height without making a waiting text: one line, which is what almost every made
    // text takes (an accessory under it moves down should it come out taller).
    int32_t FirstTextHeight();

    // A row of a list of thousands may have its texts worked out only when they are first needed: drawn,
    // measured for the row's own width, shown in its help or asked for (TextBlock). Until then it is one line
    // high and its texts are empty. A subclass that starts so calls WaitForTexts and makes them in
    // MakeWaitingTexts; WaitForTexts again has them made anew (what they are made from changed).
    bool TextsWaiting() const { return fTextsWaiting; }
    void MakeTexts();
    // A short text at the row's right edge (a detail beside the name), in its own ARGB colour, unselected or
    // not. An empty text takes it away.
    void SetRightText(const char* text, uint32_t colour = 0xFFAAAAAA);

    void Draw(PDrawSurface* renderer) override;
    void CalculateLimits() override;
    void CalculateGroupLimits() override;
    // With WrapToRoom: breaks the text at the room the width leaves; true when the row's height changed.
    bool LayoutChildren(float width, float height) override;
    void UpdateHelpText(PPoint point) override;
    // A one-line text wider than its room (a heading at a large font in a narrow list) breaks between its
    // words into further lines, never narrower than its longest word, and the row grows by them; with room
    // enough it is the one-line row.
    void WrapToRoom();

    // The width a one-line row's text may take: from its indent to the list's right edge, or to the right
    // text when the row has one.
    float TextRoom();
    // The first text as the row draws it: with shortenToRoom, a text wider than its room is a copy cut at a
    // character with "..." after it; a marked-up copy keeps its tags and colours up to the cut.
    PFormattedText* ShownText();

    std::unique_ptr<PFormattedText> textBlock;
    uint32_t textColor = 0xF90000;
    uint32_t selectedTextColor = 0xFA0000;
    uint32_t secondTextColor = 0xF90000;
    uint32_t selectedSecondTextColor = 0xFA0000;
    uint32_t rowColor = 0xF60000;
    uint32_t selectedRowColor = 0xF70000;
    float textY = 0;
    // 0: a second line; above 0: beside the first text at this distance from the indent; below 0: the second
    // text stands first and the first moves right by the magnitude.
    float secondTextX = 0;
    std::unique_ptr<PFormattedText> secondTextBlock;
    float secondTextY = 0;
    std::unique_ptr<PFormattedText> rightTextBlock;
    uint32_t rightTextColor = 0xFFAAAAAA;
    // A one-line text wider than its room ends in "..." instead of running past the row's end (or under
    // the right text); the help bubble still shows it whole.
    bool shortenToRoom = false;

protected:
    void WaitForTexts();
    // Sets the texts (the first through SetFirstText, the right one through SetRightText).
    virtual void MakeWaitingTexts() {}
    // Whether the waiting texts can come out taller than one line, told cheaply without making them: such a
    // row makes them when it is measured, so that the list's scroll range is right before it is drawn.
    virtual bool WaitingTextsMayBeTaller() { return false; }
    // The first text and the text the list's filter searches.
    void SetFirstText(const char* text);

private:
    // Makes the waiting texts; true when the first text's height changed.
    bool MakeTextsNow();
    bool fTextsWaiting = false;
    std::unique_ptr<PFormattedText> fShortText;
    PString fShortSource;
    int32_t fShortRoom = -1;
};

// A text after a check box (or another small element) and an optional side element.
class UIStringCheckBoxItem : public UIListItem
{
public:
    // A check element without a parent becomes this row's child.
    UIStringCheckBoxItem(const char* text, UIElement* checkElement);
    ~UIStringCheckBoxItem() override;

    void Draw(PDrawSurface* renderer) override;
    void CalculateLimits() override;

    // Where the text starts: right of the check element's slot and of the side element.
    float TextLeft() const;
    // The width the text may take: from where it starts to the list's right edge.
    float TextRoom() const;

    std::unique_ptr<PFormattedText> textBlock;
    UIElement* checkElement = nullptr;
    UIElement* sideElement = nullptr;
    uint32_t textColor = 0xF90000;
    uint32_t selectedTextColor = 0xFA0000;
    uint32_t rowColor = 0xF60000;
    uint32_t selectedRowColor = 0xF70000;
    float textY = 0;

private:
    // The indent of the check element's slot and the side element from the row's text indent.
    float CheckSlot() const;
    float SideWidth() const;
};

// A text line with an element laid out under it.
class UIStringAndElementItem : public UIListItem
{
public:
    explicit UIStringAndElementItem(const char* text);
    ~UIStringAndElementItem() override;

    void SetFont(PFont* font);

    void Draw(PDrawSurface* renderer) override;
    void CalculateLimits() override;
    void UpdateHelpText(PPoint point) override;

    std::unique_ptr<PFormattedText> textBlock;
    uint32_t textColor = 0xF90000;
    uint32_t selectedTextColor = 0xFA0000;
    uint32_t rowColor = 0xF60000;
    uint32_t selectedRowColor = 0xF70000;
    float textY = 0;
    float elementY = 0;
    UIElement* element = nullptr;
    // Kept for the code that makes the row; the row does not read them.
    bool ownerFlag = true;
    float ownerValue = -1;
};
