/*
 * Opens the circle of fifths for one song fragment and carries the user's clicks back into the
 * song. The layer joins the circle, a column of option buttons, an options menu and an optional
 * chord builder. Options are reached through pointers to the live settings, so a handler writes
 * the setting and then updates the circle's own copy of it. Clicks on sectors and mode buttons
 * change the fragment's chord or a scale in the song, while the root selector turns only the
 * diagram. The open layer's section, builder and slot are kept in members that are cleared when it
 * closes.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UICircleOfFifth.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/CircleOfFifthMenu.h"
#include "editor/songview/CircleSettings.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/Platform.h"
#include "theory/PitchClass.h"
#include "theory/ScaleNameLists.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <memory>

namespace
{
constexpr uint32_t kCircleLayerFlags = 0x210;
constexpr int32_t kCircleWholeSong = 0x7FFFFF;
// Three seconds. A press schedules the preview's stop this far ahead, and a release stops it
// sooner.
constexpr int64_t kCirclePreviewMicros = 3000000;
constexpr const char* kCircleHelp = "Circle of fifths\n\u2022 Click: select chord\n\u2022 Ctrl+click on "
                                    "note/chord/mode: select chord and set original "
                                    "scale\n\u2022 Alt+click on note/chord/mode: select chord and set "
                                    "temporary scale for the duration of the chord\n";

// The circle's settings when the view has no song editor context.
struct circle_defaults
{
    int32_t showFlats = 1;
    int32_t parallelMinor = 1;
    int32_t majorMinorRings = 0;
    int32_t colourScheme = 1;
    int32_t setScaleOption = 0;
    int32_t showBuilder = 1;
};
// Shared by every view that has no context. It is written to as well as read, so an option chosen
// in one such view shows up in the next circle opened from another.
circle_defaults gCircleDefaults;

// Returns a copy, so the caller's scale stays as it was when the fragment's own scale is replaced
// later. A null slot, or one with no scale to report, gives a default Scale.
Scale CircleScaleAt(SongFragment* slot)
{
    const Scale* scale = slot != nullptr ? slot->GetScale() : nullptr;
    return scale != nullptr ? *scale : Scale();
}

// The button knows nothing of its neighbours: the click handler has to call SelectInRow, or the
// one lit before stays lit. The label also becomes the element's name, which a caller may replace.
UIButton* RadioButton(const char* label, bool on, std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetName(label);
    button->SetBehaviour(button->Behaviour() | UIB_TOGGLE | UIB_STAYS_ON);
    button->SetState(on ? 1 : 0);
    return button;
}

// Turns the pressed button of a row on and the others off.
void SelectInRow(UIElement* row, UIButton* pressed)
{
    // Children that are not buttons are passed over, so a row may hold other elements.
    for (int i = 0; i < row->CountChildren(); ++i)
        if (auto* other = dynamic_cast<UIButton*>(row->ChildAt(i)); other != nullptr)
        {
            other->SetState(other == pressed ? 1 : 0);
            other->Invalidate();
        }
}
} // namespace

// Hands out pointers to the fields themselves, not values, so that writing through them changes
// the setting for good. The option buttons keep these pointers in their handlers, which means the
// context has to outlive the layer. Both branches must list the fields in the same order as
// circle_settings declares them.
circle_settings MasterTrackChordTools::CircleSettings()
{
    if (fView.chord_context != nullptr)
        return {&fView.chord_context->co5th_show_flats,
                &fView.chord_context->co5th_show_parallel_minor,
                &fView.chord_context->co5th_show_major_minor_rings,
                &fView.chord_context->co5th_color_scheme,
                &fView.chord_context->co5th_set_scale_option,
                &fView.chord_context->show_chord_builder_in_cof};
    return {&gCircleDefaults.showFlats,    &gCircleDefaults.parallelMinor,  &gCircleDefaults.majorMinorRings,
            &gCircleDefaults.colourScheme, &gCircleDefaults.setScaleOption, &gCircleDefaults.showBuilder};
}

// Decides whether a click on the circle changes a scale in the song, and which one. Option 1
// always replaces the original scale and option 2 always sets one on the slot. Any other value
// leaves it to the keys held: Ctrl for the original, Alt for the slot, neither for no change. With
// Ctrl and Alt together Ctrl wins, because it is tested first.
void MasterTrackChordTools::SetScaleFromCircle(SongFragment* slot, const Scale& scale, int modifiers)
{
    if (slot == nullptr) return;
    const int32_t option = *CircleSettings().setScaleOption;
    bool original = false;
    bool temporary = false;
    if (option == 1)
        original = true;
    else if (option == 2)
        temporary = true;
    else
    {
        original = (modifiers & SongView::kCtrlKey) != 0;
        temporary = !original && (modifiers & SongView::kAltKey) != 0;
    }
    if (original)
    {
        // The original scale belongs to the fragment that supplies the one in force here, which
        // need not be the slot. Writing it there changes the scale for the other fragments that
        // take theirs from the same supplier. With no supplier the song's root fragment receives
        // it, and a slot outside a song keeps it itself.
        SongFragment* supplier = nullptr;
        slot->GetScale(0, &supplier);
        if (supplier == nullptr) supplier = slot->song != nullptr ? slot->song->rootFragment : slot;
        supplier->scale = scale;
    }
    else if (temporary)
        slot->scale = scale;
}

// Keeps the circle's root and changes only the mode. The root comes from the circle and not from
// the slot, so a key picked in the root selector counts here even though picking it left the song
// alone.
void MasterTrackChordTools::CircleModeClicked(SongFragment* slot, UICircleOfFifth* circle, int modeIndex,
                                              int modifiers)
{
    if (slot == nullptr || circle == nullptr) return;
    circle->SetMode(modeIndex);
    Scale scale(modeIndex);
    // The remainder of a negative number is negative in C++, hence the second wrap: a root of -3
    // gives -3 + 12 = 9, and 14 gives 2.
    scale.root = static_cast<int16_t>(((circle->root % 12) + 12) % 12);
    // The root was written straight into the field, so the degree table is rebuilt by hand before
    // the scale is copied into a fragment.
    scale.UpdateDegreeTable();
    SetScaleFromCircle(slot, scale, modifiers);
    if (slot->song != nullptr) slot->song->InvalidateTracks(0, kCircleWholeSong, true);
    if (fView.chord_context != nullptr) fView.chord_context->NotifyAsync("FragmentDataChanged", slot, true);
    if (fView.editor != nullptr) fView.editor->Do("Scale changed to '%s'", scale.GetName().String());
}

// Runs for the press and again for the release of the same click. Both write the chord and apply
// the scale rule; only the sound differs, starting on the press and stopping on the release.
void MasterTrackChordTools::CircleChordClicked(SongFragment* slot, UICircleOfFifth* circle,
                                               const BasicChord& chord, const Scale& scale, int modifiers,
                                               bool press)
{
    if (slot == nullptr) return;
    slot->chord.Assign(chord, true);
    // The builder shows the slot's chord, so it is refreshed after the assignment above. It is
    // null while the builder is switched off.
    if (circle_builder != nullptr) UpdateChordBuilder(slot, circle_builder, true, true);
    const auto options = static_cast<uint32_t>(ChordPaletteSettings()->PreviewOptions());
    if (press)
    {
        // The preview sounds in the scale in force before this click, since SetScaleFromCircle
        // runs only further down.
        Scale inForce = CircleScaleAt(slot);
        PreviewChordsOrPhrase(fView.editor, options, chord, &inForce, nullptr);
        ScheduleChordPreviewStop(options, kCirclePreviewMicros);
    }
    else
        StopChordPreview(options);
    (void)circle;
    SetScaleFromCircle(slot, scale, modifiers);
    // Comes last so that whatever reacts to the change finds both the new chord and the new scale
    // in the slot.
    ChordChanged(slot);
}

// Serves all entries of the options menu, each of which changes one thing. A negative number
// leaves that setting alone: the arguments 3, -1, false change the colour scheme and nothing else.
void MasterTrackChordTools::ApplyCircleOption(UICircleOfFifth* circle, int32_t colourScheme,
                                              int32_t setScaleOption, bool toggleBuilder)
{
    const circle_settings settings = CircleSettings();
    if (colourScheme >= 0)
    {
        *settings.colourScheme = colourScheme;
        if (circle != nullptr)
        {
            // The circle draws from its own copy, taken when the layer opened, so the setting
            // alone would not recolour it.
            circle->colourScheme = colourScheme;
            circle->MarkDirty();
        }
    }
    if (setScaleOption >= 0) *settings.setScaleOption = setScaleOption;
    if (toggleBuilder)
    {
        *settings.showBuilder = *settings.showBuilder != 0 ? 0 : 1;
        FillCircleBuilderSection();
    }
}

// Rebuilds the builder section from scratch, both when the layer opens and when the menu switches
// the builder on or off. It relies on circle_builder_section and circle_slot being set beforehand,
// and does nothing without a section.
void MasterTrackChordTools::FillCircleBuilderSection()
{
    UIElement* section = circle_builder_section;
    if (section == nullptr) return;
    while (section->CountChildren() > 0)
        section->RemoveChild(section->ChildAt(0), false);
    // Cleared before the early return below: with the builder switched off, CircleChordClicked
    // must not go on updating a row that has been taken out.
    circle_builder = nullptr;
    if (*CircleSettings().showBuilder == 0 || circle_slot == nullptr) return;
    PFont* heading = PFontManager::Get()->GetSystemBoldFont();
    section->AddChild(new UIString("Chord Builder", heading, 0xFF0000, false));
    if (heading != nullptr) heading->Release();
    circle_builder = new UIElement(HORIZONTAL, "chordbuilder", 0, 0.5f);
    section->AddChild(circle_builder);
    UpdateChordBuilder(circle_slot, circle_builder, true, true);
    // During the first fill the section is not in a window yet, so this step is skipped. It
    // matters for the menu's switch, where the open layer has to make room or close the gap.
    if (UIElementWindow* window = section->Window()) window->RequestLayout(nullptr, 0, 0);
}

UIButton* CreateCircleOfFifthMenu(SongView* view, UICircleOfFifth* circle)
{
    auto* button = new UIButton("Options", std::function<void(UIButton*)>());
    button->SetName("options");
    button->SetupAsIconButton(0x6D656E75 /* 'menu' */, 0, true, "Configure circle of fifths options", -1,
                              0.9f, 0xA30000, 0);
    button->SetRounded(0xA30000, -1, false);
    // The settings are fetched anew on each press, so the marks show the choices as they stand now
    // and not as they were when the button was made.
    button->SetClickHandler(
        [view, circle](UIButton* pressed)
        {
            if (pressed->Window() == nullptr) return;
            const circle_settings settings = view->fChordTools.CircleSettings();
            UIPopUp menu;
            // The number beside each label is what gets stored, and it does not follow the order
            // on screen: the third entry stores 3 and the fourth 2. Entries can be moved as long
            // as each label keeps its number.
            const struct
            {
                const char* label;
                int32_t scheme;
            } schemes[] = {{"Color Scheme: Grey", 0},
                           {"Color Scheme: Tonality", 1},
                           {"Color Scheme: Distance From Tonal Center", 3},
                           {"Color Scheme: Rainbow", 2}};
            for (const auto& scheme : schemes)
            {
                const int32_t value = scheme.scheme;
                auto* item = new UIMenuItem(
                    scheme.label,
                    [view, circle, value](UIMenuItem*)
                    { view->fChordTools.ApplyCircleOption(circle, value, -1, false); },
                    false);
                item->SetMarked(*settings.colourScheme == value);
                menu.AddItem(item);
            }
            menu.AddSeparator();
            // Here the position is the stored value, the one SetScaleFromCircle compares with 1
            // and 2. Reordering the texts would change what each of them does.
            const char* options[] = {
                "When clicking on a mode or chord: do not replace scale in composition",
                "When clicking on a mode or chord: set scale used in composition (Ctrl-click)",
                "When clicking on a mode or chord: set scale for chord duration in composition (Alt-click)"};
            for (int32_t i = 0; i < 3; ++i)
            {
                auto* item = new UIMenuItem(
                    options[i],
                    [view, circle, i](UIMenuItem*)
                    { view->fChordTools.ApplyCircleOption(circle, -1, i, false); },
                    false);
                item->SetMarked(*settings.setScaleOption == i);
                menu.AddItem(item);
            }
            menu.AddSeparator();
            auto* builder = new UIMenuItem(
                "Show Chord Builder",
                [view, circle](UIMenuItem*) { view->fChordTools.ApplyCircleOption(circle, -1, -1, true); },
                false);
            builder->SetMarked(*settings.showBuilder != 0);
            menu.AddItem(builder);
            const PRect frame = pressed->GetFrame();
            menu.Go(PPoint(frame.left, frame.bottom), pressed->Window(), pressed);
        });
    return button;
}

