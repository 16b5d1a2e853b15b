/*
 * Builds the bubble that proposes chords for a slot and the slots directly after it, and the
 * randomizer that fills them in one go. Opening gathers the chain of adjoining slots, the chord
 * before it and the rule set into one state object, then hands that to the tool layers along with
 * the layer id and the bubble. Picking a suggestion or randomizing writes into the slots' chords
 * and then regenerates the columns from the first one affected. The randomizer's menu stores its
 * choices in the view's chord context, where the next fill reads them.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/ChordSuggestionColumns.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordOptionsMenu.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PLooper.h"
#include "framework/PRandom.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/ChordProgression.h"
#include "theory/progression/ChordProgressionRule.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace
{
constexpr uint32_t kSuggestionPopupFlags = 0x584;
constexpr const char* kSuggestionNoRuleSet =
    "Please select a chord progression rule set in the composition\nby opening the master track inspector.";
constexpr const char* kRandomHelp = "[b]Chord randomizer[/b]\n\nRandomly create a chord progression for the "
                                    "opened chords.\n\nRight click to see more options.";

// The "Random!" right-click menu: its entries, their codes and the expectation level each sets (-1: the
// returning switch).
struct suggestion_random_option
{
    const char* label;
    // Has to be unique in the table: the lookup doesn't stop at its first match, so two entries
    // sharing the toggle's code would flip it twice and change nothing.
    uint32_t code;
    // Stored as it is in expectm. The randomizer clamps that to 0..4 and multiplies by 0.25, so
    // level 3 becomes 0.75.
    int32_t level;
};
// The menu shows the entries in this order. Keep the written size equal to the number of entries,
// since a larger one would add zeroed entries whose label is null.
constexpr std::array<suggestion_random_option, 6> kSuggestionRandomOptions = {{
    {"Make expected/probable progression", 0x65787030 /* 'exp0' */, 0},
    {"Make less expected/probable progression", 0x65787031 /* 'exp1' */, 1},
    {"Make progression using random selection of rules", 0x65787032 /* 'exp2' */, 2},
    {"Make less unexpected/improbable progression", 0x65787033 /* 'exp3' */, 3},
    {"Make unexpected/improbable progression", 0x65787034 /* 'exp4' */, 4},
    {"Allow returning to the same chord (e.g. I-V-I)", 0x616C6C6F /* 'allo' */, -1},
}};

// The chord slot that starts where this one ends, or null.
SongFragment* SuggestionFollowingSlot(SongFragment* slot)
{
    if (slot == nullptr || slot->song == nullptr) return nullptr;
    // Looks up the fragment at the exact end of the slot: one starting at 8 with length 4 asks for
    // position 12.
    SongFragment* next = slot->song->GetFragmentAt(slot->start + slot->length, -1);
    // A fragment that covers the end but began earlier doesn't count, such as one starting at 10
    // when the end is 12. The comparison with slot matters for a zero length, where a slot's end
    // is its own start.
    return next != nullptr && next != slot && next->start == slot->start + slot->length ? next : nullptr;
}

// "Random!": a left click fills the slots; a right click opens the menu of the randomizer's options.
class SuggestionRandomButton : public UIButton
{
public:
    SuggestionRandomButton(SongView* view, std::function<void(UIButton*)> click)
        : UIButton("Random!", std::move(click)), fView(view)
    {
    }
    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override
    {
        // Without a window the menu has nowhere to open, so even a right press is then left to the
        // base class.
        if ((buttons & 2) == 0 || Window() == nullptr)
        {
            UIButton::MouseDown(where, buttons, clicks, modifiers);
            return;
        }
        SongEditorContext* context = fView->chord_context;
        UIPopUp menu;
        for (const suggestion_random_option& option : kSuggestionRandomOptions)
        {
            if (option.level < 0) menu.AddSeparator();
            auto* item = new UIMenuItem(
                option.label,
                [view = fView, code = option.code](UIMenuItem*)
                { view->fChordTools.ChooseSuggestionRandomOption(code); },
                false);
            // Levels are compared for equality, so one at most is marked, while the returning
            // switch is marked independently. Without a context nothing is marked.
            const bool marked = context != nullptr &&
                                (option.level < 0 ? context->allowret > 0 : context->expectm == option.level);
            item->SetMarked(marked);
            menu.AddItem(item);
        }
        const PRect frame = GetFrame();
        menu.Go(PPoint(frame.left, frame.bottom), Window(), this);
    }

private:
    SongView* fView;
};

