#pragma once

#include "editor/inspectors/UIInspector.h"
#include "editor/inspectors/UIStructureBarSource.h"
#include "framework/Object.h"
#include "framework/PPoint.h"
#include "framework/PString.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Scale;
class Song;
class TESKEditor;
class UIButton;
class UICheckBox;
class UIElement;
class UIMenuField;
class UIPopUp;
class UIScaleController2;
class UIScrollGroup;
class UISignatureController;
class UIStructureView;
class UITempoController2;
class UIURLString;
class UIWindowBase;

// The inspector named "Structure": the song's form. It owns the structure bar that the song editor shows
// (a breadcrumb of the inspected composition, part, line and chord position, and the scale, tempo and
// signature of the inspected node with their override boxes), the structure diagram (one view per part and
// line, on which parts and lines are reordered, duplicated, removed, joined, renumbered and recoloured) and
// the "Set up structure" panel. Everything runs on the editor window's thread; the song tree is changed
// under the song lock, and a refused lock changes nothing.
class UIStructureInspector : public UIInspector, public UIStructureBarSource
{
public:
    UIStructureInspector(Context* parent, TESKEditor* editor);
    ~UIStructureInspector() override;

    bool MessageReceived(PMessage* message) override;

    // ---- the bar
    UIElement* CreateStructureBar() override;
    // Makes fragment (when not null) the inspected node and refreshes the bar; null falls back to the
    // composition when nothing is inspected.
    void ShowFragment(SongFragment* fragment) override;
    SongFragment* Inspected() const { return fInspected; }

    // ---- the diagram
    UIScrollGroup* PrepareStructureDiagram();
    // Opens the diagram below the structure button; false without a window.
    bool OpenStructureDiagram();
    void CloseStructureDiagram();
    void RefreshDiagramNames();
    void UpdateDiagramLengths(UIElement* start);
    void FitDiagram(float oldHeight);
    // The diagram's scroll group asks for the size of its views.
    void SizeDiagramToViews(UIElement* scroller);
    // A drag of view: the press's wait, then every pointer position through DragStep, then the clean-up.
    void HandleDragging(UIStructureView* view);
    // One step of a drag onto the view under the pointer (null: none of the dragged level); true when the
    // structure changed.
    bool DragStep(UIStructureView* dragged, UIStructureView* over);
    // What a drag leaves behind: the parts it emptied go, then one undo step and the broadcast.
    void FinishDrag();
    // The menus of the views' Actions buttons, built for the node (opened at point when a window exists).
    UIPopUp* BuildActionsMenu(SongFragment* fragment, UIStructureView* view);

    // ---- the edits
    void DuplicateFragment(SongFragment* fragment, UIStructureView* view, bool insertTime);
    void RemoveFragment(SongFragment* fragment, UIStructureView* view, bool quiet);
    void SetFragmentLength(SongFragment* fragment, int32_t length);
    void JoinWithNextPart(SongFragment* fragment, UIStructureView* view);
    void JoinWithNextLine(SongFragment* fragment, UIStructureView* view);
    void BeginNewPart(SongFragment* fragment, UIStructureView* view);
    void RenumberFragments(SongFragment* fragment);
    void SetUpColours(SongFragment* fragment);

    // ---- the bar's handlers (the controls call them; so may other panels)
    void ScaleOverride(bool on);
    void TempoOverride(bool on);
    void SignatureOverride(bool on);
    void ScaleChosen(const Scale& scale);
    void TempoChanged(float tempo);
    void SignatureChanged(TimeSignature signature);

