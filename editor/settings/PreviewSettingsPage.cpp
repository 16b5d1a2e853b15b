/*
 * Builds the scrolling page for chord, guitar and per-role preview options, and keeps its menus in
 * step with what they edit. Three of the chord options share one word of bits in the chord
 * palette's settings, so their handlers read the word, replace their own bits and write it back;
 * other rows edit an editor preference or option directly. Each instrument slot is a row whose
 * controls are kept in arrays indexed by role. Choosing an instrument there refills the channel
 * menu, shows or hides the device and channel menus, and posts a 'PIch' message for the rest of
 * the work.
 */
#include "editor/settings/PreviewSettingsPage.h"

#include "editor/ChannelMenus.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "editor/settings/SettingsListPage.h"
#include "editor/settings/SettingsWindow.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/song/Track.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/controls/CreateUIElementT.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/ViewOptionDescriptors.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <string>

namespace
{
constexpr uint32_t kPreviewGround = 0xF00000;
constexpr uint32_t kPreviewHeading = 0xF30000;
constexpr float kPreviewMargin = 16;
// A size limit far beyond a real window, given to fillers so that they can take up the spare room.
constexpr float kPreviewLargest = 64000;
// Indexed by the entry number of the "Use phrase:" menu: entry 3, the selected phrase in the
// composition, is bit 0x20. The order here and in the menu must stay the same.
constexpr int32_t kPhraseBits[] = {0x4, 0x8, 0x10, 0x20, 0x40};

// Asked for again by each handler, so the page keeps no pointer to the settings. The result is
// dereferenced untested: the palette settings must exist before the page is built and whenever one
// of its handlers runs.
UIChordSettings& PreviewChordSettings()
{
    return *ChordPaletteSettings();
}

// Minimum and maximum are equal, so the gap keeps its height when the page is resized.
UIElement* PreviewSpacer(float height)
{
    return new UIElement(PRect(0, 0, 1, height), "previewspacer", 0, 1, 1, height, height, 0, 0);
}

// A slot's device choice goes by the code of its channel choice with "Dev" for "Chp" ('ChpC' → 'DevC').
uint32_t PreviewDeviceCode(uint32_t channelCode)
{
    // The fourth letter of a code sits in the lowest byte. The mask clears the blank of "Dev "
    // there and the channel code's last letter takes its place.
    return (FourCC("Dev ") & 0xFFFFFF00u) | (channelCode & 0xFFu);
}
} // namespace

// The preview instrument is tested first, so a word with both bits set reads as choice 1. With
// neither set the preview is off.
int32_t PreviewSettingsPage::InstrumentChoiceOf(int32_t word)
{
    if (word & chord_preview_option::kWithPreviewInstrument) return 1;
    if (word & chord_preview_option::kWithActiveTrack) return 2;
    return 0;
}

// The lowest phrase bit wins: 0x28 holds 0x8 and 0x20 and reads as choice 1. A word without a
// phrase bit reads as 0, the plain chord.
int32_t PreviewSettingsPage::PhraseChoiceOf(int32_t word)
{
    for (int32_t choice = 0; choice < 5; ++choice)
        if (word & kPhraseBits[choice]) return choice;
    return 0;
}

// The mode bits are cleared before the new one is set, so the old choice does not linger beside
// it. A choice other than 1 or 2 sets no bit, which turns the preview off; bits outside the mask
// are kept.
int32_t PreviewSettingsPage::WithInstrumentChoice(int32_t word, int32_t choice)
{
    const int32_t bits = choice == 1 ? 0x1 : choice == 2 ? 0x2 : 0;
    return (word & ~int32_t(chord_preview_option::kModeMask)) | bits;
}

int32_t PreviewSettingsPage::WithPhraseChoice(int32_t word, int32_t choice)
{
    // The test also guards the index into kPhraseBits; a choice outside 0 to 4 leaves the word
    // untouched.
    if (choice < 0 || choice > 4) return word;
    return (word & ~int32_t(chord_preview_option::kWhatMask)) | kPhraseBits[choice];
}

int32_t PreviewSettingsPage::WithRootPosition(int32_t word, bool root)
{
    return root ? word | int32_t(chord_preview_option::kRootPosition)
                : word & ~int32_t(chord_preview_option::kRootPosition);
}

