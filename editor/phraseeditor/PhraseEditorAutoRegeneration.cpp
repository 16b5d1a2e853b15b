// The panel of a generated phrase's automatic regeneration while the song loops: every control writes
// straight into the instance's flags word; "Disable All" and "Reset All" reach every phrase of the song.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "framework/PFontManager.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIString.h"

#include <cstdio>

namespace
{
// Layout of the flags word, from the low end: bit 0 when, bits 1 and 2 what, bits 3 to 6 past
// states, bit 7 enabled, then a byte each for the initial counter, the period less one and the
// current counter. 0x0103029D reads as on STOP, rhythm, 3 past states, enabled, initial counter 2,
// every 4th cycle, current counter 1. No bit is left over for another option.
constexpr uint32_t kOnStop = 0x1;
constexpr uint32_t kWhatMask = 0x6;
constexpr uint32_t kRegenerateRhythm = 0x4;
constexpr uint32_t kRegenerateShape = 0x2;
constexpr uint32_t kHistoryMask = 0x78;
constexpr int kHistoryShift = 3;
constexpr uint32_t kEnabled = 0x80;
constexpr int kInitialShift = 8;
constexpr int kPeriodShift = 16;
constexpr int kCurrentShift = 24;
constexpr int kChoiceControl = 1;
constexpr uint32_t kCounterColour = 0xFF0000;

uint32_t WithByte(uint32_t flags, int shift, uint32_t value)
{
    // Masking the value keeps it from spilling into the neighbouring bytes: WithByte(0x01030205,
    // 16, 7) is 0x01070205. The mask has to be unsigned because it is also shifted by 24, into the
    // top bit.
    return (flags & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
}

// Every instance of every track of the instance's song; only the instance itself without a song.
template <typename F> void ForEachSongInstance(PhraseInstance* instance, F f)
{
    Song* song = instance->track != nullptr ? instance->track->GetSong() : nullptr;
    if (song == nullptr)
    {
        f(*instance);
        return;
    }
    for (int t = 0; t < song->GetTrackCount(); ++t)
        if (Track* track = song->GetTrack(t); track != nullptr)
            for (PhraseInstance* each : track->phrases)
                if (each != nullptr) f(*each);
}

UIElement* Row(const char* name)
{
    return new UIElement(HORIZONTAL, name, 0, 0);
}
} // namespace

// The controls of the panel all write through here. It changes flags and nothing else, so
// redrawing and updating the panel's texts is left to the callers. Some callbacks call it without
// holding the element, so it has to stay a static member. value is ignored by DisableAll, Reset
// and ResetAll.
void PhraseEditorElement2::ApplyAutoRegenerationChoice(PhraseInstance* instance,
                                                       AutoRegenerationControl control, int value)
{
    if (instance == nullptr) return;
    uint32_t& flags = instance->flags;
    switch (control)
    {
    case AutoRegenerationControl::Enabled:
        flags = value != 0 ? flags | kEnabled : flags & ~kEnabled;
        break;
    case AutoRegenerationControl::DisableAll:
        // Clears the one bit only; the counters, the period and the other choices of each phrase
        // are kept for when it is enabled again.
        ForEachSongInstance(instance, [](PhraseInstance& each) { each.flags &= ~kEnabled; });
        break;
    case AutoRegenerationControl::When:
        flags = value != 0 ? flags | kOnStop : flags & ~kOnStop;
        break;
    case AutoRegenerationControl::What:
        // Both bits are cleared first, so that a choice never adds to the one before. Value 2 sets
        // neither, and that is how "Both" is stored.
        flags &= ~kWhatMask;
        if (value == 0) flags |= kRegenerateRhythm;
        if (value == 1) flags |= kRegenerateShape;
        break;
    case AutoRegenerationControl::Reset:
        // Copies the initial counter over the current one: 0x0503029D becomes 0x0203029D.
        flags = WithByte(flags, kCurrentShift, (flags >> kInitialShift) & 0xFF);
        break;
    case AutoRegenerationControl::ResetAll:
        ForEachSongInstance(
            instance, [](PhraseInstance& each)
            { each.flags = WithByte(each.flags, kCurrentShift, (each.flags >> kInitialShift) & 0xFF); });
        break;
    case AutoRegenerationControl::Period:
        // Stored less one, so 1 to 100 is kept as 0 to 99 and a zero byte means every cycle. The
        // panel adds the one back when it shows the value.
        flags = WithByte(flags, kPeriodShift, static_cast<uint32_t>(std::clamp(value, 1, 100) - 1));
        break;
    case AutoRegenerationControl::InitialCounter:
        // Changes only the value that a reset goes back to; the current counter keeps running from
        // where it is.
        flags = WithByte(flags, kInitialShift, static_cast<uint32_t>(std::clamp(value, 0, 100)));
        break;
    case AutoRegenerationControl::PastStates:
        // 15 is the most that four bits hold: 15 << 3 fills kHistoryMask exactly.
        flags = (flags & ~kHistoryMask) | (static_cast<uint32_t>(std::clamp(value, 0, 15)) << kHistoryShift);
        break;
    }
}

int PhraseEditorElement2::AutoRegenerationWhatShown(uint32_t flags)
{
    const uint32_t what = flags & kWhatMask;
    // The reverse of the What choice. Neither bit set reads as 2, "Both", and so do both bits set
    // together.
    return what == kRegenerateShape ? 1 : what == kRegenerateRhythm ? 0 : 2;
}

void PhraseEditorElement2::RedrawFlashButton(PhraseInstance* instance)
{
    UIElementWindow* target = GetWindow();
    if (target == nullptr) return;
    // The button is taken to be shown in every mode but display and the two tablature modes;
    // display mode also counts when blockDisplay is 0 and the rows are higher than 1.
    const bool headers = (mode != EM_DISPLAY && mode != EM_TAB_DISPLAY && mode != EM_TAB_EDIT) ||
                         (mode == EM_DISPLAY && blockDisplay == 0 && rowHeight > 1);
    if (!headers || instance->definition.note_generator == nullptr) return;
    const PRect mute = GetMuteButtonRect(instance);
    // A square of iconSize directly to the right of the mute button: a mute button ending at x =
    // 40 with its top at 10 and an iconSize of 16 give 40, 10, 56, 26. It has to match the place
    // where the button is painted.
    PRect flash{mute.right, mute.top, mute.right + static_cast<float>(iconSize),
                mute.top + static_cast<float>(iconSize)};
    target->Invalidate(flash, false);
}

// Builds the panel from the flags as they are now; later changes made elsewhere do not reach its
// controls. The callbacks keep the bare instance pointer, and some keep this element too, so both
// must outlive the panel.
UIElement* PhraseEditorElement2::PrepareAutoGenerationOptions(PhraseInstance* instance)
{
    if (instance == nullptr) return nullptr;
    // One width for all captions, measured from a text with some letters to spare, so that the
    // controls line up in a column.
    int32_t captionWidth = 0;
    // A null font measures in the system font.
    PFontManager::Get()->StringWidth("Auto regenerationXXX:", &captionWidth, nullptr, nullptr);
    auto* panel = new UIElement(VERTICAL, "Auto regeneration options", 0, 0);
    const uint32_t flags = instance->flags;

    auto* enabled = new UIUniversalControllerT<int>(kChoiceControl, 0);
    enabled->SetName("enabled");
    enabled->AddValue("Disabled", 0);
    enabled->AddValue("Enabled", 1);
    enabled->SetValue((flags & kEnabled) != 0 ? 1 : 0);
    // Set after the starting value, so that filling in the control cannot write to the phrase.
    enabled->fOnAction = [this, instance](UIUniversalControllerT<int>* control, ui_action)
    {
        ApplyAutoRegenerationChoice(instance, AutoRegenerationControl::Enabled, control->GetValue());
        RedrawFlashButton(instance);
    };
    auto* disableAll =
        new UIButton("['warn'] Disable All",
                     [this, instance, enabled](UIButton*)
                     {
                         ApplyAutoRegenerationChoice(instance, AutoRegenerationControl::DisableAll, 0);
                         // The choice reaches other phrases too, so the whole element is redrawn
                         // and not just this phrase's button.
                         if (Window() != nullptr) Invalidate();
                         // The control does not follow the flags by itself and would go on showing
                         // "Enabled".
                         enabled->SetValue(0);
                     });
    disableAll->SetName("disable_all");
    disableAll->SetHelpText("Disables auto regeneration for all phrases in the composition");
    UIElement* first = Row("enabled_row");
    first->AddChild(enabled);
    first->AddChild(disableAll);
    panel->AddLabeledChild("Auto regeneration:", first, captionWidth);

    auto* when = new UIUniversalControllerT<int>(kChoiceControl, 0);
    when->SetName("when");
    when->AddValue("For end of loop", 0);
    when->AddValue("For STOP", 1);
    when->SetValue((flags & kOnStop) != 0 ? 1 : 0);
    when->fOnAction = [instance](UIUniversalControllerT<int>* control, ui_action)
    { ApplyAutoRegenerationChoice(instance, AutoRegenerationControl::When, control->GetValue()); };
    panel->AddLabeledChild("", when, captionWidth);

    auto* what = new UIUniversalControllerT<int>(kChoiceControl, 0);
    what->SetName("what");
    what->AddValue("Rhythm", 0);
    what->AddValue("Shape", 1);
    what->AddValue("Both", 2);
    what->SetValue(AutoRegenerationWhatShown(flags));
    what->fOnAction = [instance](UIUniversalControllerT<int>* control, ui_action)
    { ApplyAutoRegenerationChoice(instance, AutoRegenerationControl::What, control->GetValue()); };
    panel->AddLabeledChild("Regenerate", what, captionWidth);

    char counter[16];
    // The text is a snapshot: only the two reset buttons below renew it.
    std::snprintf(counter, sizeof counter, "%u", (flags >> kCurrentShift) & 0xFF);
    auto* counterText = new UIString(counter, nullptr, kCounterColour, false);
    counterText->SetName("counter");
    auto* reset =
        new UIButton("Reset",
                     [instance, counterText](UIButton*)
                     {
                         ApplyAutoRegenerationChoice(instance, AutoRegenerationControl::Reset, 0);
                         char text[16];
                         // Read from the instance again, because the local flags were copied
                         // before the reset.
                         std::snprintf(text, sizeof text, "%u", (instance->flags >> kCurrentShift) & 0xFF);
                         counterText->SetText(text);
                     });
    reset->SetName("reset");
    reset->SetHelpText("Reset the counter for this phrase only");
    auto* resetAll =
        new UIButton("['warn'] Reset All",
                     [this, instance, counterText](UIButton*)
                     {
                         ApplyAutoRegenerationChoice(instance, AutoRegenerationControl::ResetAll, 0);
                         if (Window() != nullptr) Invalidate();
                         char text[16];
                         // Shows the initial counter, which ResetAll has copied into the current
                         // one of each phrase it visited.
                         std::snprintf(text, sizeof text, "%u", (instance->flags >> kInitialShift) & 0xFF);
                         counterText->SetText(text);
                     });
    resetAll->SetName("reset_all");
    resetAll->SetHelpText("Reset the counter for all phrases in the composition");
    UIElement* counterRow = Row("counter_row");
    counterRow->AddChild(counterText);
    counterRow->AddChild(reset);
    counterRow->AddChild(resetAll);
    panel->AddLabeledChild("Current counter:", counterRow, captionWidth);

    // Makes one labelled number row. The limits given here repeat the clamps in
    // ApplyAutoRegenerationChoice, so a range has to be changed in both places.
    const auto selector = [&](const char* name, int low, int high, int value, AutoRegenerationControl control,
                              const char* help, const char* caption)
    {
        auto* made = new UIValueSelector<int>(0);
        made->SetName(name);
        made->Setup(low, high, 1, 1, "%d", nullptr);
        made->SetValue(value);
        made->SetHelpText(help);
        // instance and control are captured by value because the callback runs long after this
        // function and its locals are gone.
        made->SetChangeCallback([instance, control](UIValueSelector<int>* changed)
                                { ApplyAutoRegenerationChoice(instance, control, changed->GetValue()); });
        panel->AddLabeledChild(caption, made, captionWidth);
    };
    selector("period", 1, 100, static_cast<int>(((flags >> kPeriodShift) & 0xFF) + 1),
             AutoRegenerationControl::Period,
             "Regeneration happens every Nth cycle.\n1 means every time, 2 is every 2nd time, etc.",
             "Regeneration every:");
    // Editing this leaves the counter shown above as it is until one of the reset buttons is
    // pressed.
    selector("initial", 0, 100, static_cast<int>((flags >> kInitialShift) & 0xFF),
             AutoRegenerationControl::InitialCounter, "Initial cycle counter", "Initial counter:");
    selector(
        "history", 0, 15, static_cast<int>((flags & kHistoryMask) >> kHistoryShift),
        AutoRegenerationControl::PastStates,
        "The number of past phrases to be stored in the phrase history.\n'Show history for phrases' must be "
        "enabled to display\nthe navigation in the history above the phrases.",
        "Past states to store:");
    return panel;
}
