// The "Phrase Editor" page: the page object, its commands in the editor window and its slot in the editor
// (its bands are built in PhraseEditorPageBuilder.cpp).
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/phraseeditor/page/PhraseEditorPageBuilder.h"

#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/ChordSelectorCommands.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/PhraseEditHistory.h"
#include "editor/PhraseInspectorRelays.h"
#include "editor/TESKEditor.h"
#include "editor/ToolbarIcons.h"
#include "editor/ai/AIChat.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/inspectors/UINoteInspector.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/page/PhraseEditorPageTools.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "editor/timeline/UITempoController2.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/Platform.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/ResizeBar.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kOpenCompositionPhrase = FourCC("EdPh");
constexpr uint32_t kOpenRenderedPhrase = FourCC("EdRe");
constexpr uint32_t kOpenLibraryRecord = FourCC("EdLi");
} // namespace

// ---- the page

PhraseEditorPage::PhraseEditorPage(Context* parent, TESKEditor& editor)
    : Context(parent, kContextName), fEditor(editor)
{
    fPanelLink->page = this;
    fEditor.PageHooks().SetPhraseEditorHostSync([this](bool on) { SyncWithHost(on); });
}

PhraseEditorPage::~PhraseEditorPage()
{
    fEditor.PageHooks().SetPhraseEditorHostSync({});
    {
        std::lock_guard lock(fPanelLink->mutex);
        fPanelLink->page = nullptr;
    }
    DetachFromHub();
    // The host plays the composition again.
    SyncWithHost(false);
    ReleaseReplacedHostSongs(true);
    fEditor.GetShortcutReceivers().phraseEditorNotes = nullptr;
    if (fEditor.PhraseHistory().GetPhraseInstance() == fWork.get())
        fEditor.PhraseHistory().SetPhraseInstance(nullptr);
    fEditor.PhraseHistory().SetRefresh(nullptr);
}

PhraseDef& PhraseEditorPage::Edited()
{
    return fEditor.PhraseHistory().EditedPhrase();
}

PhraseEditHistory& PhraseEditorPage::History()
{
    return fEditor.PhraseHistory();
}

UIElement* PhraseEditorPage::GeneratePhraseEditorPanel(Song* song)
{
    PhraseEditorPageBuilder builder(*this);
    UIElement* root = builder.Build(song);
    // Undo and Redo of the editor's history step through this page's states.
    History().SetRefresh([this] { ReloadPhraseEditor(); });
    fWork.reset();
    if (fPianoRoll != nullptr)
    {
        // The lane starts as the persisted flag says.
        if (fEditor.Preferences().pe_is_midi_cc_editing_shown == 0)
        {
            fEditor.Preferences().pe_is_midi_cc_editing_shown = 1;
            ShowPhraseEditorCCLane(false);
        }
        ApplyHarmonyToPianoRoll();
    }
    ResetPhraseEditor();
    return root;
}

bool PhraseEditorPage::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    if (message->what == kOpenCompositionPhrase)
    {
        void* instance = nullptr;
        void* track = nullptr;
        void* fragment = nullptr;
        message->FindPointer("instance", &instance);
        message->FindPointer("track", &track);
        message->FindPointer("fragment", &fragment);
        auto* phrase = static_cast<PhraseInstance*>(instance);
        if (phrase == nullptr || phrase->definition.IsAudio()) return true;
        EditCompositionPhrase(phrase, static_cast<Track*>(track), static_cast<SongFragment*>(fragment));
        fEditor.SelectMainTab("Phrase Editor");
        return true;
    }
    if (message->what == kOpenLibraryRecord)
    {
        void* record = nullptr;
        message->FindPointer("record", &record);
        if (record == nullptr) return true;
        EditLibraryPhrase(static_cast<DatabaseRecord*>(record));
        fEditor.SelectMainTab("Phrase Editor");
        return true;
    }
    if (message->what == kOpenRenderedPhrase)
    {
        void* phrase = nullptr;
        void* source = nullptr;
        message->FindPointer("phrase", &phrase);
        message->FindPointer("source", &source);
        if (phrase == nullptr) return true;
        EditRenderedPhrase(static_cast<PhraseInstance*>(phrase), static_cast<PhraseInstance*>(source));
        fEditor.SelectMainTab("Phrase Editor");
        return true;
    }
    return Context::MessageReceived(message);
}

