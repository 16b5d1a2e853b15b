/*
 * Runs the structure bar, which shows one fragment of the song and edits its scale, tempo and time
 * signature. Messages and link clicks settle which node fInspected points at; ShowFragment then
 * fills the links and ShowFragmentControls the three controls. A change made in a control goes the
 * other way: the handler takes the song lock, writes to the fragment, marks what depends on it,
 * unlocks, records an undo step and broadcasts the change. The inspector reaches the song view,
 * timeline and master track panel through function members that RegisterStructureInspector fills
 * in, so an unset or empty hook has to be tolerated.
 */
#include "editor/inspectors/UIStructureInspector.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/EditorScenes.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/UIStructureView.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/FourCC.h"
#include "framework/LocaleFreeNumbers.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/AudioRenderer.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace
{
constexpr uint32_t kBarButtonToken = 0xA30000; // "SVG button hover color"
constexpr uint32_t kLinkFlagsOfALabel = 0xA;
// The context name the master track inspector registers under.
constexpr const char* kMasterTrackInspectorName = "MasterTrack";
constexpr const char* kSongBusyText = "The song is busy: nothing was changed.";

// Broadcast topics arrive as "<sender>:<name>"; the name is what follows the sender's part.
bool StructureTopicIs(const char* topic, std::string_view name)
{
    // The size test comes first because the subtraction below it is unsigned and would wrap for a
    // topic shorter than the name. The colon test keeps longer names from matching by their
    // ending: "Structure:SongChanged" has ':' at index 21 - 11 - 1 = 9 and matches "SongChanged",
    // while "MySongChanged" has 'y' there and does not.
    const std::string_view text(topic);
    if (text == name) return true;
    return text.size() > name.size() && text.substr(text.size() - name.size()) == name &&
           text[text.size() - name.size() - 1] == ':';
}

UIElement* StructureGroup(int32_t kind, const char* name)
{
    auto* group = new UIElement(kind, name, 0, 0);
    group->SetSpacing(0);
    return group;
}

// Each run of the row's children up to (and with) the given last indices stays on one line.
void KeepRunsTogether(UIFlowRow* row, std::initializer_list<int> lasts)
{
    // The indices must ascend, since each run starts one past the end of the previous one. With
    // {3, 5, 7} the children 0-3, 4-5 and 6-7 form runs: 0, 1, 2, 4 and 6 are tied to their
    // successor. The last child of a run is left untied, which is where the row may break. Adding
    // or removing a child in a row means recounting the list passed here.
    int first = 0;
    for (const int last : lasts)
    {
        for (int i = first; i < last; ++i)
            row->KeepWithNext(row->ChildAt(i));
        first = last + 1;
    }
}

UIElement* StructureSpacer(float width)
{
    return new UIElement(PRect{0, 0, width, 1}, "spacer", 0, width, width, 1, 1, 0, 0);
}

UIButton* StructureBarButton(const char* label, uint32_t icon, const char* help, float scale, int radius,
                             std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetupAsIconButton(icon, icon, true, help, 0, scale, 0xA00000, 0xA10000);
    button->SetRounded(kBarButtonToken, radius, false);
    // The help text doubles as the element's name, so rewording it also changes the name by which
    // the button can be looked up.
    button->SetName(help);
    return button;
}

void SetShown(UIElement* element, bool shown)
{
    // Show and Hide are called on a real change of state alone, so showing another fragment of the
    // same level leaves the visible elements untouched. A null element is accepted and ignored.
    if (element == nullptr) return;
    if (shown && element->IsHidden())
        element->Show();
    else if (!shown && !element->IsHidden())
        element->Hide();
}

void SetEnabledInvalidating(UIElement* element, bool enabled)
{
    // Without a change of state nothing is redrawn. The window test matters while
    // CreateStructureBar fills the controls, because the bar it is building has not yet been
    // handed to its caller and placed in a window.
    if (element == nullptr || element->IsEnabled() == enabled) return;
    element->SetEnabled(enabled);
    if (element->Window() != nullptr) element->Invalidate();
}

// The part (level 1) or line (level 2) that holds fragment; null above it.
SongFragment* HoldingFragment(SongFragment* fragment, int level)
{
    // The walk begins at the node itself, so a part asked for level 1 returns itself, and a node
    // deep inside a line finds that line at level 2. A null start gives null.
    for (SongFragment* node = fragment; node != nullptr; node = node->parent)
        if (node->level == level) return node;
    return nullptr;
}

// The node's own scale exists (a name and intervals); it is in force when its active mark is set as well.
bool HasOwnScale(const SongFragment* fragment)
{
    // Looks at the stored scale regardless of its active mark, so a scale that was switched off
    // still counts here. ScaleOverride relies on that to bring the old choice back.
    return !fragment->scale.name.IsEmpty() && fragment->scale.intervals.Count() > 0;
}

bool IsOwnScaleInForce(const SongFragment* fragment)
{
    return fragment->HasScale();
}
} // namespace

