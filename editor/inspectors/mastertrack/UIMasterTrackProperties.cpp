// The master track inspector's Properties view: what the current fragment sets itself and what it inherits.
// Its controls' edits are in UIMasterTrackPropertyEdits.cpp.
#include "editor/inspectors/InspectorRows.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIGuitarChordView.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/mastertrack/MasterTrackPropertyControls.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/UILengthController.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/GuitarSetup.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <cstring>

namespace
{
using master_track_properties::kInvalidateEnd;
using master_track_properties::SetEnabled;
using master_track_properties::SetTicked;

constexpr uint32_t kMultipleToken = 0xFF0000;
constexpr int32_t kTextFieldStyle = 227;

const char* const kNamingLabels[] = {"Note Names (C, Dm, Em...) ", "Universal Notation (I, IIm, IIIm...)",
                                     "Traditional Notation (I, ii, iii...)",
                                     "Harmonic Function Notation (S, D, T...)"};

// Values 0 to 2 have labels of their own and any other value gets the fourth. The menu offers just
// the first three, so a composition with naming 3 has no item marked but still shows the harmonic
// function label.
const char* NamingLabel(int32_t naming)
{
    return naming >= 0 && naming <= 2 ? kNamingLabels[naming] : kNamingLabels[3];
}

// The check box without a caption that pairs a value with "my own / inherited".
UICheckBox* BareBox(uint32_t code)
{
    auto* box = new UICheckBox("", code, nullptr, false);
    box->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    return box;
}

// A hidden row gives up its space, which lets the view show or drop a whole property by toggling
// its row alone.
UIElement* Row(const char* name)
{
    auto* row = new UIElement(HORIZONTAL, name, 0, 0);
    row->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    return row;
}

// A field's text from the model, with markup read only where the text has both brackets.
void ShowText(UITextControl* field, const char* text, const char* placeholder)
{
    // Null text counts as empty. The field is written only when its text differs, so a refresh
    // that changes nothing leaves its contents alone, while the placeholder is set each time.
    if (field == nullptr) return;
    const char* shown = text != nullptr ? text : "";
    if (std::strcmp(field->GetText(), shown) != 0) field->SetText(shown, placeholder);
    field->placeholder = placeholder;
}
} // namespace

