// A section's rhythm and melody option panels in its "Generation Settings...": the options its rhythm pattern
// and its motive are generated from. Each change is written into the options at once; nothing regenerates
// until a generate button asks for it. The panels look their options up again at every change (by the
// section), so they hold no reference into the melody.
#include "editor/melody/MelodyEditorContext.h"

#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "ui/controls/UIAction.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kOptionHeaderToken = 0xFF0000;
// Indexed by scale degree from 0, so entry 6 is "7th". The twelve entries match the upper limit
// that AddWeightRows puts on the scale size.
constexpr std::array<const char*, 12> kDegreeNames = {"Root", "2nd", "3rd", "4th",  "5th",  "6th",
                                                      "7th",  "8th", "9th", "10th", "11th", "12th"};
// Same order as kDegreeNames: root and 5th get the full weight, the 3rd gets 0.9, the 7th 0.3, and
// the 12th 0.
constexpr std::array<float, 12> kDefaultScaleNoteWeights = {1.0f, 0.5f, 0.9f, 0.5f, 1.0f, 0.6f,
                                                            0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};

// One width for every caption, measured from a fixed text and widened by 8, makes the controls of
// all rows start at the same place. A caption wider than this text needs the text changed too.
float OptionPanelCaptionWidth()
{
    int32_t width = 0;
    int32_t height = 0;
    PFontManager* fonts = PFontManager::Get();
    const char* widest = "Max. Leap Down:";
    // In the system font (a null font), whose reference the call gives back.
    fonts->StringWidth(widest, &width, &height, nullptr);
    return static_cast<float>(width) + 8;
}

UIElement* OptionPanelRow(const char* caption, float width, UIElement* control)
{
    auto* row = new UIElement(HORIZONTAL, "optionrow", 0, 0);
    auto* label = new UIString(caption, false);
    // Equal lower and upper width limits fix the label's width, while its height may vary from 10
    // to 64000.
    label->SetSizeLimits(width, width, 10, 64000, -2, 0.5f);
    row->AddChild(label);
    row->AddChild(control);
    return row;
}

UISliderControl2* OptionSlider(const char* name, const char* left, const char* right, const char* help)
{
    auto* slider = new UISliderControl2("", "%0F %%", 0, 1, left, right, 0);
    slider->SetName(name);
    slider->SetHelpText(help);
    slider->SetFixedWidth(240);
    return slider;
}

// Finds the rhythm options through the section's rhythm letter, which counts from 1: letter 2
// means motives[1]. Sections with the same letter share one set of options, so a change made for
// one shows up in the others. The pointer is for immediate use; callers look it up again instead
// of keeping it.
RhythmOptions* RhythmOfSection(MelodyEditorContext* page, int32_t section)
{
    MelodyEditorSettings* settings = page != nullptr ? page->Settings() : nullptr;
    // The sign is tested before the cast to size_t, since a negative section would turn into a
    // huge index.
    if (settings == nullptr || section < 0 || section >= static_cast<int32_t>(settings->segments.size()))
        return nullptr;
    const int32_t letter = settings->segments[static_cast<size_t>(section)].rhythm;
    if (letter < 1 || letter > static_cast<int32_t>(settings->motives.size())) return nullptr;
    return &settings->motives[static_cast<size_t>(letter - 1)]->rhythm;
}

// Works like RhythmOfSection but follows the section's motive letter. The two letters are
// separate, so a section may take its rhythm from one motive and its melody from another.
MelodyOptions* MelodyOfSection(MelodyEditorContext* page, int32_t section)
{
    MelodyEditorSettings* settings = page != nullptr ? page->Settings() : nullptr;
    if (settings == nullptr || section < 0 || section >= static_cast<int32_t>(settings->segments.size()))
        return nullptr;
    const int32_t letter = settings->segments[static_cast<size_t>(section)].motive;
    if (letter < 1 || letter > static_cast<int32_t>(settings->motives.size())) return nullptr;
    return &settings->motives[static_cast<size_t>(letter - 1)]->melody;
}

