#pragma once

#include "editor/inspectors/UIInspector.h"
#include "framework/PString.h"
#include "framework/TList.h"
#include "framework/TObjectList.h"
#include "model/song/TimeSignature.h"
#include "theory/BasicChord.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

struct AIProgressionTarget;
class ChordProgression;
class MasterTrackCommands;
class RTSongRenderer;
class Scale;
class Song;
class SongFragment;
class SongView;
class TESKEditor;
class UICheckBox;
class UIChordController2;
class UIGuitarChordView;
class UILengthController;
class UIMenuField;
class UIScaleController2;
class UISignatureController;
class UISliderControl;
class UIString;
class UITempoController2;
class UITextControl;
template <typename T> class UIValueSelector;
template <typename T> class UIUniversalControllerT;

// The master track's inspector: the Properties view edits the composition, a part, a line or a chord slot
// (the current fragment) with each value either its own or inherited; the Actions view works on the
// selected region of the master track. It answers the song view's 'open' and the chord tools' highlight
// requests, and follows the song's structure and selection broadcasts. Window thread only.
class UIMasterTrackInspector : public UIInspector
{
public:
    UIMasterTrackInspector(Context* parent, TESKEditor* editor);
    ~UIMasterTrackInspector() override;

    bool MessageReceived(PMessage* message) override;

    // Brings the Properties view up to date for fragment (null keeps the current one) and rebuilds the
    // Actions view; without an open panel only when buildWhenHidden is set.
    void Refresh(SongFragment* fragment, bool buildWhenHidden);
    UIElement* CreateMasterTrackPropertiesView();
    void UpdateMasterTrackPropertiesView();
    void UpdateMasterTrackActionsView();

    // The region the Actions view works on: the selected chord slots, else the inspector's selection. False
    // when neither holds a fragment.
    bool GetRange(int32_t* start, int32_t* length);
    // Fills the region with a progression of the generation rule set ('genP').
    void GenerateProgression();
    // Writes the fill menu's chords from the first selected fragment on ('FiCh'); false when nothing could
    // be written (no menu, no selection, or a first fragment that is no chord slot while keeping the rhythm).
    bool FillChords();
    // Moves the selected chords by the chosen semitones ('XPCh'); refused for chords named by degree.
    void TransposeChords();
    // The scales that fit every selected chord, each a link that puts it on the song; a choice closes the
    // top layer when closeOnChoice is set.
    UIElement* PrepareCollectScalesUI(bool closeOnChoice);
    // The selected chords as a progression named by its chord list, repeated chords left out when asked.
    std::unique_ptr<ChordProgression> CollectSelectedChords(bool withLengths);
    // Asks for a group and a name and stores the selected chords in the progression library ('SaCh').
    void SaveChordsAsProgression();
    // The selected chords, with their lengths, copied into the Chord Selector's progression editor as a new
    // progression ('ChPR'); false when nothing is selected or the editor has no Chord Selector.
    bool OpenChordsInProgressionEditor();
    // After a save with "Open progressions browser" on: the browser's tab, with the progression selected.
    void ShowSavedProgression(const char* name, const char* group);
    // Adds the selected chords to the chosen rule set.
    void AddChordsToRules(UIButton* button);
    // The guitar setup editor beside the button; its changes update every chord's fingering when asked.
    void OpenGuitarSetup(UIButton* button);
    // After a guitar setup change: every chord's fingering searched anew (on the song view's worker) when
    // forced or when the setup asks for it; otherwise the window only redraws.
    void FindNewFingeringForAllChordsAsync(bool force);
    // What follows the fingerings written for a new guitar setup (window thread): every track re-rendered,
    // the change announced with the current fragment, one undo step, the song view redrawn.
    void GuitarFingeringsUpdated();
    // What a click on a collected scale does; local (one chord, Ctrl held) gives the chord slot its own.
    void ChooseCollectedScale(const Scale* scale, bool local);

    TESKEditor* Editor() const { return fEditor; }
    Song* CurrentSong() const;

    UIElement* actionsView = nullptr;
    UIElement* propertiesView = nullptr;
    SongFragment* currentFragment = nullptr;
    TList<SongFragment*> selection;

