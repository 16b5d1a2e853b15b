// The controls above a phrase of a song lane: its buttons, and a generated phrase's history controls.
#include "editor/phraseeditor/PhraseHeaderControls.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseEditorTheme.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

using namespace editing_flags;

namespace
{
constexpr int kHeaderLeftButton = 1;
// Tested in the definition's flags, and the same bit as kHeaderGeneratedFlag: the history controls
// and the auto-regeneration button both depend on it.
constexpr uint32_t kHistoryShownFlag = 0x100;
constexpr uint32_t kHistoryRhythmFlag = 0x800;
// Belongs to the rhythm generator's flags, not the definition's. It matters when
// kHistoryRhythmFlag is set.
constexpr uint32_t kHistoryRhythmRegenerates = 0x20000;
constexpr uint32_t kHistoryRegenerateFlag = 0x200;
constexpr uint32_t kHeaderGeneratedFlag = 0x100;
// A bit of the phrase instance's flags, unlike kHeaderGeneratedFlag, which is read from its
// definition.
constexpr uint32_t kHeaderAutoRegenerateBit = 0x80;
// The magnet menu's entries, one per magnet mode of kMagnetMenuModes.
constexpr const char* kMagnetMenu =
    "Deactivate magnet|Activate magnet (minimize note distance)|Activate magnet (approach average note "
    "height of previous phrase)|Activate (highest note follows envelope)|Activate (average note height "
    "follows envelope)|Activate (Each Note Follows The Envelope Within Key)";
// Indexed by menu position, so the order must match the texts in kMagnetMenu, and
// MagnetMenuEntry() must stay its inverse.
constexpr std::array<int32_t, 6> kMagnetMenuModes = {0, 1, 2, 128, 129, 130};
// The bytes of the element's lane report the controls set.
constexpr int kHeaderReportHandled = 2;
constexpr int kHeaderReportMenuOpened = 6;

struct history_menu_entry
{
    const char* text;
    uint32_t code;
};
// These codes stay inside OpenHistoryMenu(). The inspector is sent different ones for most of the
// same actions, such as "frst" for "J1st" and "delc" for "delC", so the two sets can't be swapped.
constexpr std::array<history_menu_entry, 5> kHistoryMenu = {{
    {"Jump To First Phrase <Ctrl-click on left arrow>", FourCC("J1st")},
    {"Jump To Last Phrase  <Ctrl-click on right arrow>", FourCC("Jlst")},
    {"Regenerate Phrase <click on right arrow at last phrase>", FourCC("rege")},
    {"Delete Current Phrase From History <dblclick on sequence number>", FourCC("delC")},
    {"Delete All Phrases From History", FourCC("delA")},
}};

// Sends a command to the context named "Phrase", and does nothing if there is none. The handlers
// below use it for selected phrases, where the inspector does the work.
void TellPhraseInspector(uint32_t code)
{
    ContextRef inspector = Context::FindByName("Phrase");
    if (inspector) inspector->SendMessage(code, false, 0);
}

// The left and top edges are inside, the right and bottom ones outside, so of two controls that
// share an edge just one takes the press.
bool InsideControl(const PRect& rect, PPoint point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}
} // namespace

void PhraseHeaderControls::SetMagnetMode(PhraseInstance* phrase, int32_t magnetMode)
{
    phrase->SetMagnetMode(magnetMode);
    if (phrase->track != nullptr) phrase->track->MarkAllDirty(true);
}

// Maps a mode to its menu position. Bit 0x80 marks the envelope modes, which follow the three
// plain ones: 129 gives 1 + 3 = 4, and kMagnetMenuModes[4] is 129 again.
int PhraseHeaderControls::MagnetMenuEntry(int32_t magnetMode)
{
    if ((magnetMode & 0x80) != 0) return (magnetMode & 0x7F) + 3;
    return magnetMode;
}

