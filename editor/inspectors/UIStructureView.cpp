/*
 * Shows one fragment of the song's structure as a row with its name, colour swatch and length,
 * plus a line for the settings it overrides. Action buttons are created on the first hover and
 * shown only while the view is hovered; the static sHovered links the views, so that entering one
 * closes the previous one. Draw reads the colour and the selection afresh from the fragment and
 * the owner's pointer, so neither has to be pushed to the view. Name and colour edits are written
 * to the fragment here, while length changes and the button actions go to the owner through
 * optional callbacks. Tempo, signature and chord rules that a fragment does not set are looked up
 * along its parents.
 */
#include "editor/inspectors/UIStructureView.h"

#include "framework/FourCC.h"
#include "framework/LCHColor.h"
#include "framework/LocaleFreeNumbers.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/Scale.h"
#include "ui/controls/UIColorControl.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIString.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kNormalTextToken = 0xF30000;  // "Normal text"
constexpr uint32_t kSelectionToken = 0xF10000;   // "Global selection active"
constexpr uint32_t kButtonHoverToken = 0xA30000; // "SVG button hover color"
constexpr uint32_t kIconToken = 0xA00000;        // "SVG button color (restart)"
constexpr uint32_t kIconPressedToken = 0xA10000; // "SVG button selected color (restart)"
// A plain opaque ARGB value, not a token like the ones above.
constexpr uint32_t kRemovePressedColour = 0xFFFF4040;
// The swatch lets the user pick the hue only. ColourChosen builds the stored colour from the same
// chroma and lightness, so the swatch and the fragment agree.
constexpr float kSwatchChroma = 0.22f;
constexpr float kSwatchLightness = 0.65f;
constexpr uint32_t kRenameEditorOptions = 0x603;

// A string that keeps its own copy (a PString made from a char pointer only borrows it).
PString StructureOwnedText(const char* text)
{
    PString owned;
    owned.SetTo(text);
    return owned;
}

// The same denominators for which FormatFragmentLength has a beat length.
bool IsPowerOfTwoUpTo16(int32_t value)
{
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 16;
}

PString TempoText(float tempo, bool alwaysTwoDecimals)
{
    char text[48];
    const locale_free::NumericScope numbers; // "97.50 BPM" under a comma-decimal desktop too
    if (!alwaysTwoDecimals && tempo == std::floor(tempo))
        std::snprintf(text, sizeof text, "%.0f BPM", tempo);
    else
        std::snprintf(text, sizeof text, "%.2f BPM", tempo);
    return StructureOwnedText(text);
}

PString SignatureText(TimeSignature signature)
{
    // Outside 1 to 16, or with a denominator such as 3, the placeholder is shown. The literal may
    // be borrowed because it lives as long as the program; the stack buffer below has to be
    // copied.
    if (signature.numerator < 1 || signature.numerator > 16 || !IsPowerOfTwoUpTo16(signature.denominator))
        return PString("-/-");
    char text[16];
    std::snprintf(text, sizeof text, "%d/%d", signature.numerator, signature.denominator);
    return StructureOwnedText(text);
}

// True when a node below fragment sets a valid signature of its own: lengths then read in beats only.
bool DescendantSetsSignature(SongFragment* fragment)
{
    bool found = false;
    // Starts at the children, because the fragment's own signature does not count. The callback
    // cannot stop ForEach, so it keeps an earlier hit by or-ing; the loop itself ends after the
    // first child with a hit.
    for (int i = 0; i < fragment->CountChildren() && !found; ++i)
    {
        SongFragment* child = fragment->ChildAt(i);
        child->ForEach([&found](SongFragment* node) { found = found || node->signature.IsValid(); });
    }
    return found;
}

PString SourceNote(const SongFragment* fragment, const SongFragment* source)
{
    // No note when the fragment sets the value itself, or when the value is a default that belongs
    // to no fragment.
    if (source == nullptr || source == fragment) return PString();
    PString note(" (inherited from ");
    note += const_cast<SongFragment*>(source)->GetName();
    note += ")";
    return note;
}