    // ---- the bar's lists and "More properties" (rebuilt at each opening)
    enum class BarPopUp
    {
        parts,
        lines,
        chords,
        properties
    };
    // Opens the list or panel below anchor; false without a window, or when there is no such list (the
    // lines of the composition, the chords above a line).
    bool OpenBarPopUp(UIElement* anchor, BarPopUp which);
    UIElement* PreparePartMenu();
    UIElement* PrepareLineMenu();
    UIElement* PrepareChordsMenu();
    UIElement* PrepareOtherOptionsMenu();
    PString OtherOptionsTitle();
    // The panel's handlers; each takes the song lock and changes nothing when it is refused.
    void TitleChanged(const char* text);
    void ComposerChanged(const char* text);
    void ChordNamingChosen(int32_t naming);
    void ChordRulesOverride(bool on);
    void ChordRuleSetChosen(const char* name);
    void ChordRuleLockChanged(bool locked);
    void HostTempoChosen(bool on);
    void HostSignatureChosen(bool on);
    uint32_t PropertiesLayer() const { return fPropertiesLayer; }
    // The last built panel's chord-rules controls (null before one is built or once it closed).
    UIMenuField* RulesMenu() const;
    UIButton* RulesLock() const;
    UICheckBox* RulesBox() const;
    // The last chord-naming warning ("%d chord%s did not fit the scale."); empty when all fitted.
    std::string lastBarFeedback;

    // ---- "Set up structure"
    // Opens the panel, or keeps the open one; false without a window.
    bool SetupStructure();
    UIElement* PrepareSetupStructureElement();
    // The panel's Rebuild button (posted by its click): false (panel kept open) when the window or the song
    // lock is refused. button is an element of the panel; null finds the open panel.
    bool RebuildFromSetup(UIElement* button);

    // ---- what the inspector needs of its surroundings; tests replace them
    // Records one undo step with the text (the editor's Do).
    std::function<void(const char* text)> recordUndo;
    // The song editor's active view (the node the song view is zoomed into); may be null.
    std::function<SongFragment**()> activeView;
    // Refreshes the song view after time moved.
    std::function<void()> refreshSongView;
    // The timeline's range and its announcement.
    std::function<void(int32_t start, int32_t end)> setTimelineRange;
    // The master track inspector's panel for a node at a point of a window; open says whether it must be
    // open already.
    std::function<void(SongFragment*, PPoint, UIWindowBase*, bool onlyWhenOpen)> openMasterTrackPanel;
    // Whether the tempo comes from the host (the plug-in follows it).
    std::function<bool()> hostTempoMode;

    // Persisted settings of "Set up structure".
    int16_t introBars = 0;
    int16_t barsPerLine = 4;
    int16_t linesPerPart = 4;
    int16_t useOneLongLine = 0;
    int32_t showTimecode = 1;
    // Chords are re-spelled when the scale changes (the scale controller's option).
    int32_t chordsFollowScale = 1;
    int32_t showLength = 1;

    // The bar's elements, for the song editor and tests.
    UIButton* StructureButton() const { return fStructureButton; }
    UIURLString* CompositionLink() const { return fCompositionLink; }
    UIURLString* PartLink() const { return fPartLink; }
    UIURLString* LineLink() const { return fLineLink; }
    UIURLString* PositionLabel() const { return fPositionLabel; }
    UIButton* ShowPartsButton() const { return fShowParts; }
    UIButton* ShowLinesButton() const { return fShowLines; }
    UIButton* ShowChordsButton() const { return fShowChords; }
    UICheckBox* ScaleBox() const { return fScaleBox; }
    UICheckBox* TempoBox() const { return fTempoBox; }
    UICheckBox* SignatureBox() const { return fSignatureBox; }
    UIScaleController2* ScaleControl() const { return fScaleControl; }
    UITempoController2* TempoControl() const { return fTempoControl; }
    UISignatureController* SignatureControl() const { return fSignatureControl; }
    UIElement* DiagramContainer() const { return fDiagramContainer; }
    uint32_t DiagramLayer() const { return fDiagramLayer; }
    uint32_t SetupLayer() const { return fSetupLayer; }
    // Whether two swapped views are still sliding into place (a drag ignores the pointer meanwhile).
    bool SwapSlideRunning() const;
    // How long two swapped views slide (µs).
    static constexpr int64_t kSwapSlideDuration = 200000;

private:
    // The chord-rules controls of the open "More properties" panel; all null when it is closed.
    struct StructureRulesControls
    {
        UIMenuField* menu = nullptr;
        UIButton* lock = nullptr;
        UIElement* caption = nullptr;
        UICheckBox* box = nullptr;
    };

