/*
 * Builds the toolbar, pop-up menus and dialogs of a controller lane and carries out the commands
 * chosen there. UpdateTopMenu recreates the toolbar from the lane's present state, and the
 * commands that add or remove a controller finish by selecting the one to show and calling it
 * again. Changes to a curve list are made under the list's lock, which is released before the lane
 * selects its next controller. A curve's density steers which entries are offered: bit 0x80 marks
 * separate events, bit 0x40 marks note on velocities, and 192 has both.
 */
#include "editor/timeline/FunctionGenerator.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/curves/MIDICCDensity.h"
#include "model/curves/MIDICCNames.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Used by the toolbar button and by the tool selector entry, so that both explain the tool in the
// same words.
constexpr const char* kArrowHelp =
    "[b]Arrow tool[/b] (selection, placement)\n\nHold [b]Ctrl[/b] to use 'Paint tool (create and move)' "
    "temporarily.\nHold [b]Shift[/b] to disable 'snap' temporarily.\nHold [b]Alt[/b] to snap values to 0, ± "
    "50%, "
    "± 100%.";
constexpr const char* kEraserHelp =
    "[b]Eraser tool[/b] (delete points)\n\n[b]Ctrl-click[/b] to erase all points (undo is available...)";
// Appended to the help of the freehand and line tools in the tool selector.
constexpr const char* kSnapHelp =
    "Hold [b]Shift[/b] to disable 'snap' temporarily.\nHold [b]Alt[/b] to snap values to 0, ± 50%, ± 100%.";

// The curve of the first existing owner, which decides whether the fixed-position entries are left out.
MIDICCCurve* FirstOwnerCurve(const UIMIDICCEditor& lane)
{
    // The narrowest owner wins: note before phrase before track. The result is null if none of the
    // three has a curve.
    if (lane.noteCurve != nullptr) return lane.noteCurve;
    if (lane.phraseCurve != nullptr) return lane.phraseCurve;
    return lane.trackCurve;
}

// True when points may be adjusted but not inserted or erased. The edited curve must have density
// 192 exactly, while the first owner's curve only needs bit 0x80; an edited curve of density 128
// therefore still gets the full set of tools.
bool FixedPositions(const UIMIDICCEditor& lane)
{
    MIDICCCurve* first = FirstOwnerCurve(lane);
    MIDICCCurve* edited = lane.EditedCurve();
    return first != nullptr && (first->Density() & 0x80) != 0 && edited != nullptr &&
           edited->Density() == 192;
}

// Null for a null element, for an element without a window and for a window of another class, so
// callers need a single test.
UIWindowBase* WindowOf(const UIElement* element)
{
    return element != nullptr ? dynamic_cast<UIWindowBase*>(element->Window()) : nullptr;
}

PString ControllerMenuLabel(int controller)
{
    PString label(GetMIDICCName(controller));
    if (IsMIDICC14Bit(controller)) label += " (14-bit)";
    return label;
}

// The controllers the add/remove menus offer, 0 standing for the separator after Key Pressure.
std::vector<int> OfferedControllers()
{
    // The menus add a separator for a negative entry. The numbers from MIDICCMenuList are unsigned
    // bytes and can't be mistaken for it.
    std::vector<int> offered{midicc::kPitchBend, midicc::kChannelAftertouch, midicc::kKeyPressure, -1};
    for (uint8_t controller : MIDICCMenuList)
        offered.push_back(controller);
    return offered;
}

// The label also becomes the element's name. Only the entry that is in force gets other fill
// colours; its third token is kept as it was.
UIButton* SmallEntry(const char* label, const char* help, bool current, std::function<void(UIButton*)> action)
{
    auto* button = new UIButton(label, std::move(action));
    button->SetupAsSmallTextButton(help);
    button->SetName(label);
    if (current) button->SetFillTokens(0xf10000, 0xb20000, button->FillToken());
    return button;
}

// The line comes back without a parent, and the caller adds it to the menu.
UIElement* MenuSeparator()
{
    auto* line = new UIElement(PRect(0, 0, 1, 1), "separator", 0, 1, 64000, 1, 1, 0, 0);
    return line;
}
} // namespace

// The first preset of the curve preset library that carries the selection of the lane's own editor's
// browser; null when none.
static MIDICCCurvePreset* SelectedBrowserPreset(Context* from)
{
    MIDICCCurvePresetDB* db = GetMIDICCCurvePresetDB();
    if (db == nullptr) return nullptr;
    TList<DatabaseRecord*> selected;
    // Searches the browsers reachable from the given context, so a selection made in a browser
    // elsewhere does not count.
    DatabaseUI::SelectedInContextTree(db, from, &selected);
    return selected.IsEmpty() ? nullptr : MIDICCCurvePresetDB::PresetOf(selected.ItemAt(0));
}

// Shortens a controller name to fit a toolbar button. "CC7:Volume" would become "Volume", while
// "CC3:(Undefined)" would become "CC3", since the number is the only useful part there. Names that
// do not begin with "CC" stay whole.
PString ShortControllerLabel(int controller)
{
    // PString(text, length) copies: the label outlives the local text.
    auto copied = [](const std::string& text)
    { return PString(text.c_str(), static_cast<int>(text.size())); };
    const std::string name = GetMIDICCName(controller);
    // Tested before the "CC" prefix, because otherwise the label would be just "(Undefined)".
    // Without a colon, find returns npos and substr keeps the entire name.
    if (name.find("(Undefined)") != std::string::npos) return copied(name.substr(0, name.find(':')));
    if (name.rfind("CC", 0) == 0)
    {
        const size_t colon = name.find(':');
        if (colon != std::string::npos) return copied(name.substr(colon + 1));
    }
    return copied(name);
}

