/*
 * Opens and closes the chord tools of the master track and turns typed text into chords and
 * scales. A click reaches OpenChordToolsForSlot, which either just previews the chord or opens the
 * options panel and then the active tool through OpenChordTool. The ids of the open layers and the
 * slot they belong to live in the ChordToolLayers that Layers returns, where 0 means no layer.
 * Text from the entry field goes through EnterChordNames, which writes to named_slot and, if
 * asked, to the slots after it. Work that destroys the layer whose handler is running is put off
 * with AfterThisEvent.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/RunAsync.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "theory/ScaleLibrary.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace
{
// The layer flags of the chord tools' panels and bubbles.
constexpr uint32_t kChordPanelLayerFlags = 0x794;
// What the master track inspector is asked through its context.
constexpr uint32_t kRegenerateChords = FourCC("genP");
constexpr uint32_t kEditProgression = FourCC("ChPR");
constexpr uint32_t kGlueChords = FourCC("ChGl");

void SendToMasterTrackInspector(uint32_t what)
{
    // The master track inspector takes these on the window's thread when it is there; without it they go
    // nowhere.
    if (ContextRef inspector = Context::FindByName(kMasterTrackContextName))
        inspector->SendMessage(what, false, 0);
}

// Packs four characters into one number, the first in the highest byte: "dice" gives 0x64696365.
// The text must have four characters, as the loop does not look for its end.
uint32_t IconCode(const char* text)
{
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<uint8_t>(text[i]);
    return code;
}

// The corner radius is half the side, which makes the square button round. The caller has to add
// the button to a parent, which then looks after it.
UIButton* MakePanelButton(const char* name, const char* icon, float iconScale, const char* help,
                          std::function<void(UIButton*)> click)
{
    const float side = PFontManager::ScaleSize(2.2f);
    auto* button = new UIButton("", std::move(click));
    button->SetName(name);
    button->SetupAsIconButton(IconCode(icon), 0, true, help, static_cast<int>(side), iconScale, 0, 0);
    button->SetRounded(0xA30000, static_cast<int>(side / 2), false);
    button->SetHelpText(help);
    return button;
}
} // namespace

// With a chord context the state belongs to the context, so everything that uses the same context
// sees the same open layers. Without one, the tools create their own on first use. Fetch it anew
// in each method, because the answer changes once a context is set.
ChordToolLayers& MasterTrackChordTools::Layers()
{
    if (fView.chord_context != nullptr) return fView.chord_context->chord_tools;
    if (fOwnChordTools == nullptr) fOwnChordTools = std::make_unique<ChordToolLayers>();
    return *fOwnChordTools;
}

UIWindowBase* SongView::ChordToolWindow() const
{
    // The cast gives null both for a view outside any window and for a window of another type, so
    // callers have to test the result.
    return dynamic_cast<UIWindowBase*>(Window());
}

void SongView::AfterThisEvent(UIWindowBase* window, std::function<void()> work)
{
    // An empty std::function would throw when called on the window's thread, so it is turned away
    // here.
    if (window == nullptr || !work) return;
    // The window's thread runs a job at once when asked from itself: the hop through another thread makes it
    // wait in the window's queue until the handling of this event is over.
    RunAsync(
        [window, alive = fAlive, work = std::move(work)]() mutable
        {
            window->RunOnWindowThread(
                [window, alive, work = std::move(work)]
                {
                    // The view may go while the job waits. The job holds its own copy of fAlive
                    // and drops the work if the flag is false, since the work may use the view or
                    // its tools. Only the view is covered by this flag, not the window.
                    if (!*alive) return;
                    // The work runs even if the lock is refused, and only a lock that was taken is
                    // given back.
                    const bool locked = window->LockWindow();
                    work();
                    if (locked) window->UnlockWindow();
                });
        });
}

PPoint SongView::ToWindowPoint(PPoint point) const
{
    // Only the horizontal scroll counts: a frame starting at 100, a point at 250 and a scroll of
    // 50 give 300. Without a data position the scroll is taken as 0.
    const float scroll = DataPosition() != nullptr ? DataPosition()->scroll.x : 0;
    return PPoint(GetFrame().left + point.x - scroll, GetFrame().top + point.y);
}

void MasterTrackChordTools::CloseChordLayers()
{
    ChordToolLayers& tools = Layers();
    UIWindowBase* window = fView.ChordToolWindow();
    if (window != nullptr)
    {
        if (tools.toolLayer != 0) window->CloseLayer(tools.toolLayer, true, true);
        if (tools.topLayer != 0) window->CloseLayer(tools.topLayer, true, true);
    }
    // Cleared even without a window, so no old id is left to be taken for an open layer. The
    // topSlot stays as it is.
    tools.toolLayer = 0;
    tools.topLayer = 0;
}

// Takes over the content in every case: it becomes a child of the bubble or, without a window, is
// deleted and 0 is returned. Callers must not use the content after a result of 0.
uint32_t MasterTrackChordTools::OpenChordToolBubble(UIElement* content, PPoint anchor, uint32_t extraFlags)
{
    UIWindowBase* window = fView.ChordToolWindow();
    if (window == nullptr)
    {
        delete content;
        return 0;
    }
    auto* bubble = new UIBubbleLayer(0xF00000);
    bubble->SetGroupKind(VERTICAL);
    bubble->cornerRadius = 12;
    bubble->pointerSide = UIBubbleLayer::kTop;
    bubble->pointerLength = 8;
    bubble->SetMargins(10, 14, 10, 10);
    bubble->AddChild(content);
    PPoint at = anchor;
    const uint32_t id = window->AddLayer(bubble, at, 1, kChordPanelLayerFlags | extraFlags,
                                         position_hint::kMayPassBottom, true);
    // The extra flags are also set on the layer itself. This is skipped if the window no longer
    // finds the id.
    if (UIWindowBase::layer_info* layer = window->FindLayer(id)) layer->flags |= extraFlags;
    // A chord button held as the layer goes never sees its release. Tools with a closing handler of their
    // own end the chord there.
    window->SetHandlerById(id,
                           [this, alive = fView.fAlive](uint32_t)
                           {
                               // The layer can close after the view has gone, so the flag is
                               // tested before fView is touched.
                               if (*alive) StopDueChordPreview(fView.editor);
                           });
    return id;
}

// A tool without a case here, such as kNone, opens nothing, which leaves the options panel
// standing alone.
void MasterTrackChordTools::OpenChordTool(int32_t tool, SongFragment* slot, PRect cell)
{
    switch (tool)
    {
    case chord_tool::kQuickSuggestions:
        OpenQuickSuggestionLayer(slot, cell);
        break;
    case chord_tool::kChordNames:
        // This is the text field for chord names. The layer for kMIDIKeyboard is a separate one,
        // in spite of the similar method name.
        OpenKeyboardLayer(slot, cell);
        break;
    case chord_tool::kMIDIKeyboard:
        OpenMIDIKeyboardLayer(slot, cell);
        break;
    case chord_tool::kTonnetz:
        OpenTonnetzLayer(slot, cell);
        break;
    case chord_tool::kChordBuilder:
        OpenChordBuilderLayer(slot, cell);
        break;
    case chord_tool::kCircleOfFifths:
        OpenCircleOfFifthLayer(slot, cell);
        break;
    default:
        break;
    }
}

// Keeps only the latest request. Openers such as OpenKeyboardLayer call it before their null test,
// so a request with a null slot is recorded too.
void SongView::NoteChordToolRequest(const char* tool, SongFragment* slot, PRect cell, int count)
{
    last_chord_tool_request = tool;
    last_chord_tool_slot = slot;
    last_chord_tool_cell = cell;
    last_chord_tool_count = count;
}

// With nothing open and first_chord_click at 0, a click on slot A only plays it and remembers it
// in topSlot, and a second click on A opens the tools. While they are open, a click on slot B
// opens them for B at once. A set first_chord_click lets the very first click open them.
void MasterTrackChordTools::OpenChordToolsForSlot(SongFragment* slot, PRect cell)
{
    fView.NoteChordToolRequest("chord tools", slot, cell, 1);
    if (slot == nullptr) return;
    ChordToolLayers& tools = Layers();
    const EditorPreferences* preferences = fView.editor != nullptr ? &fView.editor->Preferences() : nullptr;
    // The tools hang from the bottom of the cell, so this moves them down by one chord cell when
    // guitar chords are shown. The cell is passed by value and the caller's copy does not change.
    if (preferences != nullptr && preferences->master_track_guitar_chord != 0)
        cell.bottom += fView.chord_cell_height;
    auto preview = [&]
    {
        // Without an editor there are no preferences to read, and the click stays silent.
        if (preferences == nullptr || preferences->master_track_chord_preview == 0) return;
        BasicChord chord(slot->chord);
        PreviewChordsOrPhrase(fView.editor, chord_preview_option::kGuitarStrum, chord, slot->GetScale(),
                              fView.ChordToolWindow());
    };
    UIWindowBase* window = fView.ChordToolWindow();
    // A nonzero id is not enough: if there is a window, it must still know the layer. Otherwise an
    // id left over from a closed layer would pass for an open panel.
    const bool topOpen = tools.topLayer != 0 && (window == nullptr || window->HasLayer(tools.topLayer));
    if (slot == tools.topSlot || first_chord_click)
    {
        first_chord_click = 0;
        if (topOpen && slot == tools.topSlot)
        {
            // A second click on the slot whose tools are open does not reopen them.
            tools.topLayer = 0;
            return;
        }
    }
    else if (!topOpen)
    {
        tools.topSlot = slot;
        preview();
        return;
    }
    preview();
    OpenChordOptionsTopLayer(slot, cell);
    // Each opener stores its own tool in active_chord_tool, so the next slot gets the tool that
    // was used last.
    OpenChordTool(active_chord_tool, slot, cell);
}

// Opens a panel above the cell for a selection of chords. A call for the slot whose panel is noted
// as open only clears the id and returns, while another slot closes the old layers first. The glue
// button and the operations grid appear only for more than one selected chord.
void MasterTrackChordTools::OpenChordOptionsLayerForMultipleSelection(SongFragment* slot, PRect cell,
                                                                      int selectedCount)
{
    fView.NoteChordToolRequest("multiple selection", slot, cell, selectedCount);
    ChordToolLayers& tools = Layers();
    UIWindowBase* window = fView.ChordToolWindow();
    if (tools.topLayer != 0)
    {
        if (tools.topSlot == slot)
        {
            tools.topLayer = 0;
            return;
        }
        CloseChordLayers();
    }

    auto* panel = new UIRoundedBackground(0x3D0000);
    panel->SetGroupKind(HORIZONTAL);
    panel->cornerRadius = 8;
    panel->SetMargins(4, 4, 4, 4);
    panel->SetSpacing(4);
    auto* first = new UIElement(VERTICAL, "column1", 0, 0.5f);
    first->AddChild(
        MakePanelButton("dice", "dice", 0.8f,
                        "Regenerate chords using the settings\nin the master track inspector (right-click)",
                        [](UIButton*) { SendToMasterTrackInspector(kRegenerateChords); }));
    first->AddChild(MakePanelButton("edit", "penc", 0.8f, "Edit chord progression",
                                    [](UIButton*) { SendToMasterTrackInspector(kEditProgression); }));
    panel->AddChild(first);

    auto* second = new UIElement(VERTICAL, "column2", 0, 0.5f);
    if (selectedCount > 1)
        second->AddChild(MakePanelButton(
            "edit", "glue", 0.7f, "Glue chords\nYou can split and glue chords by Alt-clicking on the chords",
            [](UIButton* button)
            {
                SendToMasterTrackInspector(kGlueChords);
                // Disabled after the first click, so one panel sends the glue request only once.
                button->SetEnabled(false);
            }));
    // A negative preference leaves the button out, 0 shows it disabled and a positive one enables
    // it. Without an editor the value is 0.
    const int32_t ai = fView.editor != nullptr ? fView.editor->Preferences().enable_ai_functions : 0;
    if (ai >= 0)
    {
        UIButton* button = MakePanelButton("ai", "AI!!", 1.0f, "AI suggestion for chord replacement",
                                           [this](UIButton*) { OpenAIChordOptions(); });
        button->SetEnabled(ai != 0);
        second->AddChild(button);
    }
    if (second->CountChildren() > 0)
        panel->AddChild(second);
    else
        delete second;
    // Several chords are rebuilt together by the operations grid.
    if (selectedCount > 1) panel->AddChild(PrepareChordOperationsView());

    if (window == nullptr)
    {
        // Deleting the panel takes its columns along, as they are its children by now.
        delete panel;
        return;
    }
    // The preferred width and height read next depend on these limits, so this has to come first.
    panel->CalculateGroupLimits();
    const float width = panel->PreferredWidth();
    const float height = panel->PreferredHeight();
    const PPoint middle = fView.ToWindowPoint(PPoint(cell.left + std::floor(cell.Width() / 2), cell.top));
    // Centres the panel on the cell in whole steps: a middle at 140 and a width of 121 give 140 -
    // 60 = 80.
    const float x = middle.x - std::floor(width / 2);
    const PRect bounds = window->GetBounds();
    float top = std::max(middle.y, 0.0f);
    if (top + height > bounds.Height()) top = bounds.Height() - height;
    // The panel stands on the line at top: with top at 300 and a height of 100 it covers 200 to
    // 300.
    PPoint at(x, top - height);
    panel->SetFrame(PRect(at.x, at.y, at.x + width, at.y + height));
    // The id and the slot are stored together, because the next click compares both to tell a
    // repeat from a new slot.
    tools.topLayer = window->AddLayer(panel, at, 1, kChordPanelLayerFlags, 0, true);
    tools.topSlot = slot;
    window->RedrawAll();
}

bool MasterTrackChordTools::FindRulesForSlot(SongFragment* slot, ChordProgressionRule& out, PString* name)
{
    PString ruleName;
    if (slot == nullptr) return false;
    slot->GetRuleSetName(ruleName);
    // The name is handed out before the search, so a caller can show it even if no set matches.
    // With a null slot it is left untouched.
    if (name != nullptr) *name = ruleName;
    if (ruleName.IsEmpty()) return false;
    ChordProgressionRuleDB* database = GetChordProgressionRuleDB();
    if (database == nullptr) return false;
    for (int i = 0; i < database->CountRecords(); ++i)
        // A name typed in another letter case still names the set.
        if (ChordProgressionRule* set = database->GetRuleSet(i);
            set != nullptr && CompareNoCase(set->name.String(), ruleName.String()) == 0)
        {
            // The first match is copied, so the caller's rules do not depend on the database
            // record. On a false result out is unchanged.
            out = *set;
            return true;
        }
    return false;
}

namespace
{
// The chord slot that starts where this one ends, or null.
SongFragment* NextChordSlot(SongFragment* slot)
{
    if (slot == nullptr || slot->song == nullptr) return nullptr;
    // The fragment found must start exactly at the end of this one: a slot at 8 with length 4
    // needs one starting at 12, and a gap gives null. A slot of length 0 would find itself, which
    // the test against slot rules out.
    SongFragment* next = slot->song->GetFragmentAt(slot->start + slot->length, -1);
    return next != nullptr && next != slot && next->start == slot->start + slot->length ? next : nullptr;
}

// A scale name as typed, in any letter case: the library's own spelling is tried, then each word
// capitalised.
bool FindTypedScale(const std::string& name, Scale* out)
{
    std::string capitalised = name;
    bool wordStart = true;
    for (char& c : capitalised)
    {
        // The casts to unsigned char matter, since toupper and tolower are undefined for negative
        // values such as the bytes of accented letters.
        c = wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                      : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Only a space starts a new word: "HARMONIC minor" becomes "Harmonic Minor", but a letter
        // after a hyphen stays small.
        wordStart = c == ' ';
    }
    if (ScaleLibrary* library = GetScaleLibrary())
        if (library->FindScale(name.c_str(), out) || library->FindScale(capitalised.c_str(), out))
            return true;
    // The two scales every program knows, library or not.
    if (capitalised == "Major" || capitalised == "Minor")
    {
        *out = Scale(capitalised.c_str(), 0, nullptr);
        return true;
    }
    return false;
}

// The key letter of a typed scale: C 0, D 2, E 4, F 5, G 7, A 9, B and H 11; -1 for another character.
int KeyOfLetter(char c)
{
    switch (std::tolower(static_cast<unsigned char>(c)))
    {
    case 'c':
        return 0;
    case 'd':
        return 2;
    case 'e':
        return 4;
    case 'f':
        return 5;
    case 'g':
        return 7;
    case 'a':
        return 9;
    case 'b':
    case 'h':
        return 11;
    default:
        return -1;
    }
}

// Reads "(key name)" at the text's position into the slot's own scale; the position moves past ")".
void ReadTypedScale(const std::string& text, size_t& pos, SongFragment* slot)
{
    // The caller has made sure that pos is at "(" and that a ")" follows. Without the ")" the
    // position computed from close would be wrong.
    const size_t close = text.find(')', pos);
    std::string inside = text.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    int key = 0;
    size_t at = 0;
    if (!inside.empty() && KeyOfLetter(inside[0]) >= 0)
    {
        key = KeyOfLetter(inside[0]);
        at = 1;
        if (at < inside.size() && inside[at] == '#')
        {
            ++key;
            ++at;
        }
        else if (at < inside.size() && inside[at] == 'b')
        {
            // A second "b" is a flat: "bb minor" reads 11 for the letter, drops to 10 and leaves
            // "minor" as the name.
            --key;
            ++at;
        }
        while (at < inside.size() && inside[at] == ' ')
            ++at;
    }
    const std::string name = inside.substr(at);
    Scale scale;
    // An unknown name falls back to the default scale, but the typed key is still applied to it.
    if (!FindTypedScale(name, &scale)) scale = Scale();
    // Brings sharps and flats at the edges back into 0 to 11: "cb" gives -1 and becomes 11, "b#"
    // gives 12 and becomes 0.
    scale.root = static_cast<int16_t>((key % 12 + 12) % 12);
    // The root was changed after the scale was made, so the table is rebuilt before the slot
    // receives its copy.
    scale.UpdateDegreeTable();
    slot->scale = scale;
}
} // namespace

// Reads scales in parentheses and chord names from left to right, starting at named_slot. With
// advance, "(c minor) gm (g minor) cm" gives the first slot its scale and gm, and the next slot G
// minor and cm. Without advance everything lands on one slot and the last chord wins. The result
// lists the names not understood, separated by commas.
PString MasterTrackChordTools::EnterChordNames(const char* typed, bool advance)
{
    PString unrecognised;
    SongFragment* current = named_slot;
    if (typed == nullptr || typed[0] == 0 || current == nullptr) return unrecognised;
    const std::string text(typed);
    size_t pos = 0;
    auto skipBlanks = [&]
    {
        // Everything below "!" counts as blank, control characters included. The cast keeps bytes
        // above 127 inside a name instead of letting them compare as negative.
        while (pos < text.size() && static_cast<unsigned char>(text[pos]) < '!')
            ++pos;
    };
    skipBlanks();
    bool scaleJustRead = false;
    while (pos < text.size() && current != nullptr)
    {
        // A "(" with no ")" after it is not a scale and is read as part of a chord name below.
        if (text[pos] == '(' && text.find(')', pos) != std::string::npos)
        {
            if (scaleJustRead && advance)
            {
                // A scale after a scale: the slot keeps its chord, the next slot takes the new scale.
                current->selected = false;
                SongFragment* next = NextChordSlot(current);
                if (next == nullptr) break;
                next->selected = true;
                current = next;
            }
            ReadTypedScale(text, pos, current);
            scaleJustRead = true;
            skipBlanks();
            continue;
        }
        scaleJustRead = false;
        size_t end = pos;
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= '!')
            ++end;
        const std::string token = text.substr(pos, end - pos);
        pos = end;
        BasicChord chord;
        if (chord.SetFromNameStrict(token.c_str()))
        {
            const Scale* scale = current->GetScale();
            // The chord is stored in the slot's own form: with the value 0 it gets an absolute
            // root, otherwise it becomes a degree of the slot's scale. This is why a scale typed
            // before the chord has to be read first.
            if (current->GetInheritedValue() == 0)
                chord.ResolveScaleDegree(scale);
            else
                chord.ConvertToScaleDegree(scale);
            // The assignment below replaces the whole chord, so the slot's position and length are
            // carried over first.
            chord.start = current->chord.start;
            chord.length = current->chord.length;
            chord.CalculateNotes(scale);
            current->chord = chord;
        }
        else
        {
            if (!unrecognised.IsEmpty()) unrecognised += ", ";
            // An unknown name still uses up its slot when advancing: in "cm xyz gm" the second
            // slot keeps its chord and gm goes to the third.
            unrecognised += token.c_str();
        }
        skipBlanks();
        // After the last name there is no step forward, so the selection stays on the slot that
        // was just handled.
        if (pos >= text.size() || !advance) continue;
        current->selected = false;
        SongFragment* next = NextChordSlot(current);
        if (next == nullptr) break; // tokens past the last slot are dropped
        next->selected = true;
        current = next;
    }

    if (!unrecognised.IsEmpty())
        if (UIWindowBase* window =
                fView.editor != nullptr ? fView.editor->GetWindow() : fView.ChordToolWindow())
        {
            PString message("Chord name(s) not recognized: ");
            message += unrecognised;
            UIWindowBase::ShowErrorFeedback(window, message);
        }
    if (Song* owner = current != nullptr ? current->song : nullptr)
    {
        // Done once after all names are read, not per slot. The structure is brought up to date
        // before the tracks are redrawn from it.
        owner->SetStructureChanged(true);
        owner->UpdateStructure();
        owner->InvalidateTracks(0, 0x7FFFFF, true);
    }
    if (fView.chord_context != nullptr)
        fView.chord_context->Broadcast("FragmentDataChanged", nullptr, current, 0, nullptr, true);
    // A single call after the loop, so the whole typed line is one undo step.
    if (fView.editor != nullptr) fView.editor->Do("Chord(s) changed to '%s'", typed);
    last_entry.SetTo(typed);
    return unrecognised;
}

// Writes the text to named_slot alone and returns the slot to name next. Empty text returns the
// same slot without touching chord or selection.
SongFragment* MasterTrackChordTools::CommitChordNamesAndMoveOn(const char* text, bool backwards)
{
    SongFragment* slot = named_slot;
    if (slot == nullptr || text == nullptr || text[0] == 0) return slot;
    EnterChordNames(text, false);
    SongFragment* moved = nullptr;
    if (slot->song != nullptr)
    {
        if (backwards)
        {
            // Looks one unit before the slot: a start of 8 asks for the fragment at 7. A slot at 0
            // has nothing before it.
            SongFragment* before = slot->start > 0 ? slot->song->GetFragmentAt(slot->start - 1, -1) : nullptr;
            moved = before != slot ? before : nullptr;
        }
        else
            moved = NextChordSlot(slot);
    }
    if (moved == nullptr) moved = slot;
    // The order matters: at either end of the song moved is the slot itself, and setting its flag
    // last leaves it selected.
    slot->selected = false;
    moved->selected = true;
    return moved;
}

void MasterTrackChordTools::OpenKeyboardLayer(SongFragment* slot, PRect cell)
{
    fView.NoteChordToolRequest("chord names", slot, cell, 1);
    if (slot == nullptr) return;
    // Both field handlers reach the slot through named_slot and not through a captured pointer, so
    // it has to be set before the field can be used.
    named_slot = slot;
    auto* group = new UIElement(VERTICAL, "chordnames", 0, 0.5f);
    group->SetSpacing(4);
    group->AddChild(
        new UIString("Enter one or more chords separated by spaces.\nScale name may come before the "
                     "chord in parenthesis,\ne.g. '(c minor) gm (g minor) cm' ",
                     nullptr, 0xFF0000, false));
    auto* field = new UITextControl(200, text_control_option::kSingleLine);
    field->SetName("labl");
    const int32_t naming = slot->GetInheritedValue();
    Scale scale = slot->GetScale() != nullptr ? *slot->GetScale() : Scale();
    BasicChord named(slot->chord);
    // The field starts with the present chord, named in the slot's own form. A negative value is
    // replaced by 255 before the cast to unsigned.
    const PString name =
        named.GetDisplayNamePlain(static_cast<uint32_t>(naming >= 0 ? naming : 255), &scale, true, false);
    field->SetText(name.String(), "Chord names");
    field->SetEnterHandler(
        [this](UITextControl* entered)
        {
            const std::string text = entered->GetText() != nullptr ? entered->GetText() : "";
            ChordToolLayers& tools = Layers();
            UIWindowBase* window = fView.ChordToolWindow();
            // The layer is only hidden here, because the field whose handler is running lives in
            // it.
            if (window != nullptr && tools.toolLayer != 0) window->HideLayer(tools.toolLayer);
            if (!text.empty()) EnterChordNames(text.c_str(), true);
            active_chord_tool = chord_tool::kNone;
            // The field's layer goes after its handler has returned.
            const uint32_t layer = tools.toolLayer;
            // Cleared before the delayed close, so CloseChordLayers cannot close the same layer
            // again in between. The job works with the saved id.
            tools.toolLayer = 0;
            if (window != nullptr && layer != 0)
                fView.AfterThisEvent(window, [window, layer] { window->CloseLayer(layer, true, true); });
        });
    field->onTab = [this, cell](UITextControl* entered)
    {
        const std::string text = entered->GetText() != nullptr ? entered->GetText() : "";
        if (text.empty()) return;
        // Shift turns the step around, so Tab walks forward through the slots and Shift+Tab
        // backward.
        const bool backwards = (GetModifiers() & key_modifier::kShift) != 0;
        SongFragment* next = CommitChordNamesAndMoveOn(text.c_str(), backwards);
        // The field's edit ends without a commit of its own: Enter must not apply the text a second time.
        entered->closing = true;
        ChordToolLayers& tools = Layers();
        UIWindowBase* window = fView.ChordToolWindow();
        const uint32_t layer = tools.toolLayer;
        tools.toolLayer = 0;
        if (window == nullptr) return;
        // The layer holding the field goes, and the entry opens anew for the next slot, after the key's
        // handling has returned.
        fView.AfterThisEvent(window,
                             [this, window, layer, next, cell]
                             {
                                 // The edit is dropped while the field still exists, since closing
                                 // the layer takes the field away.
                                 window->DropEditing();
                                 if (layer != 0) window->CloseLayer(layer, true, true);
                                 // The cell is the one from the first opening, so the entry keeps
                                 // its place on screen while it moves from slot to slot.
                                 OpenKeyboardLayer(next, cell);
                             });
    };
    group->AddChild(field);
    const uint32_t id = OpenChordToolBubble(group, fView.ToWindowPoint(PPoint(cell.left, cell.bottom)), 0x10);
    Layers().toolLayer = id;
    // Remembered so that the next click on a slot opens the entry again. The Enter handler sets it
    // back to kNone.
    active_chord_tool = chord_tool::kChordNames;
}