void PhraseHeaderControls::OpenMagnetMenu(PhraseInstance* phrase, PPoint point)
{
    UIPopUp menu;
    menu.AddItems(kMagnetMenu);
    const int marked = MagnetMenuEntry(phrase->magnet_mode);
    // The range check covers a stored mode that has no menu entry; then no item is marked.
    if (marked >= 0 && marked < menu.CountItems()) menu.ItemAt(marked)->SetMarked(true);
    UIMenuItem* chosen = menu.Go(point, fElement.GetWindow(), &fElement);
    // A dismissed menu gives null and so -1, which leaves the phrase as it was. The index is taken
    // while the menu still exists.
    const int entry = chosen != nullptr ? menu.IndexOf(chosen) : -1;
    if (entry < 0 || entry >= static_cast<int>(kMagnetMenuModes.size())) return;
    SetMagnetMode(phrase, kMagnetMenuModes[static_cast<size_t>(entry)]);
    if (fElement.callbacks.notification) fElement.callbacks.notification(10);
    fElement.Invalidate();
}

// Tests magnet, mute, scale lock and auto-regeneration in that order, and returns true when one of
// them took the press. The branches that change the phrase set a notification code and share the
// ending; those that open a menu or a panel return early.
bool PhraseHeaderControls::PressButton(PhraseInstance* phrase, PPoint point, int buttons, int clicks)
{
    int code = -1;
    Track* track = phrase->track;
    // Drum elements have no magnet button, so a press at that place goes on to the other tests.
    if ((fElement.flags & EF_DRUMS) == 0 && InsideControl(fElement.GetMagnetButtonRect(phrase), point))
    {
        // An exact comparison: left held together with another button also opens the menu.
        // OpenMagnetMenu() does its own notifying and repainting, hence the early return.
        if (buttons != kHeaderLeftButton)
        {
            fElement.laneReport[kHeaderReportMenuOpened] = 1;
            OpenMagnetMenu(phrase, point);
            return true;
        }
        // A left press cycles off, nearest, envelope highest, off. The modes that can be chosen
        // just from the menu go to off as well.
        const int32_t now = phrase->magnet_mode;
        SetMagnetMode(phrase, now == PhraseInstance::kMagnetOff       ? PhraseInstance::kMagnetNearest
                              : now == PhraseInstance::kMagnetNearest ? PhraseInstance::kMagnetEnvelopeHighest
                                                                      : PhraseInstance::kMagnetOff);
        code = 10;
    }
    else if (InsideControl(fElement.GetMuteButtonRect(phrase), point))
    {
        phrase->SetMuted(phrase->muted == 0);
        code = 14;
    }
    else if (InsideControl(fElement.GetToggleButtonRect(phrase), point))
    {
        phrase->SetLockToScale(phrase->lock_to_scale != 0 ? 0 : 1);
        code = 15;
    }
    else
    {
        // This button has no rectangle function of its own: it is a strip iconSize wide directly
        // right of the mute button. With mute.right at 60 and an icon size of 16 it covers 60 up
        // to 76.
        const PRect mute = fElement.GetMuteButtonRect(phrase);
        const float s = static_cast<float>(fElement.iconSize);
        const PRect flash{mute.right, mute.top, mute.right + s, mute.bottom};
        // Keep this in step with when the button is painted; a press on it while it counts as
        // hidden is left to the caller.
        const bool shown =
            (phrase->definition.flags & kHeaderGeneratedFlag) != 0 &&
            !(fElement.mode == EM_TAB_DISPLAY || fElement.mode == EM_TAB_EDIT) &&
            !(fElement.mode == EM_DISPLAY && (fElement.blockDisplay != 0 || fElement.rowHeight <= 1.0f));
        if (!shown || !InsideControl(flash, point)) return false;
        if (buttons != kHeaderLeftButton)
        {
            fElement.laneReport[kHeaderReportMenuOpened] = 1;
            // The panel needs a window that is a UIWindowBase and a panel from the element.
            // Lacking either, nothing opens but the press still counts as taken.
            if (auto* base = dynamic_cast<UIWindowBase*>(fElement.GetWindow()); base != nullptr)
                if (UIElement* panel = fElement.PrepareAutoGenerationOptions(phrase); panel != nullptr)
                    base->OpenStandardModalLayer(flash, 1, panel, "Auto Regeneration", ModalButtons{}, 0,
                                                 nullptr);
            return true;
        }
        phrase->SetStateBit((phrase->flags & kHeaderAutoRegenerateBit) == 0);
        code = 21;
    }
    if (track != nullptr) track->MarkAllDirty(true);
    if (fElement.callbacks.notification) fElement.callbacks.notification(code);
    // Set just for a repeated click; a single click reports itself through the return value alone.
    if (clicks > 1) fElement.laneReport[kHeaderReportHandled] = 1;
    fElement.Invalidate();
    return true;
}

