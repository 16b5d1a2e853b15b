/*
 * Shows a chord's guitar fingering as a row of text, browse buttons, a numbered selector and setup
 * controls, and lets the user change it. Each draw compares the view's private copies of the
 * chord, fingering and guitar setup with their sources, and rebuilds the list of fingerings only
 * when they differ. Choices made in the row go the other way: they become the current fingering,
 * are stored in the source chord and are then announced through a callback. The fingering editor
 * pop-up joins a second view and a tab view to this one through such callbacks, which first check
 * a shared flag telling whether this view still exists.
 */
#include "editor/chords/UIGuitarChordView.h"

#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UIGuitarTabView.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PValue.h"
#include "model/song/SongFragment.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kFingeringTextToken = 0xF10000;
constexpr uint32_t kFingeringSecondToken = 0xF30000;
constexpr uint32_t kRoundToken = 0xA30000;
constexpr uint32_t kIconToken = 0xA00000;
constexpr uint32_t kIconPressedToken = 0xA10000;
constexpr uint32_t kWarningSecondColour = 0xFFFF4040;
constexpr uint32_t kModernSelector = 0x240;
constexpr int64_t kWarningMicros = 3000000;

// Compares string and fret pair by pair, in order. The result status takes no part, so a fingering
// whose status was reset to 0 still matches its entry in the list.
bool SameFingering(const guitar_fingering& a, const guitar_fingering& b)
{
    if (a.Used() != b.Used()) return false;
    for (int i = 0; i < a.Used(); ++i)
        if (a.positions[i].string != b.positions[i].string || a.positions[i].fret != b.positions[i].fret)
            return false;
    return true;
}

// Hands the caller a reference it must release. The system font gives the size (12 without one)
// and is released here only when the chord font was found; otherwise it is itself the return value
// and keeps its reference.
PFont* FingeringFont()
{
    PFontManager* fonts = PFontManager::Get();
    PFont* system = fonts->GetSystemFont();
    const float size = system != nullptr ? system->Size() : 12.0f;
    PFont* font = fonts->GetFont(fonts->GetChordFontName(), 0, size, 0);
    if (font != nullptr && system != nullptr) system->Release();
    return font != nullptr ? font : system;
}

UIButton* IconButton(const char* label, uint32_t icon, const char* help, float scale,
                     std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetName(label);
    button->SetupAsIconButton(icon, icon, true, help, -1, scale, kIconToken, kIconPressedToken);
    button->SetRounded(kRoundToken, -1, false);
    return button;
}

UIElement* Spacer(float width)
{
    return new UIElement(PRect(0, 0, width, 1), "spacer", 0, width, width, 1, 1, 0, 0.5f);
}

// The chord's notes, worked out when it has none yet.
void EnsureNotes(BasicChord& chord, const Scale* scale)
{
    if (chord.notes.IsEmpty()) chord.CalculateNotes(scale);
}

// Stores a chosen fingering in a chord: as its own, for the notes it has now, found without complaint.
void StoreFingering(BasicChord& chord, const guitar_fingering& fingering, const Scale* scale)
{
    EnsureNotes(chord, scale);
    chord.fingering = fingering;
    chord.fingering.result = 0;
    // Synchronise accepts a stored fingering only while these notes equal the chord's current
    // ones, so a fingering kept from before a chord change is passed over.
    chord.fingeringNotes = chord.notes;
}
} // namespace

// Returns a reference to one function shared by the whole program, so a caller installs an updater
// by assigning to it. It starts empty, which is why SetupChanged tests it before calling.
std::function<void()>& UIGuitarChordView::AllChordsUpdater()
{
    static std::function<void()> updater;
    return updater;
}

std::function<void(const BasicChord&)>& UIGuitarChordView::FingeringPreview()
{
    // By default the current editor strums it, after ending what the previous strum still holds.
    static std::function<void(const BasicChord&)> preview = [](const BasicChord& chord)
    {
        StopChordPreview(chord_preview_option::kGuitarStrum);
        PreviewChordsOrPhrase(chord_preview_option::kGuitarStrum, chord, nullptr, nullptr);
    };
    return preview;
}

