#include "ui/toolkit/UIMenuSelector.h"

#include "framework/LocaleFreeNumbers.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIToolkitOptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
constexpr float kArrowZone = 20;
constexpr int64_t kFirstRepeatMicros = 400'000;
constexpr int64_t kSecondRepeatMicros = 200'000;
constexpr int64_t kRepeatShrinkMicros = 10'000;
constexpr int64_t kShortestRepeatMicros = 50'000;
constexpr int32_t kEditorStyle = 1539;

constexpr const char* kSharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kFlatNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

// Whether a caller's printf format takes exactly one argument of the kind given ("diouxXc" for an int,
// "eEfFgGaA" for a double): any other format would read arguments that are not there. Widths and precisions
// stay below 1000.
bool IsSingleConversion(const PString& format, const char* conversions)
{
    int found = 0;
    const char* c = format.String();
    while (*c != 0)
    {
        if (*c++ != '%') continue;
        if (*c == '%')
        {
            ++c;
            continue;
        }
        while (*c != 0 && std::strchr("-+ #0", *c) != nullptr)
            ++c;
        // Widths and precisions of more than three digits would make texts of any size.
        auto skipDigits = [&c]
        {
            int digits = 0;
            while (*c >= '0' && *c <= '9')
            {
                ++c;
                ++digits;
            }
            return digits <= 3;
        };
        if (!skipDigits()) return false;
        if (*c == '.')
        {
            ++c;
            if (!skipDigits()) return false;
        }
        if (*c == 0 || std::strchr(conversions, *c) == nullptr) return false;
        ++c;
        ++found;
    }
    return found == 1;
}

PString FormatInt(const PString& format, int32_t value)
{
    if (!IsSingleConversion(format, "diouxXc")) return PString::Format("%d", value);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return PString::Format(format.String(), value);
#pragma GCC diagnostic pop
}

PString FormatFloat(const PString& format, float value)
{
    if (!IsSingleConversion(format, "eEfFgGaA")) return PString::Format("%g", static_cast<double>(value));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return PString::Format(format.String(), static_cast<double>(value));
#pragma GCC diagnostic pop
}

PString Titled(const PString& title, const PString& text)
{
    if (title.IsEmpty()) return text;
    return PString::Format("%s: %s", title.String(), text.String());
}
} // namespace

UIMenuSelector::UIMenuSelector(CCallback callback)
    : UIButton("", static_cast<const PMessage*>(nullptr), nullptr), fCCallback(callback)
{
    Construct();
}

UIMenuSelector::UIMenuSelector(std::function<void(UIMenuSelector*)> changeCallback)
    : UIButton("", static_cast<const PMessage*>(nullptr), nullptr), fChangeCallback(std::move(changeCallback))
{
    Construct();
}

UIMenuSelector::~UIMenuSelector()
{
    fSelf.reset();
    delete fPopUp;
}

void UIMenuSelector::Construct()
{
    SetBehaviour(UIB_NO_CONTENT_WIDTH);
    SetStyle(button_style::kSpinner);
    ClearFlags(UI_ADJUST_MINIMUM_WIDTH);
    fPopUp = new UIPopUp();
    fSelf = std::make_shared<UIMenuSelector*>(this);
}

PString UIMenuSelector::CutText(const char* text, int32_t maxBytes)
{
    if (text == nullptr) return PString();
    const size_t length = strnlen(text, static_cast<size_t>(maxBytes) + 1);
    if (length <= static_cast<size_t>(maxBytes)) return PString(text, static_cast<int>(length));
    size_t end = static_cast<size_t>(maxBytes);
    // Back to the start of the sequence the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return PString(text, static_cast<int>(end));
}

void UIMenuSelector::SetTitle(const char* title)
{
    fTitle = CutText(title, kMaxTextBytes);
}

void UIMenuSelector::SetSecondText(const char* text)
{
    fSecondText = CutText(text, kMaxTextBytes);
}

void UIMenuSelector::SetFloatFormat(const char* format)
{
    fFloatFormat = CutText(format, kMaxFormatBytes);
}

void UIMenuSelector::SetIntLimits(int32_t minimum, int32_t maximum, int32_t step)
{
    fIntMinimum = minimum;
    fIntMaximum = maximum;
    fIntStep = step;
}

void UIMenuSelector::SetFloatLimits(float minimum, float maximum, float step)
{
    fFloatMinimum = minimum;
    fFloatMaximum = maximum;
    fFloatStep = step;
}

void UIMenuSelector::SetMessage(const PMessage* message)
{
    fMessage = message != nullptr ? std::make_unique<PMessage>(*message) : nullptr;
}

