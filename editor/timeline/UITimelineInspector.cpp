/*
 * Runs the timeline panel, where position, time formats, selected region and count-in are edited
 * and structural timeline commands are started. Controls and keyboard shortcuts arrive as
 * four-character codes in MessageReceived, which moves the cursor or region itself and passes the
 * rest on to the option and edit handlers. The position lives in the song view port and the region
 * in the editor's transport model, so the panel reads both afresh instead of keeping copies.
 * Changes go out as named broadcasts, and those that come back rebuild an open panel. A rebuild
 * discards the old controls, so member pointers to them are cleared first and tested before use.
 */
#include "editor/timeline/UITimelineInspector.h"

#include "ui/widgets/LibraryMenus.h"

#include "editor/timeline/ActiveTimelineSettings.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/UITimecodeView2.h"
#include "editor/timeline/UITransportInspector.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/phrase/GridQuantisation.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Ticks in a quarter note. The shortcut steps, the beat counts in the help texts and the shortest
// region that gets a progression block are measured in it.
constexpr int32_t kQuarter = 256;
constexpr int32_t kSecondaryFormats = 9;
constexpr int32_t kPrimaryFormats = 7;
constexpr uint32_t kFormatItemCode = FourCC("tfmt");
constexpr const char* kRangeChanged = "TimelineRangeChanged";
constexpr const char* kStructureChanged = "SongStructureChanged";
constexpr const char* kPositionChanged = "TimelinePositionChanged";
constexpr const char* kCountInQuestion =
    "You have modified the bar offset. Do you want to keep the project content at its bar positions?";

// Substring match, so a notification whose name merely contains the wanted text also counts. A
// null name matches nothing.
bool NameIs(const char* name, const char* wanted)
{
    return name != nullptr && std::strstr(name, wanted) != nullptr;
}

float TextWidth(const char* text)
{
    PFontManager* fonts = PFontManager::Get();
    PFont* font = fonts->GetSystemFont();
    PFormattedText block(text, font, 0);
    if (font != nullptr) font->Release();
    return static_cast<float>(block.GetWidth());
}

// Builds a format menu whose items carry the format's code, not its index: the index only sets the
// menu order, while the code is what the settings store and what is compared with the current
// choice to mark an item. The callback receives that code and is not run for a missing item or an
// item without a message.
UIElement* FormatMenu(const char* label, float labelWidth, const char* initial, bool primary, int32_t current,
                      const char* help, std::function<void(int32_t)> chosen)
{
    auto* popUp = new UIPopUp();
    const int32_t count = primary ? kPrimaryFormats : kSecondaryFormats;
    for (int32_t index = 0; index < count; ++index)
    {
        int code = 0;
        const PString name =
            primary ? GetPrimaryTimeFormat(index, &code) : GetSecondaryTimeFormat(index, &code);
        PMessage value(kFormatItemCode);
        value.AddInt32("value", code);
        popUp->AddItem(new UIMenuItem(name.String(), &value, 0, 0))->SetMarked(code == current);
    }
    auto* field = new UIMenuField(label, initial, labelWidth, popUp, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                  [chosen = std::move(chosen)](UIMenuField*, UIMenuItem* item)
                                  {
                                      if (item == nullptr || item->Message() == nullptr) return;
                                      chosen(item->Message()->GetInt32("value"));
                                  });
    field->SetHelpText(help);
    return field;
}
} // namespace

// Order matters here. The settings are loaded before they are published, so readers of the active
// settings see the stored formats. Both views get this inspector as their context, which is how
// the unit buttons find it again when clicked. The callbacks registered here capture the inspector
// or the editor by pointer, so the editor must outlive the inspector.
UITimelineInspector::UITimelineInspector(Context* parent, TESKEditor* editor)
    : UIInspector(parent, "Timeline", 1), viewMargin(0.8f * PFontManager::ScaleSize(1.0f)), fEditor(editor),
      fState(
          editor->GetTransportModel(), [editor] { return editor->GetMainRenderer(); },
          [editor] { return editor->GetSong(); })
{
    settings.Load(*EffectiveState());
    // The rulers and the curve editors' positions follow the formats chosen here.
    SetActiveTimelineSettings(&settings);
    title = "Timeline";
    fPropertiesView = new UIElement(VERTICAL, "timeline properties", 0, 0);
    fPropertiesView->SetMargins(viewMargin, viewMargin, viewMargin, viewMargin);
    fPropertiesView->SetContext(this);
    fActionsView = new UIElement(VERTICAL, "timeline actions", 0, 0);
    fActionsView->SetMargins(viewMargin, viewMargin, viewMargin, viewMargin);
    fActionsView->SetSpacing(1.0f);
    fActionsView->SetContext(this);
    AddViewButton("Properties", kPropertiesKind, FourCC("lst2"), fPropertiesView);
    AddViewButton("Actions", kActionsKind, FourCC("gear"), fActionsView);
    // Range changes announced by the state object leave this inspector out, so they do not by
    // themselves make the panel rebuild while one of its controls is in use.
    fState.SetRangeBroadcast([this] { Broadcast(kRangeChanged, false); });
    // The timeline group's keyboard shortcuts arrive as the same codes as the Actions view's buttons.
    fEditor->GetShortcutReceivers().timelineInspector = [this](PMessage& message)
    { MessageReceived(&message); };
    for (const char* name : {kRangeChanged, kStructureChanged, "SongChanged", kPositionChanged})
        Subscribe(name);
    for (const char* name : {kPositionChanged, kRangeChanged})
    {
        // A notification name is added only if the list does not hold it yet, so a name declared
        // elsewhere is not entered twice.
        bool declared = false;
        for (int i = 0; i < CountNotifications(); ++i)
            declared = declared || std::strcmp(NotificationAt(i), name) == 0;
        if (!declared) AddNotification(name);
    }
}