UIElement* SuggestionRow(const char* name)
{
    auto* row = new UIElement(HORIZONTAL, name, 0, 0.5f);
    row->SetSpacing(4);
    return row;
}
} // namespace

void MasterTrackChordTools::OpenRulesInMasterTrackInspector(SongFragment* fragment, PPoint point,
                                                            UIElementWindow* window, uint32_t highlight)
{
    // With no inspector registered under that name, or no fragment, the click has no effect. The
    // message carries raw pointers, and with a looper it may be handled after this returns, so the
    // fragment and window have to outlive it.
    ContextRef inspector = Context::FindByName(kMasterTrackContextName);
    if (!inspector || fragment == nullptr) return;
    PMessage open(FourCC("open"));
    open.AddPoint("pos", PPoint(std::round(point.x), std::round(point.y)));
    open.AddPointer("fragment", fragment);
    open.AddPointer("window", window);
    if (PLooper* looper = inspector->OwnLooper())
        looper->PostMessage(&open);
    else
        inspector->MessageReceived(&open);
    inspector->SendMessage(highlight, false, 0);
}

SongFragment* MasterTrackChordTools::RuleSetHolder(SongFragment* slot)
{
    // The nearest name wins, starting with the slot itself: an unnamed slot in a named parent
    // yields the parent. If no ancestor has a name the song's root fragment is returned, and
    // without a slot or song the result is null.
    SongFragment* at = slot;
    for (; at != nullptr; at = at->parent)
        if (!at->ruleSetName.IsEmpty()) return at;
    return slot != nullptr && slot->song != nullptr ? slot->song->rootFragment : nullptr;
}

void MasterTrackChordTools::ChooseSuggestionRandomOption(uint32_t code)
{
    // Changes the context alone; chords already in the slots stay until the next randomizing. A
    // level replaces the previous one, the returning switch flips between 0 and 1, and an unknown
    // code does nothing.
    if (fView.chord_context == nullptr) return;
    for (const suggestion_random_option& option : kSuggestionRandomOptions)
        if (option.code == code)
        {
            if (option.level >= 0)
                fView.chord_context->expectm = option.level;
            else
                fView.chord_context->allowret = fView.chord_context->allowret != 0 ? 0 : 1;
        }
}

