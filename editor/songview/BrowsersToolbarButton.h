#pragma once

class SongEditorContext;
class TESKEditor;
class UIButton;
class UIElement;

// The toolbar's Browsers button beside the main tabs: a left click shows or hides the song editor's docked
// browsers, any other click opens "Browser Options" at the button (full or short tab labels). The button
// shows whether the browsers are shown.
UIButton* CreateBrowsersButton(SongEditorContext& context);
void BrowsersButtonClicked(SongEditorContext& context, UIButton* button);
// Puts the button into the main tabs' corner, after what the corner holds (the window's Keyboard button);
// nothing without the tabs, without docked browsers, or when the corner has it already.
void PlaceBrowsersButton(TESKEditor& editor, SongEditorContext& context);
// The content of "Browser Options": a radio button for each label setting; a click applies it at once.
UIElement* PrepareBrowserOptionsView(SongEditorContext& context);
// The docked browsers' tabs get their full names (label setting 0) or short ones (1); any other value leaves
// them as they are.
void UpdateBrowserTabLabels(SongEditorContext& context);