UITimelineInspector::~UITimelineInspector()
{
    // The receiver captures this inspector, so it has to be cleared before the object goes; a
    // later shortcut would otherwise call into freed memory.
    fEditor->GetShortcutReceivers().timelineInspector = nullptr;
    // The published pointer refers to a member of this object. It is withdrawn only while it still
    // points here, so settings published by another owner in the meantime stay in force.
    if (&ActiveTimelineSettings() == &settings) SetActiveTimelineSettings(nullptr);
    settings.Save(*EffectiveState());
    RemoveNotification(kPositionChanged);
    RemoveNotification(kRangeChanged);
}

bool UITimelineInspector::GetRange(int32_t* start, int32_t* end) const
{
    return fState.GetRange(start, end);
}

void UITimelineInspector::SetRange(int32_t start, int32_t end, bool broadcast)
{
    fState.SetRange(start, end, broadcast);
}

bool UITimelineInspector::HasValidRange() const
{
    return fEditor->GetTransportModel().HasValidSelection();
}

// The view port's cursor is the one source of the position. Code that has just set a position
// reads it back through here, because the value may have been clamped on the way.
int32_t UITimelineInspector::Position() const
{
    return fEditor->GetSongViewPort().Cursor();
}

// Clamps the tick, moves the song view's cursor and announces the result, also to this inspector,
// so an open panel is rebuilt with the new position. Without a song or a root fragment the tick is
// passed on unclamped.
void UITimelineInspector::SetTimelinePosition(int32_t tick)
{
    // The song view holds its cursor inside the composition.
    if (const Song* song = fEditor->GetSong(); song != nullptr && song->rootFragment != nullptr)
    {
        const SongFragment* root = song->rootFragment;
        // The lower bound is the composition's start when that is negative, otherwise 0; the upper
        // bound is the end tick itself. A root starting at -1024 with length 9216 allows -1024 to
        // 8192, so a tick of 9000 becomes 8192.
        tick = std::clamp(tick, std::min(root->start, 0), root->start + root->length);
    }
    fEditor->GetSongViewPort().SetTimelinePosition(tick);
    // The song view's cursor and the read-outs follow this announcement.
    Context::Broadcast(kPositionChanged, nullptr, nullptr, static_cast<uint32_t>(Position()), nullptr, true);
}

void UITimelineInspector::Broadcast(const char* name, bool includeSelf)
{
    Context::Broadcast(name, nullptr, nullptr, 0, nullptr, includeSelf);
}

// Walks from the fragment towards the root and returns the nearest valid signature. A fragment
// marked as external ends the walk even if a parent has a signature of its own, and the default
// signature applies then, as it does for a null fragment or a chain without a signature.
TimeSignature UITimelineInspector::SignatureOf(const SongFragment* fragment)
{
    for (const SongFragment* at = fragment; at != nullptr; at = at->parent)
    {
        if (at->signature.IsValid()) return at->signature;
        if (at->signature.IsExternalMarker()) break;
    }
    return external_time::DefaultSignature();
}

int32_t UITimelineInspector::TicksPerBarAtStart(const Song& song)
{
    return SignatureOf(song.rootFragment).TicksPerBar();
}

// Whole bars of count-in, limited to the choices the selector offers. With a bar of 1024 ticks, a
// count-in of 1500 gives 1 and one of 4096 gives 2. A bar length of 0 or less gives 0, which also
// avoids the division.
int32_t UITimelineInspector::CountInBars(const Song& song)
{
    const int32_t bar = TicksPerBarAtStart(song);
    return bar > 0 ? std::clamp(song.countIn / bar, 0, 2) : 0;
}

// Rebuilds both views. Without a window there is nothing to lock and they are simply rebuilt; if
// the window cannot be locked, nothing is touched and the old controls stay.
void UITimelineInspector::UpdateViews()
{
    UIWindowBase* window = displayer.window;
    if (window == nullptr)
    {
        UpdateTimelinePropertiesView();
        UpdateTimelineActionsView();
        return;
    }
    if (!window->LockWindow()) return;
    // The counter is lowered for the length of the rebuild and must be raised by the same amount
    // before the window is unlocked. The redraw waits until both views are complete, so no
    // half-built view is painted by it.
    window->AdjustUpdateCounter(-1);
    UpdateTimelinePropertiesView();
    UpdateTimelineActionsView();
    window->AdjustUpdateCounter(1);
    window->UnlockWindow();
    window->RedrawAll();
}

// Minimum and maximum width of the caption are both labelWidth, so rows built with the same width
// have their controls starting in one column.
UIElement* UITimelineInspector::LabelledRow(const char* label, UIElement* control, float labelWidth)
{
    auto* row = new UIElement(HORIZONTAL, label, 0, 0);
    auto* caption = new UIString(label, true);
    caption->CalculateLimits();
    caption->SetSizeLimits(labelWidth, labelWidth, 1, 1000, NO_RESIZE, 0.5f);
    row->AddChild(caption);
    row->AddChild(control);
    return row;
}