// Throws the toolbar away and builds it again, so that buttons, marks and enabled states follow
// the current controller, curve and clipboard. Pointers to old toolbar buttons are stale after
// this call.
void UIMIDICCEditor::UpdateTopMenu()
{
    if (topMenu == nullptr) return;
    UIWindowBase* window = WindowOf(topMenu);
    // Remembers whether the lock was obtained, so that the end of the method unlocks only what was
    // locked here. Drawing is suspended as well, to keep the half-built toolbar off the screen.
    const bool locked = window != nullptr && window->LockWindow();
    if (window != nullptr) window->SuspendDrawing();
    // The history hands out the undo and redo buttons and keeps track of them, so it has to let go
    // before the toolbar's children are removed.
    if (curveEditor != nullptr) curveEditor->history->ForgetButtons();
    topMenu->RemoveAllChildren(false, true);
    // Cleared together with the children, so that no member points at a removed button while the
    // new ones are being made.
    arrowButton = paintButton = eraserButton = removeButton = nullptr;

    MIDICCCurveList* list = CurrentCurveList();
    MIDICCCurve* edited = EditedCurve();
    PFontManager* fonts = PFontManager::Get();
    const float h = fonts->GetFontHeight();
    const int size = static_cast<int>(h);
    auto gap = [&](float width)
    { topMenu->AddChild(new UIElement(PRect(0, 0, width, 1), nullptr, 0, width, width, 1, 1, 0, 0), -1); };
    // Makes one icon button and appends it, so the order of the calls is the order on screen. The
    // code parameter is a reference to an array of five characters, which lets the compiler reject
    // a literal that is not four letters plus the terminator. push is true for commands and false
    // for the tools.
    auto icon = [&](const char* name, const char(&code)[5], float scale, bool push, const char* help,
                    std::function<void(UIButton*)> click)
    {
        auto* button = new UIButton(name, std::move(click));
        button->SetName(name);
        button->SetupAsIconButton(FourCC(code), FourCC(code), push, help, size, scale, 0, 0);
        button->SetRounded(0xa30000, static_cast<int>(std::floor(h / 2)), false);
        topMenu->AddChild(button, -1);
        return button;
    };
    // A push button stays down after a click until its state is cleared, so command handlers call
    // this when they are done.
    auto release = [](UIButton* button)
    {
        button->SetState(0);
        button->Invalidate();
    };

    gap(6);
    icon("menu", "menu", 1.0f, true, "Additional MIDI controller options",
         [this, release](UIButton* button)
         {
             // The pop-up is made for this one click and deleted as soon as Go returns. It stays
             // empty if no curve is being edited.
             auto* popUp = new UIPopUp();
             if (MIDICCCurve* curve = EditedCurve())
             {
                 PString label("CC event placement: ");
                 label += GetCCDensityName(curve->Density());
                 popUp->AddSubMenu(label.String(), PrepareEventPlacementMenu(curve));
             }
             const PRect frame = button->GetFrame();
             popUp->Go(PPoint(std::floor((frame.left + frame.right) / 2), frame.bottom), button->Window(),
                       button);
             delete popUp;
             release(button);
         });
    gap(PFontManager::ScaleSize(1.0f));
    arrowButton =
        icon("arrow", "arrw", 1.0f, false, kArrowHelp, [this](UIButton*) { SetTool(curve_tool::kArrow); });
    paintButton =
        icon("paint", "penc", 1.0f, false,
             "[b]Paint tool[/b] (creation, setting values)\n[i]Right-click for more options.[/i]\n\nHold "
             "[b]Ctrl[/b] to set 'insert mode' temporarily.\nHold [b]Shift[/b] to disable 'snap' "
             "temporarily.\nHold [b]Alt[/b] to snap values to 0, ± 50%, ± 100%.",
             [this](UIButton*)
             {
                 // The tool is chosen in three steps: freehand insert as the fallback, then the
                 // answer of defaultPaintTool if one is installed, then FixedPositionTool for
                 // density 192, where inserting is not offered.
                 CurveTool chosen = curve_tool::kPaintFreehandInsert;
                 if (defaultPaintTool) chosen = defaultPaintTool();
                 MIDICCCurve* curve = EditedCurve();
                 if (curve != nullptr && curve->Density() == 192) chosen = FixedPositionTool(chosen);
                 SetTool(chosen);
             });
    eraserButton = icon("eraser", "eras", 1.0f, false, kEraserHelp,
                        [this](UIButton* button)
                        {
                            // The keys are read at the moment of the click. Without a window or
                            // platform no modifier counts as held, and the click simply selects
                            // the eraser.
                            const uint32_t modifiers =
                                button->Window() != nullptr && button->Window()->GetPlatform() != nullptr
                                    ? button->Window()->GetPlatform()->GetModifiers()
                                    : 0;
                            if ((modifiers & key_modifier::kControl) != 0)
                            {
                                // Ctrl-click is a command and not a change of tool, so the button
                                // is released and the highlight goes back to the tool in use.
                                EraseAllPoints();
                                button->SetState(0);
                                UpdateToolButtons();
                            }
                            else
                                SetTool(curve_tool::kEraser);
                        });
    // Points of density 192 can't be erased singly, so the tool is greyed out. Density 128 shares
    // bit 0x80 but keeps its eraser.
    if (MIDICCCurve* first = FirstOwnerCurve(*this))
        if (first->Density() == 192) eraserButton->SetEnabled(false);
    gap(PFontManager::ScaleSize(1.0f));
    icon("Function generator", "curv", 1.0f, true,
         "[b]Function generator[/b]\n\n[b]Click[/b] to open more options",
         [this, release](UIButton* button)
         {
             OpenFunctionGenerator(button->GetFrame(), 3);
             release(button);
         });
    gap(PFontManager::ScaleSize(1.0f));
    icon("Copy selection", "copy", 0.9f, true,
         "[b]Copy selection[/b]\n\nCopy the selected CC points to the clipboard.\nPlease note: all points "
         "between "
         "the first and last selected point will be copied.",
         [this, release](UIButton* button)
         {
             CopySelection();
             // Copying may have filled the clipboard, so the paste button is enabled here. It is
             // found by its name, because it is created only after this handler; the name passed
             // to icon below must stay the same.
             if (auto* paste = dynamic_cast<UIButton*>(topMenu->FindChild("Paste to current time")))
                 paste->SetEnabled(!MIDICCCurve::ClipboardPoints().IsEmpty());
             release(button);
         });
    UIButton* paste =
        icon("Paste to current time", "past", 0.9f, true,
             "[b]Paste to current time[/b]\n\nPaste the CC from the clipboard to the current position.",
             [this, release](UIButton* button)
             {
                 PasteAtCurrentTime();
                 release(button);
             });
    // The clipboard is shared by all curves, so points copied in another lane enable the button
    // too.
    paste->SetEnabled(!MIDICCCurve::ClipboardPoints().IsEmpty());
    icon("Remove selection", "clea", 1.0f, true, "[b]Remove selection[/b]\n\nRemove selected CC points.",
         [this, release](UIButton* button)
         {
             RemoveSelection();
             release(button);
         });
    icon("Save selection", "dba+", 0.9f, true,
         "[b]Save selection to browser[/b]\n\nSave the selected CC points to the CC envelope "
         "browser.\nPlease note: "
         "all points between the first and last selected point will be saved.",
         [this, release](UIButton* button)
         {
             SaveSelectionFromMenu();
             release(button);
         });
    icon("Insert browser selection", "dbas", 0.9f, true,
         "[b]Insert selection from CC browser[/b]\n\nInsert the selected CC envelope from the CC envelope "
         "browser "
         "\nto the current playback position.",
         [this](UIButton*)
         {
             // The selection is read when the button is clicked, since it may have changed after
             // the toolbar was built.
             if (MIDICCCurvePreset* preset = SelectedBrowserPreset(GetContext()))
             {
                 InsertCurve(preset->curve);
                 if (UIWindowBase* w = LaneWindowForMenus()) w->CloseTransientLayer();
             }
             else if (UIWindowBase* w = LaneWindowForMenus())
                 UIWindowBase::ShowErrorFeedback(w, "Select an envelope in the CC browser first");
         });
    gap(PFontManager::ScaleSize(1.0f));

    if (list != nullptr || edited != nullptr)
    {
        // The font size follows the toolbar's font height, cut to a whole number: a height of 15.5
        // passes -12.
        PFont* font = fonts->GetFont(nullptr, 0, -std::trunc(h - 3), 0);
        const int count = list != nullptr ? list->CountCurves() : 0;
        // Up to six curves get a row of buttons, seven at most with the one for velocity; from the
        // seventh curve on a menu takes their place.
        if (count > 6)
        {
            auto* popUp = new UIPopUp();
            auto addItem = [&](int c)
            {
                // The controller number travels as the message code of the item and is read back
                // from there when the item is chosen.
                auto* item = new UIMenuItem(GetMIDICCName(c), static_cast<uint32_t>(c));
                popUp->AddItem(item)->SetMarked(c == controller);
            };
            // Velocity is offered whether or not the list holds any curves, so it is added ahead
            // of them.
            addItem(midicc::kNoteOnVelocity);
            for (int i = 0; i < count; ++i)
                addItem(list->CurveAt(i)->Controller());
            auto* field = new UIMenuField(
                nullptr, GetMIDICCName(controller), 0, popUp, 0,
                [this](UIMenuField* chosenField, UIMenuItem* item)
                {
                    if (item == nullptr) return;
                    SelectController(static_cast<uint8_t>(
                        item->Message() != nullptr ? item->Message()->what : midicc::kNoteOnVelocity));
                    // This field is created without flags, unlike the function menu of the
                    // generator panel, so the mark is moved and the label refreshed by hand.
                    chosenField->GetPopUp()->UnmarkAll();
                    item->SetMarked(true);
                    chosenField->UpdateLabel();
                });
            field->SetName("controllers");
            field->SetFont(font);
            topMenu->AddChild(field, -1);
        }
        else
        {
            std::vector<int> shown{midicc::kNoteOnVelocity};
            for (int i = 0; i < count; ++i)
                shown.push_back(list->CurveAt(i)->Controller());
            for (int c : shown)
            {
                auto* button = new UIButton(ShortControllerLabel(c).String(), [this, c](UIButton*)
                                            { SelectController(static_cast<uint8_t>(c)); });
                // The name carries the number, for instance "cc7", so a button can be found
                // without knowing its label.
                button->SetName(PString::Format("cc%d", c).String());
                button->SetHelpText(PString::Format("Edit '%s'", GetMIDICCName(c)));
                button->SetStyle(0x4021);
                button->AddFlags(UI_RADIO_BUTTON);
                button->SetFont(font);
                // The buttons act as a radio group, and the state set here must match the lane's
                // controller.
                button->SetState(c == controller ? 1 : 0);
                topMenu->AddChild(button, -1);
            }
        }
        // Gives back the reference obtained from GetFont, now that the field or the buttons have
        // been given the font.
        if (font != nullptr) font->Release();
    }
    icon("ccmenu", "add+", 1.0f, true, "Add MIDI controller",
         [this, release, list](UIButton* button)
         {
             UIPopUp* popUp = PrepareAddRemoveCCMenu(list, [this] { return CreateCurveList(); });
             const PRect frame = button->GetFrame();
             popUp->Go(PPoint(std::floor((frame.left + frame.right) / 2), frame.bottom), button->Window(),
                       button);
             delete popUp;
             release(button);
         });
    gap(h / 2);
    removeButton = icon("ccremove", "clea", 1.0f, true, "Remove current controller (all CC data lost!)",
                        [this, list](UIButton* button) { AskToRemoveController(list, button); });
    // While hidden, the button takes up no room in the toolbar. It is hidden for velocity, which
    // is not a curve to remove, and when there is no list.
    removeButton->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    if (list == nullptr || controller == midicc::kNoteOnVelocity) removeButton->Hide();

    if (edited != nullptr && curveEditor != nullptr)
    {
        topMenu->AddChild(new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, 64000, 1, 1, 1, 0), -1);
        // These buttons belong to the history of the present curve editor, which is why they are
        // made only when a curve is being edited.
        topMenu->AddChild(curveEditor->history->CreateUndoButton(h), -1);
        gap(h / 2);
        topMenu->AddChild(curveEditor->history->CreateRedoButton(h), -1);
        curveEditor->history->UpdateButtons();
    }
    // Needs the tool buttons created above, so it can't run earlier.
    UpdateToolButtons();
    // The children have changed, so the size limits are worked out again before the lane is laid
    // out in its unchanged frame.
    CalculateGroupLimits();
    const PRect frame = GetFrame();
    LayoutChildren(frame.Width(), frame.Height());
    // Undone in the reverse order of the start: drawing resumes while the window is still locked.
    if (window != nullptr) window->ResumeDrawing();
    if (locked) window->UnlockWindow();
}

