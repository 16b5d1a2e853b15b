// "Generation Options": what a whole new melody is made of — its length, how many motives and rhythms, the
// rhythm's feel and method — and the button that generates it.
#include "editor/melody/MelodyEditorContext.h"

#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "ui/controls/UIAction.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Fixed caption width for the rows of PrepareGenerationOptionsMenu, so that their controls line up
// in one column. It is measured from one sample string plus 8 of padding, so a caption wider than
// that sample needs a new sample here.
float GenerationCaptionWidth()
{
    int32_t width = 0;
    int32_t height = 0;
    PFontManager* fonts = PFontManager::Get();
    const char* widest = "Max. Leap Down:";
    // In the system font (a null font), whose reference the call gives back.
    fonts->StringWidth(widest, &width, &height, nullptr);
    return static_cast<float>(width) + 8;
}

// The label's least and greatest width are the same, which keeps the controls of separate rows
// aligned whatever their captions say. The second control is optional and sits to the right of the
// first.
UIElement* GenerationRow(const char* caption, float width, UIElement* a, UIElement* b = nullptr)
{
    auto* row = new UIElement(HORIZONTAL, "generationrow", 0, 0);
    auto* label = new UIString(caption, false);
    label->SetSizeLimits(width, width, 10, 64000, -2, 0.5f);
    row->AddChild(label);
    row->AddChild(a);
    if (b != nullptr) row->AddChild(b);
    return row;
}

// Falls back to 4 when there are no settings or the numerator is not positive, so GenerationBars
// and GenerationQuarters can divide by the result without a zero check of their own.
int32_t SignatureBeats(const MelodyEditorSettings* settings)
{
    return settings != nullptr && settings->signature_numerator > 0 ? settings->signature_numerator : 4;
}
} // namespace

// melodyLength is kept in quarters and split only for display. With 4 beats a length of 14 reads
// as 3 bars here and 2 quarters in GenerationQuarters.
int32_t MelodyEditorContext::GenerationBars() const
{
    return melodyLength / SignatureBeats(Settings());
}

// The remainder stays below the beats of a bar, which is why the quarters menu stops at one less
// than that number.
int32_t MelodyEditorContext::GenerationQuarters() const
{
    return melodyLength % SignatureBeats(Settings());
}

// Puts the two displayed numbers back into one length: 3 bars and 2 quarters at 4 beats give 3 * 4
// + 2 = 14. Zero bars count as one. Quarters may exceed a bar and then carry over, so 2 bars and 5
// quarters give 13, read back as 3 bars and 1 quarter. The sum is capped at kMaxMelodyQuarters
// last.
void MelodyEditorContext::SetGenerationLength(int32_t bars, int32_t quarters)
{
    const int32_t beats = SignatureBeats(Settings());
    melodyLength =
        std::min(std::clamp(bars, 1, 32) * beats + std::clamp(quarters, 0, 64), kMaxMelodyQuarters);
}

// Two independent choices are packed into one number: the low two bits hold the rule for the first
// note, the next three the rule for the beats. Rules of 0xD split into 0x1 and 0xC, which marks
// "First note is chord root" and the 1st and 3rd beat entry.
std::vector<melody_chord_option> MelodyEditorContext::ChordOptionsMenuItems(int32_t rules)
{
    const int32_t first = rules & 0x3;
    // Compared as a whole below, not bit by bit, since 0xC contains 0x4 and would otherwise mark
    // the 1st beat entry too. With no beat bits set, none of the last three entries is marked.
    const int32_t beats = rules & 0x1C;
    return {
        {"First note is chord root", FourCC("1roo"), (first & 0x1) != 0},
        {"First note is any chord notes", FourCC("1any"), (first & 0x2) != 0},
        {"First note is any scale notes", FourCC("1non"), first == 0},
        {"", 0, false},
        {"Downbeats (1st beat) are chord notes", FourCC("C1__"), beats == 0x4},
        {"Downbeats and on-beats (1st and 3rd beat) are chord notes", FourCC("C13_"), beats == 0xC},
        {"All notes are chord notes", FourCC("Call"), beats == 0x10},
    };
}