// Builds the controls and keeps those needed later in members, for UpdateMasterTrackPropertiesView
// to fill and enable. Most start disabled because no fragment has been shown yet. Edits leave
// through messages or through handlers that call this inspector's edit methods.
UIElement* UIMasterTrackInspector::CreateMasterTrackPropertiesView()
{
    auto* view = new UIElement(VERTICAL, "master track properties", 0, 0);
    view->SetGroupKind(2);
    view->SetMargins(viewMargin, viewMargin, viewMargin, viewMargin);
    // One measured width is shared by the captions, so the controls to their right line up
    // whatever the font.
    const float captionWidth =
        static_cast<float>(PFontManager::Get()->StringWidth("Chord Naming:XX", nullptr, nullptr, nullptr));
    // Returns what CaptionAboveWhenNarrow gives back, and this is the element to add to a row and
    // to enable or hide later. The members with "Caption" in their names that come from here hold
    // it, not the inner control.
    const auto labelled = [captionWidth](const char* caption, UIElement* content)
    {
        auto* group = new UILabelGroup(caption, captionWidth, content);
        group->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        return CaptionAboveWhenNarrow(group);
    };

    multipleText = new UIString("Multiple selection!", nullptr, kMultipleToken, false);
    multipleText->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    view->AddChild(multipleText);
    // Hidden through ShowOwn and not by a direct Hide, so that the hiding is recorded and a later
    // ShowOwn can undo it.
    ShowOwn(multipleText, false);

    nameRow = Row("name row");
    nameBox = BareBox(0);
    nameRow->AddChild(nameBox);
    ShowOwn(nameBox, false);
    PMessage nameMessage(FourCC("SSna"));
    nameField = new UITextControl(180, "Name:", captionWidth, kTextFieldStyle, &nameMessage);
    nameField->SetText("", "Name");
    nameField->SetHelpText("Name of this structural unit");
    nameField->SetSizeLimits(10, 64000, nameField->MinHeight(), nameField->MaxHeight(), 1, 0);
    nameField->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    nameField->SetEnabled(false);
    nameRow->AddChild(nameField);
    view->AddChild(nameRow);

    PMessage composerMessage(FourCC("SoCo"));
    composerField = new UITextControl(180, "Composer:", captionWidth, kTextFieldStyle, &composerMessage);
    composerField->SetText("", "Composer");
    composerField->SetHelpText("Name of composer");
    composerField->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    view->AddChild(composerField);

    auto* namings = new UIPopUp();
    // Items are added in the order of their naming values, so an item's index equals its value.
    // The update method relies on this when it marks the item for the current naming.
    for (int32_t naming = 0; naming < 3; ++naming)
    {
        PMessage item(FourCC("Chrd"));
        item.AddInt32("naming", naming);
        namings->AddItem(new UIMenuItem(kNamingLabels[naming], &item, 0, 0));
    }
    namingMenu = new UIMenuField("Chord naming:", "Select", captionWidth, namings,
                                 UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    namingMenu->SetSizeLimits(10, 400, namingMenu->MinHeight(), namingMenu->MaxHeight(), 0, 0);
    // In a panel narrower than the caption and the chosen naming together, the caption goes above.
    namingMenu->WrapLabelWhenNarrow();
    namingMenu->SetHelpText(
        "Select chord naming scheme from one of:\n• Note Names (C, Dm, Em...)\n• Universal "
        "Notation (I, IIm, IIIm...)\n• Traditional Notation (I, ii, iii...)\nThe default "
        "for new compositions can be set under Settings / Miscellaneous / Chords");
    namingMenu->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    view->AddChild(namingMenu);

    guitarSetupButton = new UIButton("['gear'] Edit...", static_cast<const PMessage*>(nullptr), nullptr);
    guitarSetupButton->SetupAsSmallTextButton("");
    guitarSetupButton->SetClickHandler([this](UIButton* button) { OpenGuitarSetup(button); });
    guitarSetupRow = labelled("Guitar setup:", guitarSetupButton);
    view->AddChild(guitarSetupRow);

    // The lock and the menu are created here but placed further down, in the chord rules row. The
    // menu has to exist before FillRuleMenu is called.
    ruleLock = new UIButton("Lock", static_cast<const PMessage*>(nullptr), nullptr);
    ruleLock->SetupAsIconButton(
        FourCC("lock"), FourCC("lock"), false,
        "[b]Chord Rule Lock[/b]\nWhen unlocked, the chord rules will be automatically "
        "set based on the scale.\n(For major and minor scales only)",
        static_cast<int>(PFontManager::ScaleSize(0.5f)), 0.8f, 0, 0);
    ruleLock->SetRounded(0xA30000, static_cast<int>(PFontManager::ScaleSize(0.25f)), false);
    ruleLock->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    ruleLock->SetClickHandler([this](UIButton* button) { LockChanged(button->GetState() != 0); });
    ruleMenu = new UIMenuField("", "Select", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    ruleMenu->SetHelpText(
        "Select rules for chord suggestions and chord progressions.\nMake sure the rules match "
        "the scale.");
    ruleMenu->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    // Runs just before the menu opens and fills it again only if the number of rule sets differs
    // from that at the last fill: with 12 then and 13 now it is rebuilt, with 12 again the items
    // stay.
    ruleMenu->SetBeforeOpen(
        [this](UIPopUp*)
        {
            ChordProgressionRuleDB* rules = GetChordProgressionRuleDB();
            const int32_t count = rules != nullptr ? rules->CountRecords() : 0;
            if (count == ruleSetCount) return;
            // The marked name is copied out before the refill, since FillRuleMenu prepares the
            // items anew and needs the name to put the mark back.
            PString marked;
            for (int i = 0; i < ruleMenu->GetPopUp()->CountItems(); ++i)
                if (UIMenuItem* item = ruleMenu->GetPopUp()->ItemAt(i); item->IsMarked() && item->Message())
                    marked.SetTo(item->Message()->GetString("rulename", 0));
            FillRuleMenu(marked.String());
        });
    // The first fill marks no particular set, but it records the count that the handler above
    // compares with.
    FillRuleMenu(nullptr);

    lengthRow = Row("length row");
    // This box stays hidden and is not kept in a member: a length has no inherited state to tick.
    // The chord and guitar chord rows do the same.
    UICheckBox* lengthBox = BareBox(0);
    lengthRow->AddChild(lengthBox);
    ShowOwn(lengthBox, false);
    lengthCaption = new UIString("Length:", true);
    lengthCaption->SetName("SSlengthstr");
    lengthCaption->SetEnabled(false);
    lengthRow->AddChild(lengthCaption);
    lengthController = new UILengthController(0);
    lengthController->SetName("SSlength");
    lengthController->SetFinestUnit(32);
    lengthController->minimumLength = 32;
    lengthController->maximumLength = 255744;
    lengthController->SetEnabled(false);
    lengthController->onChange = [this](UILengthController* changed) { LengthChanged(changed->Length()); };
    lengthRow->AddChild(lengthController);
    view->AddChild(lengthRow);

    chordRow = Row("chord row");
    UICheckBox* chordBox = BareBox(0);
    chordRow->AddChild(chordBox);
    ShowOwn(chordBox, false);
    chordController = new UIChordController2(15);
    chordController->SetHelpText("Select the chord for this structural unit.");
    chordController->SetEnabled(false);
    chordController->onChange = [this](UIChordController2*) { ChordChanged(); };
    chordCaption = labelled("Chord:", chordController);
    chordRow->AddChild(chordCaption);
    view->AddChild(chordRow);

    guitarChordRow = Row("guitar chord row");
    UICheckBox* guitarBox = BareBox(0);
    guitarChordRow->AddChild(guitarBox);
    ShowOwn(guitarBox, false);
    // Without a song the view starts with no fragment. The handlers below ask for the current song
    // again when they run, because it may no longer be the one shown at this point.
    Song* shown = CurrentSong();
    guitarChordView = new UIGuitarChordView(shown != nullptr ? shown->rootFragment : nullptr, false, false);
    // A new fingering changes the notes, so the tracks and the phrases in that fragment are
    // invalidated first, and only then is the song view laid out and redrawn. A view without a
    // fragment changes nothing.
    guitarChordView->fingeringChanged = [this](UIGuitarChordView* changed)
    {
        Song* song = CurrentSong();
        if (song == nullptr || changed->Fragment() == nullptr) return;
        song->InvalidateTracks(0, kInvalidateEnd, true);
        song->InvalidatePhrasesInFragment(changed->Fragment());
        if (SongView* songView = EditorSongView())
        {
            songView->UpdateLayout(true);
            songView->Invalidate();
        }
    };
    // A change to the setup alone redraws the song view, without invalidating tracks or phrases.
    guitarChordView->setupChanged = [this](UIGuitarChordView*)
    {
        if (SongView* songView = EditorSongView()) songView->Invalidate();
    };
    guitarChordCaption = labelled("Guitar chord:", guitarChordView);
    guitarChordRow->AddChild(guitarChordCaption);
    view->AddChild(guitarChordRow);

    scaleRow = Row("scale row");
    // The scale box and the rules box are given a code and no click handler, so they report by
    // message. The tempo and signature boxes call their override methods directly.
    scaleBox = BareBox(FourCC("frSo"));
    scaleBox->SetHelpText("Check to override higher level scale setting.");
    scaleBox->SetEnabled(false);
    scaleRow->AddChild(scaleBox);
    scaleController = new UIScaleController2(0, 0);
    // Gives the control a valid scale to show even when there is no song to take one from.
    scaleController->SetScale(SongFragment::DefaultScale(), false);
    scaleController->SetEnabled(false);
    scaleController->SetChangeHandler([this](UIScaleController2* changed)
                                      { ScaleChanged(changed->GetScale()); });
    scaleCaption = labelled("Scale:", scaleController);
    scaleRow->AddChild(scaleCaption);
    view->AddChild(scaleRow);

    rulesRow = Row("chord rules row");
    rulesBox = BareBox(FourCC("frRu"));
    rulesBox->SetHelpText("Check to override higher level chord rule setting.");
    rulesBox->SetEnabled(false);
    rulesRow->AddChild(rulesBox);
    // In a panel too narrow for both (a large UI font), the menu goes below the lock.
    auto* rules = new UIFlowRow("chord rules", -1, PFontManager::ScaleSize(0.2f));
    rules->LayOutOneLineAsRow();
    rules->AddChild(ruleLock);
    rules->AddChild(ruleMenu);
    rulesCaption = labelled("Chord rules:", rules);
    rulesRow->AddChild(rulesCaption);
    view->AddChild(rulesRow);

    tempoRow = Row("tempo row");
    tempoBox = BareBox(0);
    tempoBox->SetEnabled(false);
    tempoBox->SetClickHandler([this](UIButton* box) { OverrideTempo(box->GetState() != 0); });
    tempoRow->AddChild(tempoBox);
    tempoController = new UITempoController2(nullptr);
    tempoController->onChange = [this](UITempoController2* changed) { TempoChanged(changed->Tempo()); };
    tempoCaption = labelled("Tempo:", tempoController);
    tempoRow->AddChild(tempoCaption);
    hostTempoBox = new UICheckBox("Host Tempo", static_cast<uint32_t>(0), nullptr, false);
    hostTempoBox->SetSizeLimits(hostTempoBox->MinWidth(), 300, hostTempoBox->MinHeight(),
                                hostTempoBox->MaxHeight(), 0, 0.5f);
    hostTempoBox->SetEnabled(false);
    hostTempoBox->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    hostTempoBox->SetClickHandler([this](UIButton* box) { HostTempo(box->GetState() != 0); });
    tempoRow->AddChild(hostTempoBox);
    view->AddChild(tempoRow);

    signatureRow = Row("signature row");
    signatureBox = BareBox(0);
    signatureBox->SetHelpText("Check to override higher level time signature setting.");
    signatureBox->SetEnabled(false);
    signatureBox->SetClickHandler([this](UIButton* box) { OverrideSignature(box->GetState() != 0); });
    signatureRow->AddChild(signatureBox);
    signatureController = new UISignatureController();
    signatureController->SetHelpText("Time signature");
    signatureController->SetEnabled(false);
    signatureController->onChange = [this](UISignatureController* changed)
    { SignatureChanged(changed->Signature()); };
    signatureCaption = labelled("Signature:", signatureController);
    signatureRow->AddChild(signatureCaption);
    hostSignatureBox = new UICheckBox("Host Signature", FourCC("frHs"), nullptr, false);
    hostSignatureBox->SetSizeLimits(hostSignatureBox->MinWidth(), 320, hostSignatureBox->MinHeight(),
                                    hostSignatureBox->MaxHeight(), 0, 0.5f);
    hostSignatureBox->SetEnabled(false);
    hostSignatureBox->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    hostSignatureBox->SetClickHandler([this](UIButton* box) { HostSignature(box->GetState() != 0); });
    signatureRow->AddChild(hostSignatureBox);
    view->AddChild(signatureRow);

    // Shows the composition's values from the start, before a fragment is chosen. Tempo and
    // signature are the ones in force, not the stored fields, since those can hold markers instead
    // of values.
    if (Song* song = CurrentSong(); song != nullptr && song->rootFragment != nullptr)
    {
        const SongFragment* root = song->rootFragment;
        if (root->HasChord()) chordController->SetChord(&root->chord, false);
        chordController->SetScale(*root->GetScale(), false);
        tempoController->SetTempo(TempoInForce(root));
        signatureController->SetSignature(SignatureInForce(root), false);
    }
    return view;
}

// Shows or hides an element at most once per change by remembering in fOwnHidden which ones it has
// hidden. Two calls to hide followed by one to show make one Hide and one Show; counted directly,
// the element would stay hidden. Elements handled here should not be hidden or shown by other
// means.
void UIMasterTrackInspector::ShowOwn(UIElement* element, bool shown)
{
    // Hiding counts down the tree: only the element's own state is toggled, whatever its parents show.
    if (element == nullptr) return;
    const bool hidden = fOwnHidden.count(element) != 0;
    if (shown && hidden)
    {
        element->Show();
        fOwnHidden.erase(element);
    }
    else if (!shown && !hidden)
    {
        element->Hide();
        fOwnHidden.insert(element);
    }
}

void UIMasterTrackInspector::OpenGuitarSetup(UIButton* button)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    // The panel edits a copy; each change replaces the program-wide setup under its guard, so the fingering
    // search running meanwhile on its worker never reads half a change.
    auto edited = std::make_shared<guitar_setup>(CopyGlobalGuitarSetup());
    // The panel works on the copy through a plain pointer, and the handler's shared pointer keeps
    // that copy alive for as long as the handler exists.
    UIElement* panel = UIGuitarChordView::PrepareGuitarSetupEditor(
        edited.get(), true,
        [edited, alive = std::weak_ptr<int>(fAlive), this](bool tuningOrCapo)
        {
            // The setup is stored first because that needs nothing from the inspector. The pop-up
            // can outlive the inspector, so the alive token is tested before a method is called on
            // it. A change of tuning or capo is passed on as "force".
            SetGlobalGuitarSetup(*edited);
            if (alive.expired()) return;
            FindNewFingeringForAllChordsAsync(tuningOrCapo);
        });
    // The pop-up is anchored to a point, a rectangle without size at the middle of the button's
    // right edge. A button with top 10, bottom 31 and right 120.4 gives the point 120, 21, as
    // std::round takes 20.5 up to 21.
    const PRect frame = button->GetFrame();
    const float middle = std::round((frame.top + frame.bottom) / 2);
    window->OpenPopUpLayer(PRect(std::round(frame.right), middle, std::round(frame.right), middle), 0, panel,
                           false);
}

// A forced call searches again whatever the setup says; otherwise its updateAllChords option
// decides. If no search is wanted, or no updater is set, the window is just redrawn.
void UIMasterTrackInspector::FindNewFingeringForAllChordsAsync(bool force)
{
    // The fingerings are searched on the song view's worker from copies and written back on the window
    // thread; without a song view there is nothing showing them to update.
    if ((force || CopyGlobalGuitarSetup().updateAllChords) && UIGuitarChordView::AllChordsUpdater())
        UIGuitarChordView::AllChordsUpdater()();
    else if (fEditor != nullptr && fEditor->GetWindow() != nullptr)
        fEditor->GetWindow()->RedrawAll();
}

// Makes the rest of the program follow fingerings that have already been written to the song. The
// tracks are invalidated before the broadcast, so listeners that react to it do not meet tracks
// still counted as valid.
void UIMasterTrackInspector::GuitarFingeringsUpdated()
{
    Song* song = CurrentSong();
    if (song == nullptr) return;
    song->InvalidateTracks(0, kInvalidateEnd, true);
    Broadcast("FragmentDataChanged", nullptr, currentFragment, 0, nullptr, true);
    fEditor->Do("All chords updated to new guitar setup");
    if (SongView* songView = EditorSongView())
        songView->Invalidate();
    else if (fEditor->GetWindow() != nullptr)
        fEditor->GetWindow()->RedrawAll();
}

// Looks the view up on each call and does not keep it, because the song editor may come and go.
// Null is a normal result that callers have to test for.
SongView* UIMasterTrackInspector::EditorSongView() const
{
    Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr;
    auto* songEditor =
        bus != nullptr ? dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor")) : nullptr;
    return songEditor != nullptr ? songEditor->GetSongView() : nullptr;
}

// Returns renderer 0 only while it is playing. Null can mean no editor, no renderer or one that is
// stopped, so a caller that gets a pointer knows playback is running.
RTSongRenderer* UIMasterTrackInspector::PlayingRenderer() const
{
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->GetHub() : nullptr;
    RTSongRenderer* renderer = hub != nullptr ? hub->GetRenderer(0) : nullptr;
    return renderer != nullptr && renderer->IsPlaying() ? renderer : nullptr;
}

// Sends the note-off request for each track in the list, skipping empty entries. Without a
// renderer there is nothing to silence.
void UIMasterTrackInspector::SilenceAllTracks(Song* song)
{
    AudioRenderer* renderer = fEditor != nullptr ? fEditor->GetAudioRenderer() : nullptr;
    if (renderer == nullptr || song == nullptr) return;
    for (Track* track : song->tracks)
        if (track != nullptr) renderer->TrackAllNotesOff(track);
}

// Rebuilds the items and marks the named set; null marks by an empty name. The choices send
// 'rul2', which keeps them apart from the 'rul+' items of the menu for adding chords. The stored
// count must be renewed with each fill, or the menu would be rebuilt each time it opens.
void UIMasterTrackInspector::FillRuleMenu(const char* marked)
{
    if (ruleMenu == nullptr) return;
    PMessage item(FourCC("rul2"));
    item.target = this;
    ChordProgressionRuleDB* rules = GetChordProgressionRuleDB();
    PrepareRuleSetMenu(ruleMenu->GetPopUp(), rules, item, marked != nullptr ? marked : "", true);
    ruleSetCount = rules != nullptr ? rules->CountRecords() : 0;
    ruleMenu->UpdateLabel();
}

// Works from general to particular: which rows the level shows, then the values, then what the
// fragment sets itself, and last the exceptions for the composition. Later calls deliberately
// replace states set earlier, for example the scale control is enabled first and then limited to
// an own scale, so the order of the blocks matters.
void UIMasterTrackInspector::UpdateMasterTrackPropertiesView()
{
    if (propertiesView == nullptr) return;
    Song* song = CurrentSong();
    if (selection.CountItems() >= 2)
    {
        char text[96];
        // The fixed text has a little over 50 characters and an int adds at most 11, so the line
        // fits in 96 bytes.
        std::snprintf(text, sizeof text, "Multiple (%d) chords selected! Editing the first one...",
                      static_cast<int>(selection.CountItems()));
        multipleText->SetText(text);
        ShowOwn(multipleText, true);
    }
    else
    {
        ShowOwn(multipleText, false);
        // Only a single selected chord becomes the current fragment here. With none or several
        // selected, the fragment set before stays current.
        if (selection.CountItems() == 1) currentFragment = selection.ItemAt(0);
    }
    // Both host boxes are shown first so that they remain visible, though disabled, when there is
    // no fragment. For a fragment below the composition they are hidden again further down.
    ShowOwn(hostTempoBox, true);
    ShowOwn(hostSignatureBox, true);

    // Without a song the current fragment is ignored even if it is set, so the code below can use
    // the song and the fragment without further tests.
    SongFragment* fragment = song != nullptr ? currentFragment : nullptr;
    if (fragment == nullptr)
    {
        ShowText(nameField, "", "Name");
        ShowText(composerField, "", "Composer");
        lengthController->SetLength(256, false, 0);
        chordController->SetChord(nullptr, false);
        guitarChordView->SetFragment(nullptr);
        SetEnabled(guitarChordView, false);
        SetEnabled(guitarChordCaption, false);
        // The list names its element type because the controls are of different classes and no
        // common type could be deduced from the braces. The casts in the next loop serve the same
        // purpose.
        for (UIElement* element : std::initializer_list<UIElement*>{
                 nameField,           composerField,    namingMenu,   ruleLock,        ruleMenu,
                 lengthCaption,       lengthController, chordCaption, chordController, scaleBox,
                 scaleCaption,        scaleController,  rulesBox,     rulesCaption,    tempoBox,
                 tempoCaption,        tempoController,  hostTempoBox, signatureBox,    signatureCaption,
                 signatureController, hostSignatureBox})
            SetEnabled(element, false);
        for (UIButton* box :
             {static_cast<UIButton*>(rulesBox), static_cast<UIButton*>(scaleBox),
              static_cast<UIButton*>(tempoBox), static_cast<UIButton*>(signatureBox), ruleLock,
              static_cast<UIButton*>(hostTempoBox), static_cast<UIButton*>(hostSignatureBox)})
            SetTicked(box, false);
        return;
    }

    SongFragment* root = song->rootFragment;
    const bool isRoot = fragment->level == 0;
    PString effectiveRule;
    // The name that applies to this fragment, which can come from a higher level when its own
    // ruleSetName is empty. The menu marks it so that an inherited set is visible too; the
    // composition marks its own name.
    fragment->GetRuleSetName(effectiveRule);
    if (!isRoot)
    {
        ShowOwn(composerField, false);
        nameField->SetLabel("Name:");
        ShowOwn(nameBox, true);
        ShowOwn(namingMenu, false);
        ShowOwn(guitarSetupRow, false);
        ShowOwn(ruleMenu, true);
        FillRuleMenu(effectiveRule.String());
        ShowOwn(rulesBox, true);
        ShowOwn(ruleLock, true);
        ShowOwn(scaleBox, true);
        ShowOwn(tempoBox, true);
        ShowOwn(signatureBox, true);
    }
    else
    {
        ShowOwn(composerField, true);
        SetEnabled(composerField, true);
        nameField->SetLabel("Title:");
        ShowOwn(nameBox, false);
        ShowOwn(namingMenu, true);
        SetEnabled(namingMenu, true);
        // A negative value means no naming was chosen and is shown as 0, note names.
        const int32_t naming = fragment->chordNaming < 0 ? 0 : fragment->chordNaming;
        for (int i = 0; i < namingMenu->GetPopUp()->CountItems(); ++i)
            namingMenu->GetPopUp()->ItemAt(i)->SetMarked(i == naming);
        namingMenu->SetLabel(NamingLabel(naming));
        ShowOwn(guitarSetupRow, true);
        ShowOwn(ruleMenu, true);
        FillRuleMenu(fragment->ruleSetName.String());
        ShowOwn(ruleLock, true);
        ShowOwn(rulesBox, false);
        ShowOwn(scaleBox, false);
        ShowOwn(tempoBox, false);
        ShowOwn(signatureBox, false);
    }

    // The level decides which rows appear: level 1 has a name only, level 2 a name and a length,
    // and level 3 and deeper a length, a chord and a guitar chord. At level 2 the name can be
    // edited only if lines can be renamed.
    ShowOwn(nameRow, fragment->level <= 2);
    SetEnabled(nameField, fragment->level != 2 || SongFragment::LinesCanBeRenamed());
    ShowOwn(lengthRow, fragment->level >= 2);
    SetEnabled(lengthController, fragment->level >= 2);
    SetEnabled(lengthCaption, fragment->level >= 2);
    SetEnabled(scaleController, true);
    ShowOwn(chordRow, fragment->level >= 3);
    SetEnabled(chordCaption, fragment->level >= 3);
    ShowOwn(guitarChordRow, fragment->level >= 3);
    SetEnabled(guitarChordCaption, fragment->level >= 3);
    SetEnabled(guitarChordView, fragment->level >= 3);
    // Only a chord slot's fingering is shown; a part or line keeps the view from searching for nothing.
    guitarChordView->SetFragment(fragment->level >= 3 ? fragment : nullptr);
    guitarChordView->Invalidate();

    // Only a plug-in has a host whose tempo the parts and lines follow; the standalone's composition
    // following the program's tempo leaves them free to set their own.
    const bool followsHost = root->tempo == -2.0f && fEditor != nullptr && fEditor->GetUnit() != nullptr;
    // With a root tempo of -2 in a plug-in, a part gets false here and the composition true, so
    // following the host can be switched off only at the top. In every other case the result is
    // true.
    const bool tempoEditable = !followsHost || isRoot;
    for (UIElement* element : std::initializer_list<UIElement*>{hostTempoBox, hostSignatureBox,
                                                                tempoController, tempoBox, tempoCaption})
        SetEnabled(element, tempoEditable);
    SetEnabled(signatureController, true);
    SetEnabled(signatureCaption, true);
    SetEnabled(signatureBox, true);
    ShowOwn(hostTempoBox, isRoot);
    ShowOwn(hostSignatureBox, isRoot);
    SetEnabled(scaleBox, true);
    SetEnabled(scaleCaption, true);
    SetEnabled(rulesBox, true);

    ShowText(nameField, fragment->GetName().String(), "Name");
    ShowText(composerField, song->composer.String(), "Composer");
    lengthController->SetLength(fragment->length, false, 0);

    // An inherited scale is shown but cannot be edited; ticking the box is what gives the fragment
    // its own. The composition has nothing to inherit from, so its control stays enabled.
    const bool ownScale = fragment->HasScale();
    scaleController->SetScale(ownScale ? fragment->scale : *fragment->GetScale(), false);
    SetTicked(scaleBox, ownScale);
    SetEnabled(scaleController, ownScale || isRoot);
    SetEnabled(scaleCaption, ownScale || isRoot);

    // The composition counts as having its own rules even when its name is empty. For other
    // fragments an empty name means inherited, which disables the menu and the lock and shows the
    // lock as open.
    const bool ownRules = !fragment->ruleSetName.IsEmpty() || isRoot;
    SetTicked(rulesBox, ownRules);
    SetEnabled(ruleMenu, ownRules);
    SetEnabled(rulesCaption, ownRules);
    SetTicked(ruleLock, ownRules && fragment->ruleSetOverride);
    SetEnabled(ruleLock, ownRules);

    const Scale* scaleInForce = fragment->GetScale();
    // The control gets the scale in force, own or inherited, as the context for the chord.
    chordController->SetScale(*scaleInForce, false);
    chordController->SetChord(fragment->GetChord(), false);
    // GetChord also supplies a chord to show when the slot has none of its own, so the control can
    // be edited only where HasChord is true.
    SetEnabled(chordController, fragment->level >= 3 && fragment->HasChord());

    tempoController->SetTempo(TempoInForce(fragment));
    // The stored tempo has three cases. At 120 the override box is ticked and the field can be
    // edited; at -2 both boxes are ticked and the field is locked, since the host sets the tempo;
    // at another value, such as 0, neither is ticked and the inherited tempo is shown. The field
    // displays the tempo in force in all three.
    if (fragment->tempo > 0)
    {
        SetTicked(tempoBox, true);
        SetEnabled(tempoController, true);
        SetEnabled(tempoCaption, true);
        SetTicked(hostTempoBox, false);
        SetEnabled(hostTempoBox, true);
    }
    else if (fragment->tempo == -2.0f)
    {
        SetTicked(tempoBox, true);
        SetTicked(hostTempoBox, true);
        SetEnabled(hostTempoBox, true);
        SetEnabled(tempoController, false);
    }
    else
    {
        SetTicked(tempoBox, false);
        SetEnabled(tempoController, false);
        SetEnabled(tempoCaption, false);
        SetTicked(hostTempoBox, false);
    }

    signatureController->SetSignature(SignatureInForce(fragment), false);
    // The same three cases as for the tempo: an own signature, the marker for the host's, or an
    // inherited one. The host box is enabled or disabled in each branch, which replaces the state
    // it was given together with the tempo controls.
    if (fragment->signature.IsValid())
    {
        SetTicked(signatureBox, true);
        SetEnabled(signatureController, true);
        SetEnabled(signatureCaption, true);
        SetTicked(hostSignatureBox, false);
        SetEnabled(hostSignatureBox, true);
    }
    else if (fragment->signature.IsExternalMarker())
    {
        SetTicked(signatureBox, true);
        SetTicked(hostSignatureBox, true);
        SetEnabled(hostSignatureBox, true);
        SetEnabled(signatureController, false);
    }
    else
    {
        SetTicked(signatureBox, false);
        SetEnabled(signatureController, false);
        SetEnabled(signatureCaption, false);
        SetTicked(hostSignatureBox, false);
        SetEnabled(hostSignatureBox, false);
    }

    // This has to come last, because the branches above may have unticked a box or disabled a
    // caption for the composition. Its override boxes are hidden, but they are still kept ticked
    // and disabled so that their state agrees with the rule.
    if (isRoot)
    {
        // The composition always defines its scale, tempo and signature.
        for (UIButton* box : {static_cast<UIButton*>(scaleBox), static_cast<UIButton*>(signatureBox),
                              static_cast<UIButton*>(tempoBox)})
        {
            SetTicked(box, true);
            SetEnabled(box, false);
        }
        SetEnabled(scaleCaption, true);
        SetEnabled(chordCaption, true);
        SetEnabled(tempoCaption, true);
    }
}