UIWindowBase* UIMIDICCEditor::LaneWindowForMenus() const
{
    return LaneWindow();
}

// Opens the generator panel at the top centre of the anchor. An anchor from 10 to 41 gives x = 25,
// as 25.5 is rounded down. Without a window nothing is built, so no panel is left without an
// owner.
void UIMIDICCEditor::OpenFunctionGenerator(const PRect& anchor, int32_t side)
{
    UIWindowBase* window = LaneWindow();
    if (window == nullptr) return;
    // The call may come from a menu that is itself a transient layer, which has to go before the
    // panel opens.
    window->CloseTransientLayer();
    const float x = std::floor((anchor.left + anchor.right) / 2);
    window->OpenStandardModalLayer(PRect(x, anchor.top, x, anchor.top), side,
                                   PrepareFunctionGeneratorElement(), nullptr, 0, 0, nullptr);
}

void UIMIDICCEditor::SaveSelectionFromMenu()
{
    MIDICCCurve* curve = curveEditor != nullptr ? curveEditor->curve : nullptr;
    if (curve == nullptr) return;
    // Bit 0x40 marks velocities, which can't be stored as an envelope, so the user gets a message
    // and no dialog.
    if ((curve->Density() & 0x40) != 0)
    {
        if (UIWindowBase* window = LaneWindow())
            window->ShowFeedbackMessage(0xae0000, 0, 0, "Not possible to save 'note on' velocities", 0, 0,
                                        nullptr, 0, 0, true);
        return;
    }
    AskNameAndGroupFromUser(nullptr, nullptr, GetMIDICCName(curve->Controller()),
                            [this](const char* name, const char* group)
                            {
                                // The dialog is answered later, when the editor may show another
                                // curve or none, so the curve is fetched again and not captured.
                                MIDICCCurve* target = curveEditor != nullptr ? curveEditor->curve : nullptr;
                                if (target != nullptr)
                                    target->SaveSelectionAsPreset(name, group, curveEditor->valueMin,
                                                                  curveEditor->valueMax);
                            });
}

