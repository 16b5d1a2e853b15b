/*
 * Builds the pop-up that suggests chords for a slot of the master track, from the chord before it
 * and the slot's rule set, with optional sections below. OpenQuickSuggestionLayer picks the side
 * from the preferences; OpenQuickSuggestionLayerAt closes the former tool layer, fills a bubble,
 * measures it, fits it into the window and adds it as a layer. What is needed to open it again
 * (slot, box, arrow side) is kept in quickState, which ToggleQuickSuggestionOption uses to rebuild
 * the open layer after a menu choice. The members quick_builder, quick_voicing and related_lists
 * point into the bubble's element tree, so they are cleared whenever that tree goes.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/RelatedList.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/progression/ChordProgressionRule.h"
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
constexpr uint32_t kQuickLayerFlags = 0x794;
// Limits the row of rule suggestions; with 12 matching entries the first 8 get a button.
constexpr int kMaxQuickSuggestions = 8;
constexpr uint32_t kQuickButtonFlags =
    CB_SELECTABLE | CB_EXCLUSIVE | CB_PREVIEW | CB_WEIGHT_BAR | CB_HELP_TEXT;
constexpr const char* kNoRuleSetText =
    "Please select a chord progression rule set in the composition\nby opening the master track inspector.";

UIElement* Row(const char* name)
{
    auto* row = new UIElement(HORIZONTAL, name, 0, 0.5f);
    row->SetSpacing(4);
    return row;
}

UIElement* Spacer()
{
    return new UIElement(PRect(0, 0, 1, 1), "spacer", 0, 1, 64000, 1, 1, 1, 0.5f);
}

// The options of the menu, in its order: the key each toggles in the song editor context.
struct quick_option
{
    const char* label;
    // A pointer to member lets one table serve both the menu, which reads the value for its mark,
    // and the toggle, which writes it.
    int32_t SongEditorContext::*member;
};
// The position in this table is the index that the menu items pass to ToggleQuickSuggestionOption.
// The last entry (index 10) is treated differently by position alone: it gets a separator above it
// and does not rebuild the layer. A new section's option therefore belongs before it, with the
// array's size raised to match.
constexpr std::array<quick_option, 11> kQuickOptions = {{
    {"Show Borrowed Chords", &SongEditorContext::show_borrowed_chords},
    {"Show Chord Substitutions", &SongEditorContext::show_substituted_chords},
    {"Show Pivot Chords", &SongEditorContext::show_pivot_chords},
    {"Show Diatonic And Chromatic Mediant Chords", &SongEditorContext::show_chromatic_mediant_chords},
    {"Show Passing Chords", &SongEditorContext::show_passing_chords},
    {"Show Bass Pedal Tone Chords", &SongEditorContext::show_bass_pedal_chords},
    {"Show Melody Pedal Tone Chords", &SongEditorContext::show_pedal_chords},
    {"Show Chords On Scale", &SongEditorContext::show_chords_on_scale},
    {"Show Chord Builder", &SongEditorContext::show_chord_builder},
    {"Show Chord Voicing Editor", &SongEditorContext::show_chord_voicing_editor},
    {"Do not show quick suggestions when chord selector is open",
     &SongEditorContext::dont_show_quick_suggestions_when_palette_is_open},
}};

} // namespace

// The "Options" button of the quick suggestions' title row.
UIElement* CreateSelectionMenu(void*, SongView* view)
{
    auto* button = new UIButton("Options", std::function<void(UIButton*)>());
    button->SetName("options");
    button->SetupAsIconButton(
        0x6D656E75 /* 'menu' */, 0, true,
        "Configure what is displayed in the Quick Suggestions pop-up.\nDisplay only what is "
        "needed as all details won't fit on the screen.",
        -1, 0.9f, 0xA30000, 0);
    button->SetRounded(0xA30000, -1, false);
    button->SetClickHandler(
        [view](UIButton* pressed)
        {
            // Read at the click, not when the button is made, so the marks show the options as
            // they are now.
            SongEditorContext* context = view->chord_context;
            if (context == nullptr || pressed->Window() == nullptr) return;
            UIPopUp menu;
            for (size_t i = 0; i < kQuickOptions.size(); ++i)
            {
                // True for the last entry only, i = 10 of 11, which sets it apart from the section
                // options.
                if (i + 1 == kQuickOptions.size()) menu.AddSeparator();
                const quick_option& option = kQuickOptions[i];
                const int32_t value = context->*option.member;
                auto* item = new UIMenuItem(
                    option.label,
                    [view, i](UIMenuItem*)
                    { view->fChordTools.ToggleQuickSuggestionOption(static_cast<int>(i)); },
                    false);
                item->SetMarked(value != 0);
                menu.AddItem(item);
            }
            // Copied before the menu runs, for the same reason as the window below; the menu opens
            // at the button's lower left corner.
            const PRect frame = pressed->GetFrame();
            // A choice may rebuild the layer the button stands in: after the menu only the window is used.
            UIElementWindow* window = pressed->Window();
            menu.Go(PPoint(frame.left, frame.bottom), window, pressed);
            window->RedrawAll();
        });
    return button;
}