UIButton* StructureIconButton(uint32_t icon, float scale, uint32_t pressedColour, const char* help,
                              float size, std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(help, std::move(click));
    button->SetupAsIconButton(icon, icon, true, help, static_cast<int>(size), scale, kIconToken,
                              pressedColour);
    button->SetRounded(kButtonHoverToken, static_cast<int>(size / 2), false);
    button->SetName(help);
    button->SetSizeLimits(size, size, size, size, 0, 0);
    // Hidden buttons give up their room in the row, so ShowButtons has to ask for a new layout.
    button->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    return button;
}
} // namespace

// The view that now shows its buttons, or null. It is a bare pointer: the destructor clears it,
// and MouseMoved checks that the view is still in the window before calling it.
UIStructureView* UIStructureView::sHovered = nullptr;

// Lengths count 256 units to a quarter note, and a fraction of a beat is dropped. In 3/4 a length
// of 3328 is 13 beats, which gives "(4 bars 1 beat)"; in 6/8 a beat is 128 units, so 768 gives "(1
// bar)".
PString FormatFragmentLength(int32_t length, TimeSignature signature, bool beatsOnly)
{
    // The quarter note also serves when the numerator is out of range or the denominator is not
    // listed.
    int32_t beatLength = 256;
    if (signature.numerator >= 1 && signature.numerator <= 16)
    {
        switch (signature.denominator)
        {
        case 1:
            beatLength = 1024;
            break;
        case 2:
            beatLength = 512;
            break;
        case 8:
            beatLength = 128;
            break;
        case 16:
            beatLength = 64;
            break;
        default:
            beatLength = 256;
            break;
        }
    }
    const int32_t beats = length / beatLength;
    char text[64];
    // Without a usable numerator there is no bar to count in. This return also keeps a zero
    // numerator away from the divisions below.
    if (beatsOnly || signature.numerator < 1 || signature.numerator > 16)
    {
        if (beats == 1)
            std::snprintf(text, sizeof text, "(1 beat)");
        else
            std::snprintf(text, sizeof text, "(%d beats)", beats);
        return StructureOwnedText(text);
    }
    const int32_t bars = beats / signature.numerator;
    const int32_t rest = beats % signature.numerator;
    // Whole bars leave out the beats, so a length of 0 reads "(0 bars)". Less than a bar keeps
    // both numbers: 768 in 4/4 gives "(0 bars 3 beats)".
    if (rest == 0)
    {
        if (bars == 1)
            std::snprintf(text, sizeof text, "(1 bar)");
        else
            std::snprintf(text, sizeof text, "(%d bars)", bars);
    }
    else if (bars == 1)
    {
        if (rest == 1)
            std::snprintf(text, sizeof text, "(1 bar 1 beat)");
        else
            std::snprintf(text, sizeof text, "(1 bar %d beats)", rest);
    }
    else if (rest == 1)
        std::snprintf(text, sizeof text, "(%d bars 1 beat)", bars);
    else
        std::snprintf(text, sizeof text, "(%d bars %d beats)", bars, rest);
    return StructureOwnedText(text);
}

// The nearest fragment with a tempo above 0 wins, counting from fragment upwards: a line with 0 in
// a part with 90 under a root with 120 gets 90, and *source is the part. *source stays null when
// the external tempo is used. A null fragment is allowed and gives that tempo too.
float StructureTempoInForce(const SongFragment* fragment, const SongFragment** source)
{
    if (source != nullptr) *source = nullptr;
    for (const SongFragment* node = fragment; node != nullptr; node = node->parent)
    {
        if (node->tempo > 0)
        {
            if (source != nullptr) *source = node;
            return node->tempo;
        }
        // This marker ends the search, so a tempo set further up is not used. Other values that
        // are not positive pass the question on to the parent.
        if (node->tempo == -2.0f) return external_time::TempoOrDefault();
    }
    return external_time::TempoOrDefault();
}