bool UIMenuSelector::AddEntry(const char* text, int32_t value)
{
    if (fEntries.size() >= static_cast<size_t>(kMaxEntries)) return false;
    entry added;
    added.text = CutText(text, kMaxTextBytes);
    added.intValue = value;
    fEntries.push_back(std::move(added));
    fKind = selector_kind::kIntEntries;
    fEntriesChanged = true;
    return true;
}

void UIMenuSelector::RemoveAllEntries()
{
    fEntries.clear();
    fCurrentEntry = 0;
    fEntriesChanged = true;
}

const UIMenuSelector::entry* UIMenuSelector::EntryAt(int32_t index) const
{
    return index >= 0 && index < CountEntries() ? &fEntries[static_cast<size_t>(index)] : nullptr;
}

PString UIMenuSelector::NoteName(int32_t note, int32_t notation)
{
    if (note < 0) return PString();
    const int32_t pitch = note % 12;
    const PString octave = PString::Format("%d", note / 12 - 1);
    const PString sharp = PString::Format("%s%s", kSharpNames[pitch], octave.String());
    const PString flat = PString::Format("%s%s", kFlatNames[pitch], octave.String());
    if (notation == 1 || sharp.View() == flat.View()) return sharp;
    if (notation == 0) return PString::Format("%s/%s", sharp.String(), flat.String());
    return flat;
}

void UIMenuSelector::SetBuiltinList128()
{
    fEntries.clear();
    const int32_t notation = toolkit_options::ChordNotation();
    for (int32_t note = 0; note < 128; ++note)
        AddEntry(NoteName(note, notation).String(), note);
    fSelectorFlags |= UIMS_LIST_ASCENDING;
    fKind = selector_kind::kIntEntries;
    fEntriesChanged = true;
}

void UIMenuSelector::SetBuiltinList12()
{
    const int32_t notation = toolkit_options::ChordNotation();
    for (int32_t pitch = 0; pitch < 12; ++pitch)
    {
        // Without the octave: the name of the class alone.
        PString name = NoteName(pitch + 12, notation);
        std::string plain(name.View());
        for (size_t at; (at = plain.find('0')) != std::string::npos;)
            plain.erase(at, 1);
        AddEntry(plain.c_str(), pitch);
    }
    fSelectorFlags |= UIMS_LIST_ASCENDING;
    fKind = selector_kind::kIntEntries;
    fEntriesChanged = true;
}

PString UIMenuSelector::EntryLabel(int32_t index) const
{
    const entry* shown = EntryAt(index);
    if (shown == nullptr) return PString();
    return Titled(fTitle, shown->shortText.IsEmpty() ? shown->text : shown->shortText);
}

void UIMenuSelector::ShowEntry(int32_t index)
{
    SetLabel(EntryLabel(index));
}

void UIMenuSelector::SetIntValue(int32_t n)
{
    if (fKind == selector_kind::kInt)
    {
        fIntValue = n;
        if (fIntValue > fIntMaximum) fIntValue = fIntMaximum;
        if (fIntValue < fIntMinimum) fIntValue = fIntMinimum;
        fCurrentEntry = -1;
        for (int32_t i = 0; i < CountEntries(); ++i)
            if (fEntries[static_cast<size_t>(i)].intValue == fIntValue)
            {
                fCurrentEntry = i;
                break;
            }
        if (fCurrentEntry >= 0)
            SetLabel(Titled(fTitle, fEntries[static_cast<size_t>(fCurrentEntry)].text));
        else if (fSelectorFlags & UIMS_VALUE_FORMAT)
            SetLabel(FormatInt(fSecondText, fIntValue));
        else
            SetLabel(Titled(fTitle, PString::Format(fSignedDisplay ? "%+d" : "%d", fIntValue)));
        return;
    }
    if (fKind != selector_kind::kIntEntries || fEntries.empty()) return;
    int32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int32_t i = 0; i < CountEntries(); ++i)
    {
        const int64_t distance =
            std::llabs(static_cast<int64_t>(n) - fEntries[static_cast<size_t>(i)].intValue);
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    fCurrentEntry = best;
    ShowEntry(best);
}