    // Properties view.
    UIString* multipleText = nullptr;
    UIElement* nameRow = nullptr;
    UICheckBox* nameBox = nullptr;
    UITextControl* nameField = nullptr;
    UITextControl* composerField = nullptr;
    UIMenuField* namingMenu = nullptr;
    UIElement* guitarSetupRow = nullptr;
    UIButton* guitarSetupButton = nullptr;
    UIButton* ruleLock = nullptr;
    UIMenuField* ruleMenu = nullptr;
    UIElement* lengthRow = nullptr;
    UIString* lengthCaption = nullptr;
    UILengthController* lengthController = nullptr;
    UIElement* chordRow = nullptr;
    UIElement* chordCaption = nullptr;
    UIChordController2* chordController = nullptr;
    UIElement* guitarChordRow = nullptr;
    UIElement* guitarChordCaption = nullptr;
    UIGuitarChordView* guitarChordView = nullptr;
    UIElement* scaleRow = nullptr;
    UICheckBox* scaleBox = nullptr;
    UIElement* scaleCaption = nullptr;
    UIScaleController2* scaleController = nullptr;
    UIElement* rulesRow = nullptr;
    UICheckBox* rulesBox = nullptr;
    UIElement* rulesCaption = nullptr;
    UIElement* tempoRow = nullptr;
    UICheckBox* tempoBox = nullptr;
    UIElement* tempoCaption = nullptr;
    UITempoController2* tempoController = nullptr;
    UICheckBox* hostTempoBox = nullptr;
    UIElement* signatureRow = nullptr;
    UICheckBox* signatureBox = nullptr;
    UIElement* signatureCaption = nullptr;
    UISignatureController* signatureController = nullptr;
    UICheckBox* hostSignatureBox = nullptr;

    // Actions view: the generation section (null while it is absent).
    UIButton* generateButton = nullptr;
    UIButton* generationLock = nullptr;
    UIMenuField* generationRuleMenu = nullptr;
    UISliderControl* chordCountSlider = nullptr;
    UISliderControl* diversitySlider = nullptr;
    UICheckBox* keepRhythmBox = nullptr;
    UICheckBox* allowReturnBox = nullptr;
    UICheckBox* connectPreviousBox = nullptr;
    UICheckBox* connectNextBox = nullptr;
    UICheckBox* toneRowBox = nullptr;
    UISliderControl* toneCountSlider = nullptr;
    // The fill section (null while it is absent).
    UIUniversalControllerT<signed char>* fillMenu = nullptr;
    UICheckBox* fillKeepBox = nullptr;
    // The transposition section (null while it is absent).
    UIValueSelector<int>* transposeSelector = nullptr;
    UICheckBox* transposeScalesBox = nullptr;
    UIButton* collectScalesButton = nullptr;
    // The progressions section (null while it is absent) and the group the last save used.
    UIMenuField* addRulesMenu = nullptr;
    PString progressionGroup;
    // The AI section (null while it is absent) and the progression of the last reply it asked for.
    UIButton* aiSuggestButton = nullptr;
    // Only beside a song editor: the menu and the replacement panel are the song editor's.
    UIButton* aiSettingsButton = nullptr;
    UIButton* aiReplaceButton = nullptr;
    UIElement* aiResultGroup = nullptr;
    std::shared_ptr<AIProgressionTarget> aiResult;

    int32_t openProgressionsBrowser = 0;
    int32_t removeRepeatedChords = 0;
    bool doNotSaveChordLengths = false;
    PString generationRuleName;
    bool generationRuleLock = false;
    PString addToRulesRuleName;
    int32_t numberOfChords = 0;
    bool connectToPrevious = true;
    bool connectToNext = false;
    float diversity = 0;
    bool allowReturning = true;
    int32_t keepHarmonicRhythm = 0;
    bool adjustWeights = false;
    bool toneRow = false;
    int32_t toneCount = 0;
    int32_t fillKeepExistingRhythm = 0;
    int8_t fillChordsOption = 0;
    int8_t transposeSemitones = 0;
    uint8_t transposeScales = 1;
    float viewMargin = 10;
    int32_t ruleSetCount = 0;
    TObjectList<Scale*> collectedScales{true};

private:
    void SelectionRefresh(PMessage* message);
    void Open(PMessage* message);
    void Flash(UIElement* element);
    void CollectSelection(int minLevel, int maxLevel);
    void Reshow();