// Works like StructureTempoInForce: the nearest valid signature wins, and an external marker ends
// the walk with the default signature and a null *source.
TimeSignature StructureSignatureInForce(const SongFragment* fragment, const SongFragment** source)
{
    if (source != nullptr) *source = nullptr;
    for (const SongFragment* node = fragment; node != nullptr; node = node->parent)
    {
        if (node->signature.IsValid())
        {
            if (source != nullptr) *source = node;
            return node->signature;
        }
        if (node->signature.IsExternalMarker()) break;
    }
    return external_time::DefaultSignature();
}

// fragment must not be null. selection is the address of the owner's selection pointer, which Draw
// reads each time, so that pointer must outlive the view; null turns the selection colouring off.
UIStructureView::UIStructureView(SongFragment* fragment, SongFragment** selection)
    : UIElement(VERTICAL, "structure view", 0, 0), fFragment(fragment), fSelection(selection)
{
    AddFlags(UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_SHOW_HELP_TEXT |
             UI_WILL_DRAW);
    const bool isLine = fragment->level >= 2;
    SetMargins(isLine ? 10 : 0, isLine ? 5 : 0, 0, isLine ? 5 : 0);
    FixHeightToPreferred();

    PFontManager* fonts = PFontManager::Get();
    PFont* nameFont = fragment->level >= 2 ? fonts->GetSystemMediumFont() : fonts->GetSystemBoldFont();
    fName = new UIString(fragment->GetName().String(), nameFont, kNormalTextToken, false);
    if (nameFont != nullptr) nameFont->Release();
    fName->SetName("name");
    // Presses on the name reach the same onClick as presses elsewhere in the view, which go
    // through MouseDown. A repeated press differs: on the name it opens the rename editor,
    // elsewhere it calls onDoubleClick.
    fName->onPress = [this](UIString*, bool secondary)
    {
        if (onClick) onClick(fFragment, this, secondary);
    };
    // The root and the parts can always be renamed. For lines the setting is read once, when the
    // view is made.
    if (fragment->level < 2 || SongFragment::LinesCanBeRenamed())
        fName->onMultiPress = [this](UIString*, bool secondary)
        {
            OpenRenameEditor();
            if (onClick) onClick(fFragment, this, secondary);
        };

    int32_t textWidth = 0;
    int32_t textHeight = 0;
    fonts->MeasureText("A", 1, nullptr, &textWidth, &textHeight);
    // Falls back to the line height when measuring gives 0. The value sizes the swatch here and,
    // through fButtonSize, the buttons made later.
    const float h = textHeight > 0 ? static_cast<float>(textHeight) : fonts->GetLineHeight();

    UIElement* row = new UIElement(HORIZONTAL, "structure row", 0, 0);
    if (fragment->level == 0)
    {
        fLengthLabel = new UIString(LengthText().String(), nullptr, kNormalTextToken, false);
        fLengthLabel->SetAlpha(0x80);
        fLengthLabel->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        fLengthLabel->SetName("length");
        row->AddChildren(fName, fLengthLabel);
    }
    else
    {
        row->SetSpacing(4);
        fSwatch = new UIColorControl(nullptr, h, h, false, false, true, nullptr, 0);
        fSwatch->SetName("colour");
        fSwatch->useHCL = true;
        fSwatch->hueOnly = true;
        fSwatch->fixedChroma = kSwatchChroma;
        fSwatch->fixedLightness = kSwatchLightness;
        // The alpha is forced to full because a stored colour may lack it; Draw compares with the
        // same mask.
        fSwatch->SetColor(fragment->colour | 0xFF000000u, false);
        fSwatch->onChange = [this](UIColorControl*) { ColourChosen(); };
        UIElement* lengthElement = nullptr;
        if (fragment->level >= 2)
        {
            fLengthSelector = new UIValueSelector<int>(0);
            fLengthSelector->Setup(1, 999, 1, 1, "%d", nullptr);
            // Only lines get an editable length, counted in quarter notes: 1024 shows as 4. Parts
            // and the root get a plain label, so exactly one of fLengthSelector and fLengthLabel
            // exists.
            fLengthSelector->SetValue(fragment->length >> 8);
            fLengthSelector->SetHelpText("Set length in quarter notes.\nUse the mouse-wheel or drag "
                                         "vertically.\nType the length for a double-click.");
            fLengthSelector->SetName("length");
            fLengthSelector->SetChangeCallback([this](UIValueSelector<int>* selector)
                                               { LengthChosen(selector->GetValue()); });
            lengthElement = fLengthSelector;
        }
        else
        {
            fLengthLabel = new UIString(LengthText().String(), nullptr, kNormalTextToken, false);
            fLengthLabel->SetAlpha(0x80);
            fLengthLabel->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
            fLengthLabel->SetName("length");
            lengthElement = fLengthLabel;
        }
        row->AddChild(fName);
        row->AddChild(fSwatch);
        row->AddChild(lengthElement);
        // Must stay the last child of the row, because EnsureButtons inserts the buttons just
        // before it.
        row->AddChild(new UIElement(PRect{0, 0, 24, 1}, "spacer", 0, 24, 24, 1, 1, 0, 0));
    }
    fRow = row;
    fButtonSize = h;
    AddChild(row);

    // The line exists only if the fragment overrides something when the view is made. Its text is
    // set once here, and Draw only recolours it.
    const PString overrides = OverrideText();
    if (!overrides.IsEmpty())
    {
        fOverrides = new UIString(overrides.String(), nullptr, kNormalTextToken, false);
        fOverrides->SetAlpha(0xA0);
        fOverrides->SetName("overrides");
        AddChild(fOverrides);
    }
}