void UITimelineInspector::UpdateTimelinePropertiesView()
{
    // The member pointers refer to children removed here, so they are cleared at once. The
    // callbacks below look the members up when they run instead of capturing a view, because each
    // rebuild creates new ones.
    fPropertiesView->RemoveAllChildren(false, true);
    primaryTimeView = nullptr;
    secondaryTimeView = nullptr;
    countInSelector = nullptr;
    // The widest caption, with a character to spare, sets the caption width for the rows of this
    // view.
    const float w = TextWidth("Secondary Format: x");
    const int lineHeight = static_cast<int>(PFontManager::Get()->GetLineHeight());
    Song* song = fEditor->GetSong();

    fPropertiesView->AddChild(FormatMenu("Primary Format:", w, "Timebase", true, settings.primaryFormat,
                                         "Set primary timebase\nexpressed in bars and beats",
                                         [this](int32_t code)
                                         {
                                             // Noted before the setting is overwritten, since
                                             // afterwards the two would always be equal. Choosing
                                             // the current format again then skips the conversion
                                             // of the time view.
                                             const bool changed = code != settings.primaryFormat;
                                             settings.primaryFormat = code;
                                             if (primaryTimeView != nullptr && changed)
                                                 primaryTimeView->SetTime(Position(), code, true, true);
                                             // Setting the position to itself is not meant to move
                                             // anything: the announcement that goes with it lets
                                             // the cursor's followers refresh their read-outs in
                                             // the new format.
                                             SetTimelinePosition(Position());
                                         }));
    primaryTimeView = new UITimecodeView2(lineHeight, false, true);
    primaryTimeView->SetSong(song);
    primaryTimeView->SetTime(Position(), settings.primaryFormat, true, false);
    primaryTimeView->onChange = [this](UITimecodeView2* view)
    {
        // The entered time passes through the clamp first, and the other time view is then given
        // Position() rather than the raw entry. Typing a time past the composition's end therefore
        // shows the end tick in the second view.
        SetTimelinePosition(view->GetPosition());
        if (secondaryTimeView != nullptr)
            secondaryTimeView->SetTime(Position(), settings.secondaryFormat, true, true);
    };
    fPropertiesView->AddChild(LabelledRow("Primary Time:", primaryTimeView, w));

    fPropertiesView->AddChild(
        FormatMenu("Secondary Format:", w, "Time", false, settings.secondaryFormat,
                   "Set secondary timebase.\nThere are several time and timecode formats to choose from.",
                   [this](int32_t code)
                   {
                       const bool changed = code != settings.secondaryFormat;
                       settings.secondaryFormat = code;
                       if (secondaryTimeView != nullptr && changed)
                           secondaryTimeView->SetTime(Position(), code, true, true);
                       SetTimelinePosition(Position());
                   }));
    secondaryTimeView = new UITimecodeView2(lineHeight, false, true);
    secondaryTimeView->SetSong(song);
    secondaryTimeView->SetTime(Position(), settings.secondaryFormat, true, false);
    secondaryTimeView->onChange = [this](UITimecodeView2* view)
    {
        SetTimelinePosition(view->GetPosition());
        if (primaryTimeView != nullptr)
            primaryTimeView->SetTime(Position(), settings.primaryFormat, true, true);
    };
    fPropertiesView->AddChild(LabelledRow("Secondary Time:", secondaryTimeView, w));

    // These boxes have no callback of their own; HandleOption acts on their code and reads the new
    // state from the message. The element name is the label without the colon added for display.
    const auto checkBox = [&](const char* label, uint32_t code, int32_t state, const char* help)
    {
        PString text(label);
        text += ":";
        auto* box = new UICheckBox(text.String(), code, nullptr, false);
        box->SetState(state != 0 ? 1 : 0);
        box->SetHelpText(help);
        box->SetName(label);
        fPropertiesView->AddChild(box);
    };
    checkBox("Display Bars Only", FourCC("BarO"), settings.displayBarsOnly,
             "You can decide to display only bars on the timeline, or bars.beats");
    checkBox("Display Structure", FourCC("Stru"), settings.displayStructure,
             "You can display the part and line names at the top.");
    int32_t start = 0;
    int32_t end = 0;
    const bool enabled = GetRange(&start, &end);
    checkBox("Region Enabled", FourCC("EnRa"), enabled ? 1 : 0, "Enable region on the timeline");

    auto* region = new UIElement(HORIZONTAL, "region", 0, 0);
    auto* startView = new UITimecodeView2(lineHeight, false, true);
    startView->SetSong(song);
    startView->SetName("region start");
    startView->SetTime(start, settings.primaryFormat, true, false);
    startView->onChange = [this](UITimecodeView2* view)
    {
        EditorTransportModel& model = fEditor->GetTransportModel();
        // Only the start changes: the end and the enabled flag are read from the model at this
        // moment, so editing a disabled region does not enable it. The values go straight to the
        // model and are announced without this inspector, which keeps the view being edited from
        // being rebuilt by its own change.
        model.SetSelectionState(view->GetPosition(), model.SelectionEnd(), model.HasSelectionFlag());
        RangeChangedByView();
    };
    auto* endView = new UITimecodeView2(lineHeight, false, true);
    endView->SetSong(song);
    endView->SetName("region end");
    endView->SetTime(end, settings.primaryFormat, true, false);
    endView->onChange = [this](UITimecodeView2* view)
    {
        EditorTransportModel& model = fEditor->GetTransportModel();
        model.SetSelectionState(model.SelectionStart(), view->GetPosition(), model.HasSelectionFlag());
        RangeChangedByView();
    };
    region->AddChild(startView);
    region->AddChild(new UIString("-", true));
    region->AddChild(endView);
    fPropertiesView->AddChild(LabelledRow("Region:", region, w));

    // The menu values are the number of bars, so the chosen value can be handed to
    // OnCountInChanged as it is.
    countInSelector = new UIUniversalControllerT<int>(1, UNICTRL_MENU);
    countInSelector->AddValue("None", 0)->AddValue("1 Bar", 1)->AddValue("2 Bars", 2);
    countInSelector->SetHelpText("Preroll/precount in bars.");
    int32_t bars = 0;
    if (song != nullptr)
    {
        bars = CountInBars(*song);
        // Building the view also writes to the song: its count-in is brought to the whole number
        // of bars the menu can show. With 1024-tick bars a count-in of 1500 becomes 1024.
        song->SetCountIn(bars * TicksPerBarAtStart(*song), true);
    }
    // The value is set before the action handler is attached, so showing the current count-in
    // cannot bring up the question meant for a user's change.
    countInSelector->SetValue(bars);
    countInSelector->fOnAction = [this](UIUniversalControllerT<int>* control, ui_action)
    { OnCountInChanged(control->GetValue()); };
    fPropertiesView->AddChild(LabelledRow("Count In:", countInSelector, w));
}