// Flips one option of kQuickOptions and, for a section's option, has the open layer rebuilt.
// Without a song editor context, or with an index outside the table, nothing happens.
void MasterTrackChordTools::ToggleQuickSuggestionOption(int index)
{
    if (fView.chord_context == nullptr || index < 0 || index >= static_cast<int>(kQuickOptions.size()))
        return;
    int32_t& value = fView.chord_context->*kQuickOptions[static_cast<size_t>(index)].member;
    // Any nonzero value counts as on and becomes 0; the value 0 becomes 1.
    value = value != 0 ? 0 : 1;
    // The last option decides only whether the layer opens; a section's shows or goes at once, by building
    // the open layer anew once the menu's own event is over (the menu's button is in that layer).
    if (index + 1 == static_cast<int>(kQuickOptions.size())) return;
    UIWindowBase* window = fView.ChordToolWindow();
    ChordToolLayers& tools = Layers();
    // A nonzero toolLayer does not prove that the layer is open: the close handler set in
    // OpenQuickSuggestionLayerAt leaves the id as it is. HasLayer settles it, and quickState tells
    // whether quick suggestions were built with a layer.
    if (window == nullptr || tools.toolLayer == 0 || tools.quickState == nullptr ||
        tools.quickState->layer == nullptr || !window->HasLayer(tools.toolLayer))
        return;
    // The id is remembered so that the deferred step can tell whether the same layer is still the
    // current one; if it was closed or replaced in the meantime, nothing is reopened.
    const uint32_t open = tools.toolLayer;
    fView.AfterThisEvent(window,
                         [this, window, open]
                         {
                             ChordToolLayers& layers = Layers();
                             if (layers.toolLayer != open || layers.quickState == nullptr ||
                                 !window->HasLayer(open))
                                 return;
                             const QuickSuggestionState& state = *layers.quickState;
                             // The slot, box and side are passed by value, which matters because
                             // the call replaces quickState, the object that state refers to. The
                             // stored side is the one finally used, so a layer that had to move to
                             // the left of the box is rebuilt there.
                             OpenQuickSuggestionLayerAt(state.slot, state.box, state.arrowSide);
                         });
}

void MasterTrackChordTools::OpenQuickSuggestionLayer(SongFragment* slot, PRect box)
{
    // Placement 1 puts the arrow on the bubble's left, so the bubble stands to the right of the
    // box. Other values, and a view without an editor, put the arrow on top with the bubble below
    // the box.
    const int32_t placement =
        fView.editor != nullptr ? fView.editor->Preferences().quick_suggestion_placement : 0;
    OpenQuickSuggestionLayerAt(slot, box, placement == 1 ? UIBubbleLayer::kLeft : UIBubbleLayer::kTop);
}