UIStructureView::~UIStructureView()
{
    // Otherwise the next view to be entered would start from a pointer to a deleted one.
    if (sHovered == this) sHovered = nullptr;
    // The base class is torn down after this body, so with the callbacks emptied first nothing can
    // call the owner from there.
    onDoubleClick = nullptr;
    onRename = nullptr;
    onClick = nullptr;
    onRemove = nullptr;
    onDuplicate = nullptr;
    onAddEmpty = nullptr;
    onLength = nullptr;
    onActionsMenu = nullptr;
    onSelectOnTimeline = nullptr;
}

PString UIStructureView::LengthText() const
{
    const TimeSignature signature = StructureSignatureInForce(fFragment, nullptr);
    // The signature may be inherited. If a node below has its own, bars would not mean the same
    // length throughout, so only beats are given.
    return FormatFragmentLength(fFragment->length, signature, DescendantSetsSignature(fFragment));
}

// Lists what the fragment sets itself, never inherited values: a tempo of 97.5 with a 3/4
// signature gives "97.50 BPM, 3/4". The rule set's name goes on a line of its own.
PString UIStructureView::OverrideText() const
{
    PString text;
    auto append = [&text](const PString& piece)
    {
        // No comma before the first piece, nor after one that already ends in a space.
        if (!text.IsEmpty() && !text.EndsWith(" ")) text += ", ";
        text += piece;
    };
    if (fFragment->HasScale()) append(fFragment->scale.GetName());
    if (fFragment->tempo > 0) append(TempoText(fFragment->tempo, false));
    if (fFragment->signature.IsValid()) append(SignatureText(fFragment->signature));
    if (!fFragment->ruleSetName.IsEmpty())
    {
        if (!text.IsEmpty()) text += "\n";
        text += fFragment->ruleSetName;
    }
    return text;
}

void UIStructureView::UpdateLengthDisplay()
{
    if (fLengthSelector != nullptr)
    {
        fLengthSelector->SetValue(fFragment->length >> 8);
        return;
    }
    if (fLengthLabel != nullptr) fLengthLabel->SetText(LengthText().String());
}

void UIStructureView::RefreshName()
{
    fName->SetText(fFragment->GetName().String());
}