UIStructureInspector::UIStructureInspector(Context* parent, TESKEditor* editor)
    : UIInspector(parent, "Structure", 1), fEditor(editor)
{
    // Bound after the context read its state: the stored values are read here, and saved with the state.
    const struct
    {
        int16_t* member;
        const char* key;
        int16_t value;
    } settings[] = {{&introBars, "intro_bars", 0},
                    {&barsPerLine, "bars_per_line", 4},
                    {&linesPerPart, "lines_per_part", 4},
                    {&useOneLongLine, "use_one_long_line", 0}};
    for (const auto& setting : settings)
    {
        // Binding ties the member to its key, but the value is fetched separately below. A nonzero
        // result from FindInt16 means the lookup failed, and the default is put back in case the
        // variable was touched.
        Binding(this, setting.member, setting.key, setting.value);
        int16_t stored = setting.value;
        if (EffectiveState()->FindInt16(setting.key, &stored) != 0) stored = setting.value;
        *setting.member = stored;
    }
    // The panel's fields keep their ranges whatever a settings file holds.
    introBars = std::clamp<int16_t>(introBars, 0, 32);
    // A stored 0 becomes 1 and a stored 500 becomes 128. The lower bound of 1 here and for
    // linesPerPart keeps both counts usable as a step or a divisor.
    barsPerLine = std::clamp<int16_t>(barsPerLine, 1, 128);
    linesPerPart = std::clamp<int16_t>(linesPerPart, 1, 32);
    useOneLongLine = useOneLongLine != 0 ? 1 : 0;
    // These two are not bound to the state like the four settings above, so the destructor has to
    // write them back itself.
    showTimecode = EffectiveState()->GetInt32("show_timecode", 1);
    showLength = EffectiveState()->GetInt32("show_length", 1);
    title = "Structure";
    for (const char* name :
         {"ActiveViewChanged", "FragmentDataChanged", "SongStructureChanged", "TrackContentsChanged"})
    {
        // The base class may already have declared some of these names, so the existing list is
        // searched before one is added and no notification is declared twice.
        bool declared = false;
        for (int i = 0; i < CountNotifications(); ++i)
            declared = declared || std::strcmp(NotificationAt(i), name) == 0;
        if (!declared) AddNotification(name);
    }
    // The subscriptions differ from the notifications above: ActiveViewChanged is sent but not
    // listened to, while selection and song changes are listened to but not declared. A topic
    // added here also needs its branch in MessageReceived.
    for (const char* name : {"FragmentDataChanged", "FragmentDataChanged/NameChanged",
                             "FragmentSelectionChanged", "SongStructureChanged", "SongChanged"})
        Subscribe(name);

    // The text goes through "%s" because it can contain a scale's name, and a percent sign in it
    // would otherwise be read as a format directive.
    recordUndo = [this](const char* text)
    {
        if (fEditor != nullptr) fEditor->Do("%s", text);
    };
    // Host tempo is a property of the whole song: the root's tempo being exactly -2 turns it on. A
    // missing song or root counts as off.
    hostTempoMode = [this]
    {
        Song* song = CurrentSong();
        return song != nullptr && song->GetRootFragment() != nullptr &&
               song->GetRootFragment()->tempo == -2.0f;
    };
}

UIStructureInspector::~UIStructureInspector()
{
    // The old field is taken out before the current value is added, so the earlier value does not
    // stay in the state beside the new one.
    PMessage* state = EffectiveState();
    state->RemoveName("show_timecode");
    state->AddInt32("show_timecode", showTimecode);
    state->RemoveName("show_length");
    state->AddInt32("show_length", showLength);
}

// ---- surroundings

Song* UIStructureInspector::CurrentSong() const
{
    return fEditor != nullptr ? fEditor->GetSong() : nullptr;
}

Song* UIStructureInspector::LockSong()
{
    // Null comes back both when there is no song and when the lock is refused, and the error is
    // shown in the second case alone. The handlers below treat null as "do nothing" and return
    // before touching the fragment. Each successful call must be paired with UnlockSong.
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    // A refused lock changes nothing, and says so rather than leaving the user to wonder.
    if (song == nullptr && CurrentSong() != nullptr)
        if (UIWindowBase* window = EditorWindow()) UIWindowBase::ShowErrorFeedback(window, kSongBusyText);
    return song;
}