// Returns the layer's id, or 0 when there is no slot or the layer did not open. The request is
// noted before either is known. The slot is held by the handlers as a bare pointer, so it has to
// outlive the layer.
uint32_t MasterTrackChordTools::OpenCircleOfFifthLayer(SongFragment* slot, PRect cell)
{
    fView.NoteChordToolRequest("circle of fifths", slot, cell, 1);
    if (slot == nullptr) return 0;
    const circle_settings settings = CircleSettings();
    const Scale scale = CircleScaleAt(slot);
    PFontManager* fonts = PFontManager::Get();

    // Half of a diameter that follows the font scale but is at least 200. A scaled size of 20
    // gives 250 and a radius of 125; a size of 12 gives 150, which is raised to 200, so the radius
    // is 100.
    const float radius = std::max(200.0f, 12.5f * PFontManager::ScaleSize(1.0f)) * 0.5f;
    auto* circle = new UICircleOfFifth();
    circle->SetName("circle");
    circle->radius = radius;
    circle->SetRoot(static_cast<int16_t>(((scale.root % 12) + 12) % 12));
    circle->SetScale(&scale);
    BasicChord chord(slot->chord);
    circle->SetChord(&chord);
    // The circle gets its own copies of the options here. From now on a handler that changes a
    // setting has to change the matching field as well.
    circle->useFlats = *settings.showFlats != 0;
    circle->showParallelMinor = *settings.parallelMinor != 0;
    circle->showMajorMinorRings = *settings.majorMinorRings != 0;
    circle->colourScheme = *settings.colourScheme;
    circle->SetHelpText(kCircleHelp);
    // A non-zero button state is the press and zero the release; CircleChordClicked receives it as
    // its press flag.
    circle->chordCallback =
        [this, slot](UICircleOfFifth* c, BasicChord* clicked, Scale* passed, int modifiers, int buttons)
    { CircleChordClicked(slot, c, *clicked, *passed, modifiers, buttons != 0); };
    circle->mouseUpCallback = [](UICircleOfFifth*) { ChordToolReleased(); };

    auto* group = new UIElement(VERTICAL, "circlelayer", 0, 0.5f);
    group->SetSpacing(4);
    auto* title = new UIElement(HORIZONTAL, "title", 0, 0.5f);
    PFont* heading = fonts->GetSystemBoldFont();
    title->AddChild(new UIString("Circle Of Fifths", heading, 0xFF0000, false));
    if (heading != nullptr) heading->Release();
    title->AddChild(new UIElement(PRect(0, 0, 1, 1), "spacer", 0, 1, 64000, 1, 1, 1, 0.5f));
    title->AddChild(CreateCircleOfFifthMenu(&fView, circle));
    group->AddChild(title);

    auto* row = new UIElement(HORIZONTAL, "circlerow", 0, 0.5f);
    row->SetSpacing(8);
    auto* controls = new UIElement(VERTICAL, "controls", 0, 0);
    controls->SetSpacing(2);

    // The key and its scale, as the scale selector shows them; a choice turns the circle (and marks the
    // scale's mode) but leaves the composition alone: the modes and the sectors are what change it.
    controls->AddChild(new UIString("Root:", nullptr, 0xFF0000, false));
    auto* keySelector = new UIScaleController2(0, 0);
    keySelector->SetName("root");
    keySelector->SetScale(scale);
    controls->AddChild(keySelector);

    controls->AddChild(new UIString("Modes:", nullptr, 0xFF0000, false));
    auto* modes = new UIElement(VERTICAL, "modes", 0, 0);
    modes->SetSpacing(0);
    PFont* labelFont = fonts->GetSystemBoldFont();
    // The padded sample sets one width for the whole column. It is used below as both the lower
    // and the upper limit, so the mode buttons line up whatever their labels.
    PFormattedText sample("    Minor/Aeolian    ", labelFont, 0xFF000000);
    const auto modeWidth = static_cast<float>(sample.GetWidth());
    const int modeIndex = scale.GetModeIndex();
    // The index is used as the mode number by the circle and by the Scale constructor, so the list
    // of names has to stay in that order. If the scale's mode index matches no entry, no button
    // starts lit.
    for (size_t i = 0; i < kModeNamesWithAliases.size(); ++i)
    {
        const int index = static_cast<int>(i);
        UIButton* button =
            RadioButton(kModeNamesWithAliases[i], index == modeIndex,
                        [this, slot, circle, modes, index](UIButton* pressed)
                        {
                            SelectInRow(modes, pressed);
                            CircleModeClicked(slot, circle, index, static_cast<int>(GetModifiers()));
                        });
        if (labelFont != nullptr) button->SetFont(labelFont);
        button->SetSizeLimits(modeWidth, modeWidth, 0, 64000, 0, 0.5f);
        modes->AddChild(button);
    }
    if (labelFont != nullptr) labelFont->Release();
    controls->AddChild(modes);
    keySelector->SetChangeHandler(
        [circle, modes](UIScaleController2* selector)
        {
            const Scale& chosen = selector->GetScale();
            circle->SetRoot(static_cast<int16_t>(((chosen.root % 12) + 12) % 12));
            circle->SetScale(chosen);
            const int chosenMode = chosen.GetModeIndex();
            // The child's position is taken as its mode number, which holds only while the mode
            // buttons are the sole children of this element.
            for (int i = 0; i < modes->CountChildren(); ++i)
                if (auto* button = dynamic_cast<UIButton*>(modes->ChildAt(i)); button != nullptr)
                {
                    button->SetState(i == chosenMode ? 1 : 0);
                    button->Invalidate();
                }
        });

    controls->AddChild(new UIElement(PRect(0, 0, 8, 8), "gap", 0, 8, 8, 8, 8, 0, 0.5f));
    controls->AddChild(new UIString("Flats/Sharps:", nullptr, 0xFF0000, false));
    auto* accidentals = new UIElement(HORIZONTAL, "accidentals", 0, 0);
    int32_t* flats = settings.showFlats;
    // Counts down so that the flat button comes first, while the counter stays equal to the value
    // stored: 1 for flats, 0 for sharps.
    for (int flat = 1; flat >= 0; --flat)
    {
        UIButton* button = RadioButton(flat != 0 ? "\u266D" : "\u266F", *flats == flat,
                                       [circle, accidentals, flats, flat](UIButton* pressed)
                                       {
                                           SelectInRow(accidentals, pressed);
                                           *flats = flat;
                                           circle->SetUseFlats(flat != 0);
                                       });
        // Replaces the name RadioButton took from the label, which here is only a musical sign.
        button->SetName(flat != 0 ? "flat" : "shar");
        button->SetHelpText(flat != 0 ? "Use flats in the diagram" : "Use sharps in the diagram");
        accidentals->AddChild(button);
    }
    controls->AddChild(accidentals);

    const struct
    {
        const char* label;
        const char* name;
        const char* help;
        int32_t* value;
        // A pointer to the circle's field, so that one handler can serve both rows: it writes the
        // setting through value and the circle's copy through flag.
        bool UICircleOfFifth::*flag;
    } choices[] = {
        {"Show parallel minor", "parallelminor",
         "When enabled, the parallel minor scale is displayed in the 2 inner rings,\nwhile the 2 outer rings "
         "shows the major scale notes and chords.",
         settings.parallelMinor, &UICircleOfFifth::showParallelMinor},
        {"Show major/minor rings", "majorminorrings",
         "When enabled, the outer ring will have the major chords while the inner ring will display minor "
         "chords.",
         settings.majorMinorRings, &UICircleOfFifth::showMajorMinorRings},
    };
    for (const auto& choice : choices)
    {
        auto* label = new UIString(choice.label, nullptr, 0xFF0000, false);
        label->SetHelpText(choice.help);
        controls->AddChild(label);
        auto* pair = new UIElement(HORIZONTAL, choice.name, 0, 0);
        // Copied out of the table because the handlers run after this function has returned and
        // choices is gone.
        int32_t* value = choice.value;
        bool UICircleOfFifth::*flag = choice.flag;
        for (int32_t yes = 0; yes <= 1; ++yes)
            pair->AddChild(RadioButton(yes != 0 ? "Yes" : "No", *value == yes,
                                       [circle, pair, value, flag, yes](UIButton* pressed)
                                       {
                                           SelectInRow(pair, pressed);
                                           *value = yes;
                                           circle->*flag = yes != 0;
                                           // The flag is a plain field and setting it redraws
                                           // nothing, so the circle is marked dirty by hand.
                                           circle->MarkDirty();
                                       }));
        controls->AddChild(pair);
    }
    row->AddChild(controls);
    row->AddChild(circle);
    group->AddChild(row);

    auto* section = new UIElement(VERTICAL, "builder", 0, 0.5f);
    section->SetSpacing(4);
    group->AddChild(section);
    // Both members have to be in place before the fill, which reads the section to build in and
    // the slot whose chord it shows.
    circle_builder_section = section;
    circle_slot = slot;
    FillCircleBuilderSection();

    const uint32_t id =
        OpenChordToolBubble(group, fView.ToWindowPoint(PPoint(cell.left, cell.bottom)), kCircleLayerFlags);
    if (id == 0)
    {
        // The layer did not open and took its content with it.
        circle_builder_section = nullptr;
        circle_builder = nullptr;
        circle_slot = nullptr;
        return 0;
    }
    Layers().toolLayer = id;
    active_chord_tool = chord_tool::kCircleOfFifths;
    if (UIWindowBase* window = fView.ChordToolWindow(); window != nullptr && id != 0)
        window->SetHandlerById(id,
                               [this, alive = fView.fAlive, section](uint32_t)
                               {
                                   // The view may be gone by the time the layer closes. The flag
                                   // is captured on its own so that it can be read before anything
                                   // is reached through this.
                                   if (!*alive) return;
                                   StopDueChordPreview(fView.editor);
                                   // If another circle layer has been opened meanwhile, the
                                   // members already describe that one. Closing the older layer
                                   // must then leave them alone, or the newer one would lose its
                                   // builder.
                                   if (circle_builder_section != section) return;
                                   circle_builder_section = nullptr;
                                   circle_builder = nullptr;
                                   circle_slot = nullptr;
                               });
    return id;
}