void UIStructureView::Draw(PDrawSurface* renderer)
{
    // The colour can change without this view being told, as when ColourChosen of a part recolours
    // its lines. The swatch is set only if it differs.
    if (fSwatch != nullptr)
    {
        const uint32_t shown = fFragment->colour | 0xFF000000u;
        if (fSwatch->color != shown) fSwatch->SetColor(shown, false);
    }
    if (fSelection != nullptr)
    {
        const uint32_t token = *fSelection == fFragment ? kSelectionToken : kNormalTextToken;
        fName->SetColorOnly(token);
        if (fOverrides != nullptr)
        {
            fOverrides->SetColorOnly(token);
            // Set after the colour, so that the line stays fainter than the name.
            fOverrides->SetAlpha(0xA0);
        }
    }
    if (fHovered && renderer != nullptr)
    {
        // The token is resolved to a real colour first, then its alpha is replaced so that the
        // frame blends with what lies below.
        const uint32_t colour = (ResolveColorToken(kSelectionToken) & 0x00FFFFFFu) | 0xA0000000u;
        renderer->FrameRect(GetFrame(), pixel_mode::Blend, colour);
    }
}

void UIStructureView::MouseDown(PPoint, int buttons, int clicks, int)
{
    // A repeated press reports onDoubleClick and not onClick again. For a single press, any button
    // state other than 1 counts as secondary.
    if (clicks > 1)
    {
        if (onDoubleClick) onDoubleClick(fFragment);
        return;
    }
    if (onClick) onClick(fFragment, this, buttons != 1);
}

// Tells whether a remembered view may still be called. It is also false without a window or when
// the lock is refused, so the caller leaves alone a view it could not confirm.
bool UIStructureView::StillInWindow(UIStructureView* view)
{
    UIElementWindow* window = Window();
    if (window == nullptr || view == nullptr) return false;
    if (!window->TryLockWindow()) return false;
    const bool found = view == this || window->ContainsElement(view);
    window->UnlockWindow();
    return found;
}

void UIStructureView::EnsureButtons()
{
    // fActions marks the buttons as made, since every level gets it; later calls return here.
    if (fActions != nullptr || fRow == nullptr) return;
    // Made on the first hover: a diagram of hundreds of views shows the buttons of one at a time.
    const float h = fButtonSize;
    fActions = StructureIconButton(FourCC("menu"), 0.9f, kIconPressedToken, "Actions", h, [](UIButton*) {});
    // Actions opens its menu on the press, below the button.
    fActions->SetBehaviour(fActions->Behaviour() & ~UIB_INVOKE_ON_RELEASE);
    fActions->SetClickHandler(
        [this](UIButton* button)
        {
            if (!onActionsMenu) return;
            // The menu position is the lower left corner of the button.
            const PRect frame = button->GetFrame();
            onActionsMenu(fFragment, this, PPoint(frame.left, frame.bottom));
        });
    // The root gets Actions alone. The other button pointers stay null, which ShowButtons allows
    // for.
    if (fFragment->level == 0)
    {
        fRow->AddChild(fActions);
        return;
    }
    fRemove = StructureIconButton(FourCC("dele"), 1.2f, kRemovePressedColour, "Remove", h,
                                  [this](UIButton*)
                                  {
                                      if (onRemove) onRemove(fFragment, this);
                                  });
    fAddEmpty = StructureIconButton(FourCC("add+"), 1.2f, kIconPressedToken, "Add empty", h,
                                    [this](UIButton*)
                                    {
                                        if (onAddEmpty) onAddEmpty(fFragment, this);
                                    });
    fDuplicate = StructureIconButton(FourCC("cln2"), 0.8f, kIconPressedToken, "Duplicate with content", h,
                                     [this](UIButton*)
                                     {
                                         if (onDuplicate) onDuplicate(fFragment, this);
                                     });
    fSelect = StructureIconButton(FourCC("size"), 0.8f, kIconPressedToken, "Select on timeline", h,
                                  [this](UIButton*)
                                  {
                                      if (onSelectOnTimeline) onSelectOnTimeline(fFragment, this);
                                  });
    // Before the closing spacer.
    const int at = fRow->CountChildren() - 1;
    // The offset keeps the buttons in the order of the list. With name, swatch, length and spacer
    // in the row, at is 3, so the buttons take places 3 to 7 and the spacer moves to 8.
    int offset = 0;
    for (UIButton* button : {fRemove, fAddEmpty, fDuplicate, fSelect, fActions})
        fRow->AddChild(button, at + offset++);
}

