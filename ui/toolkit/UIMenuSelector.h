#pragma once

#include "framework/PString.h"
#include "ui/toolkit/UIButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PMessage;
class UIMenuItem;
class UIPopUp;

// The selector flags of a menu selector.
constexpr uint32_t UIMS_ARROWS = 0x2;
constexpr uint32_t UIMS_NO_CLICK_EDIT = 0x4;
constexpr uint32_t UIMS_CLICK_OPENS_LIST = 0x8;
constexpr uint32_t UIMS_NO_MENU_BUTTON = 0x10;
constexpr uint32_t UIMS_DOUBLE_CLICK_EDIT = 0x40;
constexpr uint32_t UIMS_LIST_ASCENDING = 0x100;
constexpr uint32_t UIMS_VALUE_FORMAT = 0x200;

// What a menu selector holds.
namespace selector_kind
{
constexpr int32_t kPopUpItems = 0;
constexpr int32_t kInt = 1;
constexpr int32_t kFloat = 2;
constexpr int32_t kIntEntries = 3;
constexpr int32_t kFloatEntries = 4;
} // namespace selector_kind

// A compact value field: step arrows at its right edge (and the wheel), a list of named entries in a pop-up,
// and a typed value in the in-place editor. The value is an int or a float with limits and a step, or one of
// at most 128 named entries; it shows as the label, after the title and a colon when there is a title.
class UIMenuSelector : public UIButton
{
public:
    using CCallback = void (*)(UIMenuSelector*, int);

    struct entry
    {
        PString text;
        PString shortText;
        int32_t intValue = 0;
        float floatValue = 0;
    };

    static constexpr int32_t kMaxEntries = 128;
    // Entry texts, titles and formats keep at most this many bytes, cut on a character boundary.
    static constexpr int32_t kMaxTextBytes = 127;
    // Float formats keep at most this many.
    static constexpr int32_t kMaxFormatBytes = 15;

    explicit UIMenuSelector(CCallback callback);
    explicit UIMenuSelector(std::function<void(UIMenuSelector*)> changeCallback);
    ~UIMenuSelector() override;

    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override;
    void MouseWheel(PPoint where, float delta, int modifiers) override;

    // Appends an entry and makes the kind int entries. False, and nothing changes, once 128 entries exist.
    bool AddEntry(const char* text, int32_t value);
    void RemoveAllEntries();
    void SetBuiltinList128();
    void SetBuiltinList12();
    void SetIntValue(int32_t n);
    void SetFloatValue(float x);
    int32_t GetIntValue() const;
    float GetFloatValue() const { return fFloatValue; }
    void StepUp();
    void StepDown();
    void RebuildMenu();
    void SelectMenuIndex(int32_t index);
    // The typed-value editor's answer.
    void OnEditDone(const PString& text, bool accepted);

    // Set-up: callers set these before the value.
    void SetTitle(const char* title);
    void SetSecondText(const char* text);
    void SetKind(int32_t kind) { fKind = kind; }
    void SetIntLimits(int32_t minimum, int32_t maximum, int32_t step);
    void SetFloatLimits(float minimum, float maximum, float step);
    void SetFloatFormat(const char* format);
    void SetSignedDisplay(bool on) { fSignedDisplay = on; }
    void SetWholeSteps(bool on) { fWholeSteps = on; }
    void SetSelectorFlags(uint32_t flags) { fSelectorFlags = flags; }
    void SetMessage(const PMessage* message);

    int32_t Kind() const { return fKind; }
    uint32_t SelectorFlags() const { return fSelectorFlags; }
    int32_t CountEntries() const { return static_cast<int32_t>(fEntries.size()); }
    const entry* EntryAt(int32_t index) const;
    int32_t CurrentEntry() const { return fCurrentEntry; }
    int32_t MenuIndex() const { return fMenuIndex; }
    UIPopUp* GetPopUp() const { return fPopUp; }
    const PString& Title() const { return fTitle; }
    int32_t SpinnerHighlight() const { return fSpinnerHighlight; }

    // The typed-value parsers: C integers (decimal, 0x hexadecimal, leading-0 octal) as strtol with base 0
    // reads them, kept to 32 bits, and floats as atof reads them. Text that does not start with a number
    // gives 0.
    static int32_t ParseTypedInt(const char* text);
    static float ParseTypedFloat(const char* text);
    // The text cut to at most maxBytes bytes without splitting a UTF-8 sequence.
    static PString CutText(const char* text, int32_t maxBytes);
    // The name of note v (0 to 127) in the notation (0 both spellings, 1 sharps, others flats).
    static PString NoteName(int32_t note, int32_t notation);

private:
    void Construct();
    void ShowEntry(int32_t index);
    PString EntryLabel(int32_t index) const;
    void NotifyChange();
    void SendMessage(PMessage* message);
    void Step(bool up);
    void MoveEntry(bool next);
    void OpenEntryList(const PRect& area);
    void OpenPopUpItems(const PRect& area);
    void OpenEditor();
    void Pause(int milliseconds);
    void InvalidateFrame(float grow, bool now);

    int32_t fMenuIndex = 0;
    PString fTitle;
    PString fSecondText;
    bool fItemsPrefixed = false;
    std::unique_ptr<PMessage> fMessage;
    int32_t fKind = selector_kind::kPopUpItems;
    int32_t fIntMinimum = 0;
    int32_t fIntMaximum = 1;
    int32_t fIntStep = 1;
    int32_t fIntValue = 0;
    bool fSignedDisplay = false;
    float fFloatMinimum = 0;
    float fFloatMaximum = 1.0f;
    float fFloatStep = 1.0f;
    PString fFloatFormat;
    bool fWholeSteps = false;
    float fFloatValue = 0;
    std::vector<entry> fEntries;
    int32_t fCurrentEntry = 0;
    UIPopUp* fPopUp = nullptr;
    uint32_t fSelectorFlags = UIMS_ARROWS | UIMS_CLICK_OPENS_LIST;
    bool fEntriesChanged = true;
    CCallback fCCallback = nullptr;
    std::function<void(UIMenuSelector*)> fChangeCallback;
    // The typed-value editor may answer after the selector is gone: its callback holds this only weakly.
    std::shared_ptr<UIMenuSelector*> fSelf;
};