// A panel keeps its controls with the values they show, to show them again after a mutation; it tells the
// page when its pop-up takes it away.
class MelodyOptionPanel : public UIElement
{
public:
    explicit MelodyOptionPanel(MelodyEditorContext* page)
        : UIElement(VERTICAL, "optionpanel", 0, 0), fPage(page)
    {
    }
    // The page is used without a test here, so it must outlive the panel.
    ~MelodyOptionPanel() override { fPage->ForgetOptionPanel(this); }

    // Pairs a control with a function that reads its current value. Refresh calls that function
    // each time, so it has to look the options up itself and cope with a section that is gone. The
    // control is held as a plain pointer and must live as long as the panel.
    void Keep(UISliderControl2* slider, std::function<float()> value)
    {
        fSliders.push_back({slider, std::move(value)});
    }
    void Keep(UIUniversalController2T<int>* choice, std::function<int()> value)
    {
        fChoices.push_back({choice, std::move(value)});
    }
    // Every kept control from the options as they are now (no hooks run).
    void Refresh()
    {
        for (auto& [slider, value] : fSliders)
        {
            slider->SetValue(value());
            slider->Invalidate();
        }
        for (auto& [choice, value] : fChoices)
        {
            choice->SetValue(value());
            choice->Invalidate();
        }
    }

private:
    MelodyEditorContext* fPage;
    std::vector<std::pair<UISliderControl2*, std::function<float()>>> fSliders;
    std::vector<std::pair<UIUniversalController2T<int>*, std::function<int()>>> fChoices;
};

// Holds the window's drawing back while several controls change at once.
class OptionPanelLock
{
public:
    // An element without a suitable window is accepted; the lock then does nothing.
    explicit OptionPanelLock(UIElement* element)
        : fWindow(element != nullptr ? dynamic_cast<UIWindowBase*>(element->Window()) : nullptr),
          fLocked(fWindow != nullptr && fWindow->LockWindow())
    {
    }
    ~OptionPanelLock()
    {
        // Unlocks only if LockWindow reported success, so that each unlock answers a lock taken by
        // this object.
        if (fLocked) fWindow->UnlockWindow();
    }
    // A copy would unlock the same window a second time in its destructor.
    OptionPanelLock(const OptionPanelLock&) = delete;
    OptionPanelLock& operator=(const OptionPanelLock&) = delete;

private:
    // Declared before fLocked because members are initialised in this order, and the initialiser
    // of fLocked reads fWindow.
    UIWindowBase* fWindow;
    bool fLocked;
};

// A column of the weight rows: a caption above a vertical slider.
UIElement* WeightColumn(const std::string& caption, const std::string& help, UISliderControl2** made)
{
    auto* column = new UIElement(VERTICAL, caption.c_str(), 0, 0);
    auto* label = new UIString(caption.c_str(), 0xF30000, 0, 0, 0);
    label->SetAlpha(128);
    column->AddChild(label);
    auto* slider = new UISliderControl2("", "%0F", 0, 1, "", "", 0x20);
    slider->SetName(caption.c_str());
    slider->SetHelpText(help.c_str());
    const float line = PFontManager::Get()->GetLineHeight();
    // Lower and upper limits are equal, so the slider has a fixed size that follows the font: a
    // line height of 20 gives 30 by 40.
    slider->SetSizeLimits(line * 1.5f, line * 1.5f, line * 2, line * 2, 0, 0.5f);
    column->AddChild(slider);
    *made = slider;
    return column;
}

// How long a set button stays down after it wrote its values, in µs: long enough to be seen.
constexpr uint64_t kSetButtonPause = 100000;

// A set button knows when it is gone, so that the pause's end leaves a deleted button alone (the pop-up may
// close before the pause is over).
class MelodySetButton : public UIButton
{
public:
    using UIButton::UIButton;
    // The flag is shared with the timer function, which can still read it after the button's
    // memory is gone.
    ~MelodySetButton() override { fAlive->store(false); }
    std::shared_ptr<std::atomic<bool>> Alive() const { return fAlive; }

private:
    std::shared_ptr<std::atomic<bool>> fAlive = std::make_shared<std::atomic<bool>>(true);
};