void UIStructureInspector::UnlockSong(Song* song)
{
    if (song != nullptr) TESKEditor::UnlockSong(song);
}

UIWindowBase* UIStructureInspector::EditorWindow() const
{
    return fEditor != nullptr ? fEditor->GetWindow() : nullptr;
}

void UIStructureInspector::Record(const char* text)
{
    if (recordUndo) recordUndo(text);
}

void UIStructureInspector::BroadcastStructure(SongFragment* object, bool includeSelf)
{
    Broadcast("SongStructureChanged", nullptr, object, 0, nullptr, includeSelf);
}

void UIStructureInspector::BroadcastData(SongFragment* object)
{
    // The last argument leaves this inspector out of its own broadcast. That is why the override
    // handlers update their controls directly instead of waiting for MessageReceived to do it.
    Broadcast("FragmentDataChanged", nullptr, object, 0, nullptr, false);
}

void UIStructureInspector::BroadcastActiveView(SongFragment* fragment)
{
    Broadcast("ActiveViewChanged", nullptr, fragment, 0, nullptr, false);
}

SongFragment** UIStructureInspector::ActiveViewSlot()
{
    // The hook may be unset, or set and still return null when there is no song editor context.
    // Both cases end at the inspector's own slot, so callers get a pointer they can dereference,
    // though the fragment in it may be null.
    if (activeView)
        if (SongFragment** slot = activeView()) return slot;
    return &fOwnActiveView;
}

void UIStructureInspector::Refresh()
{
    if (refreshSongView) refreshSongView();
}

bool UIStructureInspector::HoldDrawing()
{
    UIWindowBase* window = EditorWindow();
    if (window == nullptr) return false;
    // A refused lock is not waited for: the views change without it.
    return window->TryLockWindow();
}

void UIStructureInspector::ReleaseDrawing(bool locked)
{
    UIWindowBase* window = EditorWindow();
    if (window == nullptr) return;
    // The container is redrawn only while the window still contains it, and before the unlock, so
    // the changed views and the redraw request belong to the same locked stretch.
    if (fDiagramContainer != nullptr && window->ContainsElement(fDiagramContainer))
        fDiagramContainer->Invalidate();
    if (locked) window->UnlockWindow();
}

void UIStructureInspector::MarkSong(Song* song)
{
    if (song != nullptr) song->InvalidateAll();
}

void UIStructureInspector::MarkPositions(Song* song)
{
    if (song != nullptr) song->SetStructureChanged(false);
}

void UIStructureInspector::InvalidateAndSilence(Song* song)
{
    if (song == nullptr) return;
    // Called with the song locked, after the scale has changed. Marking the tracks makes their
    // contents be worked out again, and the note-offs end what is still sounding from the old
    // scale. Without a renderer the marking still takes place.
    song->InvalidateTracks(0, Song::kWholeSongEnd, true);
    AudioRenderer* renderer = fEditor != nullptr ? fEditor->GetAudioRenderer() : nullptr;
    if (renderer != nullptr)
        for (int i = 0; i < song->tracks.CountItems(); ++i)
            renderer->TrackAllNotesOff(song->tracks.ItemAt(i));
}

// ---- messages