void MasterTrackChordTools::OpenChordSuggestionPopup(PPoint point, SongFragment* slot)
{
    // A null slot returns before the closing step, so a popup that is already open stays open.
    if (slot == nullptr) return;
    ChordToolLayers& tools = Layers();
    UIWindowBase* window = fView.ChordToolWindow();
    // One popup at a time: the old layer's closing unregisters the columns this one registers anew.
    if (window != nullptr && tools.suggestionLayer != 0 && window->HasLayer(tools.suggestionLayer))
        window->CloseLayer(tools.suggestionLayer, true, true);
    tools.suggestionLayer = 0;
    tools.suggestionPopup = nullptr;

    auto state = std::make_unique<chord_suggestion_state>();
    state->slots[0] = slot;
    int selected = 0;
    // Once a slot has no follower, the remaining entries become null too, because the search
    // returns null for a null slot. Code that walks the chain may therefore stop at the first
    // null.
    for (size_t j = 1; j < state->slots.size(); ++j)
    {
        state->slots[j] = SuggestionFollowingSlot(state->slots[j - 1]);
        if (state->slots[j] != nullptr && state->slots[j]->selected) ++selected;
    }
    // The first slot isn't counted, so levels is the highest index to fill and not a number of
    // slots: two selected followers give 2, and slots 0 to 2 are filled.
    state->levels = std::min(selected, chord_suggestion_state::kMaxLevels - 1);
    if (slot->song != nullptr) slot->song->GetPreviousChord(slot, state->previousChord);
    // This is the palette's own settings object and not a copy, so whatever the popup registers
    // there must be taken out again when it closes.
    state->settings = ChordPaletteSettings();

    auto* bubble = new UIBubbleLayer(0xF00000);
    bubble->SetName("chordsuggestions");
    bubble->SetGroupKind(VERTICAL);
    bubble->SetSpacing(4);
    bubble->cornerRadius = 12;
    bubble->pointerSide = UIBubbleLayer::kTop;
    bubble->pointerLength = 8;
    bubble->SetMargins(10, 14, 10, 10);
    // A placeholder size, replaced after measuring. It stays in force if the window can't be
    // locked below.
    bubble->SetFrame(PRect(0, 0, 100, 100));
    bubble->AddChild(new UIElement(PRect(0, 0, 1, 1), "spacer", 0, 1, 2, 1, 2, 0, 0.5f));

    UIElement* title = SuggestionRow("title");
    PFont* heading = PFontManager::Get()->GetSystemBoldFont();
    title->AddChild(new UIString("Chord Suggestions", heading, 0xF30000, false));
    if (heading != nullptr) heading->Release();
    bubble->AddChild(title);

    PString ruleName;
    // Three outcomes follow: an empty name means no rule set was chosen, a name without rules
    // gives the "not found" text, and only a name with rules gets the tools and columns.
    const bool found = slot->song != nullptr && FindRulesForSlot(slot, state->rules, &ruleName);
    if (slot->song == nullptr || ruleName.IsEmpty())
    {
        auto* link = new UIURLString(kSuggestionNoRuleSet, false);
        link->SetName("norules");
        // The slot is held as a raw pointer, so it must live as long as the link can be clicked. A
        // null song passes a null fragment, which the callee ignores.
        link->onClick = [this, point, slot](UIURLString*)
        {
            OpenRulesInMasterTrackInspector(slot->song != nullptr ? slot->song->rootFragment : nullptr, point,
                                            fView.Window(), FourCC("HLcr"));
        };
        bubble->AddChild(link);
    }
    else if (!found)
    {
        char text[320];
        // A very long rule name is cut to fit the buffer, and the text still ends in a null.
        std::snprintf(text, sizeof text, "The specified chord progression rule\n'%s'\nnot found",
                      ruleName.String());
        auto* missing = new UIString(text, nullptr, 0xF30000, false);
        missing->SetName("rulesmissing");
        bubble->AddChild(missing);
    }
    else
    {
        title->AddChild(new UIString(" based on", nullptr, 0xFF0000, false));
        auto* rulesLink = new UIURLString(ruleName.String(), false);
        rulesLink->SetName("rules");
        // Opens the fragment that really carries the rule name, which may be a parent of the slot
        // and not the root.
        rulesLink->onClick = [this, point, slot](UIURLString*)
        { OpenRulesInMasterTrackInspector(RuleSetHolder(slot), point, fView.Window(), FourCC("HLcr")); };
        title->AddChild(rulesLink);

        UIElement* toolRow = SuggestionRow("tools");
        // The click needs no slot of its own, since the randomizer reads the state from the tool
        // layers, which hold this popup's state by the time the button can be pressed.
        auto* random = new SuggestionRandomButton(&fView, [this](UIButton*) { RandomizeChordSuggestions(); });
        random->SetName("random");
        // A square of one and a half lines, its dice four fifths of it.
        const float line = PFontManager::Get()->GetLineHeight();
        int side = static_cast<int>(line * 1.5f);
        // Keeps tiny fonts usable: a line height of 4 gives 6, which is under 8 and so becomes 10.
        // A height of 16 gives 24 and is left alone.
        if (side < 8) side += static_cast<int>(line);
        random->SetupAsIconButton(0x64696365 /* 'dice' */, 0, true, kRandomHelp, side, 0.8f, 0xA00000,
                                  0xA10000);
        random->SetRounded(0xA30000, side / 2, false);
        random->SetHelpText(kRandomHelp);
        toolRow->AddChild(random);
        toolRow->AddChild(new UIElement(PRect(0, 0, 1, 1), "spacer", 0, 1, 64000, 1, 1, 1, 0.5f));
        auto* options = new UIChordOptionsMenu(CMF_COLOR | CMF_COLOR_COMMON_NOTES | CMF_PREVIEW);
        options->SetName("chordoptions");
        options->SetSettings(state->settings, nullptr);
        toolRow->AddChild(options);
        bubble->AddChild(toolRow);
        bubble->AddChild(new UIBorder(1, 1.0f));
        auto* all = new UIElement(HORIZONTAL, "allchords", 0, 0.5f);
        all->SetSpacing(4);
        bubble->AddChild(all);

        // A pressed suggestion is chosen as in the quick suggestions, and the columns after it follow the
        // new chord. The rebuild spares the pressed column, so it runs at once on the window's thread.
        state->onPick = [this](int level, UIElement* popup, const PString& name)
        {
            // The state is fetched at each pick and not captured, and the popup is compared with
            // the current one, so a late call from a replaced popup is dropped and can't write
            // into the newer popup's slots.
            chord_suggestion_state* current = Layers().suggestionState.get();
            if (current == nullptr || popup != Layers().suggestionPopup || level < 0 ||
                level >= chord_suggestion_state::kMaxSlots)
                return;
            SongFragment* picked = current->slots[static_cast<size_t>(level)];
            if (picked == nullptr) return;
            ChooseSuggestedChord(picked, name.String());
            RegenerateChordSuggestion(popup, level + 1);
        };
        // Must come before the regeneration: the tool layers still hold the previous state here,
        // so the bubble is what leads to the new one.
        bubble->SetUserData2(state.get());
        RegenerateChordSuggestion(bubble, 0);
    }

    if (window == nullptr)
    {
        // Without a window there is nothing to show it in; the state stays for the next popup to replace.
        bubble->SetUserData2(nullptr);
        // No layer has taken the bubble over on this path, so it is deleted here.
        delete bubble;
        tools.suggestionState = std::move(state);
        return;
    }
    if (window->LockWindow())
    {
        bubble->CalculateGroupLimits();
        const float width = bubble->PreferredWidth();
        const float height = bubble->PreferredHeight();
        const PRect bounds = window->GetBounds();
        float x = point.x;
        float y = std::max(point.y, 0.0f);
        // Kept inside the window, the arrow still pointing at the point.
        if (x + width > bounds.Width()) x = std::max(bounds.Width() - width, 0.0f);
        if (x < 0) x = 0;
        if (y + height > bounds.Height()) y = std::max(bounds.Height() - height, 0.0f);
        bubble->SetFrame(PRect(x, y, x + width, y + height));
        bubble->RecalculateLayout(width, height);
        // The pointer's position is relative to the bubble. For a point at 700, a width of 300 and
        // a window 800 wide, x becomes 500 and the pointer sits at 200.
        if (width > 0) bubble->MovePointerX(point.x - x);
        // Moves the layer to the adjusted corner. The link handlers copied the point earlier and
        // keep the original one.
        point = PPoint(x, y);
        window->UnlockWindow();
    }
    const uint32_t id = window->AddLayer(bubble, point, 1, kSuggestionPopupFlags, 0, true);
    window->SetHandlerById(id,
                           [this, alive = fView.fAlive, bubble](uint32_t)
                           {
                               // The palette's settings outlive every view: the columns leave them even
                               // when the view went first.
                               UIChordSettings* settings = ChordPaletteSettings();
                               // Goes through every possible level and not just those in use, so
                               // it doesn't depend on the state, which may already have been
                               // replaced.
                               for (int n = 0; n < chord_suggestion_state::kMaxLevels; ++n)
                                   settings->UnregisterButtonList(chord_list_code::kSuggestionLevel0 +
                                                                      static_cast<uint32_t>(n),
                                                                  nullptr);
                               // From here on the handler uses the view through this, which is
                               // valid only while the shared flag is true.
                               if (!*alive) return;
                               // A button held as the popup goes never sees its release.
                               StopDueChordPreview(fView.editor);
                               ChordToolLayers& open = Layers();
                               // The comparison keeps the closing of an older bubble from clearing
                               // the entries of a newer one.
                               if (open.suggestionPopup == bubble)
                               {
                                   open.suggestionPopup = nullptr;
                                   open.suggestionLayer = 0;
                               }
                           });
    tools.suggestionLayer = id;
    tools.suggestionPopup = bubble;
    // Destroys the previous popup's state, so it has to follow the closing of the old layer.
    // Moving the owner doesn't move the object, and the pointer stored in the bubble stays valid.
    tools.suggestionState = std::move(state);
    for (void*& reference : fView.hover)
        reference = nullptr;
    window->RedrawAll();
}

