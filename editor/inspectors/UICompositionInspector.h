#pragma once

#include "editor/inspectors/UIInspector.h"

#include <cstdint>

class PMessage;
class TESKEditor;
class UIButton;
class UIElement;

// The inspector behind the song editor's file menu ("Composition"): it builds the list of composition
// actions (new, open, recent, templates, merge, save, import, export), performs the few that open panels
// itself and forwards the rest to the editor's window, which runs the file commands. It keeps the recently
// used composition files in its own state ("Recents"), which goes to the settings with it.
class UICompositionInspector : public UIInspector
{
public:
    UICompositionInspector(Context* parent, TESKEditor* editor);
    ~UICompositionInspector() override;

    // A new actions list (the caller's); the three panel buttons point into the newest one.
    UIElement* CreateCompositionActionsView();
    bool MessageReceived(PMessage* message) override;
    // Puts path last in the recent list (once), keeping at most "num_recent" entries (at least one).
    void AddRecentComposition(const char* path, int32_t trackCount);
    // Removes the entries of path from a recents message.
    static void RemoveRecentEntry(PMessage* recents, const char* path);
    // The entries of a recents message that can still be read back: the five fields, each of its type.
    static int32_t CountRecentEntries(const PMessage& recents);
    // Whether a recent entry's path still names a file that can be opened (not a folder, device or pipe).
    static bool CanOpenRecent(const char* path);

    UIButton* recentButton = nullptr;
    UIButton* recentMidiButton = nullptr;
    UIButton* templateButton = nullptr;

private:
    void Forward(uint32_t code);
    TESKEditor* fEditor; // not owned
};

// Fills the editor window's composition-inspector slot: the inspector becomes a child of the bus context and
// the editor's file commands report their files to it.
void RegisterCompositionInspector(TESKEditor& editor);