bool UIStructureInspector::MessageReceived(PMessage* message)
{
    Song* song = CurrentSong();
    SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    const uint32_t what = message->what;
    if (what == FourCC("Key0") || what == FourCC("CKy0"))
    {
        if (root != nullptr) BroadcastActiveView(root);
        return true;
    }
    // Clearing the low byte compares the first three characters, leaving the last one to be read
    // as a digit. "Key3" therefore asks for the third line and "CKy3" for the third part, taken as
    // item 2 of the collected list. Zero was dealt with above and selects the root.
    const bool lines = (what & 0xFFFFFF00u) == (FourCC("Key0") & 0xFFFFFF00u);
    const bool parts = (what & 0xFFFFFF00u) == (FourCC("CKy0") & 0xFFFFFF00u);
    const int digit = static_cast<int>(what & 0xFF) - '0';
    if ((lines || parts) && digit >= 1 && digit <= 9)
    {
        if (root == nullptr) return true;
        SongFragment::List found;
        root->CollectByLevel(found, lines ? 2 : 1, lines ? 2 : 1, nullptr);
        // A digit beyond the number of lines or parts broadcasts nothing, yet the message still
        // counts as handled.
        if (digit <= found.CountItems()) BroadcastActiveView(found.ItemAt(digit - 1));
        return true;
    }
    if (what == kContextEventCode)
    {
        const char* name = nullptr;
        // An event without a name cannot be matched to a topic and is consumed here. One with a
        // name that none of the branches knows falls through to the base class.
        if (message->FindString("name", &name) != 0 || name == nullptr) return true;
        if (StructureTopicIs(name, "FragmentDataChanged") ||
            StructureTopicIs(name, "FragmentDataChanged/NameChanged"))
        {
            ShowFragment(nullptr);
            return true;
        }
        if (StructureTopicIs(name, "FragmentSelectionChanged"))
        {
            if (root == nullptr) return true;
            SongFragment::List selected;
            root->CollectSelected(selected, 0, 5, nullptr);
            // Of several selected nodes the first collected one is shown. An empty selection
            // leaves the previous fragment in the bar, and a node already shown is not set again.
            if (selected.CountItems() > 0 && selected.ItemAt(0) != fInspected)
                ShowFragment(selected.ItemAt(0));
            return true;
        }
        if (StructureTopicIs(name, "SongStructureChanged"))
        {
            void* object = nullptr;
            message->FindPointer("object", &object);
            // A recalled scene changes tempo and scale but no node: the inspected one stays.
            PMessage data;
            int32_t scene = -1;
            const bool recalled =
                message->FindMessage("data", &data) == 0 && data.FindInt32(kRecalledSceneField, &scene) == 0;
            // The object may be null when the sender named none; ShowFragment then falls back to
            // the root. The pointer is looked up in the current tree before ShowFragment reads its
            // level, because a structural change may have removed the node.
            if (!recalled) fInspected = static_cast<SongFragment*>(object);
            // A node the tree no longer holds is not shown.
            if (fInspected != nullptr && (root == nullptr || root->FindInTree(fInspected) == nullptr))
                fInspected = nullptr;
            ShowFragment(nullptr);
            return true;
        }
        if (StructureTopicIs(name, "SongChanged"))
        {
            // The old node belongs to the previous song, so it is replaced before anything is
            // shown. With no song this becomes null and ShowFragment returns without touching the
            // controls.
            fInspected = root;
            ShowFragment(nullptr);
            CloseStructureDiagram();
            return true;
        }
    }
    return UIInspector::MessageReceived(message);
}

// ---- the bar