const char* UIGuitarChordView::WarningText(int8_t status)
{
    switch (status)
    {
    case kGuitarFingeringFound:
        return "Chord fingering found successfully";
    case kGuitarConstraintsRelaxed:
        return "Chord found, but constraints are not met";
    case kGuitarNoFingering:
        return "No fingering found for this chord";
    case kGuitarTooManyNotes:
        return "Too many notes in the chord, more than the number of strings!";
    default:
        return "Unknown error";
    }
}

// Takes copies of the fragment's chord and scale, so working out notes or searching here leaves
// the song's chord alone. Without a fragment the view starts with default contents and waits for
// SetFragment or SetExternalChord.
UIGuitarChordView::UIGuitarChordView(SongFragment* fragment, bool showSetupButtons, bool tintIcons)
    : UIElement(HORIZONTAL, "guitarchord", 0, 0.5f), fFragment(fragment), fSetup(&GetGlobalGuitarSetup()),
      fShowSetupButtons(showSetupButtons), fTintIcons(tintIcons)
{
    AddFlags(UI_WILL_DRAW);
    if (fragment != nullptr)
    {
        if (const BasicChord* chord = fragment->GetChord()) fChord = *chord;
        if (const Scale* scale = fragment->GetScale(0)) fScale = *scale;
        EnsureNotes(fChord, &fScale);
        fFingering = fChord.GetGuitarFingering(false);
    }
    fCachedSetup = *fSetup;
    CommonInit(tintIcons);
}

// Makes the second view used inside the fingering editor: same source chord and same setup object,
// but no text link, and with browse and setup buttons on. The callbacks are not carried over; the
// opener sets its own on the copy.
UIGuitarChordView::UIGuitarChordView(const UIGuitarChordView& other)
    : UIElement(HORIZONTAL, "guitarchord", 0, 0.5f), fFragment(other.fFragment),
      fExternalChord(other.fExternalChord), fExternalScale(other.fExternalScale), fChord(other.fChord),
      fScale(other.fScale), fSetup(other.fSetup), fShowText(false), fShowBrowse(true),
      fShowSetupButtons(true), fFingering(other.fFingering), fCachedSetup(other.fCachedSetup),
      fIndex(other.fIndex), fFound(other.fFound), fColourOverride(other.fColourOverride)
{
    AddFlags(UI_WILL_DRAW);
    for (const guitar_fingering& fingering : other.fList)
        fList.Add(fingering);
    CommonInit(false);
}

// The pop-ups' callbacks hold their own copy of this flag and may run after the view is gone. Once
// it is false they return before touching the view.
UIGuitarChordView::~UIGuitarChordView()
{
    *fAlive = false;
}

// Builds the children in display order, then fills them. Parts switched off are never created, so
// the rest of the class tests each child pointer before using it.
void UIGuitarChordView::CommonInit(bool tintIcons)
{
    fTintIcons = tintIcons;
    SetSpacing(2);
    const float base = PFontManager::ScaleSize(1.0f);
    if (fShowText)
    {
        PFont* font = FingeringFont();
        // The link's own colour is the one an override replaces; the first token is its hover colour.
        fText = new UIURLString(GetFingeringText(fFingering).String(), font, kFingeringTextToken, false);
        // Gives back the reference FingeringFont returned, after the link has been built with the
        // font.
        if (font != nullptr) font->Release();
        fText->SetName("fingering");
        fText->color = kFingeringSecondToken;
        fText->onClick = [this](UIURLString* text) { OpenChordFingeringEditor(text); };
        AddChild(fText);
    }
    if (fShowBrowse)
    {
        AddChild(Spacer(std::floor(0.5f * base)));
        fPrevious = IconButton("<", FourCC("lst<"), "Previous fingering", fBrowseIconScale,
                               [this](UIButton*) { ShowPrevious(); });
        AddChild(fPrevious);
        fSelector = new UIValueSelector<int>(kModernSelector);
        fSelector->SetName("fingerings");
        fSelector->SetHelpText(
            "Select fingering based on the constraints you have set.\n'-' means the fingering "
            "is not in the list of fingerings offered.");
        fSelector->fOnChange = [this](UIValueSelector<int>* selector)
        { SelectFingering(selector->GetValue()); };
        AddChild(fSelector);
        fNext = IconButton(">", FourCC("lst>"), "Next fingering", fBrowseIconScale,
                           [this](UIButton*) { ShowNext(); });
        AddChild(fNext);
        // Replaces the rounding colour IconButton has just set; the setup and warning buttons keep
        // the standard one.
        if (tintIcons)
        {
            fPrevious->SetRounded(fTint, -1, false);
            fNext->SetRounded(fTint, -1, false);
        }
    }
    if (fShowSetupButtons)
    {
        fSetupButton = IconButton("Edit guitar setup", FourCC("gear"), "Edit global guitar settings",
                                  fSetupIconScale, [this](UIButton* button) { OpenSetupEditor(button); });
        AddChild(fSetupButton);
        fWarning = new UIButton("Warning", std::function<void(UIButton*)>());
        fWarning->SetName("warning");
        fWarning->SetupAsIconButton(FourCC("warn"), FourCC("warn"), true, "Warning", -1, 1.0f, kIconToken,
                                    kWarningSecondColour);
        fWarning->SetRounded(kRoundToken, -1, false);
        fWarning->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        fWarning->SetClickHandler(
            [this](UIButton* button)
            {
                // The status is read at the moment of the click, so the message follows the
                // current fingering without a new handler being set.
                UIWindowBase* window = WindowOf(button);
                if (window == nullptr) return;
                const PRect frame = button->GetFrame();
                window->ShowFeedbackBubble(PPoint(frame.right, std::floor((frame.top + frame.bottom) / 2)), 0,
                                           WarningText(fFingering.result), 0, true, kWarningMicros);
            });
        fWarning->Hide();
        AddChild(fWarning);
    }
    // Forced, so the list is searched and the selector, warning and text are all set before the
    // first draw.
    RegenerateUIForNewChord(true);
}

