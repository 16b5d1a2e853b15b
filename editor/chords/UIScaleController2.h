#pragma once

#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"

#include <functional>

class UIMenuSelector;

// The scale selector: the root and the kind of a scale, each in a menu selector. It shows a copy of the scale
// it is given; the user's changes stay in that copy, which its owner reads back.
class UIScaleController2 : public UIElement
{
public:
    // The arguments are accepted for the callers' sake and change nothing here.
    UIScaleController2(int32_t style, int32_t options);
    ~UIScaleController2() override;

    void SetScale(const Scale& scale);
    const Scale& GetScale() const { return fScale; }
    // Called after each change the user makes.
    void SetChangeHandler(std::function<void(UIScaleController2*)> handler) { fChanged = std::move(handler); }

    // The kinds offered besides the shown scale's own.
    static constexpr const char* kKinds[] = {"Major",         "Minor",      "Harmonic Minor",
                                             "Melodic Minor", "Dorian",     "Phrygian",
                                             "Lydian",        "Mixolydian", "Locrian"};

    UIMenuSelector* RootSelector() const { return fRoot; }
    UIMenuSelector* KindSelector() const { return fKind; }
    // What the selectors do when the user picks a root (0-11) or a kind (an index into kKinds, or -1 for
    // the scale's own kind).
    void ChooseRoot(int root);
    void ChooseKind(int kind);

private:
    void FillKinds();

    Scale fScale;
    PString fOwnKind;
    UIMenuSelector* fRoot = nullptr;
    UIMenuSelector* fKind = nullptr;
    std::function<void(UIScaleController2*)> fChanged;
};