UIElement* UIStructureInspector::CreateStructureBar()
{
    const float h = PFontManager::Get()->GetLineHeight();
    // Half the line height, rounded down, is the corner radius of the bar's buttons: a height of
    // 17 gives 8.
    const int a = static_cast<int>(h) / 2;
    // Both lines break where the bar is narrower than they are (the Composition page's transport row gives
    // it what is left of a narrow window); a link keeps its arrow, a check box its control.
    auto* row1 = new UIFlowRow("structure row 1", 0, 0);
    fStructureButton = StructureBarButton("Structure inspector", FourCC("stru"), "Open structure inspector",
                                          0.65f, a, [this](UIButton*) { OpenStructureDiagram(); });
    fCompositionLink = new UIURLString("Composition", false);
    fPartLink = new UIURLString("Part", false);
    fLineLink = new UIURLString("Line", false);
    fPositionLabel = new UIURLString("@1.1", false);
    // The position uses the link class for its looks but gets no click handlers, so two flag bits,
    // 0x2 and 0x8, are cleared to make it a plain label.
    fPositionLabel->ClearFlags(kLinkFlagsOfALabel);
    fCompositionLink->SetName("composition link");
    fPartLink->SetName("part link");
    fLineLink->SetName("line link");
    fPositionLabel->SetName("position");
    fShowParts = StructureBarButton(">", FourCC("arr>"), "Show parts", 1.0f, a,
                                    [this](UIButton* button) { OpenBarPopUp(button, BarPopUp::parts); });
    fShowLines = StructureBarButton(">", FourCC("arr>"), "Show lines", 1.0f, a,
                                    [this](UIButton* button) { OpenBarPopUp(button, BarPopUp::lines); });
    fShowChords = StructureBarButton(">", FourCC("arr>"), "Show chords", 1.0f, a,
                                     [this](UIButton* button) { OpenBarPopUp(button, BarPopUp::chords); });
    fCompositionLink->onClick = [this](UIURLString*)
    {
        Song* song = CurrentSong();
        fInspected = song != nullptr ? song->GetRootFragment() : nullptr;
        ShowFragment(nullptr);
    };
    fCompositionLink->onDoubleClick = [this](UIURLString*)
    {
        Song* song = CurrentSong();
        if (song != nullptr && song->GetRootFragment() != nullptr)
            BroadcastActiveView(song->GetRootFragment());
    };
    // A press with another button than the first opens the link's list.
    fPartLink->onClick = [this](UIURLString* link)
    {
        // lastButtons is a bit mask in which bit 0 is the first button. A value of 2 opens the
        // list, while 1 or 3 shows the part. Zero, a click with no button recorded, also shows the
        // part.
        if (link->lastButtons != 0 && (link->lastButtons & 1) == 0)
            OpenBarPopUp(link, BarPopUp::parts);
        else
            ShowFragment(HoldingFragment(fInspected, 1));
    };
    fPartLink->onDoubleClick = [this](UIURLString*)
    {
        if (SongFragment* part = HoldingFragment(fInspected, 1)) BroadcastActiveView(part);
    };
    fLineLink->onClick = [this](UIURLString* link)
    {
        if (link->lastButtons != 0 && (link->lastButtons & 1) == 0)
            OpenBarPopUp(link, BarPopUp::lines);
        else
            ShowFragment(HoldingFragment(fInspected, 2));
    };
    fLineLink->onDoubleClick = [this](UIURLString*)
    {
        if (SongFragment* line = HoldingFragment(fInspected, 2)) BroadcastActiveView(line);
    };
    row1->AddChildren(fStructureButton, StructureSpacer(12), fCompositionLink, fShowParts);
    row1->AddChildren(fPartLink, fShowLines, fLineLink, fShowChords);
    row1->AddChild(fPositionLabel);
    KeepRunsTogether(row1, {3, 5, 7});
    // A name wider than the page (a part named with a whole paragraph) ends in "...", beside its arrow.
    for (UIURLString* link : {fCompositionLink, fPartLink, fLineLink})
    {
        link->shortenToRoom = true;
        row1->GiveUpWidthFirst(link);
    }

    auto* row2 = new UIFlowRow("structure row 2", 0, 0);
    auto box = [](const char* name, std::function<void(bool)> changed)
    {
        // The cast names the pointer type of the null argument, so that the intended constructor
        // is chosen. The handler passed in is captured by value because it must outlive this call.
        auto* check = new UICheckBox("", static_cast<const PMessage*>(nullptr), nullptr, false);
        check->SetName(name);
        // The root hides all three boxes, and this flag lets the row close up instead of leaving
        // gaps where they stood.
        check->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        check->SetClickHandler([changed](UIButton* button) { changed(button->GetState() != 0); });
        return check;
    };
    fScaleBox = box("scale override", [this](bool on) { ScaleOverride(on); });
    fTempoBox = box("tempo override", [this](bool on) { TempoOverride(on); });
    fSignatureBox = box("signature override", [this](bool on) { SignatureOverride(on); });
    fScaleControl = new UIScaleController2(0, 0);
    fScaleControl->SetName("scale");
    fScaleControl->BindChordsFollow(&chordsFollowScale);
    fScaleControl->SetChangeHandler([this](UIScaleController2* control)
                                    { ScaleChosen(control->GetScale()); });
    fTempoControl = new UITempoController2(nullptr);
    fTempoControl->SetName("tempo");
    fTempoControl->onChange = [this](UITempoController2* control) { TempoChanged(control->Tempo()); };
    fSignatureControl = new UISignatureController();
    fSignatureControl->SetName("signature");
    fSignatureControl->onChange = [this](UISignatureController* control)
    { SignatureChanged(control->Signature()); };
    fMoreProperties =
        StructureBarButton(".", FourCC("morh"), "More properties", 1.0f, a,
                           [this](UIButton* button) { OpenBarPopUp(button, BarPopUp::properties); });
    row2->AddChildren(fScaleBox, fScaleControl, StructureSpacer(16), fTempoBox);
    row2->AddChildren(fTempoControl, StructureSpacer(16), fSignatureBox, fSignatureControl);
    row2->AddChildren(StructureSpacer(16), fMoreProperties);
    // Each spacer opens the run of the control after it: 0-1 is the scale, 2-4 the tempo, 5-7 the
    // signature and 8-9 the properties button. A box thus stays on the same line as its control.
    KeepRunsTogether(row2, {1, 4, 7, 9});

    UIElement* bar = StructureGroup(VERTICAL, "structure bar");
    bar->SetContext(this);
    bar->AddChildren(row1, row2);
    Song* song = CurrentSong();
    // Comes last because ShowFragment tests fCompositionLink alone before it uses the other links,
    // boxes and controls, all of which must exist by then.
    ShowFragment(song != nullptr ? song->GetRootFragment() : nullptr);
    return bar;
}