// Asks for a name and a group and passes them to done. The first two arguments are not used; the
// name field starts out as "Envelope preset" and the group field with the third argument, or empty
// for null.
void UIMIDICCEditor::AskNameAndGroupFromUser(const char*, const char*, const char* group,
                                             std::function<void(const char*, const char*)> done)
{
    UIWindowBase* window = LaneWindow();
    if (window == nullptr) return;
    auto* form = new UIElement(2, "savepreset", 0, 0);
    auto* groupField = new UITextControl(200, "Group:", -1, 0);
    groupField->SetName("group");
    groupField->SetText(group != nullptr ? group : "", "Group");
    auto* nameField = new UITextControl(200, "Name:", -1, 0);
    nameField->SetName("name");
    nameField->SetText("Envelope preset", "Name");
    form->AddChild(groupField, -1);
    form->AddChild(nameField, -1);
    // The callback keeps plain pointers to the two fields, so it may run only while the form
    // exists. done is captured by copy, because it has to outlast this call.
    window->OpenStandardModalLayer2(form, "Save to envelope browser",
                                    modal_buttons::kOK | modal_buttons::kCancel, 0,
                                    [groupField, nameField, done]
                                    {
                                        const std::string name = nameField->GetText();
                                        const std::string groupText = groupField->GetText();
                                        // An empty name saves nothing, while an empty group is
                                        // passed on. The local strings keep both pointers valid
                                        // during the call.
                                        if (!name.empty() && done) done(name.c_str(), groupText.c_str());
                                    });
}