void UIMenuSelector::SetFloatValue(float x)
{
    if (fKind == selector_kind::kFloat)
    {
        fFloatValue = x;
        if (fFloatValue > fFloatMaximum) fFloatValue = fFloatMaximum;
        // Written this way round so that a value that compares with nothing (NaN) also ends at the minimum.
        if (!(fFloatValue >= fFloatMinimum)) fFloatValue = fFloatMinimum;
        fCurrentEntry = -1;
        for (int32_t i = 0; i < CountEntries(); ++i)
            if (fEntries[static_cast<size_t>(i)].floatValue == fFloatValue)
            {
                fCurrentEntry = i;
                break;
            }
        if (fCurrentEntry >= 0)
            SetLabel(Titled(fTitle, fEntries[static_cast<size_t>(fCurrentEntry)].text));
        else
            SetLabel(Titled(fTitle, FormatFloat(fFloatFormat, fFloatValue)));
        return;
    }
    if (fKind != selector_kind::kFloatEntries || fEntries.empty()) return;
    int32_t best = 0;
    double bestDistance = INFINITY;
    for (int32_t i = 0; i < CountEntries(); ++i)
    {
        const double distance = std::fabs(static_cast<double>(x) -
                                          static_cast<double>(fEntries[static_cast<size_t>(i)].floatValue));
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    fCurrentEntry = best;
    ShowEntry(best);
}

int32_t UIMenuSelector::GetIntValue() const
{
    if (fKind == selector_kind::kInt) return fIntValue;
    if (fKind == selector_kind::kIntEntries)
        if (const entry* current = EntryAt(fCurrentEntry)) return current->intValue;
    return 0;
}

void UIMenuSelector::StepUp()
{
    Step(true);
}

void UIMenuSelector::StepDown()
{
    Step(false);
}

void UIMenuSelector::Step(bool up)
{
    switch (fKind)
    {
    case selector_kind::kInt:
    {
        const int64_t next =
            static_cast<int64_t>(fIntValue) + (up ? fIntStep : -static_cast<int64_t>(fIntStep));
        SetIntValue(static_cast<int32_t>(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX)));
        break;
    }
    case selector_kind::kFloat:
    {
        float value = fFloatValue;
        if (fWholeSteps) value = up ? std::floor(value) : std::floor(value + 0.999f);
        SetFloatValue(up ? value + fFloatStep : value - fFloatStep);
        break;
    }
    case selector_kind::kIntEntries:
    case selector_kind::kFloatEntries:
        MoveEntry((fSelectorFlags & UIMS_LIST_ASCENDING) ? up : !up);
        break;
    default:
        break;
    }
}

void UIMenuSelector::MoveEntry(bool next)
{
    const int32_t count = CountEntries();
    auto isCaption = [this](int32_t i) { return fEntries[static_cast<size_t>(i)].text.StartsWith("-"); };
    int32_t target = fCurrentEntry;
    if (next)
    {
        if (fCurrentEntry >= count - 1) return;
        target = std::max(fCurrentEntry + 1, 0);
        while (target < count && isCaption(target))
            ++target;
        if (target >= count) return;
    }
    else
    {
        if (fCurrentEntry < 1) return;
        target = std::min(fCurrentEntry - 1, count - 1);
        while (target >= 0 && isCaption(target))
            --target;
        if (target < 0) return;
    }
    fCurrentEntry = target;
    ShowEntry(target);
}

void UIMenuSelector::RebuildMenu()
{
    if (fEntriesChanged)
    {
        delete fPopUp;
        fPopUp = new UIPopUp();
        for (int32_t i = 0; i < CountEntries(); ++i)
        {
            const PString& text = fEntries[static_cast<size_t>(i)].text;
            if (text.View() == "-")
                fPopUp->AddSeparator();
            else if (text.StartsWith("-"))
                fPopUp->AddItem(new UIMenuItem(text.String() + 1, nullptr, 0, 0))->SetEnabled(false);
            else
            {
                UIMenuItem* item = fPopUp->AddItem(new UIMenuItem(text.String(), nullptr, 0, 0));
                if (i == fCurrentEntry) item->SetMarked(true);
            }
        }
        fEntriesChanged = false;
        fItemsPrefixed = false;
        return;
    }
    UIMenuItem::SetMarked(fPopUp->FindMarkedItem(), false);
    UIMenuItem::SetMarked(fPopUp->ItemAt(fCurrentEntry), true);
}

void UIMenuSelector::SelectMenuIndex(int32_t index)
{
    fMenuIndex = index;
    UIMenuItem* item = fPopUp->ItemAt(index);
    if (item == nullptr) return;
    std::string_view rest = item->Label().View();
    const std::string prefix = std::string(fTitle.View()) + ":";
    if (rest.substr(0, prefix.size()) == prefix) rest.remove_prefix(prefix.size());
    const std::string restText(rest);
    SetLabel(PString::Format("%s: %s", fSecondText.String(), restText.c_str()));
    UIMenuItem::SetMarked(fPopUp->FindMarkedItem(), false);
    UIMenuItem::SetMarked(item, true);
}