    SongFragment* InspectedOrRoot();
    void StartSwapSlide(UIWindowBase* window, UIStructureView* a, PPoint aWas, UIStructureView* b,
                        PPoint bWas);
    PString PrimaryPositionText(int32_t tick) const;
    UIURLString* MakeListLink(const char* text, SongFragment* fragment);
    // A list named listName of a link per child of parent, each by the child's name.
    UIElement* NamedChildLinks(SongFragment* parent, const char* listName);
    void FillRulesMenu(const char* marked);
    void OpenBarGuitarSetup(UIButton* button);

    Song* CurrentSong() const;
    Song* LockSong();
    void UnlockSong(Song* song);
    UIWindowBase* EditorWindow() const;
    void Record(const char* text);
    void BroadcastStructure(SongFragment* object, bool includeSelf);
    void BroadcastData(SongFragment* object);
    void BroadcastActiveView(SongFragment* fragment);
    void Refresh();
    SongFragment** ActiveViewSlot();
    // Holding the window's drawing while views change.
    bool HoldDrawing();
    void ReleaseDrawing(bool locked);
    // A view with the diagram's bindings for its level.
    UIStructureView* MakeView(SongFragment* fragment, bool afterEdit);
    void BindView(UIStructureView* view, bool afterEdit);
    void ViewClicked(SongFragment* fragment, UIStructureView* view, bool secondary, bool afterEdit);
    void OpenInView(SongFragment* fragment, bool setRange);
    UIStructureView* FindViewOf(const SongFragment* fragment);
    void MarkSong(Song* song);
    void MarkPositions(Song* song);
    void ShowFragmentControls(SongFragment* fragment);
    void InvalidateAndSilence(Song* song);

    TESKEditor* fEditor; // not owned
    UIElement* fDiagramContainer = nullptr;
    uint32_t fDiagramLayer = 0;
    UIButton* fStructureButton = nullptr;
    UIURLString* fCompositionLink = nullptr;
    UIURLString* fPartLink = nullptr;
    UIURLString* fLineLink = nullptr;
    UIURLString* fPositionLabel = nullptr;
    UIButton* fShowParts = nullptr;
    UIButton* fShowLines = nullptr;
    UIButton* fShowChords = nullptr;
    UIButton* fMoreProperties = nullptr;
    SongFragment* fInspected = nullptr;
    UICheckBox* fScaleBox = nullptr;
    UICheckBox* fTempoBox = nullptr;
    UICheckBox* fSignatureBox = nullptr;
    UIScaleController2* fScaleControl = nullptr;
    UITempoController2* fTempoControl = nullptr;
    UISignatureController* fSignatureControl = nullptr;
    uint32_t fSetupLayer = 0;
    bool fReopenDiagram = false;
    // A drag in progress: the view last swapped with, and when its swap animation ends.
    UIStructureView* fDragTarget = nullptr;
    SongFragment* fOwnActiveView = nullptr;
    // The parts a drag emptied, out of the tree but still shown until the drag ends.
    std::vector<std::unique_ptr<SongFragment>> fDragEmptied;
    UIElement* fSetupControls[3] = {nullptr, nullptr, nullptr};
    // The running slide of two swapped views (the window's timed callback holds it weakly, so a diagram
    // that closes meanwhile ends it); null when none runs.
    struct StructureSwapSlide;
    std::shared_ptr<StructureSwapSlide> fSwapSlide;
    uint32_t fPropertiesLayer = 0;
    StructureRulesControls fRules;
};

// Fills the editor window's structure-inspector slot: the inspector becomes a child of the editor's bus
// context, where the song editor panel finds it by its name ("Structure") to place the bar.
void RegisterStructureInspector(TESKEditor& editor);