// Asks before the data is deleted and names the owner, the narrowest one first: a lane with both a
// note and a phrase asks about the note.
void UIMIDICCEditor::AskToRemoveController(MIDICCCurveList* list, UIButton* button)
{
    const char* owner = note != nullptr     ? "note"
                        : phrase != nullptr ? "phrase"
                        : track != nullptr  ? "track"
                                            : "unit";
    const PString caption = PString::Format("Remove MIDI CC data from %s?", owner);
    const PString text = PString::Format(
        "Are you sure you want to remove all data for '%s' for this %s? All controller data will be lost.",
        GetMIDICCName(controller), owner);
    lastQuestion = text;
    UIWindowBase* window = LaneWindow();
    // One handler serves both ways of asking. A refusal has to release the button by hand; after
    // consent the rebuilt toolbar brings a new one.
    auto answer = [this, list, button](bool yes)
    {
        if (!yes)
        {
            if (button != nullptr)
            {
                button->SetState(0);
                button->Invalidate();
            }
            return;
        }
        RemoveController(list);
    };
    // An installed confirm callback takes the place of the dialog, and its result is used as it
    // is, with true meaning yes.
    if (confirm)
    {
        answer(confirm(caption.String(), text.String()));
        return;
    }
    // AskYesNo is false for Yes; any other answer, a closed question included, keeps the data.
    answer(window != nullptr && !window->AskYesNo(caption.String(), text.String()));
}

// Removes the lane's current controller in three stages: the lane drops its pointers, the editor
// drops the curve, then the list frees it. controller must keep its value until the last stage, so
// SelectController comes after it.
void UIMIDICCEditor::RemoveController(MIDICCCurveList* list)
{
    if (list == nullptr) return;
    // The lane and its curve editor let go of the curve before the list frees it with its reference: the
    // controller chosen next would otherwise be handed to a freed curve.
    bool held = false;
    {
        PAutoLock lock(list->Lock());
        for (int32_t i = 0; i < list->CountCurves(); ++i)
        {
            MIDICCCurve* gone = list->CurveAt(i);
            if (gone == nullptr || gone->Controller() != controller) continue;
            // Walks over the addresses of the lane's three curve members, so that each one
            // pointing at the doomed curve is cleared in place.
            for (MIDICCCurve** kept : {&noteCurve, &phraseCurve, &trackCurve})
                if (*kept == gone)
                {
                    *kept = nullptr;
                    held = true;
                }
            break;
        }
    }
    // Outside the list's lock: the editor takes the window's lock, which is always taken first.
    if (held && curveEditor != nullptr) curveEditor->SetCurve(nullptr, true, false, 0, 0);
    {
        PAutoLock lock(list->Lock());
        list->RemoveCurve(controller);
    }
    // The first remaining curve is shown next: from a list of 1, 7 and 11, removing 7 leads to 1.
    // An empty list leads back to velocity.
    const uint8_t next = list->CountCurves() > 0 ? list->CurveAt(0)->Controller() : midicc::kNoteOnVelocity;
    SelectController(next);
    UpdateTopMenu();
}

// Builds the menu in which a controller is switched on or off; the caller owns the result and
// deletes it. makeList is only passed on, so a missing list is created when an item is chosen and
// not just by opening the menu.
UIPopUp* UIMIDICCEditor::PrepareAddRemoveCCMenu(MIDICCCurveList* list,
                                                std::function<MIDICCCurveList*()> makeList)
{
    auto* popUp = new UIPopUp();
    for (int c : OfferedControllers())
    {
        if (c < 0)
        {
            popUp->AddSeparator();
            continue;
        }
        auto* item = new UIMenuItem(
            ControllerMenuLabel(c).String(),
            [this, list, makeList, c](UIMenuItem*)
            { ToggleController(list, makeList, static_cast<uint8_t>(c)); },
            false);
        popUp->AddItem(item);
        if (list != nullptr)
        {
            // The lock covers a single lookup, and is taken anew for each item.
            PAutoLock lock(list->Lock());
            if (MIDICCCurve* found = list->FindCurve(c, 255))
            {
                // Building the menu has a side effect: curves found here take over the lane's
                // current tool.
                found->SetTool(tool);
                item->SetMarked(true);
            }
        }
    }
    return popUp;
}

