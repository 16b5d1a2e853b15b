#pragma once

#include "framework/FourCC.h"
#include "framework/PString.h"
#include "ui/toolkit/UIBackground.h"

#include <cstdint>
#include <functional>

class Database2;
class Instrument;
class PMessage;
class UIButton;
class UIMenuField;
class UIMenuItem;
class UIProgressBar;
class UIString;
class UIWindowBase;
struct DatabaseHandler;

// The compact selector of what plays a track, a metronome or a preview player: a menu of instrument groups
// (the most used sound fonts first), a menu of the presets of the current group, and the plug-in's Edit and
// Save buttons, shown only for a loaded VST plug-in. The controller edits an instrument its owner keeps (the
// target): a choice copies the library's preset into it, records the group's use for the menu's order, and
// tells the owner through onChange, or by posting messageCode to the window. Instruments dragged from the
// instrument library ('DRin', "instrument") are taken as well.
class UIInstrumentController : public UIBackground
{
public:
    // controllerFlags bits.
    static constexpr int32_t kOfferPluginState = 4; // the preset menu offers "Add current plug-in state ..."
    static constexpr int32_t kNoSaveButton = 8;
    static constexpr int32_t kOneRow = 16; // one row, only without the Save button
    static constexpr uint32_t kDropCode = FourCC("DRin");
    // The plug-in handler's codes: Edit, and the notices of a hosted plug-in ('VstP': it switched to another
    // program itself, pointers "vsti" the plug-in object and "cookie" the selector the notice is for).
    static constexpr uint32_t kEditCode = FourCC("VSTi");
    static constexpr uint32_t kPluginNoticeCode = FourCC("VstC");
    static constexpr uint32_t kProgramChangedCode = FourCC("VstP");

    // What only the standalone program does, which hosts plug-ins; the plug-in deliverable leaves all empty
    // (Edit and Save never show there). Installed once before the editor builds its panels.
    struct hosting_hooks
    {
        // A menu item of a loaded instance ('Ins!', 'Ins3': "id") or a new instance of a plug-in file
        // ('New!', 'New3': "dllname") applied to target for the role code. False with *error telling why when
        // the plug-in could not be loaded; *useName gets the name the instance's use is recorded under.
        std::function<bool(Instrument& target, int64_t role, const PMessage& item, PString* error,
                           PString* useName)>
            apply;
        // Edit: opens the editor window of the target's plug-in (cookie: the controller).
        std::function<void(const Instrument& target, void* cookie)> openEditor;
        // The current program name of the plug-in object a 'VstP' names, when the target plays on it; false
        // when it plays something else or the object is no loaded instance (any more).
        std::function<bool(const Instrument& target, const void* instance, PString* name)> programName;
        // Save: asks for a preset name and stores the plug-in's current state under it.
        std::function<void(UIInstrumentController& controller, UIWindowBase* window)> saveState;
    };
    static void SetHostingHooks(hosting_hooks hooks);
    // Every live controller refills its instrument menu (after a plug-in scan changed what can be loaded).
    // Window thread.
    static void RebuildEveryInstrumentMenu();
    // A hosted plug-in (its VST2 or VST3 object) switched to another program itself: a 'VstP' goes to the
    // window of every live controller, each naming its own controller; those whose target plays on that
    // plug-in show the program. Any thread.
    static void PostProgramChanged(void* instance);

    UIInstrumentController(const char* name, const char* label, int32_t flags, int64_t roleCode,
                           const PMessage* message);
    ~UIInstrumentController() override;

    // Marks the target's group and preset in the menus and shows or hides Edit and Save.
    void Refresh();
    // Copies the library instrument into the target, refreshes and tells the owner.
    void SelectInstrument(const Instrument* libraryInstrument);
    // Widens the captions to x when x is wider than they are.
    void SetLabelWidth(float x);
    void RebuildInstrumentMenu();
    // Registers the plug-in handler ('VSTi', 'VstC', 'VstP') with the controller's window, or its parent's,
    // once each. Nothing outside a window.
    void AttachPluginHandlers();
    void MessageDropped(PPoint point, PMessage* message) override;
    void MouseMoved(PPoint point, UITransitMode transit, PMessage* dragMessage) override;
    // The drag feedback frame, over the menus so that none of them hides it.
    void DrawAfterChildren(PDrawSurface* renderer) override;

    // The group name of an instrument: the file name of the library record it came from.
    static PString GroupName(const Instrument* instrument);

    PString label;
    int32_t controllerFlags = 1;
    Instrument* instrument = nullptr;
    int64_t roleCode = 0;
    bool borrowed = false;
    UIString* caption = nullptr;
    UIString* presetCaption = nullptr;
    UIMenuField* instrumentMenu = nullptr;
    UIMenuField* presetMenu = nullptr;
    UIButton* editButton = nullptr;
    UIButton* saveButton = nullptr;
    bool editHidden = false;
    bool saveHidden = false;
    uint32_t messageCode = 0;
    std::function<void(UIInstrumentController*)> onChange;
    // Set by an owner whose target must keep what it plays when a choice cannot be loaded (a preview
    // slot): the failure is shown, and the target and the owner are left as they were.
    bool keepOnFailure = false;
    // Loads what a choice copied into the target needs beyond the copy (a preview slot's plug-in instance);
    // false with *error telling why. Unset: the copy is all.
    std::function<bool(Instrument& target, PString* error)> loadChosen;
    // Gives the target again after the instrument library changed, for an owner whose target outlives the
    // library's records (a player's own preset); unset, a borrowed target is let go then.
    std::function<Instrument*()> retarget;
    float labelWidth = 0;
    uint32_t outlineColour = 0;

    // The two menus' choices.
    void InstrumentChosen(UIMenuItem* item);
    void PresetChosen(UIMenuItem* item);

private:
    void SetMenusEnabled(bool enabled);
    // Save and "Add current plug-in state as new preset": the standalone's dialog, else 'VSTa' to the owner.
    void RequestStateSave();
    // A hosted plug-in's item, applied through the standalone's hook.
    void ApplyHostedItem(const PMessage& item);
    // Tells the owner the target changed: onChange, else messageCode posted to the window.
    void TellOwner(int32_t oldKind, bool withOldKind);
    // The alert of a plug-in that could not be loaded; the target falls back to the default instrument, or
    // with keepOnFailure to kept.
    void LoadFailed(const char* title, const PString& reason, const Instrument* kept);
    void FillPresetMenu();
    // SelectInstrument, with a progress bar below the menus while a sample-based (SFZ) font loads.
    void SelectWithLoadProgress(const Instrument* chosen);
    static void OnLoadProgress(UIWindowBase* window, UIProgressBar* bar, float value);
    // The plug-in handler of the controller's window (data: the controller).
    static bool PluginHandler(void* data, PMessage* message);
    void OpenPluginEditor();
    // The target's program is now name: the preset menu marks its item.
    void ShowProgram(const PString& name);
    // The preset menu marks the item named as the target is, and shows it as its label.
    void MarkPresetOfInstrument();
    static void OnInstrumentLibraryChanged(Database2* database, void* user, int32_t code, DatabaseHandler*);
};
