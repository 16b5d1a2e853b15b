#pragma once

#include "framework/PPoint.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class ChordProgression;
class KeyedValueTable;
class PMessage;

// What the window's pages install while they exist so that commands elsewhere reach them: the song editor's
// view switch, drops and zoom, the progression browser's first record, the settings pages' refreshes and the
// phrase editor page's host sync. Each call does nothing (or answers no) while no page has installed its
// hook; kept apart from the editor so that its own state does not drown in one-line relays.
class EditorPageHooks
{
public:
    // The settings window's "User Interface" page brings its colour and shape rows in line with the colour
    // manager through this hook (after a theme was applied or imported). The hook of the page built last
    // counts; a page clears it only while it is its own.
    void SetUISettingsRefresh(const void* owner, std::function<void()> refresh)
    {
        fUISettingsRefreshOwner = owner;
        fUISettingsRefresh = std::move(refresh);
    }
    void ClearUISettingsRefresh(const void* owner)
    {
        if (owner != fUISettingsRefreshOwner) return;
        fUISettingsRefreshOwner = nullptr;
        fUISettingsRefresh = nullptr;
    }
    void RefreshUISettings()
    {
        if (fUISettingsRefresh) fUISettingsRefresh();
    }
    // The same for the "Keyboard Shortcuts" page after a shortcut file was imported: its area headings and
    // shortcut rows are made again from the focus handler.
    void SetShortcutsListRebuild(const void* owner, std::function<void()> rebuild)
    {
        fShortcutsListRebuildOwner = owner;
        fShortcutsListRebuild = std::move(rebuild);
    }
    void ClearShortcutsListRebuild(const void* owner)
    {
        if (owner != fShortcutsListRebuildOwner) return;
        fShortcutsListRebuildOwner = nullptr;
        fShortcutsListRebuild = nullptr;
    }
    void RebuildShortcutsList()
    {
        if (fShortcutsListRebuild) fShortcutsListRebuild();
    }
    // The settings page's controls that show the chord palette's preview options read them again: the palette
    // changes them too, and a page shown with the main tab shows no sub-tab change. The page installs its
    // refresh while it exists (null: the owner's goes).
    void SetChordPaletteModeControls(const void* owner, std::function<void()> refresh)
    {
        if (refresh || fChordPaletteModeOwner == owner)
        {
            fChordPaletteModeOwner = refresh ? owner : nullptr;
            fChordPaletteModeRefresh = std::move(refresh);
        }
    }
    void UpdateChordPaletteModeControls()
    {
        if (fChordPaletteModeRefresh) fChordPaletteModeRefresh();
    }
    // The Phrase Editor page's "Sync to DAW playback": the host's transport plays the page's phrase instead
    // of the composition.
    void SyncPhraseEditorWithHost(bool on)
    {
        if (fPhraseEditorHostSync) fPhraseEditorHostSync(on);
    }
    void SetPhraseEditorHostSync(std::function<void(bool)> sync) { fPhraseEditorHostSync = std::move(sync); }
    // The song editor's switch between the whole composition and the section viewed last.
    void SetActiveViewSwitch(std::function<void(bool play)> change) { fActiveViewSwitch = std::move(change); }
    void SwitchActiveView(bool play)
    {
        if (fActiveViewSwitch) fActiveViewSwitch(play);
    }
    // Where a dragged item no element under its drop point took goes: the song view, when the point lies in
    // the song editor's area. False when nothing took it.
    void SetSongViewDropFallback(std::function<bool(PMessage*, PPoint)> fallback)
    {
        fSongViewDropFallback = std::move(fallback);
    }
    bool DropOnSongView(PMessage* message, PPoint point)
    {
        return fSongViewDropFallback && fSongViewDropFallback(message, point);
    }
    // A dragged progression the song view shows where it would land (the master track's picture) lands as
    // shown, before any element under the point is asked. False when no preview takes it.
    void SetSongViewPreviewDrop(std::function<bool(PMessage*)> drop)
    {
        fSongViewPreviewDrop = std::move(drop);
    }
    bool DropIntoSongViewPreview(PMessage* message)
    {
        return fSongViewPreviewDrop && fSongViewPreviewDrop(message);
    }
    // The song view shows the whole composition in its width, at once or at its first layout.
    void SetSongViewZoomToFit(std::function<void()> fit) { fSongViewZoomToFit = std::move(fit); }
    void ZoomSongViewToFit()
    {
        if (fSongViewZoomToFit) fSongViewZoomToFit();
    }
    // The progression browser's first visible record, for a progression command without one.
    void SetVisibleProgressionSource(std::function<ChordProgression*()> source)
    {
        fVisibleProgression = std::move(source);
    }
    ChordProgression* VisibleProgression() const
    {
        return fVisibleProgression ? fVisibleProgression() : nullptr;
    }

    // What starts a page afresh after a new composition (with "reset_phrase_editor_for_new" set), by the
    // page's tab name; a page registers it again to replace it.
    void SetPanelReset(const char* page, std::function<void()> reset)
    {
        Register(fPanelResets, page, std::move(reset));
    }
    const std::vector<std::pair<std::string, std::function<void()>>>& PanelResets() const
    {
        return fPanelResets;
    }
    // A page's own state in the composition's editor state: write adds it to the table when a composition is
    // saved (or handed to the host), read takes it back when one is opened. A page that was not built keeps
    // nothing.
    struct PanelSongState
    {
        std::function<void(KeyedValueTable&)> write;
        std::function<void(const KeyedValueTable&)> read;
    };
    void SetPanelSongState(const char* page, PanelSongState state)
    {
        Register(fPanelSongStates, page, std::move(state));
    }
    const std::vector<std::pair<std::string, PanelSongState>>& PanelSongStates() const
    {
        return fPanelSongStates;
    }

private:
    template <typename Hook>
    static void Register(std::vector<std::pair<std::string, Hook>>& hooks, const char* page, Hook hook)
    {
        if (page == nullptr) return;
        for (auto& entry : hooks)
            if (entry.first == page)
            {
                entry.second = std::move(hook);
                return;
            }
        hooks.emplace_back(page, std::move(hook));
    }

    std::vector<std::pair<std::string, std::function<void()>>> fPanelResets;
    std::vector<std::pair<std::string, PanelSongState>> fPanelSongStates;
    std::function<void()> fUISettingsRefresh;
    const void* fUISettingsRefreshOwner = nullptr;
    std::function<void()> fShortcutsListRebuild;
    const void* fShortcutsListRebuildOwner = nullptr;
    const void* fChordPaletteModeOwner = nullptr;
    std::function<void()> fChordPaletteModeRefresh;
    std::function<void(bool)> fPhraseEditorHostSync;
    std::function<void(bool play)> fActiveViewSwitch;
    std::function<bool(PMessage*, PPoint)> fSongViewDropFallback;
    std::function<bool(PMessage*)> fSongViewPreviewDrop;
    std::function<void()> fSongViewZoomToFit;
    std::function<ChordProgression*()> fVisibleProgression;
};