// Makes a button that runs its action on a click and then stays down briefly. The icon text needs
// at least four characters, because it is read as a four-character code and also serves as the
// button's name.
UIButton* SetButton(const char* icon, const char* help, std::function<void()> action)
{
    auto* button = new MelodySetButton(
        help,
        [action = std::move(action)](UIButton* pressed)
        {
            // The values are written before the pause starts; the timer only brings the button
            // back up.
            action();
            UIElementWindow* window = pressed->Window();
            // With no window there is no timer to end the pause, so the button goes up at once.
            if (window == nullptr)
            {
                pressed->SetState(0);
                pressed->Invalidate();
                return;
            }
            // Down for a moment, then up again: the window's timers keep the pause, so it never holds the
            // page up.
            pressed->SetState(1);
            pressed->Invalidate();
            // The function returns true to be called again and false to end the timer. It reads
            // the flag before it touches the button, and holds its own share of that flag, so it
            // needs nothing from the button to find out that the button is gone.
            window->AddTimer(
                0,
                [pressed, alive = static_cast<MelodySetButton*>(pressed)->Alive()](uint64_t elapsed)
                {
                    if (elapsed < kSetButtonPause) return true;
                    if (alive->load())
                    {
                        pressed->SetState(0);
                        pressed->Invalidate();
                    }
                    return false;
                });
        });
    // Packs the four characters with the first one in the highest byte: "|||m" gives 0x7C7C7C6D.
    // The cast to uint8_t keeps a character with a negative value from spreading its sign into the
    // bytes above.
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<uint8_t>(icon[i]);
    button->SetupAsIconButton(code, code, true, help, 0, 0.8f, 0, 0);
    button->SetRounded(0xA30000, -1, false);
    button->SetName(icon);
    return button;
}

UIElement* HeaderRow(const char* caption, const std::vector<UIButton*>& buttons)
{
    auto* row = new UIElement(HORIZONTAL, caption, 0, 0);
    row->AddChild(new UIString(caption, nullptr, kOptionHeaderToken, false));
    for (UIButton* button : buttons)
        row->AddChild(button);
    return row;
}

// Where a panel's weights live: a motive's options or the settings' global ones (null: gone).
struct melody_weights
{
    // Entry i of up and down belongs to a leap of i + 2 scale steps, so the eleven entries cover
    // leaps of 2 to 12. A source sets all three pointers or none, and for that reason testing one
    // of them is enough.
    std::array<float, 11>* up = nullptr;
    std::array<float, 11>* down = nullptr;
    std::array<float, 12>* scale = nullptr;
};
using WeightsSource = std::function<melody_weights()>;