void UITimelineInspector::RangeChangedByView()
{
    Broadcast(kRangeChanged, false);
}

void UITimelineInspector::OnCountInChanged(int32_t bars)
{
    const auto apply = [this, bars](bool keepBars)
    {
        // The song is fetched when the change is applied, not before the question, and nothing is
        // set if there is none by then. The bar length is that at the composition's start, where
        // the count-in belongs.
        if (Song* current = fEditor->GetSong())
            current->SetCountIn(bars * TicksPerBarAtStart(*current), keepBars);
        Broadcast(kStructureChanged, false);
    };
    // A supplied answer function takes the place of the dialog, so the change can be made without
    // a window.
    if (answerCountInQuestion)
    {
        apply(answerCountInQuestion());
        return;
    }
    // Any answer but Yes (a closed question, a window that is closing) keeps the content at its ticks.
    UIWindowBase* window = fEditor->GetWindow();
    const bool keepBars = window != nullptr && !window->AskYesNo("Count In", kCountInQuestion);
    apply(keepBars);
}

// Finds the rule set that applies at a tick: the fragment there is asked first, then its parents,
// and the first non-empty name wins. The old name is dropped at the start, so the result is empty
// when there is no song or no fragment on the way up names one.
void UITimelineInspector::ReadRuleSetFromStructure(int32_t tick)
{
    ruleSetName = PString();
    Song* song = fEditor->GetSong();
    if (song == nullptr || song->rootFragment == nullptr) return;
    const SongFragment* root = song->rootFragment;
    // The last tick inside the composition, not its end. A root from 0 with length 4096 gives
    // 4095, so a tick of 4096 still finds the final fragment. An empty root gives its start, which
    // keeps the clamp's bounds in order.
    const int32_t last = root->start + std::max(root->length - 1, 0);
    const int32_t at = std::clamp(tick, root->start, last);
    for (const SongFragment* fragment = SongFragment::FindFragmentAt(at, song->rootFragment, -1, false);
         fragment != nullptr; fragment = fragment->parent)
        if (!fragment->ruleSetName.IsEmpty())
        {
            ruleSetName.SetTo(fragment->ruleSetName.String());
            return;
        }
}

// Fills the menu and keeps ruleSetName in step with what it shows. Items send their choice to this
// inspector as a message that HandleOption stores. Does nothing until the progression block has
// created the menu.
void UITimelineInspector::FillRuleSetMenu()
{
    if (ruleSetMenu == nullptr) return;
    UIPopUp* popUp = ruleSetMenu->GetPopUp();
    PMessage message(FourCC("rule"));
    message.target = this;
    const bool marked =
        PrepareRuleSetMenu(popUp, GetChordProgressionRuleDB(), message, ruleSetName.String(), true);
    UIMenuItem* first = popUp->ItemAt(0);
    // When no entry matches the current name, the first entry is marked and its name is taken
    // over, so the name used for generating is the one on display.
    if (!marked && first != nullptr && first->Message() != nullptr)
    {
        ruleSetName.SetTo(first->Message()->GetString("rulename"));
        first->SetMarked(true);
    }
    ruleSetMenu->UpdateLabel();
}

// Locking keeps the present rule set. Unlocking goes back to the one the structure gives at
// fRuleTick, the region start for which the block was last built, and refills the menu to show it.
void UITimelineInspector::OnRuleLockChanged(bool locked)
{
    ruleLock = locked ? 1 : 0;
    if (ruleLock != 0) return;
    ReadRuleSetFromStructure(fRuleTick);
    FillRuleSetMenu();
}