UIWindowBase* PhraseEditorPage::Window() const
{
    if (fPanel != nullptr)
        if (auto* window = dynamic_cast<UIWindowBase*>(fPanel->Window())) return window;
    return fEditor.GetWindow();
}

void PhraseEditorPage::Feedback(const char* text, bool error, UIElement* at)
{
    if (showFeedback)
    {
        showFeedback(text, error);
        return;
    }
    UIWindowBase* window = Window();
    if (window == nullptr) return;
    PPoint anchor(0, 0);
    if (at != nullptr)
    {
        const PRect frame = at->GetFrame();
        anchor = PPoint((frame.left + frame.right) / 2, frame.top);
    }
    window->ShowFeedbackBubble(anchor, 3, PString(text), error ? 1 : 0, true, 2000000);
}

void PhraseEditorPage::HoldPressedLook(UIButton* button)
{
    UIWindowBase* window = Window();
    if (button == nullptr || window == nullptr) return;
    // A window timer rather than a pause: the window's thread goes on drawing and handling input meanwhile.
    button->SetState(1);
    button->Invalidate();
    window->AddTimer(kHistoryPressedLook,
                     [link = fPanelLink, button](uint64_t elapsed)
                     {
                         if (elapsed < kHistoryPressedLook) return true;
                         // The button is still there while the page's panel holds it.
                         std::lock_guard lock(link->mutex);
                         PhraseEditorPage* page = link->page;
                         if (page == nullptr || page->fPanel == nullptr ||
                             (button != page->fUndoButton && button != page->fRedoButton))
                             return false;
                         button->SetState(0);
                         button->Invalidate();
                         return false;
                     });
}

bool PhraseEditorPage::OpenChordSelectorForPreview()
{
    PMessage open(kOpenChordSelectorForPreview);
    open.AddInt32("kind", kChordSelectorPhraseEditorPreview);
    return fEditor.GetCommandTable().Dispatch(fEditor, open);
}

PhraseEditorPage* FindPhraseEditorPage()
{
    ContextRef found = Context::FindByName(PhraseEditorPage::kContextName);
    return dynamic_cast<PhraseEditorPage*>(found.Get());
}