// Draws from right to left above the box: forward arrow, "n/m" label, back arrow. Returns the
// right limit left over for whatever is drawn next, or the unchanged limit when the controls are
// hidden. With right = 300, arrows 12 wide and a label 20 wide, the label starts at 268, the back
// arrow at 256, and 255 is returned.
float PhraseHeaderControls::DrawHistory(PDrawSurface* surface, PhraseInstance* instance, const PRect& box,
                                        float right, bool singleRow)
{
    TESKEditor* editor = TESKEditor::Current();
    const PhraseDef& definition = instance->definition;
    const PhraseController* generator = definition.note_generator.get();
    const PhraseController* rhythm = definition.rhythm_generator.get();
    // Needs the preference, plain display mode, more than a single row, and a phrase that is no
    // ghost and whose note generator is not a rest generator. A phrase with the rhythm flag also
    // needs a rhythm generator that regenerates.
    const bool shown = editor != nullptr && editor->Preferences().show_history_for_phrases != 0 &&
                       fElement.mode == EM_DISPLAY && (definition.flags & kHistoryShownFlag) != 0 &&
                       ((definition.flags & kHistoryRhythmFlag) == 0 ||
                        (rhythm != nullptr && (rhythm->flags & kHistoryRhythmRegenerates) != 0)) &&
                       !instance->IsGhost() && generator != nullptr &&
                       (generator->flags & PhraseControllerFlags::kRestGenerator) == 0 && !singleRow;
    if (!shown) return right;
    const int count = instance->CountHistory();
    const int index = instance->history_index;
    const bool selected = instance->selected != 0;
    const PDrawSurface* left = fElement.fPaint.ArrowIcon(false, 0, fElement.iconSize);
    const float aw = static_cast<float>(left->Width());
    const float ah = static_cast<float>(left->Height());

    // True while a later entry exists: index 2 of 5 qualifies, index 4 does not, as 4 + 1 equals
    // the count. Without one the arrow takes icon state 2; otherwise the state follows the
    // selection.
    const bool forward = count > 0 && count != index + 1;
    const PDrawSurface* rightArrow =
        fElement.fPaint.ArrowIcon(true, forward ? (selected ? 1 : 0) : 2, fElement.iconSize);
    surface->DrawBitmap(rightArrow, PRect{right - aw, box.top - ah, right, box.top}, pixel_mode::Blend);

    char text[32];
    // The index counts from zero and the label from one. An empty history reads "1/1", since the
    // phrase itself is the one version there is.
    if (count == 0)
        std::snprintf(text, sizeof text, "1/1");
    else
        std::snprintf(text, sizeof text, "%d/%d", index + 1, count);
    PFormattedText& block = fElement.fPaint.Title();
    block.SetText(text);
    block.SetColour(phrase_theme::Colour(selected ? phrase_theme::kPhraseSelectedLabel
                                                  : phrase_theme::kPhraseUnselectedLabel));
    int32_t ascent = 0, descent = 0, gap = 0;
    PFontManager::Get()->GetFontMetrics(block.Font(), &ascent, &descent, &gap);
    const float x = right - aw - static_cast<float>(block.GetWidth());
    const PPoint at{x, box.top - ascent - 3};
    block.Draw(surface, &at);
    // Covers the label and the forward arrow, 32 in the example above. PressHistory() needs it to
    // find the back arrow, because the label's width varies with its text.
    fElement.historyAreaWidth[instance] = right - x;

    const bool back = count > 0 && index > 0;
    const PDrawSurface* leftArrow =
        fElement.fPaint.ArrowIcon(false, back ? (selected ? 1 : 0) : 2, fElement.iconSize);
    surface->DrawBitmap(leftArrow, PRect{x - aw, box.top - ah, x, box.top}, pixel_mode::Blend);
    return x - aw - 1;
}