void UIMenuSelector::SendMessage(PMessage* message)
{
    if (message == nullptr || fWindow == nullptr) return;
    if (message->target == nullptr && message->callback == nullptr)
    {
        message->target = GetContext();
        if (message->target == nullptr) message->target = fWindow->fContext;
    }
    fWindow->PostToLooper(*message);
}

void UIMenuSelector::NotifyChange()
{
    if (fChangeCallback) fChangeCallback(this);
    if (fMessage && fCCallback == nullptr) SendMessage(fMessage.get());
    if (fCCallback != nullptr) fCCallback(this, 0);
}

void UIMenuSelector::Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void UIMenuSelector::InvalidateFrame(float grow, bool now)
{
    if (fWindow == nullptr) return;
    PRect area(fFrame.left - grow, fFrame.top - grow, fFrame.right + grow, fFrame.bottom + grow);
    fWindow->Invalidate(area, now);
}

void UIMenuSelector::MouseDown(PPoint where, int buttons, int clicks, int modifiers)
{
    (void)modifiers;
    UIElementWindow* window = fWindow;
    if (window == nullptr) return;
    const PRect area = UIMenuField::PressArea(this);
    if (where.x < area.left || where.x >= area.right || where.y < area.top || where.y >= area.bottom) return;
    window->fPopUpOpen.store(true, std::memory_order_release);
    if (buttons != 1)
    {
        if (fSelectorFlags & UIMS_NO_MENU_BUTTON) return;
        if (fKind == selector_kind::kIntEntries || fKind == selector_kind::kFloatEntries)
            OpenEntryList(area);
        else
            OpenPopUpItems(area);
        return;
    }
    if ((fSelectorFlags & UIMS_ARROWS) &&
        (where.x > area.right - kArrowZone || where.x > fFrame.right - kArrowZone))
    {
        const int32_t oldInt = fIntValue;
        const float oldFloat = fFloatValue;
        const int32_t oldEntry = fCurrentEntry;
        const bool up = where.y < area.top + std::floor(area.Height() / 2);
        SetSpinnerHighlight(up ? 1 : 2);
        auto stepAndDraw = [this, up]
        {
            Step(up);
            InvalidateFrame(0, true);
        };
        stepAndDraw();
        // The first step is already taken; the held button repeats it after 400 ms, then 200, 190, ... 50.
        int64_t wait = kFirstRepeatMicros;
        bool first = true;
        window->RepeatWhilePressed(
            [&](PPoint)
            {
                if (first)
                {
                    first = false;
                    return wait;
                }
                stepAndDraw();
                wait = wait == kFirstRepeatMicros
                           ? kSecondRepeatMicros
                           : std::max(wait - kRepeatShrinkMicros, kShortestRepeatMicros);
                return wait;
            });
        SetSpinnerHighlight(0);
        bool changed = false;
        if (fKind == selector_kind::kInt)
            changed = fIntValue != oldInt;
        else if (fKind == selector_kind::kFloat)
            changed = fFloatValue != oldFloat;
        else if (fKind == selector_kind::kIntEntries || fKind == selector_kind::kFloatEntries)
            changed = fCurrentEntry != oldEntry;
        if (changed) NotifyChange();
        if (!window->ContainsElement(this)) return;
        window->fPopUpOpen.store(false, std::memory_order_release);
        InvalidateFrame(0, false);
        return;
    }
    if (clicks == 2)
    {
        if (fSelectorFlags & UIMS_DOUBLE_CLICK_EDIT) OpenEditor();
        return;
    }
    if (fSelectorFlags & UIMS_NO_CLICK_EDIT) return;
    if ((fSelectorFlags & UIMS_CLICK_OPENS_LIST) &&
        (fKind == selector_kind::kIntEntries || fKind == selector_kind::kFloatEntries || !fEntries.empty()))
    {
        OpenEntryList(area);
        return;
    }
    OpenEditor();
}

