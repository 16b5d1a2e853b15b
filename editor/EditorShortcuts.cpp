#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "editor/VirtualKeyboardLink.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <iterator>

namespace
{

constexpr int32_t kEscapeKey = 27;
constexpr int32_t kKeyW = 87;
constexpr int32_t kCtrlBit = 0x2;
constexpr int32_t kCaptureModifierMask = 0xF;
// The modifiers of the key press being matched, handed to its action as "modi".
thread_local int32_t tShortcutModifiers = 0;
// The song view's mode with phrase editors inside its lanes: note actions then belong to those editors.
constexpr int32_t kLaneEditingMode = 1;

// The 'work' actions that the main window carries out itself.
constexpr uint32_t kWorkWindowCommands[] = {
    FourCC("HUnd"), FourCC("HRed"), FourCC("New!"), FourCC("Open"), FourCC("Save"), FourCC("SavA"),
    FourCC("SavS"), FourCC("_QRQ"), FourCC("MiEx"), FourCC("MiEI"), FourCC("MiEp"), FourCC("ChEx"),
    FourCC("PLAY"), FourCC("PLLO"), FourCC("STOP"), FourCC("STO2"), FourCC("REC!"), FourCC("Pani"),
    FourCC("TLOP"), FourCC("PAL!"), FourCC("CABI"), FourCC("A2HI"), FourCC("focu"), FourCC("focW"),
    FourCC("focT"), FourCC("focM"), FourCC("focL"), FourCC("Togl"), FourCC("TogP"), FourCC("Latc"),
    FourCC("SavI"), FourCC("tabC"), FourCC("tabP"), FourCC("tabM"), FourCC("tabR"), FourCC("tabI"),
    FourCC("shBr"), FourCC("Scn1"), FourCC("Scn2"), FourCC("Scn3"), FourCC("Scn4"), FourCC("Scn5"),
    FourCC("Scn6"), FourCC("Scn7"), FourCC("Scn8"), FourCC("AuEx"),
};
static_assert(std::size(kWorkWindowCommands) == 46);

// The note actions that, in lane editing, go to the phrase editor under the song view's note inspector.
constexpr uint32_t kWorkNoteActions[] = {
    FourCC("2New"), FourCC("copy"), FourCC("cut "), FourCC("seal"), FourCC("past"), FourCC("dese"),
    FourCC("remo"), FourCC("mvlt"), FourCC("mvrt"), FourCC("mvup"), FourCC("mvdn"),
};

template <size_t N> bool ContainsCode(const uint32_t (&codes)[N], uint32_t code)
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

void DeliverAction(const ShortcutReceivers::Receiver& receiver, PMessage& message)
{
    if (receiver) receiver(message);
}

// The context named "songeditor" among the root's children: the child itself, or the first child whose
// subtree holds it.
Context* FindSongEditorContext(Context* root)
{
    if (root == nullptr) return nullptr;
    constexpr const char* kName = "songeditor";
    if (Context* child = root->FindChild(kName)) return child;
    for (int i = 0; i < root->CountChildren(); ++i)
    {
        Context* found = nullptr;
        Context* child = root->ChildAt(i);
        if (child != nullptr && child->FindDescendant(kName, &found) && found != nullptr) return found;
    }
    return nullptr;
}

} // namespace

void TESKEditor::SetKeyCaptureHook(KeyCaptureHook hook, void* data)
{
    fKeyCaptureHook = hook;
    fKeyCaptureData = hook != nullptr ? data : nullptr;
}

void TESKEditor::HandleKeyDown(int32_t key, int32_t modifiers, int32_t character)
{
    KeyDownHandled(key, modifiers, character);
}

bool TESKEditor::HandleKeyUp(int32_t key, int32_t modifiers)
{
    return fKeyboard.TypeOnVirtualKeyboard(key, modifiers, false);
}

bool TESKEditor::KeyDownHandled(int32_t key, int32_t modifiers, int32_t character)
{
    if (fKeyCaptureHook != nullptr)
    {
        fKeyCaptureHook(fKeyCaptureData, key, modifiers & kCaptureModifierMask, character);
        return true;
    }
    if (fKeyboard.TypeOnVirtualKeyboard(key, modifiers, true)) return true;
    if (key == kEscapeKey && fWindow != nullptr) fWindow->CancelTransientLayer();
    if (key == kKeyW && (modifiers & kCtrlBit) != 0 && fWindow != nullptr && fShortcutReceivers.chordPalette)
    {
        PMessage close(FourCC("Clo!"));
        fShortcutReceivers.chordPalette(close);
    }
    // Set and read on this thread within the one call: two editors' windows may match keys at once.
    tShortcutModifiers = modifiers & kCaptureModifierMask;
    const bool handled = fFocusHandler->HandleKey(key, modifiers);
    tShortcutModifiers = 0;
    return handled;
}