// Fills a pop-up supplied by the caller and leaves the action to the callback. Earlier items are
// removed first, so the same pop-up can be filled again. Unlike the method of this name, it only
// marks the controllers present and changes no curve.
void PrepareAddRemoveCCMenu(UIPopUp* popUp, MIDICCCurveList* list, std::function<void(uint8_t)> chosen)
{
    if (popUp == nullptr) return;
    popUp->RemoveAllItems();
    for (int c : OfferedControllers())
    {
        if (c < 0)
        {
            popUp->AddSeparator();
            continue;
        }
        auto* item = new UIMenuItem(
            ControllerMenuLabel(c).String(),
            [chosen, c](UIMenuItem*)
            {
                if (chosen) chosen(static_cast<uint8_t>(c));
            },
            false);
        popUp->AddItem(item);
        if (list != nullptr)
        {
            PAutoLock lock(list->Lock());
            bool found = false;
            for (int i = 0; i < list->CountCurves() && !found; ++i)
                found = list->CurveAt(i)->Controller() == c;
            if (found) item->SetMarked(true);
        }
    }
}

// Removes the chosen controller if the list has it and adds it otherwise, then shows the result in
// the lane.
void UIMIDICCEditor::ToggleController(MIDICCCurveList* list, std::function<MIDICCCurveList*()> makeList,
                                      uint8_t chosen)
{
    // A list is made only now, at the first real choice. If none can be had, nothing changes.
    if (list == nullptr && makeList) list = makeList();
    if (list == nullptr) return;
    // Stands for the case of adding, where the new controller is the one to show; removal
    // overwrites it.
    uint8_t next = chosen;
    {
        // Looking up and changing happen under one lock, so the list can't change between the two.
        // The block ends before SelectController.
        PAutoLock lock(list->Lock());
        bool present = false;
        for (int i = 0; i < list->CountCurves() && !present; ++i)
            present = list->CurveAt(i)->Controller() == chosen;
        if (present)
        {
            // RemoveCurve answers with the controller to show next; kNone means that none is left,
            // and the lane falls back to velocity.
            const int replaced = list->RemoveCurve(chosen);
            next = replaced == midicc::kNone ? midicc::kNoteOnVelocity : static_cast<uint8_t>(replaced);
        }
        else
            list->AddCurve(chosen, 255, -1)->SetTool(tool);
    }
    SelectController(next);
    UpdateTopMenu();
}

// Lists the placements for a curve and marks the present one. Without a curve the entries are
// neither marked nor disabled, and choosing one does nothing, as SwitchEventPlacement returns on
// null.
UIPopUp* UIMIDICCEditor::PrepareEventPlacementMenu(MIDICCCurve* curve)
{
    auto* popUp = new UIPopUp();
    // For these two controllers the entry for 128 stays the only one that can be chosen.
    const bool fixed = curve != nullptr && (curve->Controller() == 129 || curve->Controller() == 130);
    // The numbers are density values in the order shown; -1 puts a separator between the groups.
    const int densities[] = {16, 17, 18, -1, 0, 1, 2, 3, 4, 5, -1, 128};
    for (int d : densities)
    {
        if (d < 0)
        {
            popUp->AddSeparator();
            continue;
        }
        auto* item = new UIMenuItem(
            GetCCDensityName(static_cast<uint8_t>(d)).String(),
            [this, curve, d](UIMenuItem*) { SwitchEventPlacement(curve, static_cast<uint8_t>(d)); }, false);
        popUp->AddItem(item);
        if (curve == nullptr) continue;
        // Tests the bit and not the number, so that a curve of density 192 is marked here as well.
        // The other entries compare the exact value.
        if (d == 128)
            item->SetMarked((curve->Density() & 0x80) != 0);
        else
        {
            item->SetMarked(curve->Density() == d);
            if (fixed) item->SetEnabled(false);
        }
    }
    return popUp;
}

// Converts the points along with the density. Moving to 128 turns the curve into the events it
// renders to, and leaving 128 turns events into plain curve points. A change such as 16 to 17
// leaves the points alone and sets only the density.
void SwitchCurveEventPlacement(MIDICCCurve* curve, uint8_t density)
{
    if (curve == nullptr) return;
    if (density == 128 && curve->Density() != 128)
    {
        // The cache is dropped and rebuilt while the old density is still set, so the events come
        // from the curve as it sounds now.
        curve->InvalidateRenderCache();
        curve->BuildRenderCache(0);
        // Copied out because the cache belongs to the curve, whose points are about to be removed
        // and appended anew.
        const std::vector<MIDICCCurve::RenderEntry> rendered(curve->RenderCache().begin(),
                                                             curve->RenderCache().end());
        curve->RemoveAllPoints();
        for (const MIDICCCurve::RenderEntry& entry : rendered)
        {
            MIDICCPoint point;
            point.tick = entry.tick;
            point.value = entry.value;
            point.tension = 0;
            curve->AppendPoint(point);
        }
    }
    else if (density != 128 && curve->Density() == 128)
        for (int i = 0; i < curve->CountPoints(); ++i)
        {
            // Tick and value stay, the rest is reset: events made above have tension 0, while a
            // straight curve segment needs 1.0. The links to notes are cleared too.
            MIDICCPoint* point = curve->MutablePointAt(i);
            point->shape = 0;
            point->flags = 0;
            point->tension = 1.0f;
            point->note = nullptr;
            point->noteList = nullptr;
        }
    // Comes last, since both branches depend on the old density.
    curve->SetDensity(density);
}