// Clears only the bits of the group the chosen entry belongs to, then sets the new ones, so the
// other group survives. Choosing "Call" with rules of 0xD leaves 0x1 from the first group and
// gives 0x11. The masks must match those in ChordOptionsMenuItems.
int32_t MelodyEditorContext::ChooseChordOption(int32_t rules, uint32_t code)
{
    switch (code)
    {
    case FourCC("1roo"):
        return (rules & ~0x3) | 0x1;
    case FourCC("1any"):
        return (rules & ~0x3) | 0x2;
    case FourCC("1non"):
        // "Any scale notes" is the absence of both first-note bits, so clearing them is the whole
        // choice.
        return rules & ~0x3;
    case FourCC("C1__"):
        return (rules & ~0x1C) | 0x4;
    case FourCC("C13_"):
        return (rules & ~0x1C) | 0xC;
    case FourCC("Call"):
        return (rules & ~0x1C) | 0x10;
    default:
        // An unknown code, the separator's 0 included, leaves the rules as they were.
        return rules;
    }
}

void MelodyEditorContext::BuildChordOptionsMenu(UIPopUp* menu)
{
    if (menu == nullptr) return;
    // Emptied before the settings are looked up, so entries of an earlier opening cannot pile up,
    // and without settings the menu stays empty.
    menu->RemoveAllItems();
    const MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return;
    for (const melody_chord_option& item : ChordOptionsMenuItems(settings->chord_options))
    {
        // A code of 0 stands for the separator between the first-note group and the beats group.
        if (item.code == 0)
        {
            menu->AddSeparator();
            continue;
        }
        auto* entry = new UIMenuItem(item.label.c_str(), item.code);
        entry->SetMarked(item.marked);
        menu->AddItem(entry);
    }
}

void MelodyEditorContext::ChordOptionsItemSelected(UIMenuField*, UIMenuItem* item)
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || item == nullptr || item->Message() == nullptr) return;
    // The message's code is the one BuildChordOptionsMenu gave the entry. Only the rule is stored
    // here; the melody is left alone until it is next generated or updated.
    settings->chord_options = ChooseChordOption(settings->chord_options, item->Message()->what);
}