namespace
{
// Runs the command on the page when the window has one.
void OnPage(const std::function<void(PhraseEditorPage&)>& command)
{
    if (PhraseEditorPage* page = FindPhraseEditorPage()) command(*page);
}

int32_t StateOf(PMessage& message)
{
    int32_t state = 0;
    message.FindInt32("state", &state);
    return state;
}

void AddPhraseEditorCommands(EditorCommandTable& table)
{
    table.Add(FourCC("PEre"), [](TESKEditor&, PMessage&)
              { OnPage([](PhraseEditorPage& page) { page.ResetPhraseEditor(); }); });
    table.Add(FourCC("PE>>"),
              [](TESKEditor&, PMessage&) { OnPage([](PhraseEditorPage& page) { page.TogglePreview(); }); });
    table.Add(FourCC("PEap"),
              [](TESKEditor&, PMessage&) { OnPage([](PhraseEditorPage& page) { page.ApplyChanges(); }); });
    table.Add(FourCC("PElo"),
              [](TESKEditor& editor, PMessage& message)
              {
                  editor.Options().phraseEditorPlayNTimes = StateOf(message);
                  OnPage(
                      [&editor](PhraseEditorPage& page)
                      {
                          if (page.LoopButton() != nullptr)
                              page.LoopButton()->SetState(editor.Options().phraseEditorPlayNTimes != 0 ? 1
                                                                                                       : 0);
                      });
              });
    table.Add(FourCC("PEpc"), [](TESKEditor& editor, PMessage& message)
              { editor.Options().phraseEditorPlayChords = StateOf(message); });
    table.Add(FourCC("PEuc"),
              [](TESKEditor&, PMessage& message)
              {
                  const int32_t state = StateOf(message);
                  OnPage(
                      [state](PhraseEditorPage& page)
                      {
                          page.useGuitarChords = state;
                          page.RefreshPhraseEditorHarmony();
                      });
              });
    table.Add(FourCC("Xtnd"),
              [](TESKEditor&, PMessage&)
              {
                  OnPage(
                      [](PhraseEditorPage& page)
                      {
                          if (PhraseEditorElement2* roll = page.PianoRoll())
                          {
                              roll->ComputeNoteRange();
                              roll->Invalidate();
                          }
                          page.RefreshPhraseEditorHarmony();
                      });
              });
    table.Add(FourCC("_PEl"),
              [](TESKEditor&, PMessage& message)
              {
                  int32_t length = 0;
                  if (message.FindInt32("length", &length) != 0) return;
                  OnPage([length](PhraseEditorPage& page) { page.ShowPhraseLength(length); });
              });
    // A take's notes and its end, posted from the MIDI input hub's threads.
    table.Add(FourCC("PErn"),
              [](TESKEditor&, PMessage& message)
              {
                  const int32_t time = message.GetInt32("time", 0);
                  const auto event = static_cast<uint32_t>(message.GetInt32("message", 0));
                  OnPage([time, event](PhraseEditorPage& page) { page.RecordedNoteEvent(time, event); });
              });
    table.Add(FourCC("PErs"),
              [](TESKEditor&, PMessage&) { OnPage([](PhraseEditorPage& page) { page.RecordingEnded(); }); });
    AddPhraseInspectorRelays(table);
    table.Add(FourCC("V2pc"),
              [](TESKEditor&, PMessage& message)
              {
                  int32_t mouseUp = 0;
                  message.FindInt32("mouseup", &mouseUp);
                  if (mouseUp != 0) return;
                  void* chord = nullptr;
                  if (message.FindPointer("chordptr", &chord) != 0 || chord == nullptr) return;
                  OnPage(
                      [chord](PhraseEditorPage& page)
                      {
                          if (page.ChordController() == nullptr) return;
                          page.ChordController()->SetChord(static_cast<const BasicChord*>(chord), false);
                          page.RefreshPhraseEditorHarmony();
                      });
              });
}
} // namespace

void RegisterPhraseEditorPage(TESKEditor& editor)
{
    AddPhraseEditorCommands(editor.MutableCommandTable());
    // The chat reaches the page by name: it may outlive the page at the editor's end.
    AIChat::Of(editor).services.loadPhraseIntoPhraseEditor = [&editor](PhraseInstance* instance)
    {
        PhraseEditorPage* shown = FindPhraseEditorPage();
        if (shown == nullptr || instance == nullptr) return;
        shown->EditRenderedPhrase(instance, nullptr);
        editor.SelectMainTab("Phrase Editor");
    };
    // A new composition starts the page afresh (when the user asked for that); the editor skips it when the
    // window was built without the page.
    editor.PageHooks().SetPanelReset("Phrase Editor",
                                     []
                                     {
                                         if (PhraseEditorPage* shown = FindPhraseEditorPage())
                                             shown->ResetPhraseEditor();
                                     });
    editor.GetPanelRegistry().Fill(
        "Phrase Editor",
        [](TESKEditor& owner, PanelBuildOutput& output)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            auto* page = new PhraseEditorPage(bus, owner);
            output.page = page->GeneratePhraseEditorPanel(owner.GetSong());
            return output.page != nullptr;
        },
        false);
}