// The leap-weight and scale-note-weight rows with their set buttons, for a scale of count notes.
void AddWeightRows(MelodyOptionPanel* panel, int32_t scaleSize, const WeightsSource& source)
{
    // The weight and name arrays have twelve entries for scale notes, so a larger size is cut to
    // 12, and zero or less becomes 1.
    const int32_t count = std::clamp<int32_t>(scaleSize, 1, 12);
    const int32_t leaps = std::min<int32_t>(count, 12);
    // Turns a function that writes weights into a click action. The action fetches the weights at
    // the click, does nothing if they are gone, and otherwise writes them and shows the result.
    // Everything is captured by value because the action runs long after this function has
    // returned.
    const auto setWeights = [panel, source](std::function<void(const melody_weights&)> write)
    {
        return [panel, source, write]
        {
            const melody_weights now = source();
            if (now.up == nullptr) return;
            write(now);
            // Taken before the refresh so that all the sliders change under one lock; it is
            // released when the action returns.
            OptionPanelLock lock(panel);
            panel->Refresh();
        };
    };
    // Gives both directions the same five starting weights and repeats the last one for longer
    // leaps. With {1, 0.8, 0.6, 0.4, 0.2}, a leap of 2 gets 1, a leap of 3 gets 0.8, and leaps of
    // 6 to 12 all get 0.2. Entries without a slider are written as well.
    const auto leapValues = [](std::array<float, 5> first)
    {
        return [first](const melody_weights& w)
        {
            for (size_t i = 0; i < w.up->size(); ++i)
                (*w.up)[i] = (*w.down)[i] = i < first.size() ? first[i] : first.back();
        };
    };
    panel->AddChild(
        HeaderRow("Leap Weights:",
                  {SetButton("|||m", "Set all values to maximum", setWeights(leapValues({1, 1, 1, 1, 1}))),
                   SetButton("|||p", "Set all values to allow bigger leaps",
                             setWeights(leapValues({1, 0.8f, 0.6f, 0.4f, 0.2f}))),
                   SetButton("|||n", "Set values to default (small leaps)",
                             setWeights(leapValues({1, 0.6f, 0.2f, 0, 0})))}));
    auto* leapRow = new UIElement(HORIZONTAL, "leapweights", 0, 0);
    // Runs from the largest leap down to the largest leap up. A scale of 7 notes gives -7 to -2
    // and then +2 to +7, twelve sliders in all; a scale of 1 note gives none.
    for (int32_t leap = -leaps; leap <= leaps; ++leap)
    {
        // Repeats and single steps are not leaps and have no entry in the weight arrays.
        if (leap > -2 && leap < 2) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%+d:", leap);
        char help[96];
        if (leap < 0)
            std::snprintf(help, sizeof help, "Weight (probability) for using a leap of %+d scale steps.",
                          leap);
        else
            std::snprintf(help, sizeof help, "Weight (probability) for using a leap of %+d scale steps",
                          leap);
        UISliderControl2* weight = nullptr;
        leapRow->AddChild(WeightColumn(text, help, &weight));
        // Leaps of +2 and -2 both map to entry 0, each in its own array; a leap of -7 maps to
        // entry 5 of down. The longest leap, 12, reaches entry 10, the last one.
        const auto index = static_cast<size_t>(std::abs(leap) - 2);
        const bool up = leap > 0;
        // Finds the weight anew at each call, or gives null when its motive or settings are gone.
        // The loop's values are copied in, so each slider keeps its own direction and index.
        const auto field = [source, up, index]() -> float*
        {
            const melody_weights now = source();
            if (now.up == nullptr) return nullptr;
            return up ? &(*now.up)[index] : &(*now.down)[index];
        };
        if (float* value = field()) weight->SetValue(*value);
        weight->changeCallback = [field](UISliderControl2* changed, ui_action)
        {
            if (float* value = field()) *value = changed->GetValue();
        };
        // A weight that can no longer be found shows as 0.
        panel->Keep(weight,
                    [field]
                    {
                        const float* value = field();
                        return value != nullptr ? *value : 0.0f;
                    });
    }
    panel->AddChild(leapRow);

    // Both buttons write all twelve weights, even when a shorter scale shows fewer sliders.
    panel->AddChild(HeaderRow(
        "Scale Note Weights:",
        {SetButton("|||m", "Set all values to maximum\n(Use all scale notes with equal weight)",
                   setWeights([](const melody_weights& w) { w.scale->fill(1.0f); })),
         SetButton("|||s", "Set all values to default",
                   setWeights([](const melody_weights& w) { *w.scale = kDefaultScaleNoteWeights; }))}));
    auto* scaleRow = new UIElement(HORIZONTAL, "scalenoteweights", 0, 0);
    // One slider per scale note: a size of 7 shows "Root" to "7th" and uses entries 0 to 6.
    for (int32_t degree = 0; degree < count; ++degree)
    {
        const char* name = kDegreeNames[static_cast<size_t>(degree)];
        UISliderControl2* weight = nullptr;
        scaleRow->AddChild(WeightColumn(
            name, std::string("Weight (probability) for using scale note '") + name + "'", &weight));
        const auto index = static_cast<size_t>(degree);
        const auto field = [source, index]() -> float*
        {
            const melody_weights now = source();
            return now.scale != nullptr ? &(*now.scale)[index] : nullptr;
        };
        if (float* value = field()) weight->SetValue(*value);
        weight->changeCallback = [field](UISliderControl2* changed, ui_action)
        {
            if (float* value = field()) *value = changed->GetValue();
        };
        panel->Keep(weight,
                    [field]
                    {
                        const float* value = field();
                        return value != nullptr ? *value : 0.0f;
                    });
    }
    panel->AddChild(scaleRow);
}
} // namespace