void MasterTrackChordTools::RandomizeChordSuggestions()
{
    ChordToolLayers& tools = Layers();
    chord_suggestion_state* state = tools.suggestionState.get();
    // The state outlives the layer, so having one doesn't mean that a popup is open.
    if (state == nullptr || state->slots[0] == nullptr) return;
    const int32_t expect =
        fView.chord_context != nullptr ? std::clamp(fView.chord_context->expectm, 0, 4) : 0;
    // Without a context the fill uses level 0 and allows returning to the same chord.
    const int32_t allowReturn = fView.chord_context != nullptr ? fView.chord_context->allowret : 1;
    const float level = static_cast<float>(expect) * 0.25f;
    const int count = state->levels + 1;

    PString start;
    const BasicChord& before = state->previousChord;
    // The previous chord counts only if it has both a name and intervals; otherwise the
    // progression gets no fixed start.
    if (!before.name.IsEmpty() && before.intervals.Count() > 0)
        start = RuleChordName(before, state->slots[0]->GetScale());
    PString end;
    // The slot just past the filled ones supplies the end: with levels at 2, slots 0 to 2 are
    // filled and slot 3 is the target. If the count reaches the size of the array there is no such
    // slot.
    if (count < chord_suggestion_state::kMaxSlots)
        if (SongFragment* after = state->slots[static_cast<size_t>(count)])
            end = RuleChordName(after->chord, after->GetScale());

    if (!tools.suggestionRandom)
    {
        // Taken from the program's state once; the step keeps the two from drawing the same numbers.
        tools.suggestionRandom = GetGlobalRandomState();
        RandomDouble(nullptr);
    }
    ChordProgression progression;
    {
        // The override covers the generation alone; the block ends before the chords are assigned
        // and the columns rebuilt.
        ScopedRandomOverride own(*tools.suggestionRandom);
        // The switch is inverted here: 1.0 is passed when returning is not allowed. Empty names
        // are passed as null and not as empty strings.
        state->rules.GenerateProgression(progression, count, true, allowReturn == 0 ? 1.0f : 0.0f, level,
                                         start.IsEmpty() ? nullptr : start.String(),
                                         end.IsEmpty() ? nullptr : end.String(), 0);
    }
    // The progression may come out shorter than asked, and the slots beyond it then keep their
    // chords. With none at all, this returns before anything is changed or reported.
    const int filled = std::min(count, progression.CountChords());
    if (filled <= 0) return;
    bool windowLocked = false;
    // The chords are replaced under the window's lock, which is released again before the columns
    // are regenerated.
    fView.TakeWindowLock(&windowLocked);
    for (int i = 0; i < filled; ++i)
    {
        SongFragment* target = state->slots[static_cast<size_t>(i)];
        if (target == nullptr) break;
        if (const BasicChord* made = progression.GetChord(i)) target->chord.Assign(*made, true);
    }
    fView.ReleaseWindowLock(windowLocked);
    // Starts at column 0 because the first slot's chord may have changed too, whereas a pick
    // starts after the chosen column.
    if (tools.suggestionPopup != nullptr) RegenerateChordSuggestion(tools.suggestionPopup, 0);
    // The whole fill is one step, so one undo brings back every chord it replaced.
    ChordChanged(state->slots[0]);
}
