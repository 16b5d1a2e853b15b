#pragma once

#include "framework/PRect.h"
#include "framework/PString.h"
#include "framework/PValue.h"
#include "platform/kit/KitMenu.h"

#include <cstdint>
#include <functional>
#include <memory>

class PMessage;
class UIPopUp;

// Shortcut modifiers: they only change the text shown in the shortcut column.
namespace menu_modifier
{
constexpr uint32_t kShift = 0x1;
constexpr uint32_t kCtrl = 0x2;
constexpr uint32_t kAlt = 0x4;
constexpr uint32_t kOption = 0x8;
} // namespace menu_modifier

// One entry of a pop-up menu: a plain entry, a separator (label "-"), a disabled caption or a sub-menu. What
// a choice means travels with it: a message, a callback or a typed data value.
//
// Until the pop-up that holds it has been opened, the item keeps its mark, enabled state and text itself;
// from then on they live in the pop-up's menu of the menu service, addressed by the item's id.
class UIMenuItem
{
public:
    // The message is copied (null: none); with a key the shortcut text follows the label.
    UIMenuItem(const char* label, const PMessage* message, char key, uint32_t modifiers);
    // A new message with the what code.
    UIMenuItem(const char* label, uint32_t what);
    // Takes the sub-menu.
    UIMenuItem(const char* label, UIPopUp* subMenu);
    // A menu field does nothing after the callback of an item with ignore set.
    UIMenuItem(const char* label, std::function<void(UIMenuItem*)> callback, bool ignore);
    UIMenuItem(const char* label, const PValue& data);
    ~UIMenuItem();
    UIMenuItem(const UIMenuItem&) = delete;
    UIMenuItem& operator=(const UIMenuItem&) = delete;

    UIMenuItem* SetEnabled(bool enabled);
    // Null is allowed and does nothing.
    static UIMenuItem* SetMarked(UIMenuItem* item, bool marked);
    UIMenuItem* SetMarked(bool marked) { return SetMarked(this, marked); }
    bool IsMarked() const;
    bool IsEnabled() const;
    // Does not double "&": the text is shown as the menu reads it.
    UIMenuItem* SetLabel(const char* text);
    PValue* GetData() { return &fData; }
    // The item's row in its pop-up's open menu, relative to the first row; (0, 0, 0, 0) while the item is in
    // no menu of the service.
    PRect GetNativeRect() const;

    const PString& Label() const { return fLabel; }
    const PString& DisplayLabel() const { return fDisplayLabel; }
    int32_t NativeId() const { return fNativeId; }
    kit_menu NativeMenu() const { return fNativeMenu; }
    uint32_t State() const { return fState; }
    char ShortcutKey() const { return fShortcutKey; }
    uint32_t Modifiers() const { return fModifiers; }
    UIPopUp* SubMenu() const { return fSubMenu; }
    UIPopUp* Owner() const { return fOwner; }
    PMessage* Message() const { return fMessage.get(); }
    const std::function<void(UIMenuItem*)>& Callback() const { return fCallback; }
    bool Ignore() const { return fIgnore; }
    bool IsSeparator() const;
    // A check item of its own beside the menu's single choice: menu fields neither radio-mark it nor show it.
    bool IsStandAlone() const { return fStandAlone; }
    void SetStandAlone(bool standAlone) { fStandAlone = standAlone; }

    // Whether the mark, state and text live in the menu service now.
    bool IsNative() const;
    // The entry the menu service gets when the pop-up is filled.
    kit_menu_entry NativeEntry() const;

    // The text of the shortcut column ("\tCtrl-Shift-Space"); empty without a key.
    static PString ShortcutText(char key, uint32_t modifiers);
    // Every "&" doubled, so that the menu shows it literally.
    static PString DoubleAmpersands(const char* text);

private:
    friend class UIPopUp;
    void Construct(const char* label, char key, uint32_t modifiers);
    void RebuildDisplayLabel(bool doubleAmpersands);

    PString fLabel;
    PString fDisplayLabel;
    kit_menu fNativeMenu = 0;
    uint32_t fState = 0;
    int32_t fNativeId = 0;
    char fShortcutKey = 0;
    uint32_t fModifiers = 0;
    UIPopUp* fSubMenu = nullptr;
    UIPopUp* fOwner = nullptr;
    std::function<void(UIMenuItem*)> fCallback;
    bool fIgnore = false;
    std::unique_ptr<PMessage> fMessage;
    PValue fData;
    bool fStandAlone = false;
};