// Compares before clearing, so a panel that goes away after a newer one has taken its place leaves
// the newer one registered. Panels that were never registered, like the global one, change
// nothing.
void MelodyEditorContext::ForgetOptionPanel(const UIElement* panel)
{
    if (fRhythmPanel == panel) fRhythmPanel = nullptr;
    if (fMelodyPanel == panel) fMelodyPanel = nullptr;
}

// Registers the new panel with the page so that UpdateRhythmOptionsUI can reach it. If the section
// has no rhythm options, the panel comes back empty.
UIElement* MelodyEditorContext::GetRhythmOptionsUI(int32_t section)
{
    auto* panel = new MelodyOptionPanel(this);
    panel->SetName("rhythmoptions");
    fRhythmPanel = panel;
    // Used only while the panel is being built. The hooks below capture the section number instead
    // and look the options up again.
    const RhythmOptions* options = RhythmOfSection(this, section);
    if (options == nullptr) return panel;
    const float caption = OptionPanelCaptionWidth();
    // A value of the pattern's options as they are at the moment of reading.
    const auto value = [this, section](auto get)
    {
        return [this, section, get]
        {
            const RhythmOptions* now = RhythmOfSection(this, section);
            // The fallback takes the type the getter returns, so this one helper serves the
            // sliders as well as the method choice.
            return now != nullptr ? get(*now) : decltype(get(*now)){};
        };
    };

    auto* density =
        OptionSlider("Density", "Simple", "Complex",
                     "Density is proportional to the number of melody notes used.\nMaximum density "
                     "means a note on each 1/8 grid for 'Weighted Random' and 'Subdivision'.");
    density->SetValue(options->density);
    density->changeCallback = [this, section](UISliderControl2* slider, ui_action)
    {
        if (RhythmOptions* now = RhythmOfSection(this, section)) now->density = slider->GetValue();
    };
    panel->Keep(density, value([](const RhythmOptions& o) { return o.density; }));
    panel->AddChild(OptionPanelRow("Density:", caption, density));

    auto* randomness = OptionSlider("Randomness", "Expected", "Random",
                                    "Distribution of notes from random to expected when 'Weighted Random' is "
                                    "used.\n0% : expected; 100 % : random note placement");
    randomness->SetValue(options->randomness);
    randomness->changeCallback = [this, section](UISliderControl2* slider, ui_action)
    {
        if (RhythmOptions* now = RhythmOfSection(this, section)) now->randomness = slider->GetValue();
    };
    panel->Keep(randomness, value([](const RhythmOptions& o) { return o.randomness; }));
    UIElement* randomnessRow = OptionPanelRow("Randomness:", caption, randomness);
    // Without this flag the hidden row would still take up its place between the other rows.
    randomnessRow->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);

    auto* method = new UIUniversalController2T<int>();
    method->AddValue("Weighted Random", RhythmOptions::kWeightedRandom)
        ->AddValue("Subdivision", RhythmOptions::kSubdivision)
        ->AddValue("Modern", RhythmOptions::kModern);
    method->SetValue(options->method);
    method->SetHelpText(
        "Rhythm generation method:\n\n• [b]Weighted Random[/b]: probabilities used for notes: "
        "\n    downbeats > on-beats > off-beats > 1/8 notes.\n    The 'randomness' setting affects "
        "these probabilities.\n• [b]Subdivision[/b]: works by dividing time into halves\n• "
        "[b]Modern[/b]: rhythm used in deep house and other modern genres");
    method->SetName("Method");
    // Shared ownership keeps this state alive after the function returns, for as long as the
    // change hook that uses it.
    auto shown = std::make_shared<bool>(options->method == RhythmOptions::kWeightedRandom);
    method->fOnChange = [this, section, randomnessRow, shown](UIUniversalController2T<int>* field)
    {
        if (RhythmOptions* now = RhythmOfSection(this, section)) now->method = field->GetValue();
        const bool weighted = field->GetValue() == RhythmOptions::kWeightedRandom;
        // Its own state: a hidden tab hides the row as well.
        if (weighted != *shown) weighted ? randomnessRow->Show() : randomnessRow->Hide();
        *shown = weighted;
    };
    panel->Keep(method, value([](const RhythmOptions& o) { return o.method; }));
    panel->AddChild(OptionPanelRow("Method:", caption, method));
    panel->AddChild(randomnessRow);
    // Matches the starting value of shown, so the first switch to "Weighted Random" is seen as a
    // change and shows the row.
    if (options->method != RhythmOptions::kWeightedRandom) randomnessRow->Hide();
    return panel;
}