PreviewSettingsPage::PreviewSettingsPage(TESKEditor& editor, SettingsDeliverable deliverable)
    : UIScrollGroup(0, kPreviewPageName, 0, 2, new UIBackground(kPreviewGround, 0)), fEditor(editor)
{
    SetName(kPreviewPageName);
    UIElement* ground = Content();
    ground->SetGroupKind(VERTICAL);
    ground->SetMargins(kPreviewMargin, kPreviewMargin, kPreviewMargin, kPreviewMargin);
    ground->SetSpacing(4);
    // Measured before the first row is made, because AddChoice, AddVelocity and AddSlot all use
    // this width to line up their captions.
    fCaptionWidth = SettingsTextWidth("Chord preview bass range:") + 8;
    PFont* heading = PFontManager::Get()->GetSystemBoldFont();
    auto addHeading = [&](const char* text)
    { ground->AddChild(new UIString(text, heading, kPreviewHeading, true)); };

    addHeading("Chord preview options:");
    fUseInstrument = AddChoice(
        ground, "Use instrument:",
        {{"Preview off", 0}, {"Chord preview instrument", 1}, {"Active track instrument", 2}}, nullptr);
    // Not bound to a variable, since the choice is just some bits of a shared word. The handler
    // starts from the word as it is now, so changes made meanwhile to the phrase or root position
    // bits survive.
    fUseInstrument->fAction = [](UIUniversalController* control, int32_t)
    {
        UIChordSettings& chords = PreviewChordSettings();
        chords.SetPreviewOptions(WithInstrumentChoice(chords.PreviewOptions(), control->GetValue()));
    };
    fUsePhrase = AddChoice(ground, "Use phrase:",
                           {{"Chord", 0},
                            {"Chord+Bass", 1},
                            {"Phrase in phrase editor", 2},
                            {"Selected phrase in composition", 3},
                            {"Selected phrase in browser", 4}},
                           nullptr);
    fUsePhrase->fAction = [](UIUniversalController* control, int32_t)
    {
        UIChordSettings& chords = PreviewChordSettings();
        chords.SetPreviewOptions(WithPhraseChoice(chords.PreviewOptions(), control->GetValue()));
    };
    fRootPosition = AddChoice(ground, "Play root position:", {{"No", 0}, {"Yes", 1}}, nullptr);
    fRootPosition->fAction = [](UIUniversalController* control, int32_t)
    {
        UIChordSettings& chords = PreviewChordSettings();
        chords.SetPreviewOptions(WithRootPosition(chords.PreviewOptions(), control->GetValue() != 0));
    };
    // Has to follow the creation of all three controls: the refresh skips a control that is still
    // null, which would leave it without its value.
    RefreshChordPreviewOptions();
    // The hook stays with the editor when the page is deleted, as the destructor does not withdraw
    // it. It therefore holds its own copy of the alive handle and tests the flag before it touches
    // the page.
    editor.PageHooks().SetChordPaletteModeControls(this,
                                                   [this, alive = fAlive]
                                                   {
                                                       if (*alive) RefreshChordPreviewOptions();
                                                   });

    EditorPreferences& preferences = editor.Preferences();
    fVelocity =
        AddVelocity(ground, &preferences.preview_velocity, "'Note On' velocity when previewing notes.");
    fOctave = AddChoice(ground, "Chord preview octave:", {{"C3 - C4", 0}, {"C4 - C5", 1}}, nullptr);
    fOctave->BindValue(&preferences.chord_preview_from_c4);
    // Each value is the MIDI number of the range's lowest note, with C4 as 60: C2 is 36, and E2,
    // four semitones up, is 40. The variable receives this number itself, not the menu position.
    fBassRange =
        AddChoice(ground, "Chord preview bass range:",
                  {{"C1 - C2", 24},
                   {"E1 - E2", 28},
                   {"G1 - G2", 31},
                   {"C2 - C3", 36},
                   {"E2 - E3", 40},
                   {"G2 - G3", 43},
                   {"C3 - C4", 48},
                   {"E3 - E4", 52},
                   {"G3 - G4", 55}},
                  "Specify bass note range for chord preview.\nThe bass note will be transposed to this "
                  "range\nwhen 'Chord+Bass' selected as the preview option.");
    fBassRange->BindValue(&editor.Options().bassLowestNote);

    ground->AddChild(PreviewSpacer(12));
    addHeading("Guitar chord preview options:");
    fStrum = CreateUIElementT(preferences.guitar_preview_phrase, guitarPreviewSpec(), [](UIElement*) {});
    // The spec may yield no control; the row is then left out and fStrum stays null.
    if (fStrum != nullptr) ground->AddChild(new UILabelGroup("Preview notes as:", fCaptionWidth, fStrum));
    fGuitarVelocity = AddVelocity(ground, &preferences.guitar_preview_velocity,
                                  "'Note On' velocity when previewing guitar notes.");

    ground->AddChild(PreviewSpacer(12));
    addHeading("Preview instruments:");
    namespace code = channel_menu_code;
    AddSlot(ground, PreviewRole::Chord, "chord_preview", "Chord preview:", code::kChordPreview,
            "Default instrument used for\npreviewing a chord or phrase.", deliverable);
    AddSlot(ground, PreviewRole::Bass, "bass_preview", "Bass preview:", code::kBassPreview,
            "(Optional) Default instrument used for\npreviewing the bass note in a chord.", deliverable);
    AddSlot(ground, PreviewRole::Scale, "scale_preview", "Scale preview:", code::kScalePreview,
            "Default instrument used for\npreviewing a scale.", deliverable);
    AddSlot(ground, PreviewRole::Rhythm, "rhythm_preview", "Rhythm preview:", code::kRhythmPreview,
            "Default instrument used for\nthe metronome and previewing a rhythm.", deliverable);
    AddSlot(ground, PreviewRole::Guitar, "guitar_preview", "Guitar preview:", code::kGuitarPreview,
            "Default instrument used for\npreviewing a guitar chord.", deliverable);
    // Can grow in both directions, so that the spare height goes below the last row.
    ground->AddChild(
        new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, kPreviewLargest, 1, kPreviewLargest, 1, 1));
    // Opening the page makes live MIDI input play the chord preview instrument, on no track.
    if (Track* chord = editor.Previews().GetPreviewTrack(PreviewRole::Chord))
        editor.InputHub().SetLiveTarget(nullptr, &chord->instrument);
    // Gives back the font reference taken for the headings. This must come after the last
    // addHeading call, which still uses the font.
    if (heading != nullptr) heading->Release();
}