// Makes a history entry the phrase's current definition. The entry is fetched first, so if there
// is none at that index neither the index nor the definition changes and no notification goes out.
void PhraseHeaderControls::Load(PhraseInstance* phrase, int index)
{
    std::unique_ptr<PhraseDef> entry = phrase->CopyHistoryAt(index);
    if (entry == nullptr) return;
    phrase->history_index = index;
    phrase->definition.CopyFrom(*entry, true);
    if (phrase->track != nullptr) phrase->track->MarkAllDirty(true);
    if (fElement.callbacks.notification) fElement.callbacks.notification(13);
}

// Stores the result as a new last entry and moves the index to it. An empty history first receives
// the present version, so that the user can step back to what was there before the regeneration.
void PhraseHeaderControls::RegenerateIntoHistory(PhraseInstance* phrase)
{
    if (phrase->CountHistory() == 0) phrase->PushHistory();
    // Set before Regenerate() so that it is in place while the new notes are made.
    phrase->definition.flags |= kHistoryRegenerateFlag;
    phrase->Regenerate(nullptr);
    phrase->PushHistory();
    phrase->history_index = phrase->CountHistory() - 1;
    if (phrase->track != nullptr) phrase->track->MarkAllDirty(true);
    if (fElement.callbacks.notification) fElement.callbacks.notification(13);
}

// A selected phrase is left to the inspector, and an unselected one is handled here. Last(),
// Regenerate(), DeleteCurrent() and DeleteAll() make the same split.
void PhraseHeaderControls::First(PhraseInstance* phrase)
{
    if (phrase->selected != 0)
        TellPhraseInspector(FourCC("frst"));
    else
        Load(phrase, 0);
}

void PhraseHeaderControls::Last(PhraseInstance* phrase)
{
    if (phrase->selected != 0)
        TellPhraseInspector(FourCC("last"));
    else
        Load(phrase, phrase->CountHistory() - 1);
}

void PhraseHeaderControls::Regenerate(PhraseInstance* phrase)
{
    if (phrase->selected == 0)
    {
        RegenerateIntoHistory(phrase);
        return;
    }
    // The inspector regenerates every selected phrase into its history; this one keeps what it had first.
    if (phrase->CountHistory() == 0) phrase->PushHistory();
    TellPhraseInspector(FourCC("rege"));
}

void PhraseHeaderControls::DeleteCurrent(PhraseInstance* phrase)
{
    if (phrase->selected != 0)
    {
        TellPhraseInspector(FourCC("delc"));
        return;
    }
    // The deletion may move the history index, so it is read afterwards and kept from going below
    // zero; Load() then brings in the entry now at that place.
    phrase->DeleteCurrentHistoryState();
    Load(phrase, std::max(0, phrase->history_index));
}

void PhraseHeaderControls::DeleteAll(PhraseInstance* phrase)
{
    if (phrase->selected != 0)
    {
        TellPhraseInspector(FourCC("rest"));
        return;
    }
    // Clears the stored entries but not the definition, so the phrase keeps the version it shows.
    phrase->ClearHistory();
    phrase->history_index = 0;
    if (fElement.callbacks.notification) fElement.callbacks.notification(13);
}

// Offers the history actions as a menu. The chosen item carries its code in its message, and the
// switch sends it to the method that the arrows and the label use too.
void PhraseHeaderControls::OpenHistoryMenu(PhraseInstance* phrase, PPoint point)
{
    UIPopUp menu;
    for (const history_menu_entry& entry : kHistoryMenu)
        menu.AddItem(new UIMenuItem(entry.text, entry.code));
    UIMenuItem* chosen = menu.Go(point, fElement.GetWindow(), &fElement);
    // Null when the menu was dismissed; nothing is changed or repainted then.
    if (chosen == nullptr || chosen->Message() == nullptr) return;
    switch (chosen->Message()->what)
    {
    case FourCC("J1st"):
        First(phrase);
        break;
    case FourCC("Jlst"):
        Last(phrase);
        break;
    case FourCC("rege"):
        Regenerate(phrase);
        break;
    case FourCC("delC"):
        DeleteCurrent(phrase);
        break;
    case FourCC("delA"):
        DeleteAll(phrase);
        break;
    default:
        return;
    }
    fElement.Invalidate();
}