// The counterpart of GetRhythmOptionsUI for the section's motive letter. It registers itself as
// fMelodyPanel and comes back empty if that letter leads to no motive.
UIElement* MelodyEditorContext::GetMelodyOptionsUI(int32_t section)
{
    auto* panel = new MelodyOptionPanel(this);
    panel->SetName("melodyoptions");
    fMelodyPanel = panel;
    const MelodyOptions* options = MelodyOfSection(this, section);
    if (options == nullptr) return panel;
    const float caption = OptionPanelCaptionWidth();
    // A value of the motive's options as they are at the moment of reading.
    const auto read = [this, section](std::function<float(const MelodyOptions&)> get)
    {
        return [this, section, get]
        {
            const MelodyOptions* now = MelodyOfSection(this, section);
            return now != nullptr ? get(*now) : 0.0f;
        };
    };
    // Makes a complete row for one float option, named by a pointer to member. The helper captures
    // by reference, which is fine as it runs only inside this function; the hook it leaves behind
    // copies field, since it runs later.
    const auto slider = [&](const char* rowCaption, const char* name, const char* left, const char* right,
                            const char* help, float MelodyOptions::*field)
    {
        auto* made = OptionSlider(name, left, right, help);
        made->SetValue(options->*field);
        made->changeCallback = [this, section, field](UISliderControl2* changed, ui_action)
        {
            if (MelodyOptions* now = MelodyOfSection(this, section)) now->*field = changed->GetValue();
        };
        panel->Keep(made, read([field](const MelodyOptions& o) { return o.*field; }));
        panel->AddChild(OptionPanelRow(rowCaption, caption, made));
    };
    slider(
        "Steps/Leaps:", "Steps/Leaps", "Leaps", "Steps",
        "The melody consist of steps (jump to previous or next scale note)\nand leaps (bigger jumps on the "
        "scale up or down).\nYou can set the proportion of steps and leaps.\n100% means only steps, 0% means "
        "only leaps will be used.",
        &MelodyOptions::steps);
    slider("Repetition:", "Repetition", "Never", "Always",
           "The probability of repeating the previous melody note.\nMelodies often have repeated notes.",
           &MelodyOptions::repetition);
    slider("Returning:", "Returning", "Never", "Often",
           "The probability of repeating the note \nbefore the previous melody note, like in C⯈D⯈C.",
           &MelodyOptions::returning);

    auto* afterLeap = new UIUniversalController2T<int>();
    afterLeap->AddValue("Step in the opposite direction", 0)
        ->AddValue("Step anywhere", 1)
        ->AddValue("Step or small leap in the opposite direction", 2)
        ->AddValue("Leap in the opposite direction", 3)
        ->AddValue("Anything", 4);
    afterLeap->SetValue(options->after_leap);
    afterLeap->SetName("After Leap");
    afterLeap->fOnChange = [this, section](UIUniversalController2T<int>* field)
    {
        if (MelodyOptions* now = MelodyOfSection(this, section)) now->after_leap = field->GetValue();
    };
    // Has its own reader because the read helper above returns float, while this choice needs an
    // int.
    panel->Keep(afterLeap,
                [this, section]
                {
                    const MelodyOptions* now = MelodyOfSection(this, section);
                    return now != nullptr ? now->after_leap : 0;
                });
    panel->AddChild(OptionPanelRow("After Leap:", caption, afterLeap));

    // The scale size is read once for the number of sliders, but the weights are looked up again
    // on each use.
    AddWeightRows(panel, options->scale_size,
                  [this, section]() -> melody_weights
                  {
                      MelodyOptions* now = MelodyOfSection(this, section);
                      if (now == nullptr) return {};
                      return {&now->leap_up_weights, &now->leap_down_weights, &now->scale_note_weights};
                  });
    return panel;
}