    // Properties handlers.
    bool PropertiesMessage(uint32_t code, PMessage* message);
    void Rename(bool enterPressed);
    void SetComposer(bool enterPressed);
    void SetNaming(int32_t naming);
    void ChooseRule(const char* name);
    void OverrideRules(bool on);
    void OverrideScale(bool on);
    void LengthChanged(int32_t length);
    void ChordChanged();
    void ScaleChanged(const Scale& scale);
    void OverrideTempo(bool on);
    void TempoChanged(float tempo);
    void HostTempo(bool on);
    void OverrideSignature(bool on);
    void SignatureChanged(TimeSignature signature);
    void HostSignature(bool on);
    void LockChanged(bool locked);
    void FillRuleMenu(const char* marked);
    void ShowOwn(UIElement* element, bool shown);

    void FragmentChanged(const char* name, bool includeSelf);
    void StructureChanged(bool includeSelf);

    // Generation section.
    bool GenerationMessage(uint32_t code, PMessage* message);
    void BuildGenerationSection(int32_t start, int32_t length);
    void FillGenerationRuleMenu();
    void BuildAISection();
    void BuildTranspositionSection();
    void BuildFillSection();
    void BuildProgressionsSection();
    bool ProgressionsMessage(uint32_t code, PMessage* message);
    void BuildCollectScalesSection();
    // The chord-slot commands' buttons: the copies between master tracks A and B, the swap, the timeline
    // region and the structure set-up.
    void BuildCopySection();
    void BuildSwapSection();
    void BuildTimelineRegionButton();
    void BuildStructureSetupButton();
    // Runs a chord-slot command of the master track; false for any other code.
    bool CommandMessage(uint32_t code, PMessage* message);
    void OpenCollectedScales(bool fromShortcut);
    void ShowAIResult();
    void ShowError(const char* text);
    // The song view of the editor's song editor, null while there is none.
    SongView* EditorSongView() const;
    // Every track's sounding notes released (a scale change would leave them out of key).
    void SilenceAllTracks(Song* song);
    // The song's first renderer while it plays, else null.
    RTSongRenderer* PlayingRenderer() const;

    TESKEditor* fEditor;
    // The chord-slot commands, on the editor's song and views (null without an editor).
    std::unique_ptr<MasterTrackCommands> fCommands;
    int32_t fRegionStart = 0;
    // Expires with the inspector: a reply that arrives later finds nothing to show itself in.
    std::shared_ptr<int> fAlive = std::make_shared<int>(0);
    // The Properties view's elements hidden on their own account (not only through a hidden row).
    std::unordered_set<const UIElement*> fOwnHidden;
};

// Fills the editor's "UIMasterTrackInspector" panel slot: the inspector named "MasterTrack" on the bus.
void RegisterMasterTrackInspector(TESKEditor& editor);

// The chords "Fill chords" writes for a source of its menu: 0 the scale's chords from its root, 1 the same
// from C, 2 all twelve chromatic chords from the root, 3 from C, 4 the scale's chords on the twelve keys, 5
// the borrowed chords, 6 those on the twelve keys; any other value none.
std::vector<BasicChord> MasterTrackFillChords(const Scale& scale, int source);
// The editor's time format for positions in button texts.
int32_t MasterTrackTimeFormat(TESKEditor* editor);

// The tempo and signature a fragment inherits: walking up from its parent, the first own value; the host's
// where a fragment follows the host or none sets one.
float InheritedTempo(const SongFragment* fragment);
TimeSignature InheritedSignature(const SongFragment* fragment);
// The same from the fragment itself: what is in force there.
float TempoInForce(const SongFragment* fragment);
TimeSignature SignatureInForce(const SongFragment* fragment);