// Handles a press on the arrows or the label and returns true if it took it, even where there was
// nothing to do. Ghost phrases have no history controls, so their presses are passed on.
bool PhraseHeaderControls::PressHistory(PhraseInstance* phrase, PPoint point, int buttons, int clicks,
                                        uint32_t modifiers)
{
    if (phrase->IsGhost()) return false;
    const PRect box = (fElement.mode == EM_TAB_DISPLAY || fElement.mode == EM_TAB_EDIT)
                          ? fElement.GetTabPhraseBox(phrase)
                          : fElement.GetPhraseBox(phrase);
    // The arrow's size sets the height of all three areas and the width of the arrows. Without a
    // usable icon there is nothing to hit.
    const PDrawSurface* arrow = fElement.fPaint.ArrowIcon(false, 0, fElement.iconSize);
    const float aw = arrow != nullptr ? static_cast<float>(arrow->Width()) : 0;
    const float ah = arrow != nullptr ? static_cast<float>(arrow->Height()) : 0;
    if (aw <= 0 || ah <= 0) return false;
    // The width DrawHistory() stored for this phrase when it last drew the controls.
    const auto found = fElement.historyAreaWidth.find(phrase);
    const float hw = found != fElement.historyAreaWidth.end() ? found->second : 0;
    // With box.right at 300, hw 32 and aw 12, the back arrow spans 256 to 268 and the forward
    // arrow 288 to 300. The index area spans 256 to 300 and so contains both, which is why it must
    // be tested last.
    const PRect left{box.right - hw - aw, box.top - ah, box.right - hw, box.top};
    const PRect right{box.right - aw, box.top - ah, box.right, box.top};
    const PRect index{box.right - hw - aw, box.top - ah, box.right, box.top};
    const bool ctrl = (modifiers & key_modifier::kControl) != 0;
    const bool selected = phrase->selected != 0;
    const int i = phrase->history_index;
    const int n = phrase->CountHistory();
    if (InsideControl(left, point))
    {
        fElement.laneReport[kHeaderReportHandled] = 1;
        // Already at the first entry: the press is taken, so that it does not reach the phrase
        // underneath, but nothing moves.
        if (i < 1) return true;
        // Ctrl is tested before the selection because First() makes that distinction itself.
        if (ctrl)
            First(phrase);
        else if (selected)
            TellPhraseInspector(FourCC("prev"));
        else
            Load(phrase, i - 1);
        return true;
    }
    if (InsideControl(right, point))
    {
        fElement.laneReport[kHeaderReportHandled] = 1;
        // On the last entry, or with no history at all, the arrow regenerates: index 4 of 5 does,
        // and so does index 0 of 0. An index beyond the end of a history that isn't empty just
        // takes the press.
        if (i >= n - 1)
        {
            if (n != i + 1 && n != 0) return true;
            Regenerate(phrase);
            return true;
        }
        if (ctrl)
            Last(phrase);
        else if (selected)
            TellPhraseInspector(FourCC("next"));
        else
            Load(phrase, i + 1);
        return true;
    }
    if (!InsideControl(index, point)) return false;
    fElement.laneReport[kHeaderReportHandled] = 1;
    // Exactly two clicks, so a third quick click does not delete another entry. The double click
    // is tested before the button, so it deletes with either one; a single left click is taken
    // without effect.
    if (clicks == 2)
        DeleteCurrent(phrase);
    else if (buttons != kHeaderLeftButton)
    {
        fElement.laneReport[kHeaderReportMenuOpened] = 1;
        OpenHistoryMenu(phrase, point);
    }
    return true;
}