void UIMenuSelector::OpenEntryList(const PRect& area)
{
    UIElementWindow* window = fWindow;
    RebuildMenu();
    UIMenuItem* current = fPopUp->ItemAt(fCurrentEntry);
    const PPoint place = UIMenuField::PopUpPlace(area, fPopUp, current);
    if (!fPopUp->IsBuilt())
    {
        fPopUp->BuildNative();
        fPopUp->SetBuilt(true);
    }
    UIMenuItem* chosen = window->OpenPopUp(place, fPopUp, this);
    if (chosen != nullptr && chosen->Callback())
    {
        chosen->Callback()(chosen);
        chosen = nullptr;
    }
    else if (chosen != nullptr && fPopUp->Callback())
        fPopUp->Callback()(chosen);
    window->fPopUpOpen.store(false, std::memory_order_release);
    if (chosen == nullptr) return;
    const int32_t index = fPopUp->IndexOf(chosen);
    if (index < 0 || index >= CountEntries()) return;
    fCurrentEntry = index;
    ShowEntry(index);
    if (fKind == selector_kind::kInt) fIntValue = fEntries[static_cast<size_t>(index)].intValue;
    if (fKind == selector_kind::kFloat) fFloatValue = fEntries[static_cast<size_t>(index)].floatValue;
    if (fChangeCallback) fChangeCallback(this);
    if (fCCallback == nullptr)
        SendMessage(fMessage.get());
    else
    {
        Pause(100);
        fCCallback(this, 0);
    }
}

void UIMenuSelector::OpenPopUpItems(const PRect& area)
{
    UIElementWindow* window = fWindow;
    if (!fItemsPrefixed)
    {
        for (UIMenuItem* item : fPopUp->Items())
            item->SetLabel(Titled(fTitle, item->Label()).String());
        fItemsPrefixed = true;
    }
    UIMenuItem* chosen =
        fPopUp->Go(UIMenuField::PopUpPlace(area, fPopUp, fPopUp->FindMarkedItem()), window, this);
    window->fPopUpOpen.store(false, std::memory_order_release);
    if (chosen == nullptr) return;
    fPopUp->UnmarkAll();
    chosen->SetMarked(true);
    const int32_t index = fPopUp->IndexOf(chosen);
    SelectMenuIndex(index);
    if (fChangeCallback) fChangeCallback(this);
    if (fCCallback == nullptr)
        SendMessage(chosen->Message());
    else
    {
        Pause(100);
        fCCallback(this, index);
    }
}

void UIMenuSelector::OpenEditor()
{
    UIElementWindow* window = fWindow;
    InvalidateFrame(1, false);
    const PRect inside(fFrame.left + 2, fFrame.top + 2, fFrame.right - 2, fFrame.bottom - 2);
    std::weak_ptr<UIMenuSelector*> self = fSelf;
    window->StartEditing(
        inside, Label().String(), "Enter value",
        [self](const PString& text, bool accepted)
        {
            if (std::shared_ptr<UIMenuSelector*> alive = self.lock()) (*alive)->OnEditDone(text, accepted);
        },
        [](const PString&, char) {}, false, nullptr, true, kEditorStyle);
    InvalidateFrame(1, false);
}

int32_t UIMenuSelector::ParseTypedInt(const char* text)
{
    if (text == nullptr) return 0;
    errno = 0;
    const long value = std::strtol(text, nullptr, 0);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

float UIMenuSelector::ParseTypedFloat(const char* text)
{
    if (text == nullptr) return 0;
    return static_cast<float>(locale_free::ToDouble(text));
}

void UIMenuSelector::OnEditDone(const PString& text, bool accepted)
{
    UIElementWindow* window = fWindow;
    if (accepted && !text.IsEmpty())
    {
        if (window != nullptr && window->LockWindow())
        {
            if (fKind == selector_kind::kInt) SetIntValue(ParseTypedInt(text.String()));
            if (fKind == selector_kind::kFloat) SetFloatValue(ParseTypedFloat(text.String()));
            window->UnlockWindow();
        }
        NotifyChange();
        if (window == nullptr || !window->ContainsElement(this)) return;
    }
    InvalidateFrame(0, false);
}

void UIMenuSelector::MouseWheel(PPoint where, float delta, int modifiers)
{
    (void)modifiers;
    UIElementWindow* window = fWindow;
    if (window == nullptr) return;
    const PRect area = UIMenuField::PressArea(this);
    if (where.x < area.left || where.x >= area.right || where.y < area.top || where.y >= area.bottom) return;
    window->fPopUpOpen.store(true, std::memory_order_release);
    if (delta > 0)
    {
        SetSpinnerHighlight(1);
        InvalidateFrame(0, true);
        StepUp();
    }
    else if (delta < 0)
    {
        SetSpinnerHighlight(2);
        InvalidateFrame(0, true);
        StepDown();
    }
    NotifyChange();
    if (!window->ContainsElement(this)) return;
    Pause(50);
    SetSpinnerHighlight(0);
    InvalidateFrame(0, false);
}