// The controller comes back with its entries but no value: the caller has to bind a variable, or
// set an action and show the value itself. A null help text is allowed.
UIUniversalController*
PreviewSettingsPage::AddChoice(UIElement* ground, const char* caption,
                               std::initializer_list<std::pair<const char*, int32_t>> choices,
                               const char* help)
{
    auto* controller =
        new UIUniversalController(1, UIUniversalController::kOneRow | UIUniversalController::kMenu);
    controller->SetName(caption);
    for (const auto& [label, value] : choices)
        controller->AddValue(label, value);
    if (help != nullptr) controller->SetHelpText(help);
    ground->AddChild(new UILabelGroup(caption, fCaptionWidth, controller));
    return controller;
}

// The slider writes through the velocity pointer for as long as it exists, so the variable must
// outlive the page.
UISliderControl* PreviewSettingsPage::AddVelocity(UIElement* ground, int32_t* velocity, const char* help)
{
    auto* slider = new UISliderControl(250, "Velocity", "%.0f", 0, 127, "0", "127", nullptr, 0);
    slider->SetName("Velocity");
    slider->SetHelpText(help);
    // A stored value outside 0 to 127 is clamped for display only: 140 shows as 127 and stays 140
    // until the slider is moved. The callback is set afterwards, so this first SetValue does not
    // write the variable.
    slider->SetValue(float(*velocity < 0 ? 0 : *velocity > 127 ? 127 : *velocity), 3);
    slider->changeCallback = [velocity](UISliderControl* control, ui_action)
    { *velocity = int32_t(std::lround(control->GetValue())); };
    auto* row = new UIElement(HORIZONTAL, nullptr, NO_RESIZE, 0);
    row->AddChild(slider);
    row->AddChild(new UIElement(PRect(0, 0, 1, 1), "previewspacer", 0, 1, kPreviewLargest, 1, 1, 1, 0));
    ground->AddChild(new UILabelGroup("Preview 'note on' velocity:", fCaptionWidth, row));
    return slider;
}

