#pragma once

#include "framework/FourCC.h"
#include "library/Instrument.h"
#include "library/InstrumentManager.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <vector>

class UIButton;
class UIList;
class UIPopUp;
class UIScrollGroup;
class UIString;

// The "FX" tab of a track whose instrument is a hosted plug-in: the instrument instance's chain of hosted
// effects as a list (one row per loaded effect: a mute toggle, an "Edit" button that opens the effect's
// editor, the effect library's file name) with the buttons that add an effect from the effect menu, remove
// one or all, and move the selected one up or down the chain. Every change goes to the instance as a whole
// new chain (HostedInstruments::SetEffectList), which the render thread picks up at its next block. Runs on
// the editor window's thread; rows change under the window's lock.
class TrackFXView : public UIElement
{
public:
    static constexpr const char* kName = "FX";
    static constexpr const char* kScrollerName = "scroller";
    static constexpr uint32_t kCollapseAll = FourCC("lsv^");
    static constexpr uint32_t kExpandAll = FourCC("ls^v");
    static constexpr uint32_t kAdd = FourCC("add+");
    static constexpr uint32_t kRemove = FourCC("dele");
    static constexpr uint32_t kRemoveAll = FourCC("clea");
    static constexpr uint32_t kUp = FourCC("up!!");
    static constexpr uint32_t kDown = FourCC("down");
    static constexpr uint32_t kEdit = FourCC("penc");

    // What the view does beyond the chain: tell the song's views that the structure changed
    // ("SongStructureChanged"), show a status text, show effect loads in the window's feedback (a song-style
    // load progress callback), and open an effect's editor (by default the hosted instance's own).
    struct Hooks
    {
        std::function<void()> structureChanged;
        std::function<void(const char*)> status;
        InstrumentManager::LoadFeedback loadFeedback = nullptr;
        void* loadFeedbackUser = nullptr;
        std::function<void(instrument_id)> openEditor;
    };

    // Builds the view with an empty list (the track inspector's CreateTrackFXView).
    explicit TrackFXView(Hooks hooks);
    ~TrackFXView() override;

    // Shows the chain of a track's hosted instrument instance (0: none); the header names the instrument.
    // Effects added from now on load into the song's context (its key).
    void ShowInstrument(instrument_id instrument, int64_t songKey, const char* instrumentName);
    // Fills the list from the instance's chain (the track inspector's UpdateTrackFXView). Leaves the rows
    // as they are when the window's lock is refused.
    void UpdateTrackFXView();

    // The effect menu the "Add..." button opens; the caller owns it.
    UIPopUp* BuildAddMenu();
    // Loads the effect into the song's context and appends it to the chain; an instrument that is not
    // loaded gets nothing. A failed load appends an entry with id 0, which shows no row.
    void AddEffect(const char* path);
    void RemoveSelected();
    void RemoveAll();
    void MoveSelectedUp();
    void MoveSelectedDown();
    // The list's selection changed: "Remove", "Up" and "Down" follow it.
    void SelectionChanged();

    // The chain entry a row stands for (null outside the list).
    const FXInformation* EntryAt(int row) const;
    UIList* List() const { return fList; }
    UIString* Header() const { return fHeader; }
    UIButton* AddButton() const { return fAdd; }
    UIButton* RemoveButton() const { return fRemove; }
    UIButton* RemoveAllButton() const { return fRemoveAll; }
    UIButton* UpButton() const { return fUp; }
    UIButton* DownButton() const { return fDown; }
    UIButton* CollapseAllButton() const { return fCollapse; }
    UIButton* ExpandAllButton() const { return fExpand; }
    // The mute toggle and the "Edit" button of a row; null outside the list.
    UIButton* MuteToggleAt(int row) const;
    UIButton* EditButtonAt(int row) const;

private:
    static void ListNotified(UIList* list, int code, int index);
    // The chain index of the selected row's entry; -1 without a selection.
    int SelectedEntry() const;
    // The chain index of the entry with that effect id; -1 when none has it.
    int IndexOfEffect(int32_t effect) const;
    // Hands the chain to the instance as a new list.
    void Commit();
    // Rebuilds the rows from fChain and selects the row of the entry with that effect id (0: none).
    void RebuildRows(int32_t selectEffect);
    void OpenEditor(int32_t effect);
    void ToggleMute(int32_t effect, bool on);
    void Announce(const char* status);

    Hooks fHooks;
    instrument_id fInstrument = 0;
    int64_t fSongKey = 0;
    // The instance's chain as last read or written; rows name their entries by effect id.
    std::vector<FXInformation> fChain;
    UIString* fHeader = nullptr;
    UIButton* fCollapse = nullptr;
    UIButton* fExpand = nullptr;
    UIList* fList = nullptr;
    UIScrollGroup* fScroller = nullptr;
    UIButton* fAdd = nullptr;
    UIButton* fRemove = nullptr;
    UIButton* fRemoveAll = nullptr;
    UIButton* fUp = nullptr;
    UIButton* fDown = nullptr;
};