void UIMIDICCEditor::SwitchEventPlacement(MIDICCCurve* curve, uint8_t density)
{
    if (curve == nullptr) return;
    {
        UICurveEditor::EditScope scope(curveEditor);
        SwitchCurveEventPlacement(curve, density);
    }
    // The history receives its own copy of the curve in its new state, and only if this is the
    // curve the editor shows.
    if (curveEditor != nullptr && curveEditor->curve == curve)
        curveEditor->history->Add(new MIDICCCurve(*curve), "Switch event/curve mode");
    // A curve placement becomes the default density; switching to events leaves the default as it
    // was.
    if (density != 128) MIDICCCurve::SetDefaultDensity(density);
    if (curveEditor != nullptr) CurveChanged(curveEditor, false);
    RedrawLane();
}

// Builds the context menu of the lane. pointIndex is the point under the click; a negative value
// leaves out the entries that act on points.
UIElement* UIMIDICCEditor::GenerateToolSelectorMenu(int pointIndex)
{
    auto* menu = new UIElement(2, "toolselector", 0, 0);
    menu->SetSpacing(0);
    const bool fixed = FixedPositions(*this);
    auto close = [this]
    {
        if (UIWindowBase* window = LaneWindow()) window->CloseTransientLayer();
    };
    // The references captured here are used only while the menu is being built. The click handler
    // takes copies of the action and of close, because it runs after this method has returned.
    auto entry = [&](const char* label, const char* help, bool current, std::function<void()> action,
                     bool closes = true)
    {
        UIButton* button = SmallEntry(label, help, current,
                                      [action, close, closes](UIButton*)
                                      {
                                          action();
                                          // Closing comes after the action, since the clicked
                                          // button sits in the very layer that is closed.
                                          if (closes) close();
                                      });
        menu->AddChild(button, -1);
        return button;
    };
    entry("['arrw'] Arrow tool ", kArrowHelp, tool == curve_tool::kArrow,
          [this] { SetTool(curve_tool::kArrow); });
    // With fixed positions the inserting tools and the eraser are left out; the arrow and the two
    // setting tools remain.
    if (!fixed)
        entry("['penc'] Paint tool (click to insert+move)",
              "[b]Paint tool[/b] (create and set single events/points).\n\nHold [b]Ctrl[/b] to set 'insert "
              "mode' "
              "temporarily.\nHold [b]Shift[/b] to disable 'snap' temporarily.\nHold [b]Alt[/b] to snap "
              "values to 0, "
              "± 50%, ± 100%.",
              tool == curve_tool::kPaintClickInsertMove,
              [this] { SetTool(curve_tool::kPaintClickInsertMove); });
    // The joined help text is a temporary that lives until the end of this statement, so the
    // button's setup has to finish with it by then.
    if (!fixed)
        entry("['penc'] Paint tool (freehand, insert)",
              (std::string("Create new events/points by a freehand curve drawn.\n\n") + kSnapHelp).c_str(),
              tool == curve_tool::kPaintFreehandInsert,
              [this] { SetTool(curve_tool::kPaintFreehandInsert); });
    entry("['penc'] Paint tool (freehand, set)",
          (std::string("Adjust values by a freehand curve drawn.\n\nHold [b]Ctrl[/b] to set 'insert mode' "
                       "temporarily.\n") +
           kSnapHelp)
              .c_str(),
          tool == curve_tool::kPaintFreehandSet, [this] { SetTool(curve_tool::kPaintFreehandSet); });
    if (!fixed)
        entry("['penc'] Paint tool (line, insert)",
              (std::string("Create new events/points by the line drawn.\n\n") + kSnapHelp).c_str(),
              tool == curve_tool::kPaintLineInsert, [this] { SetTool(curve_tool::kPaintLineInsert); });
    entry("['penc'] Paint tool (line, set)",
          (std::string(
               "Draw a line to adjust values.\n\nHold [b]Ctrl[/b] to set 'insert mode' temporarily.\n") +
           kSnapHelp)
              .c_str(),
          tool == curve_tool::kPaintLineSet, [this] { SetTool(curve_tool::kPaintLineSet); });
    if (!fixed)
        entry("['eras'] Eraser tool", kEraserHelp, tool == curve_tool::kEraser,
              [this]
              {
                  UIWindowBase* window = LaneWindow();
                  const uint32_t modifiers = window != nullptr && window->GetPlatform() != nullptr
                                                 ? window->GetPlatform()->GetModifiers()
                                                 : 0;
                  if ((modifiers & key_modifier::kControl) != 0)
                  {
                      EraseAllPoints();
                      UpdateToolButtons();
                  }
                  else
                      SetTool(curve_tool::kEraser);
              });
    menu->AddChild(MenuSeparator(), -1);
    // The action is empty and closing is off, because the handler set next replaces both; it needs
    // the button itself to place the panel.
    UIButton* generator = entry(
        "['curv'] Function generator", "Generate a function curve for the CC", false, [] {}, false);
    generator->SetClickHandler(
        [this](UIButton* button)
        {
            if (UIWindowBase* window = LaneWindow()) window->CloseTransientLayer();
            const float top = curveEditor != nullptr ? curveEditor->GetFrame().top : button->GetFrame().top;
            // The rectangle has no width, so the centre that OpenFunctionGenerator works out is
            // the left edge itself.
            OpenFunctionGenerator(PRect(button->GetFrame().left, top, button->GetFrame().left, top), 3);
        });
    menu->AddChild(MenuSeparator(), -1);
    entry("['selA'] Select all", "Select all points", false, [this] { SelectAllPoints(); });
    menu->AddChild(MenuSeparator(), -1);
    entry("['copy'] Copy selection",
          "Copy the selected CC points to the clipboard.\nPlease note: all points between the first and last "
          "selected "
          "point will be copied.",
          false, [this] { CopySelection(); });
    // The state is fixed when the menu is built, which is enough for a menu that is made anew for
    // each use.
    entry("['past'] Paste to current time",
          "Paste the CC from the clipboard to the current playback position", false,
          [this] { PasteAtCurrentTime(); })
        ->SetEnabled(!MIDICCCurve::ClipboardPoints().IsEmpty());
    entry("['clea'] Remove selection", "Remove selected CC points", false, [this] { RemoveSelection(); });
    MIDICCCurve* shown = curveEditor != nullptr ? curveEditor->curve : nullptr;
    // Velocity curves get neither entry; SaveSelectionFromMenu would turn them down anyway.
    if (shown != nullptr && (shown->Density() & 0x40) == 0)
    {
        entry("['dba+'] Save selection",
              "Save the selected CC points to the CC envelope browser.\nPlease note: all points between the "
              "first and "
              "last selected point will be saved.",
              false, [this] { SaveSelectionFromMenu(); });
        // Looked up once for the label and the action, so the entry inserts exactly the preset it
        // names. The toolbar button reads the selection at the click instead.
        MIDICCCurvePreset* preset = SelectedBrowserPreset(GetContext());
        const PString label =
            preset != nullptr ? PString::Format("['dbas'] Insert '%s' from CC browser", preset->name.String())
                              : PString("['dbas'] Insert CC browser selection");
        entry(label.String(),
              "Insert the selected CC envelope from the CC envelope browser \nto the current playback "
              "position (not at "
              "the menu click position!).",
              false,
              [this, preset]
              {
                  if (preset != nullptr) InsertCurve(preset->curve);
              })
            ->SetEnabled(preset != nullptr);
    }
    menu->AddChild(MenuSeparator(), -1);
    UIButton* undo = entry("['undo'] Undo", "Undo the last operation", false,
                           [this]
                           {
                               if (curveEditor != nullptr) curveEditor->history->Undo();
                           });
    // Position 0 is the start of the history, with nothing before it to go back to.
    undo->SetEnabled(curveEditor != nullptr && curveEditor->history->position > 0);
    UIButton* redo = entry("['redo'] Redo", "Redo changes", false,
                           [this]
                           {
                               if (curveEditor != nullptr) curveEditor->history->Redo();
                           });
    redo->SetEnabled(curveEditor != nullptr && curveEditor->history->CanRedo());
    if (pointIndex >= 0)
    {
        menu->AddChild(MenuSeparator(), -1);
        // Finds the point again at each click, because these entries leave the menu open and the
        // curve may have changed in between. The index is limited to the last point: 5 in a curve
        // of three points gives 2. An empty curve gives null.
        auto pointAt = [this, pointIndex]() -> MIDICCPoint*
        {
            MIDICCCurve* curve = curveEditor != nullptr ? curveEditor->curve : nullptr;
            if (curve == nullptr || curve->IsEmpty()) return nullptr;
            return curve->MutablePointAt(std::min(pointIndex, curve->CountPoints() - 1));
        };
        entry(
            "Remove all envelope points", "Remove all envelope points", false,
            [this]
            {
                if (curveEditor == nullptr || curveEditor->curve == nullptr) return;
                {
                    // The scope ends before the lane is redrawn, so the redraw sees the emptied
                    // curve.
                    UICurveEditor::EditScope scope(curveEditor);
                    curveEditor->curve->RemoveAllPoints();
                }
                RedrawLane();
            },
            false);
        entry(
            "Set to 'Exponential'", "Set curve to exponential", false,
            [this, pointAt]
            {
                if (MIDICCPoint* point = pointAt()) point->shape = 0;
                RedrawLane();
            },
            false);
        entry(
            "Set to 'Exponential S-Curve'", "Set curve to exponential symmetrical S-curve", false,
            [this, pointAt]
            {
                if (MIDICCPoint* point = pointAt()) point->shape = 1;
                RedrawLane();
            },
            false);
        entry(
            "Straighten", "Straighten curve", false,
            [this, pointAt]
            {
                if (MIDICCPoint* point = pointAt())
                {
                    // The same tension that points receive when a curve leaves density 128.
                    point->tension = 1.0f;
                    // Shapes 2 and 4 go back to 0, whereas a point set to the S-curve, shape 1,
                    // keeps its shape.
                    if (point->shape == 2 || point->shape == 4) point->shape = 0;
                }
                RedrawLane();
            },
            false);
    }
    return menu;
}