// Makes one row of instrument, device menu and channel menu, and enters its controls in the arrays
// under the role. If the role has a preview track, fControllers gets an entry, otherwise
// fInstruments does.
void PreviewSettingsPage::AddSlot(UIElement* ground, PreviewRole role, const char* name, const char* caption,
                                  uint32_t channelCode, const char* help, SettingsDeliverable deliverable)
{
    const PreviewInstrumentSetting& setting = fEditor.Options().previews[size_t(role)];
    auto* row = new UIElement(HORIZONTAL, name, NO_RESIZE, 0);
    if (Track* track = fEditor.Previews().GetPreviewTrack(role))
    {
        // The slot's own preset, edited in place; the editor hears of each choice by 'PIch'.
        const PMessage template_(FourCC("PIch"));
        auto* controller = new UIInstrumentController(
            name, caption, UIInstrumentController::kOneRow | UIInstrumentController::kNoSaveButton,
            track->GetID(), &template_);
        // The instrument is a member of the track, so the controller must not delete it; borrowed
        // marks that.
        controller->instrument = &track->instrument;
        controller->borrowed = true;
        controller->SetHelpText(help);
        controller->SetLabelWidth(fCaptionWidth);
        controller->SetSizeLimits(10, kPreviewLargest, controller->MinHeight(), controller->MaxHeight(), 0,
                                  0);
        controller->Refresh();
        controller->onChange = [this, role](UIInstrumentController* changed)
        { PreviewInstrumentChosen(role, changed); };
        // A plug-in chosen here is loaded at once; one that fails leaves the slot playing what it did.
        controller->keepOnFailure = true;
        controller->loadChosen = [this, role](Instrument& target, PString* error)
        { return fEditor.Previews().LoadPreviewChoice(role, target, error); };
        // The slot's preset is the slot's own, whatever the library loses.
        controller->retarget = [this, role]() -> Instrument*
        {
            // Looked up afresh at each call instead of reusing the track found above, so a track
            // that has been replaced or removed is not reached through an old pointer.
            Track* slot = fEditor.Previews().GetPreviewTrack(role);
            return slot != nullptr ? &slot->instrument : nullptr;
        };
        fControllers[size_t(role)] = controller;
        row->AddChild(controller);
    }
    else
    {
        // Before the start-up made the preview players there is nothing to edit: the name only.
        const std::string shown =
            setting.instrument.IsEmpty()
                ? std::string("<none>")
                : std::string(setting.instrument.View()) +
                      (setting.group.IsEmpty() ? "" : " (" + std::string(setting.group.View()) + ")");
        // The text is the preset name with its group in brackets: preset "Soft" in group "Keys"
        // reads "Soft (Keys)", and without a group just "Soft".
        auto* instrument = new UIString(shown.c_str(), nullptr, UIString::kTextColor, true);
        instrument->SetName(name);
        instrument->SetHelpText(help);
        fInstruments[size_t(role)] = instrument;
        row->AddChild(new UILabelGroup(caption, fCaptionWidth, instrument));
    }
    row->AddChild(PreviewSpacer(1));

    auto* device =
        new UIMenuField("Device:", "Select", -1, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    device->SetHelpText("Select a MIDI output device for this preview instrument.");
    // In the plug-in the device menu is filled once, here, and is not refilled when it opens.
    if (deliverable == SettingsDeliverable::Plugin)
        FillPreviewDeviceMenu(device);
    else
    {
        // The standalone lists the outputs it knows, asked again at every opening: a port plugged in since
        // shows.
        const uint32_t deviceCode = PreviewDeviceCode(channelCode);
        // Runs again long after AddSlot has returned, so role and code are captured by value, and
        // the slot's setting is read anew to mark the port in use at that moment.
        const auto fill = [this, role, deviceCode](UIMenuField* field)
        {
            const PreviewInstrumentSetting& slot = fEditor.Options().previews[size_t(role)];
            FillPreviewDeviceMenu(field, fEditor.Previews().MIDIOutputChoices(), slot.port.String(),
                                  deviceCode);
        };
        // Filled once straight away, so that the field has its entries before the user first opens
        // it.
        fill(device);
        device->SetBeforeOpen([fill, device](UIPopUp*) { fill(device); });
    }
    fDevices[size_t(role)] = device;
    row->AddChild(device);
    row->AddChild(PreviewSpacer(1));

    auto* channel = new UIMenuField("Channel:", "Select", -1, new UIPopUp(),
                                    UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    channel->SetHelpText("Select MIDI channel for this preview instrument.");
    channel->SetSizeLimits(10, 300, 1, kPreviewLargest, 0, 0);
    // Code and menu must be in the arrays before FillSlotChannels runs, as it finds both by role
    // and returns without doing anything if the menu is null.
    fChannelCodes[size_t(role)] = channelCode;
    fChannels[size_t(role)] = channel;
    FillSlotChannels(role, setting.channel);
    row->AddChild(channel);
    // The row keeps its contents at the left.
    row->AddChild(new UIElement(PRect(0, 0, 1, 1), "previewspacer", 0, 1, kPreviewLargest, 1, 1, 1, 0));
    // Needs both menus in the arrays; with either one missing ShowSlotMenus returns early.
    ShowSlotMenus(role);
    ground->AddChild(row);
}

// The channels offered depend on the kind of the slot's instrument; a slot without a track is
// treated as MIDI. current is the channel to mark as chosen.
void PreviewSettingsPage::FillSlotChannels(PreviewRole role, int32_t current)
{
    UIMenuField* channel = fChannels[size_t(role)];
    if (channel == nullptr) return;
    const Track* track = fEditor.Previews().GetPreviewTrack(role);
    const int32_t kind = track != nullptr ? track->instrument.kind : InstrumentKind::kMIDI;
    FillPreviewChannelMenu(channel->GetPopUp(), kind, current, fChannelCodes[size_t(role)]);
    // The entries were changed in the pop-up directly, so the field has to be told to renew its
    // label.
    channel->UpdateLabel();
}

void PreviewSettingsPage::ShowSlotMenus(PreviewRole role)
{
    UIMenuField* device = fDevices[size_t(role)];
    UIMenuField* channel = fChannels[size_t(role)];
    if (device == nullptr || channel == nullptr) return;
    const PreviewInstrumentSetting& setting = fEditor.Options().previews[size_t(role)];
    const Track* track = fEditor.Previews().GetPreviewTrack(role);
    // Only a MIDI output has a device and channels; a slot that plays through the host shows its channel
    // only.
    const bool midi = track == nullptr || track->instrument.kind == InstrumentKind::kMIDI;
    const bool host = setting.port == PString("Host", -1);
    // Show and Hide nest: each is called only when the state changes.
    const auto showIf = [](UIElement* menu, bool shown)
    {
        if (shown == !menu->IsHidden()) return;
        shown ? menu->Show() : menu->Hide();
    };
    // A MIDI slot on a named port shows both menus, and one on "Host" just the channel. Another
    // kind of instrument hides both, whatever port the setting still holds. Without a track the
    // slot counts as MIDI.
    showIf(device, midi && !host);
    showIf(channel, midi);
}

// Updates the row and then reports the choice; the slot's setting is not written here. The menus
// are refilled before they are shown, and the relayout follows because hiding a menu changes the
// space the row needs.
void PreviewSettingsPage::PreviewInstrumentChosen(PreviewRole role, UIInstrumentController* controller)
{
    if (controller == nullptr || controller->instrument == nullptr) return;
    // The new instrument starts on its first channel, among the channels its kind offers.
    FillSlotChannels(role, 0);
    ShowSlotMenus(role);
    RequestRelayout();
    // The message is handled later, so it carries the role, group and preset name as values and no
    // pointer to the instrument.
    PMessage changed(FourCC("PIch"));
    changed.AddInt32("role", static_cast<int32_t>(role));
    changed.AddString("group", UIInstrumentController::GroupName(controller->instrument).String());
    changed.AddString("preset", controller->instrument->name.String());
    // A page that is not in a window posts to the editor's window instead; if there is none
    // either, the message is dropped.
    if (UIElementWindow* window = Window())
        window->PostToLooper(changed);
    else if (UIWindowBase* editorWindow = fEditor.GetWindow())
        editorWindow->PostToLooper(changed);
}

// Switches off the palette hook, which still holds a copy of the flag's handle and may be called
// after the page is gone.
PreviewSettingsPage::~PreviewSettingsPage()
{
    *fAlive = false;
}

// Reads the word once, so the three controls show the same state. The constructor calls it for the
// first values and the palette hook calls it for later changes.
void PreviewSettingsPage::RefreshChordPreviewOptions()
{
    const int32_t word = PreviewChordSettings().PreviewOptions();
    if (fUseInstrument != nullptr) fUseInstrument->SetValue(InstrumentChoiceOf(word));
    if (fUsePhrase != nullptr) fUsePhrase->SetValue(PhraseChoiceOf(word));
    if (fRootPosition != nullptr)
        fRootPosition->SetValue((word & chord_preview_option::kRootPosition) ? 1 : 0);
}

// The page is not kept here: it passes to the caller, who owns it.
PreviewSettingsPage* GeneratePreviewSettingsPanel(TESKEditor& editor, SettingsDeliverable deliverable)
{
    return new PreviewSettingsPage(editor, deliverable);
}