bool TESKEditor::ExecuteShortcutAction(uint32_t group, uint32_t action)
{
    PMessage message(action);
    // Some actions read the held modifiers: Shift with the mute and solo keys clears them all.
    message.AddInt32("modi", tShortcutModifiers);
    ShortcutReceivers& to = fShortcutReceivers;
    const auto post = [this, action]
    {
        if (fWindow != nullptr) fWindow->PostMessage(action);
    };
    switch (group)
    {
    case FourCC("trak"):
        DeliverAction(to.trackInspector, message);
        return true;
    case FourCC("time"):
        DeliverAction(to.timelineInspector, message);
        return true;
    case FourCC("mast"):
        DeliverAction(to.masterTrackInspector, message);
        return true;
    case FourCC("melo"):
        DeliverAction(to.melodyEditor, message);
        return true;
    case FourCC("reca"):
        DeliverAction(to.recaster, message);
        return true;
    case FourCC("chrd"):
        DeliverAction(to.chordPalette, message);
        return true;
    case FourCC("edit"):
        if (action == FourCC("HUnd") || action == FourCC("HRed")) post();
        // A null target makes the note operation apply to the Phrase Editor page's own element.
        else if (to.phraseEditorNotes)
            to.phraseEditorNotes(nullptr, message);
        return true;
    case FourCC("work"):
        break;
    default:
        post();
        return true;
    }

    // The table's own codes are 'mod0' to 'mod7'; 'Mod0' to 'Mod7' reach the same modes.
    const bool modeAction = (action >= FourCC("Mod0") && action <= FourCC("Mod7")) ||
                            (action >= FourCC("mod0") && action <= FourCC("mod7"));
    if (modeAction)
    {
        PMessage change(FourCC("EMch"));
        change.AddInt32("mode", static_cast<int32_t>(action & 0xFF) - '0');
        if (Context* songEditor = FindSongEditorContext(fBusContext))
            songEditor->SendMessage(&change, false, 0);
        return true;
    }
    if (action == FourCC("Gen!"))
    {
        if (Context* songEditor = FindSongEditorContext(fBusContext))
            songEditor->SendMessage(FourCC("Gen!"), false, 0);
        return true;
    }
    if (ContainsCode(kWorkNoteActions, action))
    {
        if (fSongViewPort.EditingMode() == kLaneEditingMode)
        {
            DeliverNoteAction(message);
            return true;
        }
        // '2New' has no meaning outside lane editing.
        if (action == FourCC("2New")) return true;
    }
    if (ContainsCode(kWorkWindowCommands, action))
        post();
    else if (action == FourCC("FORW") || action == FourCC("BACK"))
        DeliverAction(to.transportInspector, message);
    else
        DeliverAction(to.phraseInspector, message);
    return true;
}

void TESKEditor::DeliverNoteAction(PMessage& message)
{
    // The remembered element may have been deleted by a relayout since: only one the view still lists counts.
    bool listed = false;
    if (fCurrentPhraseEditor != nullptr && fShortcutReceivers.songViewPhraseEditors)
    {
        for (const ShortcutReceivers::phrase_editor_entry& entry : fShortcutReceivers.songViewPhraseEditors())
            listed = listed || entry.element == fCurrentPhraseEditor;
    }
    if (!listed) fCurrentPhraseEditor = FindPhraseEditorElementByTrack(fCurrentPhraseEditorTrack);
    if (fShortcutReceivers.songViewNotes) fShortcutReceivers.songViewNotes(fCurrentPhraseEditor, message);
}

void TESKEditor::SetCurrentPhraseEditor(UIElement* element, int32_t trackId)
{
    fCurrentPhraseEditor = element;
    fCurrentPhraseEditorTrack = trackId;
}

UIElement* TESKEditor::FindPhraseEditorElementByTrack(int32_t trackId) const
{
    if (!fShortcutReceivers.songViewPhraseEditors) return nullptr;
    for (const ShortcutReceivers::phrase_editor_entry& entry : fShortcutReceivers.songViewPhraseEditors())
        if (entry.element != nullptr &&
            std::find(entry.trackIds.begin(), entry.trackIds.end(), trackId) != entry.trackIds.end())
            return entry.element;
    return nullptr;
}
