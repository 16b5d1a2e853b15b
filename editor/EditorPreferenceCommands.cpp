#include "editor/EditorPreferenceCommands.h"

#include "editor/EditorCommandTable.h"
#include "editor/EditorCoreCommands.h"
#include "editor/EditorWindowLock.h"
#include "editor/TESKEditor.h"

#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "ui/window/UIWindowBase.h"

namespace
{
using Id = EditorVariableRegistry::Id;

// The variable a message names; kNoVariable when it names none.
Id VariableOf(const PMessage& message)
{
    int32_t id = EditorVariableRegistry::kNoVariable;
    message.FindInt32(kVariableIdField, &id);
    return id;
}

int32_t ValueOf(const PMessage& message)
{
    int32_t value = 0;
    if (message.FindInt32("value", &value) != 0) message.FindInt32("state", &value);
    return value;
}

// Panels on other threads read some preferences from the application's settings by key; the commands keep
// that copy in step with the editor's.
void PublishSetting(const char* key, int32_t value)
{
    if (PApplication* application = PApplication::Current()) application->Settings().SetInt32(key, value);
}

// Runs a store into the editor's preferences under its window's lock: the main thread reads them while it
// draws and takes input. False when the window refused the lock (it is going away) or the store did.
template <typename Store> bool StoredUnderWindow(TESKEditor& editor, Store store)
{
    const EditorWindowLock windowLock(&editor);
    return windowLock.Held() && store();
}

// Stores a four-byte value and, when the variable was there, runs the command's follow-up.
void AddWordCommand(EditorCommandTable& table, uint32_t code, void (*followUp)(TESKEditor&, int32_t))
{
    table.Add(code,
              [followUp](TESKEditor& editor, PMessage& message)
              {
                  const int32_t value = ValueOf(message);
                  const bool stored = StoredUnderWindow(
                      editor,
                      [&] { return editor.Variables().SetWord(VariableOf(message), uint32_t(value)); });
                  if (stored) editor.ApplyPlaybackPreferences();
                  if (stored && followUp != nullptr) followUp(editor, value);
              });
}
} // namespace

void AddPreferenceCommands(EditorCommandTable& table)
{
    table.Add(FourCC("!boo"),
              [](TESKEditor& editor, PMessage& message)
              {
                  if (StoredUnderWindow(editor,
                                        [&] {
                                            return editor.Variables().SetByte(VariableOf(message),
                                                                              ValueOf(message) != 0 ? 1 : 0);
                                        }))
                      editor.ApplyPlaybackPreferences();
              });
    AddWordCommand(table, FourCC("!i32"), nullptr);
    table.Add(FourCC("!ui3"),
              [](TESKEditor& editor, PMessage& message)
              {
                  if (StoredUnderWindow(editor,
                                        [&] {
                                            return editor.Variables().SetWord(VariableOf(message),
                                                                              uint32_t(ValueOf(message)));
                                        }))
                      editor.ApplyPlaybackPreferences();
                  // Colours and display switches change everywhere at once: redraw even when nothing was set.
                  if (UIWindowBase* window = editor.PreferencesWindow()) window->RedrawAll();
              });
    table.Add(FourCC("#i32"),
              [](TESKEditor& editor, PMessage& message)
              {
                  if (StoredUnderWindow(editor,
                                        [&] {
                                            return editor.Variables().XorWord(VariableOf(message),
                                                                              uint32_t(ValueOf(message)));
                                        }))
                      editor.ApplyPlaybackPreferences();
              });
    AddWordCommand(table, FourCC("Au32"),
                   [](TESKEditor& editor, int32_t)
                   { PublishSetting("autoscal", editor.Options().autoScale); });
    AddWordCommand(table, FourCC("Gi32"),
                   [](TESKEditor& editor, int32_t)
                   { PublishSetting("guitxpose", editor.Options().guitarTranspose); });
    AddWordCommand(table, FourCC("MClk"),
                   [](TESKEditor&, int32_t value) { Song::SetSendMIDIClock(value != 0); });
    AddWordCommand(table, FourCC("Pdly"),
                   [](TESKEditor& editor, int32_t)
                   { UIWindowBase::SetHelpDelay(editor.Options().helpDelayLevel); });
    AddWordCommand(table, FourCC("Pi32"),
                   [](TESKEditor& editor, int32_t)
                   {
                       UIWindowBase* window = editor.PreferencesWindow();
                       if (window == nullptr) return;
                       window->HideHelpText();
                       window->SetHelpTextMode(editor.Options().enableHelp != 0 ? 2 : 0);
                   });
    // The native window's platform switch has no counterpart on our kit yet: the value is kept.
    AddWordCommand(table, FourCC("Ti32"), nullptr);
    table.Add(FourCC("Mi32"),
              [](TESKEditor& editor, PMessage& message)
              {
                  int32_t source = EditorVariableRegistry::kNoVariable;
                  if (message.FindInt32(kMenuSelectorField, &source) != 0) return;
                  uint32_t value = 0;
                  if (editor.Variables().ReadWord(source, &value) &&
                      StoredUnderWindow(editor, [&]
                                        { return editor.Variables().SetWord(VariableOf(message), value); }))
                      editor.ApplyPlaybackPreferences();
              });
}

void TESKEditor::ApplyMasterTrackHeight(int32_t value)
{
    ContextRef found = Context::FindByName("songeditor");
    if (found.Get() == nullptr) return;
    PMessage message(core_command::kMasterTrackHeight);
    message.AddInt32("height", value);
    message.target = found.Get();
    // The settings window runs on a thread of its own: the song view changes on its window's.
    if (UIWindowBase* window = GetWindow())
        window->PostMessage(&message);
    else
        found->MessageReceived(&message);
}