void UIStructureInspector::ShowFragment(SongFragment* fragment)
{
    Song* song = CurrentSong();
    SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    // Null means "show the current one again", which is how the message branches refresh the bar.
    // The choice is stored before the early return, so a fragment picked while there is no bar is
    // remembered.
    if (fragment != nullptr) fInspected = fragment;
    if (fInspected == nullptr) fInspected = root;
    if (fCompositionLink == nullptr || fInspected == nullptr) return;
    UIWindowBase* window = EditorWindow();
    const bool locked = window != nullptr && window->TryLockWindow();
    // A window that is not valid is not waited for; the controls are then set right away without
    // its lock.
    if (window != nullptr && !locked && window->IsValid())
    {
        // The window is drawing these controls (or a holder of the song waits for it): they are set by its
        // looper once it is free. The inspector is found again there by name, since it may have gone.
        window->PostLambda(
            [](PMessage*, void*)
            {
                TESKEditor* current = TESKEditor::Current();
                Context* bus = current != nullptr ? current->GetBusContext() : nullptr;
                auto* inspector = bus != nullptr
                                      ? dynamic_cast<UIStructureInspector*>(bus->FindChild("Structure"))
                                      : nullptr;
                // Null is enough, since fInspected was stored before the call was posted. If
                // several calls are queued, each shows whatever fragment is current when it runs.
                if (inspector != nullptr) inspector->ShowFragment(nullptr);
                return true;
            });
        return;
    }

    fCompositionLink->SetText(root != nullptr ? root->GetName().String() : "Composition");
    const int level = fInspected->level;
    SongFragment* part = HoldingFragment(fInspected, 1);
    SongFragment* line = HoldingFragment(fInspected, 2);
    // A part or line that does not exist keeps its old text, which does no harm because the level
    // tests below hide that link. At level 0 just the composition link and its arrow remain, level
    // 1 adds the part, level 2 the line and level 3 the position.
    if (part != nullptr) fPartLink->SetText(part->GetName().String());
    if (line != nullptr) fLineLink->SetText(line->GetName().String());
    SetShown(fPartLink, level >= 1);
    SetShown(fShowLines, level >= 1);
    SetShown(fLineLink, level >= 2);
    SetShown(fShowChords, level >= 2);
    SetShown(fPositionLabel, level >= 3);
    if (level >= 3)
    {
        // Fragments deeper than level 3 show the start of the level 3 node that holds them, not
        // their own.
        SongFragment* slot = HoldingFragment(fInspected, 3);
        char text[kSongPositionTextSize];
        int32_t format = time_format::kBarsBeatsHundredths;
        if (fEditor != nullptr)
            if (UITimelineInspector* timeline = FindTimelineInspector(*fEditor))
                format = timeline->settings.primaryFormat;
        SongPositionContext context;
        context.song = song;
        FormatSongPosition(text, slot != nullptr ? slot->start : 0, format, context);
        fPositionLabel->SetText((std::string("@") + text).c_str());
    }
    ShowFragmentControls(fInspected);
    if (locked) window->UnlockWindow();
}

void UIStructureInspector::ShowFragmentControls(SongFragment* fragment)
{
    // When the root follows the host, the tempo control is disabled for every fragment, including
    // one with a tempo of its own.
    const bool host = hostTempoMode && hostTempoMode();
    const float tempo = StructureTempoInForce(fragment, nullptr);
    const TimeSignature signature = StructureSignatureInForce(fragment, nullptr);
    const Scale* inForce = fragment->GetScale(0, nullptr);
    if (fragment->level >= 1)
    {
        const bool ownScale = IsOwnScaleInForce(fragment);
        // A stored scale is shown even while its override is off, in a disabled control, so the
        // user sees what ticking the box would bring back. Otherwise the inherited scale appears.
        if (HasOwnScale(fragment))
            fScaleControl->SetScale(fragment->scale, false);
        else if (inForce != nullptr)
            fScaleControl->SetScale(*inForce, false);
        SetShown(fScaleBox, true);
        fScaleBox->SetState(ownScale ? 1 : 0);
        SetEnabledInvalidating(fScaleControl, ownScale);

        // A positive tempo or the host mark -2 counts as the node's own. The -1 that TempoOverride
        // writes does not, so the box is then clear and the control shows the inherited value.
        const bool ownTempo = fragment->tempo > 0 || fragment->tempo == -2.0f;
        SetShown(fTempoBox, true);
        fTempoControl->SetTempo(tempo);
        fTempoBox->SetState(ownTempo ? 1 : 0);
        SetEnabledInvalidating(fTempoControl, ownTempo && !host);
        fTempoControl->usesHostTempo = host;

        const bool ownSignature = fragment->signature.IsValid() || fragment->signature.IsExternalMarker();
        SetShown(fSignatureBox, true);
        fSignatureControl->SetSignature(signature, false);
        fSignatureBox->SetState(ownSignature ? 1 : 0);
        SetEnabledInvalidating(fSignatureControl, ownSignature);
        fSignatureControl->usesHostSignature = false;
    }
    else
    {
        // The root has nothing to inherit from, so there is nothing to override: the boxes are
        // hidden and the controls stay enabled unless the host sets the tempo.
        if (inForce != nullptr) fScaleControl->SetScale(*inForce, false);
        SetEnabledInvalidating(fScaleControl, true);
        fTempoControl->SetTempo(tempo);
        SetEnabledInvalidating(fTempoControl, !host);
        fTempoControl->usesHostTempo = host;
        fSignatureControl->SetSignature(signature, false);
        SetEnabledInvalidating(fSignatureControl, true);
        fSignatureControl->usesHostSignature = false;
        SetShown(fScaleBox, false);
        SetShown(fTempoBox, false);
        SetShown(fSignatureBox, false);
    }
    // Must follow both branches, because each of them has just enabled the signature control or
    // cleared its host mark.
    if (fragment->signature.IsExternalMarker())
    {
        SetEnabledInvalidating(fSignatureControl, false);
        fSignatureControl->usesHostSignature = true;
    }
}