// A view drawn outside a window has children without one, so the window last passed to PressAt is
// used instead. The result can still be null, and callers then do nothing.
UIWindowBase* UIGuitarChordView::WindowOf(UIElement* element) const
{
    auto* window = element != nullptr ? dynamic_cast<UIWindowBase*>(element->Window()) : nullptr;
    return window != nullptr ? window : fHostWindow;
}

// Does the hit testing by hand for an owner that places and draws the view itself. The first
// visible child under the point gets the press; a press on a gap between children returns false,
// so the owner can use it otherwise.
bool UIGuitarChordView::PressAt(PPoint point, int buttons, UIWindowBase* window)
{
    if (!GetFrame().Contains(point)) return false;
    // Recorded before any child acts, because the editors and the warning bubble find their window
    // through WindowOf, which falls back on this.
    fHostWindow = window;
    auto hit = [point](UIElement* child)
    { return child != nullptr && !child->IsHidden() && child->GetFrame().Contains(point); };
    if (hit(fPrevious))
        ShowPrevious();
    else if (hit(fNext))
        ShowNext();
    else if (hit(fSetupButton))
        OpenSetupEditor(fSetupButton);
    else if (hit(fWarning))
        fWarning->Invoke(buttons);
    else if (hit(fText))
        OpenChordFingeringEditor(fText);
    else if (hit(fSelector) && window != nullptr && fList.CountItems() > 0)
    {
        // The selector's own menu needs a window of its own: the same choices as a pop-up here.
        UIPopUp menu;
        for (int32_t i = 1; i <= fList.CountItems(); ++i)
            menu.AddItem(new UIMenuItem(PString::Format("%d", i).String(), PValue(i)))
                ->SetMarked(i == fIndex);
        const PRect frame = fSelector->GetFrame();
        UIMenuItem* chosen = window->OpenPopUp(PPoint(frame.left, frame.bottom), &menu, fSelector);
        // Menu positions start at 0 and fingering numbers at 1: the second item has index 1,
        // becomes SelectFingering(2) and reads list entry 1. The index test also drops an item
        // that is not in this menu.
        if (chosen != nullptr && menu.IndexOf(chosen) >= 0) SelectFingering(menu.IndexOf(chosen) + 1);
    }
    else
        return false;
    return true;
}

void UIGuitarChordView::SetFragment(SongFragment* fragment)
{
    fFragment = fragment;
    // An external chord takes precedence in SourceChord, so it has to go before the fragment can
    // become the source.
    fExternalChord = nullptr;
    fExternalScale = nullptr;
    if (fragment == nullptr) fList.MakeEmpty();
    Synchronise();
}

