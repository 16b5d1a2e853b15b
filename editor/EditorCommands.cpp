/*
 * Assembles the editor's command table and receives the messages posted to its window. Key presses
 * and releases are taken out first and go straight to the editor; other codes are dispatched by
 * the editor between BeginMessage and EndMessage.
 */
#include "editor/EditorCommands.h"

#include "editor/EditorAIRequests.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorCoreCommands.h"
#include "editor/EditorDropCommands.h"
#include "editor/EditorExports.h"
#include "editor/EditorFileCommands.h"
#include "editor/EditorLiveCommands.h"
#include "editor/EditorLiveTrigger.h"
#include "editor/EditorMerge.h"
#include "editor/EditorPlaybackCommands.h"
#include "editor/EditorPreferenceCommands.h"
#include "editor/EditorSceneBar.h"
#include "editor/EditorThemeCommands.h"
#include "editor/EditorTransport.h"
#include "editor/EditorViewCallbacks.h"
#include "editor/EditorWindowCommands.h"
#include "editor/ShortcutFileCommands.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"

EditorCommandTable BuildEditorCommandTable()
{
    // Add lets a later entry replace an earlier one, so if two groups share a code, the order of
    // these calls decides which command runs.
    EditorCommandTable table;
    AddCoreCommands(table);
    AddPreferenceCommands(table);
    AddFileCommands(table);
    AddPlaybackCommands(table);
    AddExportCommands(table);
    AddMergeCommands(table);
    AddTransportCommands(table);
    AddLiveCommands(table);
    AddLiveTriggerCommand(table);
    AddSceneCommands(table);
    AddRecordingCommands(table);
    AddViewCommands(table);
    AddMainTabCommands(table);
    AddChordCommands(table);
    AddPreviewSlotCommands(table);
    AddDropCommands(table);
    AddAICommands(table);
    AddThemeCommands(table);
    AddShortcutFileCommands(table);
    AddWindowCommands(table);
    return table;
}

bool mainwindow_message_handler(void* data, PMessage* message)
{
    // The pointer is only compared with the current editor before it is used, so a stale one is
    // never dereferenced.
    auto* editor = static_cast<TESKEditor*>(data);
    // A window handed in by its creator may outlive the editor: then there is nobody to run the command.
    if (editor == nullptr || message == nullptr || editor != TESKEditor::Current()) return true;
    if (message->what == FourCC("_KYD"))
    {
        // Without a song the key press is still consumed, not passed on to the table.
        if (editor->GetSong() != nullptr)
        {
            int32_t key = 0;
            int32_t modifiers = 0;
            int32_t character = 0;
            message->FindInt32("key", &key);
            message->FindInt32("modifiers", &modifiers);
            message->FindInt32("char", &character);
            editor->DispatchShortcut(key, modifiers, character);
        }
        return true;
    }
    // Releases are forwarded even without a song, unlike presses.
    if (message->what == FourCC("_KYU"))
    {
        int32_t key = 0;
        int32_t modifiers = 0;
        message->FindInt32("key", &key);
        message->FindInt32("modifiers", &modifiers);
        editor->HandleKeyUp(key, modifiers);
        return true;
    }
    // The two calls must stay paired around the dispatch; key events have returned by now and run
    // outside them.
    editor->BeginMessage();
    editor->DispatchWindowMessage(message);
    editor->EndMessage();
    return true;
}
