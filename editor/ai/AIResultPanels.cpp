// The live panels of a chat reply's chords, scales and progressions, and what their buttons do.
#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/ai/AIPanelButtons.h"
#include "editor/chords/ChordButtonFlag.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIScaleController2.h"
#include "framework/Context.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <chrono>
#include <thread>

namespace
{
constexpr ChordButtonFlag kAIChordButtonFlags = 0x481004;

// A chord button of the AI chord group that leaves the group's list when it goes: the chat's content is
// rebuilt and deleted many times while the group lives on, and the Chord Selector's settings recolour every
// button the list names.
class AIChordButton : public UIChordButton
{
public:
    AIChordButton(const BasicChord* chord, UIChordGroup* group)
        : UIChordButton(chord, group, kAIChordButtonFlags)
    {
        // Entered once here and taken out once in the destructor, so the list never names a
        // deleted button.
        group->buttons.AddItem(this);
        fGroup = group;
    }
    ~AIChordButton() override { fGroup->buttons.RemoveItem(this); }

private:
    // Not owned. The destructor still uses it, so the group has to outlive every button made for
    // it.
    UIChordGroup* fGroup;
};

// Makes a chord button in the row, which then owns it: deleting the row deletes the button and so
// clears its entry in the chat's chord group. The callers run PrepareChordGroup before the first
// button.
UIElement* AddAIChordButton(AIChat& chat, UIElement* row, const BasicChord* chord)
{
    auto* button = new AIChordButton(chord, &chat.chordGroup);
    row->AddChild(button);
    button->UpdateColor();
    return button;
}

// Shows the button pressed while its menu is up: pressed, drawn, a moment for the user to see it.
void ShowPressed(UIButton* button, bool pressed)
{
    button->SetState(pressed ? 1 : 0);
    if (button->Window() != nullptr) button->Invalidate(true);
    // Only the press waits, and it blocks the calling thread for those 10 ms; the release returns
    // at once.
    if (pressed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The song changes of the "Set to..." menus are made under the editor window's lock, where there is one.
template <typename Change> void UnderEditorLock(TESKEditor& editor, Change change)
{
    UIWindowBase* window = editor.GetWindow();
    // A missing window or a refused lock doesn't stop the change: it runs all the same, and only a
    // lock that was really taken is given back.
    const bool locked = window != nullptr && window->LockWindow();
    change();
    if (locked) window->UnlockWindow();
}

// The target menu of both "Set to..." buttons: header, the composition, then each part and its lines. The
// chosen fragment, or null when the menu was dismissed.
SongFragment* ChooseTargetFragment(UIButton* button, Song* song, const char* header, const char* composition,
                                   const char* partSuffix)
{
    // Without a song there is nothing to choose from; the callers see the same null as for a
    // dismissed menu.
    if (song == nullptr || song->GetRootFragment() == nullptr) return nullptr;
    SongFragment* root = song->GetRootFragment();
    // The menu items write their fragment here through a reference, so it is read only after Go
    // has returned. It stays null if no item was picked.
    SongFragment* chosen = nullptr;
    UIPopUp menu;
    // Binds one fragment to one item: the outer call takes the fragment, and the function it
    // returns ignores the item it is given.
    auto choose = [&chosen](SongFragment* fragment)
    { return [&chosen, fragment](UIMenuItem*) { chosen = fragment; }; };
    // The title row does nothing and is disabled, so it can't be picked as a target.
    menu.AddItem(new UIMenuItem(
                     header, [](UIMenuItem*) {}, false))
        ->SetEnabled(false);
    menu.AddItem(new UIMenuItem(composition, choose(root), false));
    menu.AddSeparator();
    TList<SongFragment*> parts;
    // Level 1 holds the parts, and level 2 below each part holds its lines.
    root->CollectByLevel(parts, 1, 1);
    for (SongFragment* part : parts)
    {
        const PString partName = part->GetName();
        // With the suffix " (all lines)", a part named Verse reads "Verse (all lines)", and its
        // line A reads "Verse: A" below it.
        menu.AddItem(new UIMenuItem(PString::Format("%s%s", partName.String(), partSuffix).String(),
                                    choose(part), false));
        TList<SongFragment*> lines;
        part->CollectByLevel(lines, 2, 2);
        for (SongFragment* line : lines)
            menu.AddItem(new UIMenuItem(
                PString::Format("%s: %s", partName.String(), line->GetName().String()).String(), choose(line),
                false));
        menu.AddSeparator();
    }
    // Each part ends with a separator, as does the composition's entry, so the last item is a
    // separator with nothing below it, even when the song has no parts.
    if (menu.CountItems() > 0) menu.RemoveItem(menu.ItemAt(menu.CountItems() - 1));

    // The button stays pressed for as long as the menu is up and is released whether or not
    // something was chosen.
    ShowPressed(button, true);
    const PRect frame = button->GetFrame();
    menu.Go(PPoint(frame.right, frame.top), button->Window(), button);
    ShowPressed(button, false);
    return chosen;
}

// Asks for a target and stores the scale in that fragment alone. Parts and lines below it are not
// written to here.
void SetScaleOf(AIChat& chat, UIButton* button, const Scale& scale)
{
    TESKEditor& editor = chat.Editor();
    Song* song = editor.GetSong();
    SongFragment* target = ChooseTargetFragment(button, song, "Set scale for...", "Composition", "");
    // Past this point the song is not null, since a target can only come from one.
    if (target == nullptr) return;
    UnderEditorLock(editor,
                    [&]
                    {
                        // The scale is stored and the song brought up to date before anyone is
                        // told: the broadcast and the rebuilt view come last, so that they meet
                        // the finished change.
                        target->scale = scale;
                        song->InvalidateAll();
                        song->UpdateStructure();
                        if (Context* context = editor.GetBusContext())
                            context->Broadcast("FragmentDataChanged", nullptr, target, 0, nullptr, true);
                        if (chat.services.rebuildSongView) chat.services.rebuildSongView();
                    });
}

// Works like SetScaleOf, but spreads the chords according to the level of the chosen fragment.
void SetProgressionOf(AIChat& chat, UIButton* button, ChordProgression* progression)
{
    TESKEditor& editor = chat.Editor();
    Song* song = editor.GetSong();
    SongFragment* target = ChooseTargetFragment(button, song, "Set progression for...",
                                                "Composition (all lines)", " (all lines)");
    if (target == nullptr) return;
    UnderEditorLock(editor,
                    [&]
                    {
                        // A progression without chord lengths only brings its chords: they take the rhythm
                        // the fitting gives them.
                        const BasicChord* first = progression->GetChord(0);
                        // Only the first chord is looked at: a length of 0 gives true, a length of
                        // 4 gives false, and a progression with no chords gives true.
                        const bool keepRhythm = first == nullptr || first->length < 1;
                        // Whatever was chosen, the lines on level 2 get the chords: a line
                        // directly, a part through its children, the composition through its
                        // grandchildren. Choosing a composition of two parts with four lines each
                        // reaches eight lines.
                        if (target->level == 2)
                            AssignToPart(*progression, target, 0, keepRhythm);
                        else if (target->level == 1)
                            AssignToEachChild(*progression, target, keepRhythm);
                        else
                            AssignToEachGrandchild(*progression, target, keepRhythm);
                        song->InvalidateAll();
                        song->UpdateStructure();
                        if (chat.services.rebuildSongView) chat.services.rebuildSongView();
                    });
}

// Starts a drag that carries the progression by pointer, not as a copy, so it has to stay alive
// until the drop has been handled. Both callers pass one that outlives the click: the chat's own
// dragProgression or the reply's progression.
void DragProgression(UIButton* button, ChordProgression* progression, bool keepRhythm)
{
    PMessage message(drag_code::kProgression);
    message.AddPointer("chordprogression", progression);
    // The field is added only when wanted; a whole progression is dragged without it, a single
    // chord with it.
    if (keepRhythm) message.AddBool("force_keep_harmonic_rhythm", true);
    UIElementWindow* window = button->Window();
    if (window == nullptr) return;
    // The chords show under the pointer as a chord slot's drag from the master track shows them.
    PDrawSurface image;
    // A starting value: CreateDragImage gets its address and may move it to suit the picture.
    PPoint hotSpot(8, 8);
    // Without a picture the drag still starts, with a null image.
    const bool pictured = progression->CreateDragImage(&image, &hotSpot);
    if (auto* base = dynamic_cast<UIWindowBase*>(window)) base->CloseTransientLayer();
    window->StartMessageDrag(&message, pictured ? &image : nullptr, &hotSpot, false);
}

// The point at the button's right edge and vertical centre, where the dialogs it opens appear.
PPoint RightCentre(const UIElement* element)
{
    const PRect frame = element->GetFrame();
    // The centre is cut to a whole pixel: a top of 10 and a bottom of 25 give 17, not 17.5.
    return PPoint(frame.right, static_cast<float>(static_cast<int>((frame.top + frame.bottom) / 2)));
}
} // namespace

// Builds a selector showing the scale, with its "Set to..." button. A null scale leaves the
// selector at its initial state.
UIElement* TESKEditor::AIPrepareScaleResult(Scale* scale)
{
    ::AIChat& chat = ::AIChat::Of(*this);
    auto* panel = new UIElement(HORIZONTAL, "aiscale", 0, 0.5f);
    const float margin = PFontManager::ScaleSize(0.3f);
    panel->SetMargins(margin, 0, margin, 0);
    auto* selector = new UIScaleController2(0, 0);
    if (scale != nullptr) selector->SetScale(*scale);
    panel->AddChild(selector);
    UIButton* set = MakeAIPanelButton("Set to...", ai_panel_button::kScaleSet, nullptr);
    // The scale is read from the selector at the click, so a change the user made in the panel is
    // what gets set, not the scale the reply came with.
    set->SetClickHandler([&chat, selector](UIButton* button)
                         { SetScaleOf(chat, button, selector->GetScale()); });
    panel->AddChild(set);
    return panel;
}

// Builds the drag button and the chord's own button. Panel, chord button and click handler all
// hold the chord by pointer, so it must live as long as the panel.
UIElement* TESKEditor::AIPrepareChordResult(BasicChord* chord)
{
    ::AIChat& chat = ::AIChat::Of(*this);
    auto* panel = new UIElement(VERTICAL, "aichord", 0, 0);
    panel->SetUserData(chord);
    auto* row = new UIElement(HORIZONTAL, "aichordrow", 0, 0.5f);
    row->SetSpacing(0);
    panel->AddChild(row);
    chat.PrepareChordGroup();
    UIButton* drag = MakeAIPanelButton("Drag!", ai_panel_button::kChordDrag, nullptr);
    drag->SetClickHandler(
        [&chat, chord](UIButton* button)
        {
            // All chord panels of a chat share this one progression. It is emptied first so that a
            // drag carries just its own chord and not those of earlier drags.
            chat.dragProgression.chords.MakeEmpty();
            chat.dragProgression.InsertChord(*chord, 0);
            DragProgression(button, &chat.dragProgression, true);
        });
    row->AddChild(drag);
    if (chord != nullptr) AddAIChordButton(chat, row, chord);
    return panel;
}

// Builds up to three rows: the scale, if one is given, then the chords with their drag button,
// then the actions. The handlers keep the pointers to progression and scale, so both must outlive
// the panel.
UIElement* TESKEditor::AIPrepareProgressionResult(ChordProgression* progression, Scale* scale)
{
    ::AIChat& chat = ::AIChat::Of(*this);
    auto* panel = new UIElement(VERTICAL, "aiprogression", 0, 0);
    panel->SetUserData(progression);
    // Nothing to show gives a bare panel that still carries its user data, so callers can add the
    // result without a null check.
    if (progression == nullptr || progression->CountChords() == 0) return panel;

    if (scale != nullptr)
        panel->AddChild(new UILabelGroup("Progression on scale:", -1, AIPrepareScaleResult(scale)));

    auto* row = new UIElement(HORIZONTAL, "aiprogressionrow", 0, 0.5f);
    row->SetSpacing(0);
    panel->AddChild(row);
    chat.PrepareChordGroup();
    UIButton* drag = MakeAIPanelButton("Drag!", ai_panel_button::kProgressionDrag, nullptr);
    drag->SetClickHandler(
        [progression](UIButton* button)
        {
            // Checked again at the click, because the handler works on the live progression, which
            // may have changed since the panel was built.
            if (progression->CountChords() == 0)
            {
                UIWindowBase::ShowErrorFeedback(dynamic_cast<UIWindowBase*>(button->Window()),
                                                "Nothing to drag,\nempty progression.");
                return;
            }
            DragProgression(button, progression, false);
        });
    row->AddChild(drag);
    const float gap = PFontManager::ScaleSize(0.3f);
    // Each button refers to the progression's own chord, not to a copy. A gap follows every chord,
    // the last one too.
    for (int i = 0; i < progression->CountChords(); ++i)
    {
        AddAIChordButton(chat, row, progression->GetChord(i));
        // Minimum and maximum width are the same, which keeps the gap from stretching or shrinking
        // with the row.
        row->AddChild(new UIElement(PRect(0, 0, gap, 1), "gap", 0, gap, gap, 1, 1, NO_RESIZE, 0));
    }

    auto* buttons = new UIElement(HORIZONTAL, "aiprogressionbuttons", 0, 0.5f);
    const float line = PFontManager::Get()->GetLineHeight();
    // Indents the action buttons by one line height.
    buttons->AddChild(new UIElement(PRect(0, 0, line, 1), "gap", 0, line, line, 1, 1, NO_RESIZE, 0));
    UIButton* edit = MakeAIPanelButton("Edit", ai_panel_button::kEdit, nullptr);
    edit->SetClickHandler(
        [&chat, progression](UIButton* button)
        {
            if (chat.services.openProgressionInChordSelector)
                chat.services.openProgressionInChordSelector(*progression, "AI suggestion");
            if (auto* base = dynamic_cast<UIWindowBase*>(button->Window())) base->CloseTransientLayer();
        });
    UIButton* save = MakeAIPanelButton("Save...", ai_panel_button::kSave, nullptr);
    save->SetClickHandler(
        [&chat, progression](UIButton* button)
        {
            // Tested before the copy is made, so without a save service the click does nothing.
            if (!chat.services.saveChordProgressionDialog) return;
            auto copy = std::make_unique<ChordProgression>();
            // The dialog receives a copy of its own through the unique_ptr, so it depends neither
            // on the panel nor on the reply's progression.
            copy->CopyFrom(progression, false);
            chat.services.saveChordProgressionDialog(std::move(copy), button->Window(), RightCentre(button),
                                                     "AI suggestions");
        });
    UIButton* rules = MakeAIPanelButton("Add to rules...", ai_panel_button::kAddToRules, nullptr);
    rules->SetClickHandler(
        [&chat, progression, scale](UIButton* button)
        {
            // The conversion below rewrites the chords. Done on the reply's progression it would
            // also change what the panel shows, drags and saves.
            ChordProgression copy;
            copy.CopyFrom(progression, false);
            // The scale may be null here, as it is for progressions in a chat reply; RulesScale
            // decides which one the degrees are counted on.
            const Scale& on = chat.RulesScale(scale);
            for (int i = 0; i < copy.CountChords(); ++i)
                copy.GetChord(i)->ConvertToScaleDegree(&on);
            if (chat.services.addProgressionToRule)
                chat.services.addProgressionToRule(copy, button->Window(), RightCentre(button));
        });
    UIButton* set = MakeAIPanelButton("Set to...", ai_panel_button::kProgressionSet, nullptr);
    set->SetClickHandler([&chat, progression](UIButton* button)
                         { SetProgressionOf(chat, button, progression); });
    for (UIButton* button : {edit, save, rules, set})
        buttons->AddChild(button);
    panel->AddChild(buttons);
    return panel;
}