// ---- the bar's handlers

void UIStructureInspector::ScaleOverride(bool on)
{
    SongFragment* fragment = fInspected;
    if (fragment == nullptr) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    if (on)
    {
        // The scale in force is copied only if the node has none stored. Switching the override
        // off clears the mark and keeps the scale, so switching it on again restores the earlier
        // choice.
        if (!HasOwnScale(fragment))
            if (const Scale* inForce = fragment->GetScale(0, nullptr)) fragment->scale = *inForce;
        fragment->scale.valid = 1;
        fScaleControl->SetScale(fragment->scale, false);
    }
    else
        fragment->scale.valid = 0;
    SetEnabledInvalidating(fScaleControl, on);
    InvalidateAndSilence(song);
    UnlockSong(song);
    // Recording and broadcasting wait until the song is unlocked, so listeners that need the lock
    // themselves are not held up by this handler.
    Record("Scale override changed");
    BroadcastData(fragment);
}

void UIStructureInspector::TempoOverride(bool on)
{
    SongFragment* fragment = fInspected;
    if (fragment == nullptr) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    // The tempo in force here becomes the node's own, so nothing audible changes until it is moved.
    const float inForce = StructureTempoInForce(fragment, nullptr);
    // If 120 is inherited, switching on stores 120 here. Switching off stores -1, after which the
    // lookup below finds the inherited tempo again and puts it in the control.
    fragment->tempo = on ? inForce : -1.0f;
    // The tempo map is discarded before the structure is updated, so the update does not work from
    // times based on the old tempo. Both happen under the song lock.
    song->InvalidateTempoMap();
    song->UpdateStructure();
    SetEnabledInvalidating(fTempoControl, on && !(hostTempoMode && hostTempoMode()));
    fTempoControl->SetTempo(StructureTempoInForce(fragment, nullptr));
    MarkPositions(song);
    UnlockSong(song);
    Record("Tempo override changed");
    BroadcastData(fragment);
}

void UIStructureInspector::SignatureOverride(bool on)
{
    SongFragment* fragment = fInspected;
    if (fragment == nullptr) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    if (on)
    {
        // The walk starts at the node itself, whose own value is not set (or follows the host).
        const TimeSignature own = fragment->signature;
        fragment->signature = TimeSignature();
        fragment->signature = StructureSignatureInForce(fragment, nullptr);
        // If no valid signature is found with the node's own value cleared, that value is put
        // back, so the lookup cannot leave the node worse off than before.
        if (!fragment->signature.IsValid()) fragment->signature = own;
    }
    else
    {
        fragment->signature = TimeSignature(0, 0);
        fSignatureControl->SetSignature(StructureSignatureInForce(fragment, nullptr), false);
    }
    SetEnabledInvalidating(fSignatureControl, on);
    UnlockSong(song);
    Record("Signature override changed");
    BroadcastData(fragment);
}

