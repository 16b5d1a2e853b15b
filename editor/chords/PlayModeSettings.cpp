/*
 * Builds the play mode settings as one tree of elements: a vertical root with four sections, a
 * small gap after each. The check box and the track menu read their first state from the editor
 * and write back through handlers, while two further options are controls made from descriptor
 * strings over preference fields. The handlers hold the editor by reference, so it has to outlive
 * the returned tree. The track menu is filled once while building and again before it opens, so it
 * follows the song's current tracks.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/UIVirtualKeyboardPanel.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"

namespace
{
constexpr uint32_t kPlayModeHeadingToken = 0xF30000;
constexpr uint32_t kPlayModeTextToken = 0xFF0000;
constexpr uint32_t kPlayModeOptionToken = 0xC00000;

// The range ends at 8, and 8/64 is the 1/8 shown for that end.
constexpr const char* kEarlyStartDescriptor =
    "Quantized early start:[NONE  %.0f/64  1/8]{0,8,1}('Start the first melody note immediately if triggered "
    "within this time after the previous quantization boundary.\nSubsequent notes remain quantized.')";
// The number after each name is the value that goes with it, so a choice that is moved or reworded
// has to keep its number.
constexpr const char* kSectionChangeDescriptor =
    "When left-hand section changes:[{Continue melody phrase=0}{Restart melody phrase using the same "
    "offset=1}{Play back melody phrase from the beginning=2}]('Option for continuing or retriggering the "
    "melody phrase when the left key changes')";

// A heading in the chord-symbol font over its description.
UIElement* PlayModeSection(const char* heading, const char* text)
{
    auto* section = new UIElement(VERTICAL, heading, 0, 0);
    // The font may be null; the heading is then built with a null font and there is nothing to
    // release. Otherwise the reference is given back as soon as the heading has been built with
    // it.
    PFont* font = PFontManager::Get()->GetChordFont();
    section->AddChild(new UIString(heading, font, kPlayModeHeadingToken, false));
    if (font != nullptr) font->Release();
    section->AddChild(new UIString(text, nullptr, kPlayModeTextToken, true));
    return section;
}

// An empty element used as a spacer. Its minimum and maximum sizes are equal, so the layout cannot
// stretch or squeeze the distance between sections.
UIElement* PlayModeGap()
{
    const float gap = 0.2f * PFontManager::ScaleSize(1.0f);
    return new UIElement(PRect{0, 0, 1, gap}, "gap", 0, 1, 1, gap, gap, -2, 0);
}

// Rebuilds the whole list. Clearing it first lets the function run again on the same menu without
// doubling entries, and without a song the menu stays empty.
void FillMelodyTracks(TESKEditor& editor, UIPopUp* popUp)
{
    popUp->RemoveAllItems();
    Song* song = editor.GetSong();
    if (song == nullptr) return;
    // Only track types numbered below the guitar chord type are offered, and the two preview
    // tracks are left out by id. Each item carries its track id, which the menu's handler stores
    // when the item is picked.
    for (Track* track : song->tracks)
        if (track != nullptr && track->type < Track::kTypeGuitarChords &&
            track->id != Track::kPreviewTrackId && track->id != Track::kPreviewTrackId2)
            popUp->AddItem(new UIMenuItem(track->GetDisplayName().String(), PValue(track->id)))
                ->SetMarked(track->id == song->liveInputTrackId);
}
} // namespace

// Returns the root with all sections attached to it.
UIElement* PreparePlayModeSettings(TESKEditor& editor)
{
    const float margin = 1.5f * PFontManager::ScaleSize(1.0f);
    auto* root = new UIElement(VERTICAL, "play mode settings", 0, 0);
    root->SetMargins(margin, margin, margin, margin);

    root->AddChildren(
        PlayModeSection("Normal playback",
                        "Set the keyboard split point and octave offset in the 'Live Mode' settings"),
        PlayModeGap());

    UIElement* scale = PlayModeSection("Scale mode", "Only the scale notes are played");
    auto* nearest = new UICheckBox("Play the nearest scale note for non-scale notes",
                                   static_cast<uint32_t>(0), nullptr, false);
    nearest->SetName("nearest scale note");
    nearest->SetLabelStyle(kPlayModeOptionToken, kPlayModeOptionToken);
    // The stored mode is loaded before the click handler is attached, so loading it cannot write
    // back to the live settings. Any mode other than 0 shows as checked.
    nearest->SetState(editor.Live().LiveScaleMode() != 0 ? 1 : 0);
    nearest->SetClickHandler([&editor](UIButton* box)
                             { editor.Live().SetLiveScaleMode(box->GetState() > 0 ? 1 : 0); });
    scale->AddChild(nearest);
    root->AddChildren(scale, PlayModeGap());

    root->AddChildren(
        PlayModeSection(
            "'Scale from chord' notes on white keys",
            "A scale is created from the active chord (e.g. an '[b]A minor[/b]' scale from an "
            "[b]Am[/b] chord)\nand scale notes are mapped to white keys from C. C is always the "
            "chord root note\nE is the (major or minor) 3rd, G is the 5th, A is the 6th, B is the "
            "7th..."),
        PlayModeGap());

    UIElement* phrase = PlayModeSection(
        "Phrase mode",
        "Phrases placed on a melody track are played, mapped to the keys from the split\npoint, using the "
        "master track chords played by the left hand.\nYou need to mute the melody track not to be played by "
        "the left hand.\nE.g. for C4 as the split point, C4 plays the first phrase, C#4 the second one, "
        "etc.");
    // The handler runs when a track is picked; the item's data is the track id put there by
    // FillMelodyTracks.
    auto* tracks = new UIMenuField("", "", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                   [&editor](UIMenuField*, UIMenuItem* item)
                                   {
                                       // The song is fetched at the time of the choice and not
                                       // captured, so the handler works on whichever song is then
                                       // current.
                                       Song* song = editor.GetSong();
                                       if (song == nullptr || item == nullptr) return;
                                       {
                                           // The track id and the phrase runs that depend on it
                                           // change under one lock, so code that takes the same
                                           // lock never meets the new id with the old runs. The
                                           // inner block releases the lock before the keyboard is
                                           // recoloured.
                                           PAutoLock guard(song->trackLock);
                                           song->liveInputTrackId = item->GetData()->GetInt32();
                                           song->UpdateLivePhraseRuns();
                                       }
                                       // The phrase keys follow the new phrase count.
                                       editor.Keyboard().RefreshVirtualKeyboardColours();
                                   });
    tracks->SetName("melody track");
    tracks->SetHelpText(
        "Track containing melody phrases.\nEach phrase is mapped to a MIDI key from the keyboard "
        "split point.");
    tracks->SetBeforeOpen([&editor](UIPopUp* popUp) { FillMelodyTracks(editor, popUp); });
    // This first filling has to come before UpdateLabel, so that the marked track is there when
    // the closed menu's label is made.
    FillMelodyTracks(editor, tracks->GetPopUp());
    tracks->UpdateLabel();
    phrase->AddChild(new UILabelGroup("Melody phrases taken from track:", -1, tracks));
    EditorPreferences& preferences = editor.Preferences();
    // The control may come back null; the option is then left out and the rest of the section
    // stands.
    if (UIElement* early = CreateUIElementFor(preferences.right_hand_latency_compensation_1_per_64,
                                              kEarlyStartDescriptor, {}))
        phrase->AddChild(early);
    // A change made in this control is passed on at once by PublishRealTimePreferences, with no
    // need to close the settings.
    if (UIElement* change = CreateUIElementFor(
            preferences.right_hand_left_section_change_melody_option, kSectionChangeDescriptor,
            [&editor](UIElement*) { editor.Live().PublishRealTimePreferences(); }))
        phrase->AddChild(change);
    root->AddChildren(phrase, PlayModeGap());
    return root;
}