// The content depends on the rules: a link to choose a rule set when there is none, a message when
// the named set is not found, otherwise the suggestions and their sections. The box is in the
// view's coordinates and is converted to the window's for the anchor. With no window the state is
// still recorded, but without a layer.
void MasterTrackChordTools::OpenQuickSuggestionLayerAt(SongFragment* slot, PRect box, int32_t arrowSide)
{
    if (slot == nullptr) return;
    // While the chord selector window is open it takes the place of the quick suggestions, when the user
    // asked for that.
    if (fView.chord_context != nullptr &&
        fView.chord_context->dont_show_quick_suggestions_when_palette_is_open != 0 && chord_selector_open)
        return;
    ChordToolLayers& tools = Layers();
    UIWindowBase* window = fView.ChordToolWindow();
    // One tool layer at a time: the old one's closing unregisters the button list this one registers anew.
    if (window != nullptr && tools.toolLayer != 0 && window->HasLayer(tools.toolLayer))
        window->CloseLayer(tools.toolLayer, true, true);
    tools.toolLayer = 0;

    // Held locally until the new layer has been added, so quickState goes on describing the former
    // layer while this one is built.
    auto state = std::make_unique<QuickSuggestionState>();
    state->anchorLeft = box.left;
    state->anchorBottom = box.bottom;
    state->slot = slot;
    state->box = box;
    state->arrowSide = arrowSide;

    auto* bubble = new UIBubbleLayer(0xF00000);
    bubble->SetName("quicksuggestions");
    bubble->SetGroupKind(VERTICAL);
    bubble->SetSpacing(4);
    bubble->cornerRadius = 12;
    bubble->pointerLength = 8;
    PPoint anchor;
    if (arrowSide == UIBubbleLayer::kLeft)
    {
        // The anchor is the middle of the box's right edge, rounded down: top 40 and bottom 71
        // give 55. The margin is widest on the side of the arrow, here 22 against 10, which leaves
        // room for its length of 8.
        anchor = fView.ToWindowPoint(PPoint(box.right, std::floor((box.top + box.bottom) / 2)));
        bubble->pointerSide = UIBubbleLayer::kLeft;
        bubble->SetMargins(22, 2, 10, 10);
    }
    else if (arrowSide == UIBubbleLayer::kRight)
    {
        // The anchor is now on the box's left edge and marks where the bubble's right edge will
        // be; the bubble's width is taken off once it has been measured.
        anchor = fView.ToWindowPoint(PPoint(box.left, std::floor((box.top + box.bottom) / 2)));
        bubble->pointerSide = UIBubbleLayer::kRight;
        bubble->SetMargins(10, 2, 22, 10);
    }
    else
    {
        anchor = fView.ToWindowPoint(PPoint(box.left, box.bottom));
        bubble->pointerSide = UIBubbleLayer::kTop;
        bubble->SetMargins(10, 14, 10, 10);
    }
    // A provisional frame; the measured one replaces it below, when the content is complete.
    bubble->SetFrame(PRect(0, 0, 100, 100));
    state->layer = bubble;

    PString ruleName;
    slot->GetRuleSetName(ruleName);
    const bool haveSong = slot->song != nullptr;
    // A slot outside a song is handled like one without a rule set. The link then reads slot->song
    // again when it is clicked and passes null if there is still no song.
    if (!haveSong || ruleName.IsEmpty())
    {
        auto* link = new UIURLString(kNoRuleSetText, false);
        link->SetName("norules");
        link->onClick = [this, slot, anchor](UIURLString*)
        {
            OpenRulesInMasterTrackInspector(slot->song != nullptr ? slot->song->rootFragment : nullptr,
                                            anchor, fView.Window(), FourCC("HLcr"));
        };
        bubble->AddChild(link);
    }
    else if (!FindRulesForSlot(slot, state->rules, nullptr))
    {
        char text[256];
        // A long rule set name is cut so that the text fits the buffer, at most 255 characters and
        // the terminating zero.
        std::snprintf(text, sizeof text, "The specified chord progression rule\n'%s'\nnot found",
                      ruleName.String());
        auto* missing = new UIString(text, nullptr, 0xF30000, false);
        missing->SetName("rulesmissing");
        bubble->AddChild(missing);
    }
    else
    {
        UIElement* title = Row("title");
        PFont* heading = PFontManager::Get()->GetSystemBoldFont();
        title->AddChild(new UIString("Quick Suggestions", heading, 0xFF0000, false));
        // The font's reference is given back here, after the string has been made with it; the
        // font may be null.
        if (heading != nullptr) heading->Release();
        title->AddChild(new UIString(" based on", nullptr, 0xF30000, false));
        auto* rulesLink = new UIURLString(ruleName.String(), false);
        rulesLink->SetName("rules");
        rulesLink->onClick = [this, slot, anchor](UIURLString*)
        { OpenRulesInMasterTrackInspector(RuleSetHolder(slot), anchor, fView.Window(), FourCC("HLcr")); };
        title->AddChild(rulesLink);
        title->AddChild(Spacer());
        title->AddChild(CreateSelectionMenu(nullptr, &fView));
        bubble->AddChild(title);

        const Scale* scale = slot->GetScale();
        if (slot->song != nullptr) slot->song->GetPreviousChord(slot, state->previousChord);
        // Written in the same form as the names of the suggestions below, so that the two can be
        // compared to mark the current chord.
        const PString current = RuleChordName(slot->chord, scale);

        // The quick group shows the slot's chord in its scale, on the chord palette's settings.
        UIChordSettings* settings = ChordPaletteSettings();
        UIChordGroup& group = tools.quickGroup;
        // The list only points at the buttons, which are children of the bubble. It is emptied
        // before the new buttons are made, so that no pointer to an earlier layer's button stays
        // in it.
        group.buttons.MakeEmpty();
        group.selected = nullptr;
        group.settings = settings;
        group.currentChord = slot->chord;
        group.scale = scale != nullptr ? *scale : Scale();
        group.suggestionRules = nullptr;
        settings->SetVoicingName(BasicChord(slot->chord).VoicingNameText());
        // Paired with the UnregisterButtonList call in the layer's close handler.
        settings->RegisterButtonList(chord_list_code::kQuick, &group.buttons);

        auto* all = new UIElement(HORIZONTAL, "allchords", 0, 0.5f);
        all->SetSpacing(4);
        TList<cprule*> entries;
        const BasicChord& previous = state->previousChord;
        // Stays null as long as there are rules to suggest from. When it is set, entries is empty,
        // so the loop below adds no button beside the message.
        const char* noRule = nullptr;
        // A previous chord counts only when it has both intervals and a name; otherwise the slot
        // is treated as the start of a progression and gets the rules' start chords.
        if (previous.intervals.Count() >= 1 && !previous.name.IsEmpty())
        {
            // FindRuleForm gets a copy to work on, and the previous chord kept in the state stays
            // unchanged. The name it reports is the one whose next chords are collected.
            BasicChord form(previous);
            PString name;
            const int found = FindRuleForm(form, scale, state->rules, name);
            if (found == rule_form::kFound)
                CollectNextChordsByDegree(state->rules, name.String(), entries);
            else
                noRule = found == rule_form::kGivenUp
                             ? "No rule found. Please check the rules."
                             : "No rule found. Please check the rules or the previous chord.";
        }
        else
        {
            CollectStartChordsByDegree(state->rules, entries);
        }
        if (noRule != nullptr)
        {
            auto* text = new UIString(noRule, nullptr, 0xF30000, false);
            text->SetName("norule");
            all->AddChild(text);
        }
        const int32_t naming = slot->GetInheritedValue();
        for (int i = 0; i < entries.CountItems() && i < kMaxQuickSuggestions; ++i)
        {
            const cprule* rule = entries.ItemAt(i);
            BasicChord chord;
            chord.SetFromName(rule->next);
            // Taken before the degree is resolved, because the comparison with current needs the
            // chord as the rule writes it.
            const PString name = RuleChordName(chord, scale);
            // The low four bits decide: 0x10 has them at 0 and the degree is resolved to a root,
            // 0x12 leaves 2 and the chord stays a degree. The sign is tested first because a
            // negative value such as -16 also has four zero bits.
            if (naming >= 0 && (naming & 0xF) == 0) chord.ResolveScaleDegree(scale);
            auto* button = new UIChordButton(&chord, &group, kQuickButtonFlags);
            button->SetWeight(rule->weight);
            button->SetSelected(name == current ? 1 : 0);
            button->UpdateColor();
            // The handler keeps its own string, so a later click does not depend on the rule entry
            // still being there.
            const PString chosen(rule->next);
            button->onClick = [this, slot, chosen](UIChordButton*)
            {
                ChooseSuggestedChord(slot, chosen.String());
                // The chord has changed by now, so the sections that follow it are refilled in
                // place, the builder included; the layer itself stays open.
                RefreshQuickSuggestionSections(slot, true);
            };
            all->AddChild(button);
            group.buttons.AddItem(button);
        }
        bubble->AddChild(all);

        // The borrowed chords' title; its chord list comes with the related-chord lists.
        UIElement* borrowed = new UIElement(VERTICAL, "borrowed", 0, 0.5f);
        UIElement* borrowedTitle = Row("borrowedtitle");
        PFont* sectionFont = PFontManager::Get()->GetSystemBoldFont();
        borrowedTitle->AddChild(new UIString("Borrowed Chords", sectionFont, 0xFF0000, false));
        if (sectionFont != nullptr) sectionFont->Release();
        borrowedTitle->AddChild(new UIString(" from", nullptr, 0xF30000, false));
        auto* modesLink = new UIURLString("church modes", false);
        modesLink->SetName("churchmodes");
        modesLink->onClick = [this](UIURLString* link)
        {
            const PRect frame = link->GetFrame();
            OpenChurchModesHelp(PPoint(std::floor((frame.left + frame.right) / 2), frame.bottom));
        };
        borrowedTitle->AddChild(modesLink);
        borrowed->AddChild(borrowedTitle);
        // Has to come before the first addList: the kinds whose option is off must stay null,
        // since RefreshQuickSuggestionSections fills whatever is not null.
        related_lists.fill(nullptr);
        // Makes the row for one kind, enters it in related_lists so that later refreshes find it,
        // and fills it.
        auto addList = [&](UIElement* section, int kind)
        {
            auto* list = new UIElement(HORIZONTAL, "relatedlist", 0, 0.5f);
            list->SetSpacing(4);
            section->AddChild(list);
            related_lists[static_cast<size_t>(kind)] = list;
            FillRelatedList(slot, list, kind);
        };
        // Without a song editor context the borrowed chords, the substitutions and the chords on
        // scale are shown, and the other optional sections are not.
        const bool showBorrowed =
            fView.chord_context == nullptr || fView.chord_context->show_borrowed_chords != 0;
        if (showBorrowed) addList(borrowed, related_list::kBorrowed);

        UIElement* more = Row("morerow");
        more->AddChild(Spacer());
        auto* moreLink = new UIURLString("More suggestions...", false);
        moreLink->SetName("more");
        moreLink->onClick = [this, slot, box](UIURLString*)
        {
            // The larger suggestion popup opens where this layer points, and the layers holding the link
            // close at once on the window's thread, which clears the pressed link: closed from another thread
            // they could free the link while the window still hands it this click's release. Neither the link
            // nor this handler is touched after the close.
            SongView* view = &fView;
            // Opened first, while the handler's captured box and slot are certain to exist;
            // closing the layers comes last.
            view->fChordTools.OpenChordSuggestionPopup(fView.ToWindowPoint(PPoint(box.left, box.bottom)),
                                                       slot);
            view->fChordTools.CloseChordLayers();
        };
        more->AddChild(moreLink);
        bubble->AddChild(more);
        if (showBorrowed)
            bubble->AddChild(borrowed);
        else
            delete borrowed;
        // The other related-chord lists, each under its title, when their options are on.
        const struct
        {
            // Serves both as the index into related_lists and as the kind passed to
            // FillRelatedList.
            int kind;
            const char* title;
            const char* detail;
            // The option's value as the layer is built; a later toggle takes effect by building
            // the layer again.
            int32_t option;
        } lists[] = {
            {related_list::kSubstituted, "Chord Substitutions", nullptr,
             fView.chord_context != nullptr ? fView.chord_context->show_substituted_chords : 1},
            {related_list::kPivot, "Pivot Chords", nullptr,
             fView.chord_context != nullptr ? fView.chord_context->show_pivot_chords : 0},
            {related_list::kMediant, "Diatonic And Chromatic Mediant Chords", nullptr,
             fView.chord_context != nullptr ? fView.chord_context->show_chromatic_mediant_chords : 0},
            {related_list::kPassing, "Passing Chords", " (between previous and next chord)",
             fView.chord_context != nullptr ? fView.chord_context->show_passing_chords : 0},
            {related_list::kBassPedal, "Bass Pedal Tone Chords", " (for previous chord bass note)",
             fView.chord_context != nullptr ? fView.chord_context->show_bass_pedal_chords : 0},
            {related_list::kPedal, "Melody Pedal Tone Chords For Note", nullptr,
             fView.chord_context != nullptr ? fView.chord_context->show_pedal_chords : 0},
        };
        for (const auto& entry : lists)
        {
            if (entry.option == 0) continue;
            auto* section = new UIElement(VERTICAL, "relatedsection", 0, 0.5f);
            UIElement* sectionTitle = Row("relatedtitle");
            PFont* titleFont = PFontManager::Get()->GetSystemBoldFont();
            sectionTitle->AddChild(new UIString(entry.title, titleFont, 0xFF0000, false));
            if (titleFont != nullptr) titleFont->Release();
            if (entry.detail != nullptr)
                sectionTitle->AddChild(new UIString(entry.detail, nullptr, 0xF30000, false));
            // Pivot and melody pedal chords depend on a further choice, a scale or a note, whose
            // controls go into the title row.
            if (entry.kind == related_list::kPivot) AddPivotScaleRow(slot, sectionTitle);
            if (entry.kind == related_list::kPedal) AddPedalNoteRow(slot, sectionTitle);
            section->AddChild(sectionTitle);
            addList(section, entry.kind);
            bubble->AddChild(section);
        }

        // Sections whose option is off are left out.
        quick_builder = nullptr;
        // Cleared with quick_builder before the sections are built, so that a section left out now
        // does not keep a pointer from an earlier layer.
        quick_voicing = nullptr;
        // The builder function may return null, in which case the section is left out although its
        // option is on.
        if (fView.chord_context == nullptr || fView.chord_context->show_chords_on_scale != 0)
            if (UIElement* scaleChords = BuildScaleChordsSection(slot, current))
                bubble->AddChild(scaleChords);
        if (fView.chord_context != nullptr && fView.chord_context->show_chord_builder != 0)
        {
            auto* builderSection = new UIElement(VERTICAL, "chordbuildersection", 0, 0.5f);
            PFont* builderFont = PFontManager::Get()->GetSystemBoldFont();
            builderSection->AddChild(new UIString("Chord Builder", builderFont, 0xFF0000, false));
            if (builderFont != nullptr) builderFont->Release();
            // Kept in the member because later refreshes fill the same element again through it.
            quick_builder = new UIElement(HORIZONTAL, "chordbuilder", 0, 0.5f);
            builderSection->AddChild(quick_builder);
            UpdateChordBuilder(slot, quick_builder, false, false);
            bubble->AddChild(builderSection);
        }
        if (fView.chord_context != nullptr && fView.chord_context->show_chord_voicing_editor != 0)
            bubble->AddChild(BuildQuickVoicingSection(slot));
    }

    if (window == nullptr)
    {
        tools.quickState = std::move(state);
        tools.quickState->layer = nullptr;
        // These pointers lead into the bubble, so they are cleared before it is deleted. The state
        // keeps its slot and box, with a null layer to show that nothing is open.
        quick_builder = nullptr;
        quick_voicing = nullptr;
        related_lists.fill(nullptr);
        delete bubble;
        active_chord_tool = chord_tool::kQuickSuggestions;
        return;
    }
    if (window->LockWindow())
    {
        // The group's limits have to be worked out before the preferred size is read from them.
        bubble->CalculateGroupLimits();
        const float width = bubble->PreferredWidth();
        const float height = bubble->PreferredHeight();
        const PRect bounds = window->GetBounds();
        // In a window 800 wide, an anchor at 600 and a width of 260 would end at 860, so the layer
        // changes sides. The check applies to kLeft alone and the second call passes kRight, so
        // the rebuild happens at most once.
        if (arrowSide == UIBubbleLayer::kLeft && anchor.x + width > bounds.Width())
        {
            // No room right of the box: the layer is built again to stand left of it.
            window->UnlockWindow();
            // The button lists are emptied before the bubble is deleted, as they point at its
            // children. The window was unlocked above because the nested call takes the lock
            // itself, and toolLayer is 0 here, so that call finds no layer to close.
            tools.quickGroup.buttons.MakeEmpty();
            tools.slashGroup.buttons.MakeEmpty();
            quick_builder = nullptr;
            quick_voicing = nullptr;
            related_lists.fill(nullptr);
            delete bubble;
            OpenQuickSuggestionLayerAt(slot, box, UIBubbleLayer::kRight);
            return;
        }
        // Standing left of the box, the bubble's right edge (its arrow) is at the anchor.
        if (arrowSide == UIBubbleLayer::kRight) anchor.x -= width;
        // Keeps the bubble inside the window from top to bottom: with a window height of 600, an
        // anchor at 450 and a height of 200, y moves up to 400. A bubble taller than the window
        // starts at 0, so its top, with the title, stays visible.
        float y = std::max(anchor.y, 0.0f);
        if (y + height > bounds.Height()) y = std::max(bounds.Height() - height, 0.0f);
        anchor.y = y;
        if (anchor.x < 0) anchor.x = 0;
        // The same from left to right: a width of 260 at 700 in a window 800 wide moves to 540,
        // and a bubble wider than the window starts at 0.
        if (anchor.x + width > bounds.Width()) anchor.x = std::max(bounds.Width() - width, 0.0f);
        bubble->SetFrame(PRect(anchor.x, anchor.y, anchor.x + width, anchor.y + height));
        bubble->RecalculateLayout(width, height);
        window->UnlockWindow();
    }
    PPoint at(anchor.x, anchor.y);
    const uint32_t id = window->AddLayer(bubble, at, 1, kQuickLayerFlags, 0, true);
    // The handler may run after the view has gone, so it captures its own copy of fAlive and tests
    // that before it touches this. The bubble is captured merely as an address to compare.
    window->SetHandlerById(id,
                           [this, alive = fView.fAlive, bubble](uint32_t)
                           {
                               if (!*alive) return;
                               // A button held as the layer goes never sees its release.
                               StopDueChordPreview(fView.editor);
                               // By the time this runs, quickState may already describe a newer
                               // layer; its pointers must then be left alone, so they are cleared
                               // only if the closing bubble is still the recorded one.
                               if (Layers().quickState != nullptr && Layers().quickState->layer == bubble)
                               {
                                   quick_builder = nullptr;
                                   quick_voicing = nullptr;
                                   related_lists.fill(nullptr);
                               }
                               UIChordSettings* settings = ChordPaletteSettings();
                               settings->UnregisterButtonList(chord_list_code::kQuick, nullptr);
                               settings->UnregisterButtonList(chord_list_code::kSlash, nullptr);
                           });
    tools.toolLayer = id;
    // Moved in after AddLayer, together with the id, so that toolLayer and quickState describe the
    // same layer from here on.
    tools.quickState = std::move(state);
    active_chord_tool = chord_tool::kQuickSuggestions;
    // Whatever the view held as hovered is dropped now that the new layer has opened over it.
    for (void*& reference : fView.hover)
        reference = nullptr;
    window->RedrawAll();
}