void UIStructureInspector::ScaleChosen(const Scale& scale)
{
    SongFragment* fragment = fInspected;
    if (fragment == nullptr) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    SongFragment* root = song->GetRootFragment();
    const bool follow = chordsFollowScale != 0;
    // Only the low four bits take part: a chordNaming of 0x2F gives 15. The values 0 and 15 are
    // the ones that make the chords be refreshed after they were adapted.
    const int32_t naming = root != nullptr ? (root->chordNaming & 0xF) : 0;
    if (follow)
    {
        // Has to run while the fragment still carries its old scale, since the assignment below
        // overwrites it. The message text it fills in is not used.
        PString ignored;
        song->CheckChordsFitScale(fragment, ignored);
    }
    fragment->scale = scale;
    // Choosing a scale also puts it in force, whatever mark the incoming scale carries.
    fragment->scale.valid = 1;
    if (root != nullptr) root->AdaptRuleSetToScale(nullptr);
    if (follow)
    {
        fragment->AdaptChordToScale(&fragment->scale);
        if (naming == 0 || naming == 15) fragment->RefreshChords();
    }
    InvalidateAndSilence(song);
    UnlockSong(song);
    BroadcastData(fragment);
    char text[160];
    // A long scale name is cut to fit: snprintf writes at most 159 characters and the terminating
    // zero.
    std::snprintf(text, sizeof text, "Scale changed to %s", fragment->scale.GetName().String());
    Record(text);
}

void UIStructureInspector::TempoChanged(float tempo)
{
    SongFragment* fragment = fInspected;
    if (fragment == nullptr) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    fragment->tempo = tempo;
    song->InvalidateTempoMap();
    song->UpdateStructure();
    char text[64];
    {
        // In a locale with a decimal comma 120.5 would print as "120,50"; within this scope it is
        // "120.50". The inner braces end the scope right after the text is made.
        const locale_free::NumericScope numbers; // the history's label reads the same in every locale
        std::snprintf(text, sizeof text, "Tempo changed to %.2f", fragment->tempo);
    }
    song->UpdateAudioPhrases();
    UnlockSong(song);
    Record(text);
    BroadcastData(fragment);
}

void UIStructureInspector::SignatureChanged(TimeSignature signature)
{
    SongFragment* fragment = fInspected;
    if (fragment == nullptr) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    fragment->signature = signature;
    song->InvalidateTempoMap();
    UnlockSong(song);
    char text[64];
    if (signature.IsValid())
        std::snprintf(text, sizeof text, "Signature changed to %d/%d", signature.numerator,
                      signature.denominator);
    else
        std::snprintf(text, sizeof text, "Signature changed to -/-");
    Record(text);
    // The change goes out on the editor's bus when there is one, otherwise from this context.
    // Unlike BroadcastData it announces a structure change and includes the sender, since bar
    // lengths depend on the signature.
    Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr;
    (bus != nullptr ? bus : static_cast<Context*>(this))
        ->Broadcast("SongStructureChanged", nullptr, fragment, 0, nullptr, true);
}

void RegisterStructureInspector(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "UIStructureInspector",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            // An inspector already on the bus is kept, so filling the panel again does not create
            // a second one with the same name.
            if (bus->FindChild("Structure") != nullptr) return true;
            auto* inspector = new UIStructureInspector(bus, &owner);
            TESKEditor* editor = &owner;
            // The context is looked up on each call rather than stored, so the hooks keep working
            // if the song editor appears later or is replaced. The cast gives null when the child
            // is missing or of another type.
            auto songEditor = [bus]
            { return dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor")); };
            inspector->activeView = [songEditor]() -> SongFragment**
            {
                SongEditorContext* context = songEditor();
                return context != nullptr ? context->ActiveViewSlot() : nullptr;
            };
            inspector->refreshSongView = [songEditor]
            {
                SongEditorContext* context = songEditor();
                if (context != nullptr && context->GetSongView() != nullptr)
                    context->GetSongView()->RebuildLayout();
            };
            inspector->setTimelineRange = [editor](int32_t start, int32_t end)
            {
                if (UITimelineInspector* timeline = FindTimelineInspector(*editor))
                    timeline->SetRange(start, end, true);
            };
            inspector->openMasterTrackPanel =
                [bus](SongFragment* fragment, PPoint at, UIWindowBase* window, bool onlyWhenOpen)
            {
                auto* master = dynamic_cast<UIInspector*>(bus->FindChild(kMasterTrackInspectorName));
                // With onlyWhenOpen set, a closed panel stays closed: the request then merely
                // moves an open panel to another fragment.
                if (master == nullptr || (onlyWhenOpen && !master->displayer.IsOpen())) return;
                PMessage open(FourCC("open"));
                open.AddPoint("pos", at);
                open.AddPointer("fragment", fragment);
                open.AddPointer("window", window);
                master->SendMessage(&open, false, 0);
            };
            return true;
        },
        false);
}
