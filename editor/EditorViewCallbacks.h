#pragma once

#include <cstdint>

class EditorCommandTable;
class PMessage;
class UIButton;
class UIWindowBase;

// The button that started the preview now playing and its window, for the preview's end to release it; set
// by whoever starts a preview from a button, any thread. Each editor has its own (the calling thread's bus).
void SetPreviewButton(UIButton* button, UIWindowBase* window);
UIButton* GetPreviewButton();

// A preview renderer's finished callback (any thread, with its user data, PreviewStopData()): it only starts
// an "async" thread that, under the window's lock, gives the preview button of the editor that started the
// preview back its idle look when the button is still in its window.
void generic_preview_stopped(void* data);
// The work of generic_preview_stopped, on the calling thread (for the editor it works for).
void ReleasePreviewButton();
// The user data of a preview's finished callback: the editor bus the preview is started for (the calling
// thread's, Context::CurrentBus()), which a callback on the playback side gets back with PreviewStopBus.
void* PreviewStopData();
uint64_t PreviewStopBus(void* data);

// The editor window's quit request ('_QRQ'): the window never grants it itself; the application is asked to
// quit ('QWIT') unless it asked to skip the next request. Always false.
bool quit_request_handler(void* data, PMessage* message);
// The application's skip-quit flag: the next quit request only clears it.
void SetSkipQuitRequest(bool skip);
bool SkipQuitRequest();

// 'TogP' and 'Togl': the active view switch of the song editor (which installs it in the editor).
void AddViewCommands(EditorCommandTable& table);
// 'tabC', 'tabI', 'tabM', 'tabP' and 'tabR': show the main tab of that page.
void AddMainTabCommands(EditorCommandTable& table);