// Both pointers must be set for the external chord to count. The view keeps them, reads through
// them at each draw and stores chosen fingerings through the chord, so they must stay valid until
// replaced.
void UIGuitarChordView::SetExternalChord(BasicChord* chord, Scale* scale)
{
    fExternalChord = chord;
    fExternalScale = scale;
    Synchronise();
}

PString UIGuitarChordView::FingeringText() const
{
    return GetFingeringText(fFingering);
}

// The chord that edits are stored in. For a fragment this is its own chord, whereas Synchronise
// prefers to display what GetChord returns.
BasicChord* UIGuitarChordView::SourceChord()
{
    if (fExternalChord != nullptr && fExternalScale != nullptr) return fExternalChord;
    return fFragment != nullptr ? &fFragment->chord : nullptr;
}

void UIGuitarChordView::UpdateText()
{
    if (fText != nullptr) fText->SetText(GetFingeringText(fFingering).String());
}

void UIGuitarChordView::Relayout()
{
    // A rectangle with negative extent matches no real frame, so a view without a window lays its
    // row out again at the next draw even if its frame has not changed.
    fLaidOut = PRect(0, 0, -1, -1);
    UIElementWindow* window = fWindow;
    if (window == nullptr) return;
    // A refused lock still relayouts: the view is on the window's own thread.
    const bool locked = window->TryLockWindow();
    window->RequestLayout(this, 0, 0);
    if (locked) window->UnlockWindow();
}

// Runs at each draw and returns at once unless the override changed since it was last applied. For
// the text and the buttons, 0 means no override and brings back the standard colours.
void UIGuitarChordView::ApplyColourOverride()
{
    if (fColourOverride == fAppliedOverride) return;
    fAppliedOverride = fColourOverride;
    if (fText != nullptr) fText->color = fColourOverride != 0 ? fColourOverride : kFingeringSecondToken;
    const uint32_t normal = fColourOverride != 0 ? fColourOverride : kIconToken;
    const uint32_t pressed = fColourOverride != 0 ? fColourOverride : kIconPressedToken;
    struct Entry
    {
        UIButton* button;
        uint32_t icon;
        const char* help;
        float scale;
        bool browse;
    };
    const Entry buttons[] = {
        {fPrevious, FourCC("lst<"), "Previous fingering", fBrowseIconScale, true},
        {fNext, FourCC("lst>"), "Next fingering", fBrowseIconScale, true},
        {fSetupButton, FourCC("gear"), "Edit global guitar settings", fSetupIconScale, false}};
    for (const Entry& entry : buttons)
    {
        if (entry.button == nullptr) continue;
        entry.button->SetupAsIconButton(entry.icon, entry.icon, true, entry.help, -1, entry.scale, normal,
                                        pressed);
        entry.button->SetRounded(fTintIcons && entry.browse ? fTint : kRoundToken, -1, false);
    }
    if (fSelector != nullptr && fColourOverride != 0)
    {
        fSelector->fNormalColor = fColourOverride;
        fSelector->fHoverColor = fColourOverride;
    }
}

