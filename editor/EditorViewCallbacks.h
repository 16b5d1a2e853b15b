#pragma once

#include <cstdint>

class EditorCommandTable;
class PMessage;
class UIButton;
class UIString;
class UIWindowBase;

// The button that started the preview now playing and its window, for the preview's end to release it; set
// by whoever starts a preview from a button, any thread.
void SetPreviewButton(UIButton* button, UIWindowBase* window);
UIButton* GetPreviewButton();

// A preview renderer's finished callback (any thread, with its user data): it only starts an "async" thread
// that, under the window's lock, gives the preview button back its idle look when the button is still in its
// window.
void generic_preview_stopped(void* data);
// The work of generic_preview_stopped, on the calling thread.
void ReleasePreviewButton();

// The progress routine of a sound-font folder scan: "%d presets found in %d soundfonts " once presets were
// found, else "%d soundfonts found".
void ShowSoundfontScanProgress(uint32_t fonts, uint32_t presets, UIString* label);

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
