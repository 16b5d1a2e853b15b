/*
 * Shows a phrase from a reply as a small piano roll with buttons to drag, edit, save or insert it.
 * The phrase is copied into an instance, its notes are given pitches against a fixed chord and
 * scale, and the roll owns that instance for as long as the panel exists. The buttons work on the
 * original phrase or on the instance, and pass the actual work to the optional functions in the
 * chat's services, except dragging, which is done here. The phrase must therefore outlive the
 * panel.
 */
#include "editor/ai/AIPhrasePreview.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/ai/AIPanelButtons.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseThumbnails.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PValue.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "platform/kit/Platform.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <array>
#include <chrono>
#include <thread>

namespace
{
constexpr EditingFlags2 kPreviewFlags = 0x2001003C0C2;
constexpr int32_t kColourByKindAndAccent = 140;
constexpr int kModifierCtrlBit = 0x2;
constexpr int32_t kPhraseDragPictureWidth = 64;
constexpr int32_t kPhraseDragPictureHeight = 32;

// The piano roll of the preview owns the instance it shows.
class PhrasePreviewRoll : public PhraseEditorElement2
{
public:
    PhrasePreviewRoll(RTSongRendererHandler* hub, std::unique_ptr<PhraseInstance> instance)
        : PhraseEditorElement2(hub, kPreviewFlags, EM_PREVIEW), fInstance(std::move(instance))
    {
        SetName("phrase_preview");
        // The editor base gets a bare pointer while the ownership stays in fInstance, which is
        // already initialised when this body runs.
        AddPhraseInstance(fInstance.get());
        layoutDirty[0] = layoutDirty[1] = 1;
    }
    // The instances are taken out of the base first, because fInstance is destroyed before the
    // base class destructor runs and the base would otherwise still refer to a deleted instance.
    ~PhrasePreviewRoll() override { ClearPhraseInstances(); }
    PhraseInstance* Instance() const { return fInstance.get(); }

private:
    std::unique_ptr<PhraseInstance> fInstance;
};

std::unique_ptr<PhraseInstance> MakePreviewInstance(const PhraseDef& phrase)
{
    auto instance = std::make_unique<PhraseInstance>(&phrase);
    instance->length = phrase.length;
    // Both note lists are filled, since ResolvePreviewPitches works on each of them. Their lengths
    // must be set before that call, which uses them as the end of its tick range.
    instance->edit_notes = phrase.notes;
    instance->rendered_notes = phrase.notes;
    instance->edit_notes.length = phrase.length;
    instance->rendered_notes.length = phrase.length;
    ResolvePreviewPitches(*instance);
    return instance;
}

int32_t MaximumTrackHeight()
{
    Platform* platform = Platform::Current();
    // Without a platform the height is taken as 1080, which selects the smallest preview in
    // PhrasePreviewSize.
    return platform != nullptr ? static_cast<int32_t>(platform->MaximumWindowSize().y) : 1080;
}

void DragPhrase(UIButton* button, PhraseDef* phrase)
{
    UIElementWindow* window = button->Window();
    if (window == nullptr) return;
    PMessage message;
    // The modifiers of the button's last click decide the form of the drag message: holding Ctrl
    // passes true as the last argument.
    PhraseDefDragMessage(*phrase, &message, (button->LastModifiers() & kModifierCtrlBit) != 0);
    message.AddBool("disable_transpose", true);
    // The picture is the phrase browser's: drawn from a copy, since a phrase without length would get one.
    PhraseDef shown;
    shown.CopyFrom(*phrase, true);
    std::unique_ptr<PDrawSurface> picture =
        RenderPhraseThumbnail(shown, kPhraseDragPictureWidth, kPhraseDragPictureHeight);
    // Without a picture the drag still goes ahead, just with another hot spot.
    PPoint hotSpot = picture != nullptr ? PPoint(4, 4) : PPoint(8, 8);
    // The transient layer is closed before the drag starts, so that it does not cover the places
    // to drop on.
    if (auto* base = dynamic_cast<UIWindowBase*>(window)) base->CloseTransientLayer();
    window->StartMessageDrag(&message, picture.get(), &hotSpot, false);
}

// Offers the ways to put the phrase into the song. The menu is a local object and its actions hold
// references to the parameters, so the choice must be carried out before menu.Go returns.
void ChooseInsertion(AIChat& chat, UIButton* button, PhraseDef* phrase, PhraseInstance* instance)
{
    ai_panel_services& services = chat.services;
    Song* song = chat.Editor().GetSong();
    // A service that is not set counts as "nothing selected", which leaves the entry visible but
    // disabled.
    const bool selectedPhrases = services.hasSelectedPhrases && services.hasSelectedPhrases();
    const bool selectedTrack = song != nullptr && song->GetSelectedTrack(0) != nullptr;
    UIPopUp menu;
    // The action is copied into the menu item, because the parameter is gone when add returns.
    auto add = [&menu](const char* label, uint32_t code, bool enabled, std::function<void()> action)
    {
        UIMenuItem* item = menu.AddItem(new UIMenuItem(
            label, [action](UIMenuItem*) { action(); }, false));
        *item->GetData() = PValue(static_cast<int32_t>(code));
        item->SetEnabled(enabled);
    };
    add("Replace the selected phrases with this one", FourCC("repl"), selectedPhrases,
        [&]
        {
            if (services.replaceSelectedPhrases) services.replaceSelectedPhrases(phrase);
        });
    add("Insert into selected track at current position", FourCC("inse"), selectedTrack,
        [&]
        {
            if (services.insertPhrase) services.insertPhrase(phrase, false);
        });
    add("Add to clipboard", FourCC("clip"), true,
        [&]
        {
            if (services.copyPhraseToClipboard) services.copyPhraseToClipboard(instance);
        });
    add("Insert in new track", FourCC("addt"), true,
        [&]
        {
            if (services.insertPhrase) services.insertPhrase(phrase, true);
        });

    // The button looks pressed for as long as the menu is open. It is redrawn and given a short
    // pause first, and is reset once the menu has closed.
    button->SetState(1);
    if (button->Window() != nullptr) button->Invalidate(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const PRect frame = button->GetFrame();
    menu.Go(PPoint(frame.right, frame.top), button->Window(), button);
    button->SetState(0);
    if (button->Window() != nullptr) button->Invalidate(true);
}
} // namespace

phrase_preview_size PhrasePreviewSize(int32_t maxTrackHeight)
{
    // The limits are inclusive: a height of 1080 gives a spacing of 6 and 64 for the notes, and
    // 1100 already falls into the next step with 8 and 128.
    if (maxTrackHeight <= 1080) return {6, 64};
    if (maxTrackHeight <= 1200) return {8, 128};
    if (maxTrackHeight <= 1600) return {10, 192};
    return {12, 256};
}

void ResolvePreviewPitches(PhraseInstance& instance)
{
    // Semitones above the root, stacked in thirds over two octaves: root, third, fifth, minor
    // seventh, ninth, eleventh and thirteenth. Each of the seven degrees of a scale is thus
    // present as a chord note.
    static constexpr std::array<short, 7> kThirteenth = {0, 4, 7, 10, 14, 17, 21};
    BasicChord chord("13th", static_cast<int>(kThirteenth.size()), kThirteenth.data());
    chord.shortNames = "13";
    chord.root = 0;
    Scale scale;
    scale.SetMajor();
    // The preview has no song position to take harmony from, so both lists are resolved against
    // this one chord and a major scale. The last argument is what differs: it is true for the list
    // being edited.
    instance.CalculateNotePitches(0, instance.rendered_notes.length, &chord, &scale, false, true, false);
    instance.CalculateNotePitches(0, instance.edit_notes.length, &chord, &scale, false, true, true);
}

PhraseInstance* PhrasePreviewInstance(UIElement* panel)
{
    if (panel == nullptr) return nullptr;
    // A panel made without a phrase or an editor has no roll, and the result is then null.
    auto* roll = dynamic_cast<PhrasePreviewRoll*>(panel->FindChild("phrase_preview"));
    return roll != nullptr ? roll->Instance() : nullptr;
}

UIElement* CreatePhrasePreview(PhraseDef* phrase, bool)
{
    TESKEditor* editor = TESKEditor::Current();
    auto* panel = new UIElement(VERTICAL, "aiphrase", 0, 0);
    // The caller gets a panel in any case; without a phrase or an editor it is empty.
    if (phrase == nullptr || editor == nullptr) return panel;
    AIChat& chat = AIChat::Of(*editor);

    auto* roll = new PhrasePreviewRoll(editor->PlaybackHub(), MakePreviewInstance(*phrase));
    // Valid as long as the roll, which is in the same panel as the buttons that capture this
    // pointer.
    PhraseInstance* instance = roll->Instance();
    roll->SetTickRange(instance->start, instance->start + QuantizeTicksUp(instance->GetLength(), 256));
    roll->SetNoteColouring(kColourByKindAndAccent);
    roll->ZoomToFitWidth(300);

    // Spacing and note height follow the height available on the screen, so larger screens get a
    // taller preview.
    const phrase_preview_size size = PhrasePreviewSize(MaximumTrackHeight());
    panel->SetSpacing(static_cast<float>(size.spacing));
    roll->SetNoteAreaHeight(static_cast<float>(size.height));
    roll->SetRowHeight(roll->rowHeightBase);
    roll->SetSizeLimits(64, 64000, static_cast<float>(size.height), PFontManager::ScaleSize(20), 0, 0);
    roll->keyboardWidth = PFontManager::ScaleSize(2.6f);
    roll->SetMinRows(12);
    roll->ComputeNoteRange();
    roll->SetHelpText("AI phrase preview");
    panel->AddChild(roll);

    auto* row = new UIElement(HORIZONTAL, "aiphrasebuttons", 0, 0.5f);
    const float line = PFontManager::Get()->GetLineHeight();
    row->AddChild(new UIElement(PRect(0, 0, line, 1), "gap", 0, line, line, 1, 1, NO_RESIZE, 0));
    row->AddChild(MakeAIPanelButton("Drag!", ai_panel_button::kPhraseDrag,
                                    [phrase](UIButton* button) { DragPhrase(button, phrase); }));
    row->AddChild(MakeAIPanelButton("Edit", ai_panel_button::kPhraseEdit,
                                    [&chat, instance](UIButton* button)
                                    {
                                        // The services are looked up at the time of the click, so
                                        // one that is set after the panel was built still works,
                                        // and a missing one makes the button do nothing.
                                        if (chat.services.loadPhraseIntoPhraseEditor)
                                            chat.services.loadPhraseIntoPhraseEditor(instance);
                                        if (auto* base = dynamic_cast<UIWindowBase*>(button->Window()))
                                            base->CloseTransientLayer();
                                    }));
    row->AddChild(MakeAIPanelButton("Save...", ai_panel_button::kPhraseSave,
                                    [&chat, phrase](UIButton* button)
                                    {
                                        if (chat.services.savePhraseDialog)
                                            chat.services.savePhraseDialog(phrase, button->Window(),
                                                                           "AI suggestions", "New Phrase");
                                    }));
    row->AddChild(MakeAIPanelButton("Set to...", ai_panel_button::kPhraseSet,
                                    [&chat, phrase, instance](UIButton* button)
                                    { ChooseInsertion(chat, button, phrase, instance); }));
    panel->AddChild(row);
    return panel;
}