// Shows the current options in an open panel. When none is registered the cast gives null and
// nothing happens.
void MelodyEditorContext::UpdateRhythmOptionsUI()
{
    if (auto* panel = dynamic_cast<MelodyOptionPanel*>(fRhythmPanel))
    {
        OptionPanelLock lock(panel);
        panel->Refresh();
    }
}

// Does the same for the motive's panel; the two are separate, so either can be refreshed without
// the other.
void MelodyEditorContext::UpdateMelodyOptionsUI()
{
    if (auto* panel = dynamic_cast<MelodyOptionPanel*>(fMelodyPanel))
    {
        OptionPanelLock lock(panel);
        panel->Refresh();
    }
}

UIElement* MelodyEditorContext::GetGlobalMelodyOptionsUI()
{
    // Not kept: nothing mutates the global options while the pop-up is open.
    auto* panel = new MelodyOptionPanel(this);
    panel->SetName("globalmelodyoptions");
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return panel;
    const float caption = OptionPanelCaptionWidth();
    // Makes a slider with two values for the low and high end of one option. As with the section
    // sliders, the hook copies the member pointers and fetches the settings again at each change.
    const auto range = [&](const char* rowCaption, const char* left, const char* right, const char* help,
                           float MelodyEditorSettings::*low, float MelodyEditorSettings::*high)
    {
        auto* made = new UISliderControl2("", "%0F %%", 0, 1, left, right, 0x40);
        made->SetName(rowCaption);
        made->SetHelpText(help);
        made->SetFixedWidth(240);
        // With no gap required, both ends may meet: 0.5 and 0.5 is a valid range.
        made->minimumGap = 0;
        made->SetValues(settings->*low, settings->*high);
        made->changeCallback = [this, low, high](UISliderControl2* changed, ui_action)
        {
            if (MelodyEditorSettings* now = Settings())
            {
                // Both ends are written on each change, whichever of them was moved.
                now->*low = changed->FirstValue();
                now->*high = changed->secondValue;
            }
        };
        panel->AddChild(OptionPanelRow(rowCaption, caption, made));
    };
    range(
        "Steps/Leaps:", "Leaps", "Steps",
        "The melody consist of steps (jump to previous or next scale note)\nand leaps (bigger jumps on the "
        "scale up or down).\nYou can set the proportion of steps and leaps.\n100% means only steps, 0% means "
        "only leaps will be used.",
        &MelodyEditorSettings::steps_min, &MelodyEditorSettings::steps_max);
    range("Repetition:", "Never", "Always",
          "The probability of repeating the previous melody note.\nMelodies often have repeated notes.",
          &MelodyEditorSettings::repetition_min, &MelodyEditorSettings::repetition_max);
    range("Returning:", "Never", "Often",
          "The probability of repeating the note \nbefore the previous melody note, like in C⯈D⯈C.",
          &MelodyEditorSettings::returning_min, &MelodyEditorSettings::returning_max);
    auto* afterLeap = new UIUniversalController2T<int>();
    afterLeap->AddValue("Step in the opposite direction", 0)
        ->AddValue("Step anywhere", 1)
        ->AddValue("Step or small leap in the opposite direction", 2)
        ->AddValue("Leap in the opposite direction", 3)
        ->AddValue("Anything", 4);
    afterLeap->fBoundVariable = &settings->after_leap;
    afterLeap->SetName("After Leap");
    panel->AddChild(OptionPanelRow("After Leap:", caption, afterLeap));
    // The weight rows register their sliders with this panel, so its set buttons can refresh them.
    // The range sliders above are not registered and keep what they show.
    AddWeightRows(panel, settings->scale_size,
                  [this]() -> melody_weights
                  {
                      MelodyEditorSettings* now = Settings();
                      if (now == nullptr) return {};
                      return {&now->leap_up_weights, &now->leap_down_weights, &now->scale_note_weights};
                  });
    return panel;
}