namespace
{
UIElement* GenerationPage(const char* name)
{
    auto* page = new UIElement(VERTICAL, name, 0, 0);
    page->SetMargins(20, 20, 0, 20);
    return page;
}

// The slider's own caption is left empty because GenerationRow shows it as a label; the name only
// identifies the element. The sliders that are read as a pair of values pass 0x40 in the flags,
// the single ones pass 0.
UISliderControl2* GenerationSlider(const char* name, const char* format, float low, float high,
                                   const char* left, const char* right, uint32_t flags, const char* help)
{
    auto* slider = new UISliderControl2("", format, low, high, left, right, flags);
    slider->SetName(name);
    slider->SetHelpText(help);
    slider->SetFixedWidth(240);
    return slider;
}

// One row of the "Variations" tab. The caption also serves as the slider's name.
struct variation_probability
{
    const char* caption;
    // A pointer to member, not an address: it names which float to use and is applied to whatever
    // settings are current when the slider is filled or moved.
    float MelodyEditorSettings::*field;
    const char* help;
};
// The order here is the order on the page. A new probability needs one entry and a larger array
// count; GetGlobalVariationOptionsUI picks it up from the loop.
const std::array<variation_probability, 13> kVariationProbabilities = {{
    {"Apply Vertical Offset:", &MelodyEditorSettings::p_vertical_offset,
     "Set the probability for using vertical offset for a section."},
    {"Apply Vertical Inversion:", &MelodyEditorSettings::p_vertical_inversion,
     "Set the probability for using vertical inversion (mirroring) for a section."},
    {"Apply Horizontal Offset:", &MelodyEditorSettings::p_horizontal_offset,
     "Set the probability for using horizontal offset for a section."},
    {"Apply Horizontal Inversion:", &MelodyEditorSettings::p_horizontal_inversion,
     "Set the probability for using horizontal inversion (mirroring) for a section."},
    {"Apply Contour Transformation:", &MelodyEditorSettings::p_contour,
     "Set the probability for using contour transformation for a section."},
    {"Use Rest:", &MelodyEditorSettings::p_rest,
     "Set the probability for using rest at the end of a section."},
    {"Use Held Note:", &MelodyEditorSettings::p_held_note,
     "Set the probability for using held note at the end of a section."},
    {"Use 'Rhythm Displacement':", &MelodyEditorSettings::p_rhythm_displacement,
     "Set the probability for using 'Rhythm Displacement' in a section."},
    {"Use 'Simplify':", &MelodyEditorSettings::p_simplify,
     "Set the probability for using 'Simplify' in a section."},
    {"Use 'Transpose Notes':", &MelodyEditorSettings::p_transpose_notes,
     "Set the probability for using 'Transpose Notes' in a section."},
    {"Use 'Split Long Notes':", &MelodyEditorSettings::p_split_long_notes,
     "Set the probability for using 'Split Long Notes' in a section."},
    {"Use 'Connecting Notes':", &MelodyEditorSettings::p_connecting_notes,
     "Set the probability for using 'Connecting Notes' in a section."},
    {"Use 'Lead-in Notes':", &MelodyEditorSettings::p_lead_in,
     "Set the probability for using 'Lead-in Notes' in a section."},
}};
} // namespace

UIElement* MelodyEditorContext::GetGlobalVariationOptionsUI()
{
    UIElement* page = GenerationPage("Variations");
    MelodyEditorSettings* settings = Settings();
    // Without settings the page comes back empty but not null, so the caller can still add it as a
    // tab.
    if (settings == nullptr) return page;
    int32_t measured = 0;
    int32_t height = 0;
    PFontManager* fonts = PFontManager::Get();
    const char* widest = "Use 'Rhythm Displacement':";
    // In the system font (a null font), whose reference the call gives back.
    fonts->StringWidth(widest, &measured, &height, nullptr);
    const float caption = static_cast<float>(measured) + 8;
    for (const variation_probability& row : kVariationProbabilities)
    {
        // The stored values are fractions from 0 to 1, the same range as the slider, so they pass
        // both ways without scaling.
        auto* slider = GenerationSlider(row.caption, "%0F %%", 0, 1, "Never", "Always", 0, row.help);
        slider->SetValue(settings->*row.field);
        // The member pointer is copied into the callback because the loop's row reference is gone
        // by the time a slider moves. The settings are fetched again on each change; if there are
        // none, the change is dropped.
        slider->changeCallback = [this, field = row.field](UISliderControl2* changed, ui_action)
        {
            if (MelodyEditorSettings* now = Settings()) now->*field = changed->GetValue();
        };
        page->AddChild(GenerationRow(row.caption, caption, slider));
    }
    return page;
}