// Builds the controls for generating chords over a region. The caller guarantees a start of at
// least 0 and a length of at least one quarter, so the chord count slider has a range of 1 or
// more.
void UITimelineInspector::BuildProgressionBlock(UIElement* view, int32_t start, int32_t end)
{
    Song* song = fEditor->GetSong();
    char text[kSongPositionTextSize + 64];
    char position[kSongPositionTextSize];
    FormatSongPosition(position, start, settings.primaryFormat);
    std::snprintf(text, sizeof text, "Generate progression from %s", position);
    UIButton* generate = CreateOperationsButton(text, FourCC("genP"), 0);
    generate->SetName("genP");
    generate->SetHelpText(
        "Fill the timeline selection with chord progression.\nSelect the number of chords to be "
        "inserted,\nand the rule set for creating the progression.");
    view->AddChild(generate);

    auto* block = new UIElement(VERTICAL, "progression", 0, 0);
    fRuleTick = start;
    // A locked rule set survives the rebuild unless it is still empty; an unlocked one is read
    // again for the new start. This comes before the menu is filled, since the fill marks the
    // entry with this name.
    if (ruleSetName.IsEmpty() || ruleLock == 0) ReadRuleSetFromStructure(start);
    auto* lock = new UIButton("Lock", static_cast<const PMessage*>(nullptr), nullptr);
    lock->SetupAsIconButton(
        FourCC("lock"), FourCC("lock"), true,
        "[b]Chord Rule Lock[/b]\nWhen unlocked, the chord rules will be automatically set "
        "based on the scale.\n(For major and minor scales only)",
        static_cast<int>(PFontManager::Get()->GetLineHeight()), 0.8f, 0, 0);
    lock->SetState(ruleLock);
    lock->SetClickHandler([this](UIButton* button) { OnRuleLockChanged(button->GetState() != 0); });
    ruleSetMenu =
        new UIMenuField("", "Select", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    ruleSetMenu->SetHelpText("Select the chord progression rules to use.");
    FillRuleSetMenu();
    auto* rules = new UIElement(HORIZONTAL, "rule set", 0, 0);
    rules->AddChild(new UIString("Rule set:", true));
    rules->AddChild(lock);
    rules->AddChild(ruleSetMenu);
    block->AddChild(rules);

    const int32_t quarters = (end - start) / kQuarter;
    // A count of 0 means none has been chosen yet, and the default is one chord per bar, at most
    // one per quarter. A region of 4096 ticks in 1024-tick bars gives 4. A region shorter than a
    // bar leaves 0, which the slider shows as 1. Once set, the count is kept when the region
    // changes.
    if (numberOfChords == 0 && song != nullptr)
    {
        const int32_t bar = song->GetTimeSignatureAt(start).TicksPerBar();
        numberOfChords = bar > 0 ? (end - start) / bar : 0;
        if (numberOfChords > quarters) numberOfChords = quarters;
    }
    char right[16];
    std::snprintf(right, sizeof right, "%d", quarters);
    PMessage countMessage(FourCC("numC"));
    const float sliderWidth = PFontManager::ScaleSize(20);
    // HandleOption cuts the slider value to an integer, so the extra 0.9 gives the highest count a
    // stretch of its own: with 16 quarters, values from 16.0 to 16.9 yield 16 instead of only the
    // very end.
    chordCountSlider = new UISliderControl(sliderWidth, "Number of Chords", "%.0f", 1,
                                           static_cast<float>(quarters) + 0.9f, "1", right, &countMessage, 0);
    chordCountSlider->SetValue(std::clamp(static_cast<float>(numberOfChords), 1.0f, quarters + 0.9f), 3);
    chordCountSlider->SetHelpText("Select the number of chords to insert into the selected region.");
    block->AddChild(chordCountSlider);

    PMessage diversityMessage(FourCC("divC"));
    diversitySlider = new UISliderControl(sliderWidth, "Diversity", "%.0f", 0, 100, "Expected", "Unexpected",
                                          &diversityMessage, 0);
    diversitySlider->SetValue(diversity * 100, 3);
    diversitySlider->SetHelpText(
        "Select diversity option.\n'Expected' means using the weight/probability for each "
        "chord.\n'Unexpected' "
        "means using reversed weights, that is probable rules\nbecome improbable, while improbable rules "
        "become "
        "probable.\nHalfway between the two options all rules have the same weight/probability.");
    block->AddChild(diversitySlider);

    allowReturnCheckBox =
        new UICheckBox("Allow returning to the previous chord (e.g. I-V-I)", FourCC("allo"), nullptr, false);
    allowReturnCheckBox->SetState(allowReturning);
    allowReturnCheckBox->SetHelpText("When the next chord is looked up, you can\nenable or disable using the "
                                     "previous chord,\ne.g. using 'I' after I-V ");
    block->AddChild(allowReturnCheckBox);

    // Both boxes exist only when there is a chord to connect to. While they are null, HandleOption
    // takes the state from the message instead.
    connectPreviousCheckBox = nullptr;
    connectNextCheckBox = nullptr;
    if (song != nullptr)
    {
        const auto chordName = [song](int32_t tick)
        {
            const BasicChord* chord = song->GetChordAt(tick);
            if (chord == nullptr) return PString();
            BasicChord copy(*chord);
            return copy.GetDisplayName(15, song->GetScaleAt(tick), true, false, nullptr, false, false,
                                       nullptr);
        };
        if (start > 0 && song->GetChordAt(start - 1) != nullptr)
        {
            PString label("Connect to previous chord (");
            label += chordName(start - 1);
            label += ")";
            connectPreviousCheckBox = new UICheckBox(label.String(), FourCC("cnc2"), nullptr, false);
            connectPreviousCheckBox->SetState(connectToPrevious);
            connectPreviousCheckBox->SetHelpText(
                "Instead of starting a new chord progression\nyou can continue from the previous chords.");
            block->AddChild(connectPreviousCheckBox);
        }
        // The tick after the last whole quarter of the region, which can lie before its end. A
        // region from 100 to 1000 holds 3 quarters, so the following chord is looked up at 868.
        // The box is offered only if that tick is still inside the composition.
        const int32_t next = start + (end - start) / kQuarter * kQuarter;
        const SongFragment* root = song->rootFragment;
        if (root != nullptr && next < root->start + root->length && song->GetChordAt(next) != nullptr)
        {
            PString label("Connect to next chord (");
            label += chordName(next);
            label += ")";
            connectNextCheckBox = new UICheckBox(label.String(), FourCC("cnc3"), nullptr, false);
            connectNextCheckBox->SetState(connectToNext);
            connectNextCheckBox->SetHelpText(
                "You can generate a chord progression that is seamlessly\nconnected to "
                "the next chord after the selection.");
            block->AddChild(connectNextCheckBox);
        }
    }
    auto* indented = new UIElement(HORIZONTAL, "indent", 0, 0);
    const float indent = PFontManager::Get()->GetLineHeight();
    indented->AddChild((new UIElement(0, nullptr, 0, 0))->SetSizeLimits(indent, indent, 1, 1, NO_RESIZE, 0));
    indented->AddChild(block);
    view->AddChild(indented);
    view->AddChild(new UIElement(0, nullptr, 1, 0));
}

void UITimelineInspector::UpdateTimelineActionsView()
{
    // The chosen length is saved before the selector is removed with the other children; otherwise
    // each rebuild would put an older value back.
    if (insertLengthSelector != nullptr) insertLength = insertLengthSelector->GetValue();
    fActionsView->RemoveAllChildren(false, true);
    insertLengthSelector = nullptr;
    ruleSetMenu = nullptr;
    chordCountSlider = nullptr;
    diversitySlider = nullptr;
    allowReturnCheckBox = nullptr;
    connectPreviousCheckBox = nullptr;
    connectNextCheckBox = nullptr;

    int32_t start = 0;
    int32_t end = 0;
    // The region's state decides which commands appear: those that work on a span need an enabled,
    // non-empty region, while the splitting and insert commands further down are offered without
    // one.
    const bool enabled = GetRange(&start, &end);
    const bool valid = enabled && start < end;
    // The code serves both as the message code and as the element's name. It is taken by reference
    // so that a literal reaches FourCC as an array, not as a pointer.
    const auto button = [this](const char* text, const auto& code, const char* help)
    {
        UIButton* made = CreateOperationsButton(text, FourCC(code), 0);
        made->SetHelpText(help);
        made->SetName(code);
        fActionsView->AddChild(made);
        return made;
    };
    // Stricter than the test for the other region commands: a region that starts before tick 0 or
    // is shorter than a quarter gets no progression block.
    if (enabled && start >= 0 && start < end && end - start >= kQuarter)
        BuildProgressionBlock(fActionsView, start, end);
    if (valid)
    {
        char help[160];
        std::snprintf(
            help, sizeof help,
            "Deletes the selected region on the timeline including phrases.\nThe composition will be "
            "shorter by %d beats.",
            (end - start) / kQuarter);
        button("Remove selection", "Del!", help);
        button("Cut selection", "Xtim", "Cut the selected region on the timeline. This affects all tracks.");
        button("Copy selection", "Ctim",
               "Copy the selected region on the timeline, that is it is placed in the clipboard.");
    }
    // Pasting depends on the song's clipboard alone, not on the region, hence its own test between
    // the two groups of region commands.
    if (const Song* song = fEditor->GetSong(); song != nullptr && !song->structureClipboard.IsEmpty())
    {
        button("Paste", "Vtim", "Paste the clipboard on the timeline. This affects all tracks.");
        button(
            "Paste (overwrite)", "Vti2",
            "Paste the clipboard on the timeline in overwrite mode. The composition length does not change.");
    }
    if (valid)
    {
        button("Duplicate selection", "2xti",
               "Duplicate the selected region on the timeline. This affects all tracks.");
        button("Split phrases at region boundaries", "DivR",
               "Split phrases at the boundaries of the selected\nregion on the timeline. This affects all "
               "tracks.");
    }
    const auto splitHelp = [](const char* size)
    {
        PString text("Make ");
        text += size;
        text +=
            " phrases in the selected track and \nselected region on the timeline.\nWithout a valid region, "
            "the whole track is processed.\nWhen no track is selected, all tracks are processed.";
        return text;
    };
    button(
        "Split phrases at chord boundaries", "DivC",
        "Split phrases at master track chord boundaries in the \nselected track and selected region on the "
        "timeline.\nWithout a valid region, the whole track is processed.\nWhen no track is selected, all "
        "tracks are processed.");
    button("Split phrases at bar boundaries", "DivB", splitHelp("bar-sized").String());
    button("Split phrases at line boundaries", "DivL", splitHelp("line-sized").String());
    button("Split phrases at part boundaries", "DivP", splitHelp("part-sized").String());
    char position[kSongPositionTextSize];
    FormatSongPosition(position, Position(), settings.primaryFormat);
    char text[kSongPositionTextSize + 32];
    std::snprintf(text, sizeof text, "Split phrases at %s", position);
    button(text, "Divi",
           "Splits phrases at the timeline position.\nPlease note that generators are turned to "
           "ordinary phrases.");

    auto* row = new UIElement(HORIZONTAL, "insert", 0, 0);
    UIButton* insert = CreateOperationsButton("Insert", FourCC("InsX"), 0);
    insert->SetHelpText("Insert beats or bars at the timeline position.");
    insert->SetName("InsX");
    row->AddChild(insert);
    insertLengthSelector = new UIValueSelector<int>(0);
    insertLengthSelector->Setup(1, 1000, 1, 1, "%d", nullptr);
    insertLengthSelector->SetValue(insertLength);
    insertLengthSelector->SetHelpText("Set length in beats or bars to extend the composition with.");
    row->AddChild(insertLengthSelector);
    auto* units = new UIButtonGroup(UIButtonGroup::kNoWrap, true, false, 0, 2, 400, false, true);
    const auto unitButton = [this, units](const char* label, const auto& code, int32_t unit)
    {
        auto* made = new UIButton(
            label, FourCC(code),
            [](UIButton* pressed, PPoint, int, int, int)
            {
                // The inspector that owns the button's tree takes the unit; the button
                // then handles the click as usual.
                Context* context = pressed->GetContext();
                if (auto* inspector = dynamic_cast<UITimelineInspector*>(context))
                    inspector->insertUnit =
                        pressed->Message() != nullptr && pressed->Message()->what == FourCC("bars") ? 1 : 0;
                return false;
            });
        made->SetName(code);
        made->SetState(insertUnit == unit ? 1 : 0);
        units->AddChild(made);
    };
    // The unit is stored as 0 for beats and 1 for bars, and the button that matches insertUnit
    // starts pressed, so the choice outlasts a rebuild.
    unitButton("Beats", "beat", 0);
    unitButton("Bars", "bars", 1);
    row->AddChild(units);
    std::snprintf(text, sizeof text, "At %s", position);
    row->AddChild(new UIString(text, true));
    fActionsView->AddChild(row);
}

// Moves the whole region by a quarter (MosL, MosR) or only its end (MoSL, and MoSR as the default
// case). The enabled flag can be lost here but is not gained.
void UITimelineInspector::MoveRange(uint32_t code)
{
    EditorTransportModel& model = fEditor->GetTransportModel();
    int32_t start = model.SelectionStart();
    int32_t end = model.SelectionEnd();
    bool enabled = model.HasSelectionFlag();
    switch (code)
    {
    case FourCC("MosL"):
        // The start stops at 0 while the end keeps moving, so a region pushed against the
        // beginning shrinks: 128 to 640 becomes 0 to 384. Once the end would fall below 0, the
        // region is emptied and disabled.
        start = std::max(start - kQuarter, 0);
        end -= kQuarter;
        if (end < 0)
        {
            end = 0;
            enabled = false;
        }
        break;
    case FourCC("MosR"):
        start += kQuarter;
        end += kQuarter;
        break;
    case FourCC("MoSL"):
        end = std::max(end - kQuarter, 0);
        break;
    default:
        end += kQuarter;
        break;
    }
    enabled = enabled && start < end;
    // The transport state enables exactly a non-empty span and hands it to a playing renderer; a disabled
    // range that still has a span stays disabled.
    if (enabled || start >= end)
        fState.SetRange(start, end, false);
    else
        model.SetSelectionState(start, end, false);
    // Unlike an edit made in the panel, a shortcut leaves the panel's region fields with old
    // values, so this inspector is included and an open panel is rebuilt.
    Broadcast(kRangeChanged, true);
}

// Handles the codes of the panel's own controls. True means the message is used up; false lets
// MessageReceived offer it to the edit commands and then to the base class.
bool UITimelineInspector::HandleOption(PMessage* message)
{
    EditorTransportModel& model = fEditor->GetTransportModel();
    const int32_t state = message->GetInt32("state", 0);
    switch (message->what)
    {
    case FourCC("BarO"):
        settings.displayBarsOnly = state;
        Broadcast(kRangeChanged, false);
        return true;
    case FourCC("EnRa"):
        model.SetSelectionState(model.SelectionStart(), model.SelectionEnd(), state != 0);
        Broadcast(kRangeChanged, false);
        return true;
    case FourCC("Stru"):
        settings.displayStructure = state;
        Broadcast(kStructureChanged, false);
        return true;
    case FourCC("dese"):
    {
        model.ClearSelection();
        Context* bus = fEditor->GetBusContext();
        // If the bus has a transport panel, the change goes through it; the state object is used
        // directly only when there is none. The loop flag is read after the selection has been
        // cleared.
        if (auto* transport =
                bus != nullptr ? dynamic_cast<UITransportInspector*>(bus->FindChild("Transport")) : nullptr)
            transport->SetPlayState(model.Loop(), false);
        else
            fState.SetPlayState(model.Loop(), false);
        Broadcast(kRangeChanged, false);
        return true;
    }
    case FourCC("rule"):
        // A message without a rule name leaves the current choice as it is.
        if (const char* name = message->GetString("rulename", 0)) ruleSetName.SetTo(name);
        return true;
    case FourCC("numC"):
        if (chordCountSlider != nullptr) numberOfChords = static_cast<int32_t>(chordCountSlider->GetValue());
        return true;
    case FourCC("divC"):
        // The slider runs from 0 to 100 and the member from 0 to 1, so 25 is stored as 0.25; the
        // block multiplies by 100 again when it is rebuilt.
        if (diversitySlider != nullptr) diversity = diversitySlider->GetValue() * 0.01f;
        return true;
    case FourCC("allo"):
        allowReturning = allowReturnCheckBox != nullptr ? allowReturnCheckBox->GetState() : state;
        return true;
    case FourCC("cnc2"):
        connectToPrevious = connectPreviousCheckBox != nullptr ? connectPreviousCheckBox->GetState() : state;
        return true;
    case FourCC("cnc3"):
        connectToNext = connectNextCheckBox != nullptr ? connectNextCheckBox->GetState() : state;
        return true;
    default:
        return false;
    }
}

// Ignored while the panel is open. A missing position leaves pos at its default, and a window
// pointer that matches no live window falls back to the editor's window. The views are filled
// before the panel is shown.
void UITimelineInspector::OpenPanel(PMessage* message)
{
    if (displayer.IsOpen()) return;
    PPoint pos;
    message->FindPoint("pos", &pos);
    void* pointer = nullptr;
    message->FindPointer("window", &pointer);
    // The song view names its element window, not the window object: the pointer is matched, never cast.
    UIWindowBase* window = UILayerDisplayer::LiveWindowOf(pointer);
    if (window == nullptr && fEditor != nullptr) window = fEditor->GetWindow();
    UpdateViews();
    displayer.Go(window, pos, 25);
}

// Rebuilds the views and shows the panel again in the window it already has. A closed panel is
// left alone, as OpenPanel fills the views anyway.
void UITimelineInspector::ShowAgainInPlace()
{
    if (!displayer.IsOpen()) return;
    UpdateViews();
    displayer.Go(displayer.window, PPoint(0, 0), 25);
}

// Position, range, structure and playback messages rebuild an open panel. A changed song only
// refreshes the count-in, and only once the selector exists: the song's value is brought to whole
// bars and then shown.
void UITimelineInspector::HandleNotification(PMessage* message)
{
    const char* name = nullptr;
    if (message->FindString("name", &name) != 0 || name == nullptr) return;
    if (NameIs(name, kRangeChanged) || NameIs(name, kStructureChanged) || NameIs(name, kPositionChanged))
        ShowAgainInPlace();
    else if (NameIs(name, "PlaybackStarted") || NameIs(name, "PlaybackStopped"))
    {
        playing = NameIs(name, "PlaybackStarted") ? 1 : 0;
        ShowAgainInPlace();
    }
    else if (NameIs(name, "SongChanged") && countInSelector != nullptr)
    {
        if (Song* song = fEditor->GetSong())
        {
            const int32_t bars = CountInBars(*song);
            song->SetCountIn(bars * TicksPerBarAtStart(*song), true);
            countInSelector->SetValue(bars);
        }
    }
}

// Cursor and region shortcuts are handled first, then options, then edit commands. A context
// notification is acted on here and still passed to the base class, as are codes nobody has
// claimed.
bool UITimelineInspector::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    const int32_t p = Position();
    switch (message->what)
    {
    case FourCC("Movl"):
        // One quarter back, rounded to the nearest quarter: adding 128 to p - 256 makes the
        // division round. From 700 this gives 572 / 256 = 2, so tick 512. Positions below one
        // quarter go to 0, and at 0 or before it the key does nothing.
        if (p >= 1) SetTimelinePosition(p < kQuarter ? 0 : (p - 128) / kQuarter * kQuarter);
        return true;
    case FourCC("Movr"):
        // One quarter forward, rounded in the same way: from 300, 684 / 256 = 2 gives tick 512.
        // Integer division cuts towards zero, so a negative target needs 128 subtracted instead of
        // added: from -600, -472 / 256 = -1 gives -256.
        SetTimelinePosition(p + kQuarter >= 0 ? (p + 384) / kQuarter * kQuarter
                                              : (p + 128) / kQuarter * kQuarter);
        return true;
    case FourCC("MovL"):
    case FourCC("MovR"):
    {
        const bool left = message->what == FourCC("MovL");
        if (left && p <= 0) return true;
        const Song* song = fEditor->GetSong();
        const TimeSignature signature =
            song != nullptr ? song->GetTimeSignatureAt(p) : TimeSignature::FourFour();
        // Without a valid signature there is no bar length to step by, so the bar keys move by a
        // quarter.
        if (!signature.IsValid())
        {
            SetTimelinePosition(QuantizeTicksNearest(left ? p - kQuarter : p + kQuarter, kQuarter));
            return true;
        }
        const int32_t bar = signature.TicksPerBar();
        // A step back from inside the first bar lands on 0. Other steps go a full bar and then to
        // the nearest beat, not to the bar line: in 4/4 with 1024-tick bars, 1300 goes left to 276
        // and settles on 256, or right to 2324 and settles on 2304.
        if (left && p < bar)
            SetTimelinePosition(0);
        else
            SetTimelinePosition(QuantizeTicksNearest(left ? p - bar : p + bar, signature.TicksPerBeat()));
        return true;
    }
    case FourCC("MosL"):
    case FourCC("MosR"):
    case FourCC("MoSL"):
    case FourCC("MoSR"):
        MoveRange(message->what);
        return true;
    case FourCC("open"):
        OpenPanel(message);
        return true;
    default:
        break;
    }
    if (HandleOption(message)) return true;
    if (HandleEditCommand(message->what)) return true;
    if (message->what == kContextEventCode) HandleNotification(message);
    return UIInspector::MessageReceived(message);
}

// Looks the panel up by the name its constructor gives to the base class, so the two must stay the
// same. Returns null without a bus, without such a child or when the child is of another type.
UITimelineInspector* FindTimelineInspector(TESKEditor& editor)
{
    Context* bus = editor.GetBusContext();
    return bus != nullptr ? dynamic_cast<UITimelineInspector*>(bus->FindChild("Timeline")) : nullptr;
}

void RegisterTimelineInspector(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "UITimelineInspector",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            // Built at most once per bus: a second request finds the existing panel and still
            // reports success. The new object is not stored here, since it is reached through its
            // parent bus by name.
            if (bus->FindChild("Timeline") == nullptr) new UITimelineInspector(bus, &owner);
            return true;
        },
        false);
}
