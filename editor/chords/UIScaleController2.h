#pragma once

#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"

#include <functional>
#include <memory>

class PFormattedText;

// The scale selector: a key and scale shown as two words, the root note and the scale name ("D♯/E♭
// Harmonic Minor"). A click on the root opens a row of the twelve notes, a click on the name a choice of
// common scales and the whole scale library; the wheel steps the root or flips a scale between major and
// minor. It shows a copy of the scale it is given; the user's changes stay in that copy, which its owner
// reads back in the change handler.
class UIScaleController2 : public UIElement
{
public:
    // rootOnly: the root alone is shown and clickable. readOnly: no pop-ups, no wheel, no hover.
    UIScaleController2(int32_t rootOnly, int32_t readOnly);
    ~UIScaleController2() override;

    // Nothing happens for the scale already shown; otherwise the labels follow, the layout is asked for
    // and, with notify, the change handler runs.
    void SetScale(const Scale& scale, bool notify = false);
    void SetScale(const Scale* scale, bool notify);
    const Scale& GetScale() const { return fScale; }
    // Called after each change the user makes.
    void SetChangeHandler(std::function<void(UIScaleController2*)> handler) { fChanged = std::move(handler); }
    // The option both pop-ups show as "Chords follow scale changes" (null: no check box); not owned.
    void BindChordsFollow(int32_t* flag) { fChordsFollow = flag; }
    int32_t* ChordsFollow() const { return fChordsFollow; }

    // What a pick does: a root (0-11) keeps the scale; a scale name keeps the root. A name the scale library
    // lacks changes nothing.
    void ChooseRoot(int root);
    void ChooseScaleName(const char* name);

    // The contents of the two pop-ups, new for the caller.
    UIElement* PrepareNoteSelector();
    UIElement* PrepareScaleSelector();
    // The help shown over the controller: its text and a keyboard of the scale's notes.
    UIElement* BuildHelpElement();

    // The root's name by the "Sharps/flats usage:" option (0-11; other values are clamped).
    static const char* RootName(int root);
    // Where the two words lie, in window coordinates (the scale's is empty for a root-only controller).
    PRect RootLabelRect() const;
    PRect ScaleLabelRect() const;
    bool IsRootOnly() const { return fRootOnly; }
    bool IsReadOnly() const { return fReadOnly; }
    bool RootHovered() const { return fHoverRoot; }
    bool ScaleHovered() const { return fHoverScale; }

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void CalculateLimits() override;
    void UpdateHelpText(PPoint point) override;

private:
    void UpdateLabels();
    void OpenPopUp(UIElement* content, const PRect& anchor);
    void ClosePopUp();
    int32_t TextWidth(PFormattedText* text) const;

    Scale fScale;
    std::unique_ptr<PFormattedText> fRootLabel;
    std::unique_ptr<PFormattedText> fScaleLabel;
    int16_t fGap = 0;
    bool fRootOnly = false;
    bool fReadOnly = false;
    bool fHoverRoot = false;
    bool fHoverScale = false;
    int32_t* fChordsFollow = nullptr;
    std::function<void(UIScaleController2*)> fChanged;
};