// Builds a new panel at each call, filled from the current values. There is no apply step: the
// controls write into the context or its settings as they change, and the button calls
// GenerateNewMelody without passing it anything. Without settings, the controls that depend on
// them are left out and the tabs remain.
UIElement* MelodyEditorContext::PrepareGenerationOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "generationoptions", 0, 0);
    const float caption = GenerationCaptionWidth();
    MelodyEditorSettings* settings = Settings();
    auto* tabs = new UITabGroup(0);
    tabs->SetName("generationtabs");

    // ---- Global: length, varieties, note range.
    UIElement* global = GenerationPage("Global");
    auto* bars = new UIUniversalController2T<int>();
    for (int32_t n = 1; n <= 32; ++n)
        bars->AddValue((std::to_string(n) + (n == 1 ? " Bar" : " Bars")).c_str(), n);
    // A melody shorter than a bar gives 0 bars, which the menu does not offer, so 1 is shown. With
    // melodyLength 3 at 4 beats the fields read 1 bar and 3 quarters, and the length becomes 7 or
    // more only once a field is changed.
    bars->SetValue(std::max(1, GenerationBars()));
    bars->SetHelpText(
        "Melody length in bars.\nThe signature above is used for calculations.\nThe minimum length is "
        "one bar.");
    auto* quarters = new UIUniversalController2T<int>();
    // Runs from 0 to one less than the beats of a bar, since a full bar belongs to the field
    // beside it.
    for (int32_t n = 0; n < SignatureBeats(settings); ++n)
        quarters->AddValue((std::to_string(n) + (n == 1 ? " Quarter Note" : " Quarter Notes")).c_str(), n);
    quarters->SetValue(GenerationQuarters());
    quarters->SetHelpText("Melody length in quarter notes, added to bar length.");
    // Each field's callback reads the other one, because SetGenerationLength needs both numbers.
    // They are hooked up after the starting values are set, so filling the fields does not rewrite
    // melodyLength. The captured pointers rely on the two fields living in the same row.
    bars->fOnChange = [this, quarters](UIUniversalController2T<int>* field)
    { SetGenerationLength(field->GetValue(), quarters->GetValue()); };
    quarters->fOnChange = [this, bars](UIUniversalController2T<int>* field)
    { SetGenerationLength(bars->GetValue(), field->GetValue()); };
    global->AddChild(GenerationRow("Melody Length:", caption, bars, quarters));

    // Shared by the two counts. It takes the address of a member of this context, so the context
    // has to outlive the slider.
    const auto variety = [](const char* name, int32_t* bound, const char* help)
    {
        UISliderControl2* slider = GenerationSlider(name, "%.0f", 1, 8, "1", "8", 0, help);
        slider->step = 1;
        slider->SetValue(static_cast<float>(*bound));
        // Rounds before the cast, so 2.6 becomes 3 and not 2, then holds the count within the
        // slider's own range of 1 to 8.
        slider->changeCallback = [bound](UISliderControl2* changed, ui_action)
        { *bound = std::clamp(static_cast<int32_t>(std::lround(changed->GetValue())), 1, 8); };
        return slider;
    };
    global->AddChild(GenerationRow(
        "Melody Variety:", caption,
        variety("Melody Variety", &motiveCount,
                "The number of melody motives to use.\nThe ideal count is between 2 and 4 but it is "
                "possible\nto make a catchy melody with one motive \nand using variations in other "
                "sections.\nUsing too many (>4) may not be a good idea.")));
    global->AddChild(GenerationRow(
        "Rhythm Variety:", caption,
        variety("Rhythm Variety", &rhythmCount,
                "The number of rhythm patterns to use.\nYou can use a single rhythm pattern for "
                "different motives,\nor multiple rhythm patterns for a single melody "
                "motive.\nUsing too many (>4) may not be a good idea.")));
    if (settings != nullptr)
    {
        // Limits are note numbers: 36 to 84 spans 48 semitones, the four octaves from C2 to C6
        // named at its ends.
        auto* range = GenerationSlider("Note Range", "%s", 36, 84, "[b]C[/b]2", "[b]C[/b]6", 0x40,
                                       "Melody note range. The range should be at least one octave.");
        // Twelve semitones keep the two ends an octave apart: with the low end at 60, the high end
        // is at least 72.
        range->minimumGap = 12;
        range->step = 1;
        range->SetValues(static_cast<float>(settings->note_range_low),
                         static_cast<float>(settings->note_range_high));
        range->changeCallback = [this](UISliderControl2* changed, ui_action)
        {
            if (MelodyEditorSettings* now = Settings())
            {
                // The casts cut off any fraction, so they count on the step of 1 giving whole
                // numbers.
                now->note_range_low = static_cast<int32_t>(changed->FirstValue());
                now->note_range_high = static_cast<int32_t>(changed->secondValue);
            }
        };
        global->AddChild(GenerationRow("Note Range:", caption, range));
    }
    tabs->AddTab("Global", global, nullptr);

    // ---- Rhythm: feel, density range, method and its randomness.
    UIElement* rhythm = GenerationPage("Rhythm");
    auto* feel = new UIUniversalController2T<int>();
    feel->AddValue("Straight", 0)->AddValue("Triplet", 1)->AddValue("Swing", 2)->AddValue("Syncopation", 3);
    // Tied to the member by address, with no callback, so rhythmFeel must stay in place as long as
    // the field does.
    feel->fBoundVariable = &rhythmFeel;
    feel->SetHelpText("Rhythm to use");
    // Sets the starting state by the same test that the method field's callback applies later; the
    // two have to agree on 4 meaning "Modern".
    feel->SetEnabled(settings == nullptr || settings->rhythm_method != 4);
    rhythm->AddChild(GenerationRow("Rhythm:", caption, feel));
    if (settings != nullptr)
    {
        auto* density =
            GenerationSlider("Density", "%0F %%", 0, 1, "Simple", "Complex", 0x40,
                             "The number of melody notes used.\nMaximum density means a note on each "
                             "1/8 grid.");
        // No gap is required here, so both ends may meet, which asks for one fixed density.
        density->minimumGap = 0;
        density->SetValues(settings->density_min, settings->density_max);
        density->changeCallback = [this](UISliderControl2* changed, ui_action)
        {
            if (MelodyEditorSettings* now = Settings())
            {
                now->density_min = changed->FirstValue();
                now->density_max = changed->secondValue;
            }
        };
        rhythm->AddChild(GenerationRow("Density:", caption, density));

        auto* randomness = GenerationSlider("Randomness", "%0F %%", 0, 1, "Expected", "Random", 0,
                                            "Distribution of notes from random to expected when 'Weighted "
                                            "Random' is used.\n0% : expected; 100 % : "
                                            "random note placement");
        randomness->SetValue(settings->randomness);
        randomness->changeCallback = [this](UISliderControl2* changed, ui_action)
        {
            if (MelodyEditorSettings* now = Settings()) now->randomness = changed->GetValue();
        };
        UIElement* randomnessRow = GenerationRow("Randomness:", caption, randomness);
        // Lets the layout close up around the row when another method hides it.
        randomnessRow->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);

        auto* method = new UIUniversalController2T<int>();
        // The numbers are what rhythm_method stores and do not follow the menu order. The checks
        // for 3 and 4 in this method depend on them.
        method->AddValue("Weighted Random", 3)->AddValue("Subdivision", 0)->AddValue("Modern", 4);
        // Writes straight into the settings object, unlike the sliders that look it up again at
        // each change, so that object must live as long as the field.
        method->fBoundVariable = &settings->rhythm_method;
        method->SetHelpText(
            "Rhythm generation method:\n\n• [b]Weighted Random[/b]: probabilities used for notes: \n    "
            "downbeats > "
            "on-beats > off-beats > 1/8 notes.\n    The 'randomness' setting affects these probabilities.\n• "
            "[b]Subdivision[/b]: works by dividing time into halves\n• [b]Modern[/b]: rhythm used in deep "
            "house "
            "and other modern genres");
        // The feel is the method's own with "Modern"; only "Weighted Random" has a randomness.
        auto shown = std::make_shared<bool>(settings->rhythm_method == 3);
        // The shared flag carries the row's state from one call to the next. Going from 3 to 0
        // hides the row once; going on from 0 to 4 finds the flag already false and leaves it
        // alone.
        method->fOnChange = [feel, randomnessRow, shown](UIUniversalController2T<int>* field)
        {
            feel->SetEnabled(field->GetValue() != 4);
            const bool weighted = field->GetValue() == 3;
            // Its own state: a hidden tab hides the row as well.
            if (weighted != *shown) weighted ? randomnessRow->Show() : randomnessRow->Hide();
            *shown = weighted;
        };
        rhythm->AddChild(GenerationRow("Method:", caption, method));
        rhythm->AddChild(randomnessRow);
        // Brings the row in line with the flag's starting value, since the callback acts only on a
        // change.
        if (settings->rhythm_method != 3) randomnessRow->Hide();
    }
    tabs->AddTab("Rhythm", rhythm, nullptr);

    // ---- Motive: the start notes (or the chord rules over a chords track), the global melody options.
    UIElement* motive = GenerationPage("Motive");
    // Which of the two controls appears is decided as the panel is built: start degrees without a
    // chords track, chord rules with one.
    if (settings != nullptr && chordsTrackOn == 0)
    {
        if (settings->start_notes == 0) settings->start_notes = 1;
        auto* start = new UIUniversalController(3, UIUniversalController::kOneRow);
        const std::array<const char*, 7> degrees = {"I", "II", "III", "IV", "V", "VI", "VII"};
        for (size_t i = 0; i < degrees.size(); ++i)
            start->AddValue(degrees[i], 1 << i);
        start->SetValue(settings->start_notes);
        start->SetName("Start Note");
        start->SetHelpText("Possible start notes. At least one scale note has to be selected.");
        // At least one degree stays on: an empty mask falls back to the root.
        start->fAction = [this](UIUniversalController* field, int32_t mask)
        {
            if (mask == 0)
            {
                mask = 1;
                // Shows the fallback in the field as well; otherwise it would look empty while the
                // settings hold the root.
                field->SetValue(1);
            }
            if (MelodyEditorSettings* now = Settings()) now->start_notes = mask;
        };
        motive->AddChild(GenerationRow("Start Note:", caption, start));
    }
    else if (settings != nullptr)
    {
        // The menu is built anew at each opening, so its marks follow the rules.
        auto* select = new UIMenuField("", "Select", 0, nullptr, 0,
                                       [this](UIMenuField* field, UIMenuItem* item)
                                       { ChordOptionsItemSelected(field, item); });
        select->SetBeforeOpen([this](UIPopUp* menu) { BuildChordOptionsMenu(menu); });
        select->SetSizeLimits(10, 500, -1, -1, 0, -1);
        select->SetName("Chord Options");
        motive->AddChild(GenerationRow("Chord Options:", caption, select));
    }
    motive->AddChild(GetGlobalMelodyOptionsUI());
    tabs->AddTab("Motive", motive, nullptr);

    tabs->AddTab("Variations", GetGlobalVariationOptionsUI(), nullptr);
    tabs->SelectTab(0, true);
    group->AddChild(tabs);

    auto* row = new UIElement(HORIZONTAL, "generaterow", 0, 0);
    // An empty element that takes the spare width and so pushes the button to the right end of the
    // row.
    row->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    auto* generate = new UIButton("['flsh'] Generate Melody!", [this](UIButton*) { GenerateNewMelody(); });
    generate->SetName("generatemelody");
    row->AddChild(generate);
    group->AddChild(row);
    return group;
}

// Opens the options only for a press whose button value is 2; for others it returns false and does
// nothing. Past that check it returns true even when no page or window is found.
bool melody_generate_button_mousedown(UIButton* button, PPoint, int buttons, int, int)
{
    if (buttons != 2) return false;
    auto* page = button != nullptr ? dynamic_cast<MelodyEditorContext*>(button->GetContext()) : nullptr;
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (page == nullptr || window == nullptr) return true;
    // The panel is anchored to the button's frame and built on the spot, so it shows the values as
    // they are at this press.
    window->OpenStandardModalLayer(button->GetFrame(), 1, page->PrepareGenerationOptionsMenu(),
                                   "Generation Options", 0, 0, {});
    return true;
}