// Brings the view in line with its source and decides how much work that takes: nothing, a new
// lookup in the existing list, or a full search. It runs at each draw, so the unchanged case has
// to stay cheap.
void UIGuitarChordView::Synchronise()
{
    ApplyColourOverride();
    BasicChord* source = SourceChord();
    const Scale* scale = fExternalChord != nullptr && fExternalScale != nullptr
                             ? fExternalScale
                             : (fFragment != nullptr ? fFragment->GetScale(0) : nullptr);
    // Shows the chord the fragment reports as in force. The cast only fits the variable's type:
    // from here on the source is read and never written.
    if (fFragment != nullptr && fExternalChord == nullptr)
        if (const BasicChord* inForce = fFragment->GetChord()) source = const_cast<BasicChord*>(inForce);
    if (source == nullptr)
    {
        // Rebuilds only while something is left to clear; otherwise each draw without a chord
        // would request another layout.
        const bool hadChord = !fChord.notes.IsEmpty() || fFingering.count != 0 || !fList.IsEmpty();
        fChord = BasicChord();
        fChord.intervals.Clear();
        fFingering = guitar_fingering{};
        if (hadChord)
            RegenerateUIForNewChord(true);
        else
            UpdateText();
        return;
    }
    // The chord's stored fingering, read from a copy: a repaint never searches on the song's chord.
    BasicChord probe = *source;
    EnsureNotes(probe, scale);
    // A chord without a fingering for its present notes falls back on the one shown. It then
    // compares as unchanged, and the draw does not start a new search.
    const guitar_fingering stored =
        probe.fingering.count != 0 && probe.fingeringNotes == probe.notes ? probe.fingering : fFingering;
    const bool sameChord = BasicChord::IsSameChord(fChord, *source, scale);
    if (SameFingering(stored, fFingering) && sameChord)
    {
        // The setup can change without this view being told, for example through another view
        // sharing it, so it is compared by value with the snapshot taken at the last search.
        if (!(fCachedSetup == *fSetup))
        {
            fCachedSetup = *fSetup;
            RegenerateUIForNewChord(true);
        }
        return;
    }
    fChord = *source;
    if (scale != nullptr) fScale = *scale;
    EnsureNotes(fChord, &fScale);
    // With the same chord only the fingering was changed elsewhere, so it is adopted and looked up
    // in the present list. A different chord gets its own fingering and a forced search.
    fFingering = sameChord ? stored : fChord.GetGuitarFingering(false);
    RegenerateUIForNewChord(!sameChord);
}

void UIGuitarChordView::RegenerateUIForNewChord(bool force)
{
    UpdateText();
    if (force || fList.IsEmpty())
    {
        fCachedSetup = *fSetup;
        EnsureNotes(fChord, &fScale);
        fList.MakeEmpty();
        // Without notes or a searchable setup the list stays empty, the current fingering is kept
        // and the selector reads "-/0".
        if (!fChord.notes.IsEmpty() && IsSearchableGuitarSetup(fCachedSetup))
        {
            TArray<int> notes;
            for (int16_t note : fChord.notes)
                notes.Add(note);
            const guitar_setup& s = fCachedSetup;
            FindPossibleFingerings2(notes, fList, s.tuning, s.fromFret, s.toFret, s.maxSpread, s.maxFingers,
                                    s.sorting, s.minNotes, s.minInterval);
            // Asks fChord again, replacing whatever fFingering held. A caller that wants a new
            // fingering to survive a forced rebuild must store it in fChord first, as the tab
            // editor's callback does.
            if (!fList.IsEmpty()) fFingering = fChord.GetGuitarFingering(false);
        }
    }
    // fFound, not fIndex, tells whether the fingering is in the list: the index stays 1 both for
    // the first entry and for no match.
    fFound = false;
    fIndex = 1;
    for (int i = 0; i < fList.CountItems(); ++i)
        if (SameFingering(*fList.ItemAt(i), fFingering))
        {
            fIndex = i + 1;
            fFound = true;
            break;
        }
    UpdateText();
    const int count = fList.CountItems();
    if (fSelector != nullptr)
    {
        fSelector->fMenuBuilder = [this](UIPopUp* popUp)
        {
            for (int i = 0; i < fList.CountItems(); ++i)
                popUp->AddItem(new UIMenuItem(GetFingeringText(*fList.ItemAt(i)).String(),
                                              PValue(static_cast<int32_t>(i + 1))));
        };
        // With 12 fingerings this yields the format "%d/12", so entry 3 reads "3/12". The doubled
        // percent sign leaves a placeholder for the selector to fill.
        const PString format = PString::Format("%%d/%d", count);
        // The upper bound is at least 1, so an empty list still gives the valid range 1 to 1.
        fSelector->Setup(1, std::max(count, 1), 1, 1, format.String(), "");
        fSelector->SetValue(fIndex);
        // Comes after SetValue, so that the dash replaces the number shown for index 1.
        if (!fFound) fSelector->SetLabel(PString::Format("-/%d", count).String());
    }
    if (fWarning != nullptr)
    {
        // Hides are counted, so the button is hidden only when it is not hidden already; a single
        // Show is then enough to bring it back.
        if (fFingering.result != 0)
            fWarning->Show();
        else if (fWarning->HideCount() < 1)
            fWarning->Hide();
    }
    Relayout();
}