// Hiding never creates buttons, so a view that was never hovered stays light.
void UIStructureView::ShowButtons(bool show)
{
    if (show) EnsureButtons();
    for (UIButton* button : {fRemove, fAddEmpty, fDuplicate, fSelect, fActions})
    {
        if (button == nullptr) continue;
        if (show && button->IsHidden())
            button->Show();
        else if (!show && !button->IsHidden())
            button->Hide();
    }
    // The length label makes room for the buttons while they show. A line's selector is left in
    // place, so its length can still be changed during the hover.
    if (fLengthLabel != nullptr)
    {
        if (show && !fLengthLabel->IsHidden())
            fLengthLabel->Hide();
        else if (!show && fLengthLabel->IsHidden())
            fLengthLabel->Show();
    }
    RequestRelayout();
    Invalidate();
}

void UIStructureView::MouseMoved(PPoint point, UITransitMode mode, PMessage*)
{
    // Besides the toolkit's own transit modes, mode may carry kForcedExit or kForgetHovered, so it
    // is compared as a plain number.
    const int32_t transit = static_cast<int32_t>(mode);
    if (transit == UI_TRANSIT_ENTERED)
    {
        UIStructureView* previous = sHovered;
        // The previous view may have ignored its ordinary exit, so it is told to close with a
        // forced one. The point does not matter there: only an ordinary exit looks at it.
        if (previous != nullptr && StillInWindow(previous))
            previous->MouseMoved(PPoint(-1000, 0), static_cast<UITransitMode>(kForcedExit), nullptr);
        sHovered = nullptr;
        if (!fHovered)
        {
            fHovered = true;
            ShowButtons(true);
            sHovered = this;
        }
        return;
    }
    if (transit == UI_TRANSIT_EXITED)
    {
        UIElement* top = TopAncestor();
        // Leaving the view but not its top ancestor keeps the buttons, so they do not vanish while
        // the pointer crosses a gap. They go when another view is entered or the pointer leaves
        // the whole panel.
        if (top != nullptr && top->GetFrame().Contains(point)) return;
    }
    if (transit == UI_TRANSIT_EXITED || transit == kForcedExit)
    {
        if (!fHovered) return;
        fHovered = false;
        ShowButtons(false);
        // Another view may have taken over sHovered by now, so only the view's own entry is
        // cleared.
        if (sHovered == this) sHovered = nullptr;
        return;
    }
    // Drops the shared pointer alone; no view is called and no button is hidden.
    if (transit == kForgetHovered) sHovered = nullptr;
}