// Shared last step of each choice made in the row. The chord is stored before the callback runs,
// so a listener already finds the new fingering there, and the next Synchronise sees matching
// fingerings and does not rebuild.
void UIGuitarChordView::WriteBack()
{
    UpdateText();
    if (fSelector != nullptr)
    {
        fSelector->SetValue(fIndex);
        if (!fFound) fSelector->SetLabel(PString::Format("-/%d", fList.CountItems()).String());
    }
    Relayout();
    if (BasicChord* target = SourceChord())
    {
        const Scale* scale = fExternalChord != nullptr
                                 ? fExternalScale
                                 : (fFragment != nullptr ? fFragment->GetScale(0) : nullptr);
        StoreFingering(*target, fFingering, scale);
    }
    fFingering.result = 0;
    if (fingeringChanged) fingeringChanged(this);
}

// Entries are numbered from 1: from entry 3 the index drops to 2 and list item 1 is taken. A
// fingering outside the list has no previous one, so nothing happens.
void UIGuitarChordView::ShowPrevious()
{
    if (!fFound || fIndex < 2 || fIndex > fList.CountItems()) return;
    --fIndex;
    fFingering = *fList.ItemAt(fIndex - 1);
    WriteBack();
}

void UIGuitarChordView::ShowNext()
{
    if (fIndex >= fList.CountItems()) return;
    // From a fingering outside the list the first step lands on entry 1; from entry 2 of 5 it goes
    // to 3, which is list item 2.
    fIndex = fFound ? fIndex + 1 : 1;
    fFound = true;
    fFingering = *fList.ItemAt(fIndex - 1);
    WriteBack();
}

// A number outside the list selects an empty fingering, and that too is written back and
// announced.
void UIGuitarChordView::SelectFingering(int index)
{
    fIndex = index;
    if (index < 1 || index > fList.CountItems())
    {
        fFingering = guitar_fingering{};
        fFound = false;
    }
    else
    {
        fFingering = *fList.ItemAt(index - 1);
        fFound = true;
    }
    WriteBack();
}

// The order matters. The snapshot is renewed so that the next draw sees no difference, and the
// listener runs before the rebuild because it may store a new fingering in this view's chord,
// which the rebuild then reads.
void UIGuitarChordView::SetupChanged(bool tuningOrCapo)
{
    if ((CopyGlobalGuitarSetup().updateAllChords || tuningOrCapo) && AllChordsUpdater()) AllChordsUpdater()();
    fCachedSetup = *fSetup;
    if (setupChanged) setupChanged(this);
    RegenerateUIForNewChord(true);
}

void UIGuitarChordView::OpenSetupEditor(UIElement* anchor)
{
    UIWindowBase* window = WindowOf(anchor);
    if (window == nullptr) return;
    // The panel edits a copy on this thread; each change replaces the program-wide setup under its guard, so
    // a fingering job reading it meanwhile never sees half a change.
    auto edited = std::make_shared<guitar_setup>(*fSetup);
    const bool global = fSetup == &GetGlobalGuitarSetup();
    UIElement* panel = PrepareGuitarSetupEditor(edited.get(), true,
                                                [this, alive = fAlive, edited, global](bool tuningOrCapo)
                                                {
                                                    // The panel can still report a change after this
                                                    // view is gone. The edited copy is held by this
                                                    // callback too, so it lives as long as the callback
                                                    // does.
                                                    if (!*alive) return;
                                                    if (global)
                                                        SetGlobalGuitarSetup(*edited);
                                                    else
                                                        *fSetup = *edited;
                                                    SetupChanged(tuningOrCapo);
                                                });
    const PRect frame = anchor->GetFrame();
    const float middle = std::floor((frame.top + frame.bottom) / 2);
    // A rectangle without area marks a point: the anchor's right edge at half height, so a button
    // from 10 to 33 gives 21.
    window->OpenPopUpLayer(PRect(frame.right, middle, frame.right, middle), 0, panel, false);
}