// Builds the text anew from the fragment. Scale, tempo, signature and rules are the values in
// force, each with a note naming the fragment it comes from when that is another one.
void UIStructureView::UpdateHelpText(PPoint)
{
    PString text;
    const PString& name = fFragment->GetName();
    if (!name.IsEmpty())
    {
        text += "[b]Name[/b]: ";
        text += name;
    }
    char buffer[64];
    // Whole quarter notes only: a length of 640 reads as 2.
    std::snprintf(buffer, sizeof buffer, "\n[b]Length[/b]: %d quarter notes", fFragment->length / 256);
    text += buffer;

    SongFragment* scaleSource = nullptr;
    const Scale* scale = fFragment->GetScale(0, &scaleSource);
    text += "\n[b]Scale[/b]: ";
    if (scale != nullptr) text += scale->GetName();
    text += SourceNote(fFragment, scaleSource);

    const SongFragment* tempoSource = nullptr;
    const float tempo = StructureTempoInForce(fFragment, &tempoSource);
    text += "\n[b]Tempo[/b]: ";
    text += TempoText(tempo, true);
    text += SourceNote(fFragment, tempoSource);

    const SongFragment* signatureSource = nullptr;
    const TimeSignature signature = StructureSignatureInForce(fFragment, &signatureSource);
    text += "\n[b]Signature[/b]: ";
    text += SignatureText(signature);
    text += SourceNote(fFragment, signatureSource);

    const SongFragment* rulesSource = nullptr;
    PString rules;
    // The nearest rule set name wins. There is no default, so without one both the value and the
    // note stay empty.
    for (const SongFragment* node = fFragment; node != nullptr; node = node->parent)
        if (!node->ruleSetName.IsEmpty())
        {
            rules = node->ruleSetName;
            rulesSource = node;
            break;
        }
    text += "\n[b]Chord Rules[/b]: ";
    text += rules;
    text += SourceNote(fFragment, rulesSource);

    SetHelpText(text);
    if (!text.IsEmpty()) AddFlags(UI_SHOW_HELP_TEXT);
}

// Keeps the part of the old length below a quarter note, which the selector cannot show: 1088 is 4
// quarters and 64 units, and choosing 6 gives 1600. The fragment is not changed here; the new
// length goes to onLength.
void UIStructureView::LengthChosen(int32_t quarters)
{
    const int32_t old = fFragment->length;
    const int32_t length = (old & 0xFF) | (quarters << 8);
    // Reached only by choosing 0 when the old length has no remainder. The selector goes back to 1
    // and nothing is reported.
    if (length == 0)
    {
        if (fLengthSelector != nullptr) fLengthSelector->SetValue(1);
        return;
    }
    if (length == old) return;
    if (onLength) onLength(fFragment, length);
}

void UIStructureView::ColourChosen()
{
    if (fSwatch == nullptr) return;
    LCHColor colour;
    // Only the hue is taken from the swatch, so every colour chosen here has the same strength and
    // brightness.
    colour.hue = fSwatch->hcl.hue;
    colour.chroma = kSwatchChroma;
    colour.lightness = kSwatchLightness;
    colour.alpha = 1;
    fFragment->colour = colour.ToARGB() | 0xFF000000u;
    // A new part colour spreads to its lines. Their old colours are zeroed before AssignColours
    // runs, so it finds none of the former ones; views of the lines pick up the result in their
    // next Draw. A line's own choice changes that line alone.
    if (fFragment->level == 1)
    {
        for (int i = 0; i < fFragment->CountChildren(); ++i)
            fFragment->ChildAt(i)->colour = 0;
        fFragment->AssignColours(fFragment, false);
    }
    Invalidate();
}

void UIStructureView::OpenRenameEditor()
{
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    const PRect label = fName->GetFrame();
    // Slightly taller than the label and 48 wider, which leaves room to type a longer name.
    const PRect rect(label.left, label.top - 2, label.right + 48,
                     label.top + PFontManager::Get()->GetFontHeight() + 2);
    // Editing ends later, when this view may already be deleted. The callback therefore tests the
    // weak pointer before it uses this.
    std::weak_ptr<bool> alive = fAlive;
    window->StartEditing(
        rect, fFragment->GetName().String(), "Name",
        [this, alive](const PString& typed, bool accepted)
        {
            if (!alive.expired()) RenameDone(typed, accepted);
        },
        [](const PString&, char) {}, false, nullptr, true, kRenameEditorOptions);
}

void UIStructureView::RenameDone(const PString& text, bool accepted)
{
    // A cancelled edit or an empty name keeps the old one, and onRename is not called.
    if (!accepted || text.IsEmpty()) return;
    fFragment->name = text;
    // The root's name is also the song's name, so both are set together.
    if (fFragment->level == 0 && fFragment->song != nullptr) fFragment->song->SetName(text.String());
    RefreshName();
    // Comes last, so that an owner may replace its views in the callback without any code here
    // still using this one.
    if (onRename) onRename(fFragment);
}