// Opens a pop-up with a play button, a copy of this view and a tab view. A change in either is
// passed to this view, and the tab's editCallback is the one place where it is stored and
// announced.
void UIGuitarChordView::OpenChordFingeringEditor(UIElement* anchor)
{
    UIWindowBase* window = WindowOf(anchor);
    if (window == nullptr) return;
    const float base = PFontManager::ScaleSize(1.0f);
    auto* content = new UIElement(VERTICAL, "fingeringeditor", 0, 0);
    content->SetSpacing(4);
    auto* row = new UIElement(HORIZONTAL, "row", 0, 0.5f);
    auto* tab = new UIGuitarTabView;
    auto* copy = new UIGuitarChordView(*this);
    auto alive = fAlive;

    row->AddChild(IconButton("Play", FourCC("PLAY"), "Play the chord", 0.8f,
                             [this, alive](UIButton*)
                             {
                                 if (!*alive) return;
                                 // A temporary chord carries the fingering, so playing it changes
                                 // neither this view's chord nor the song's.
                                 BasicChord played("C");
                                 played.fingering = fFingering;
                                 played.fingering.result = 0;
                                 if (FingeringPreview()) FingeringPreview()(played);
                             }));
    row->AddChild(Spacer(2 * base));
    row->AddChild(copy);
    row->AddChild(Spacer(4 * base));
    row->AddChild(IconButton("-", FourCC("-   "), "Show less frets", 0.8f,
                             [tab](UIButton*) { tab->ShowFewerFrets(); }));
    row->AddChild(
        IconButton("+", FourCC("+   "), "Show more frets", 0.8f, [tab](UIButton*) { tab->ShowMoreFrets(); }));
    content->AddChild(row);

    tab->fingering = fFingering;
    for (int16_t note : fChord.notes)
    {
        // Wraps negative notes as well: -1 gives 11. Octaves fall together, so 60 and 72 both give
        // 0 and are added once.
        const int16_t pc = static_cast<int16_t>(((note % 12) + 12) % 12);
        if (!tab->chordPitchClasses.Contains(pc)) tab->chordPitchClasses.Add(pc);
    }
    tab->editCallback = [this, alive](UIGuitarTabView* edited)
    {
        if (!*alive) return;
        fFingering = edited->fingering;
        if (BasicChord* target = SourceChord())
            StoreFingering(*target, fFingering,
                           fFragment != nullptr ? fFragment->GetScale(0) : fExternalScale);
        // Has to come before the forced rebuild below, which takes the fingering from fChord again
        // and would otherwise lose the edit.
        StoreFingering(fChord, fFingering, &fScale);
        UpdateText();
        RegenerateUIForNewChord(true);
        if (fingeringChanged) fingeringChanged(this);
    };
    // A choice in the copy goes to the tab first and then through editCallback, as if it had been
    // drawn there, so this view is updated along one path.
    copy->fingeringChanged = [this, alive, tab](UIGuitarChordView* changed)
    {
        if (!*alive) return;
        fFingering = changed->CurrentFingering();
        tab->fingering = fFingering;
        tab->Invalidate();
        tab->editCallback(tab);
    };
    copy->setupChanged = [this, alive, tab](UIGuitarChordView* changed)
    {
        if (!*alive) return;
        BasicChord* source = SourceChord();
        if (source == nullptr) return;
        // The search runs on a copy with fresh notes; the source chord changes only when
        // editCallback stores the result.
        BasicChord again = *source;
        again.CalculateNotes(fFragment != nullptr ? fFragment->GetScale(0) : fExternalScale);
        fFingering = again.GetGuitarFingering(true);
        tab->fingering = fFingering;
        tab->Relayout();
        // The copy rebuilds itself as soon as this callback returns and reads the fingering from
        // its own chord, so the new one has to be there by then.
        StoreFingering(changed->fChord, fFingering, &changed->fScale);
        tab->editCallback(tab);
    };
    content->AddChild(tab);
    const PRect frame = anchor->GetFrame();
    const float x = std::floor((frame.left + frame.right) / 2);
    window->OpenPopUpLayer(PRect(x, frame.bottom, x, frame.bottom), 1, content, false);
}

// Paints nothing itself; it uses the draw as the moment to notice changes in the chord, fingering,
// setup or colour made elsewhere.
void UIGuitarChordView::Draw(PDrawSurface*)
{
    Synchronise();
    // A view drawn outside a window (the master track's lane) is placed by its owner: its row follows the
    // frame it was given.
    if (fWindow == nullptr && !(fLaidOut == fFrame))
    {
        fLaidOut = fFrame;
        RecalculateLayout(fFrame.Width(), fFrame.Height());
    }
}
