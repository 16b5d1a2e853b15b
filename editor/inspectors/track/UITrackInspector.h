#pragma once

#include "editor/inspectors/UIInspector.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class GenericPresetDB;
class MIDICCCurve;
class Instrument;
class PBuffer;
class PhraseController;
class PhraseDef;
class UIList;
class VariationDB;
class Song;
class TESKEditor;
class Track;
class UIButton;
class UIElement;
class UIInstrumentController;
class UIMenuField;
class UIPopUp;
class UISliderControl;
class UITabGroup;
class UITextControl;

// The inspector of one track of the song, named "Track" on the editor's bus: the Properties view is a tab
// group (General, Variations, MIDI CC's, Note Forwarding), the Actions view a column of track commands. It
// follows the track selection through the bus, takes its controls' and the 'trak' shortcuts' commands as
// four-character messages and changes the track through the song model. The track is held by its id and
// looked up on each use, so a track removed elsewhere is never touched. Window thread only.
class UITrackInspector : public UIInspector
{
public:
    // What only the standalone program adds: the "FX" tab with the track's effects, and the hosted plug-in
    // commands ('VSTa', 'VSTi'). The standalone installs them before the editor builds its panels; the
    // plug-in leaves them empty.
    struct standalone_hooks
    {
        // The effects page; null leaves the tab out.
        std::function<UIElement*(UITrackInspector&)> createFXPage;
        // Refreshes the effects page for the shown track; false hides the "FX" tab.
        std::function<bool(UITrackInspector&, Track*)> showTrackFX;
        // Handles a hosted plug-in command for the track ('VSTa', 'VSTi', 'Ovst'); false when it did not.
        std::function<bool(UITrackInspector&, Track*, uint32_t code)> message;
        // The instrument a new percussion track starts with (null: the library's "Plug-in Host"); an
        // instrument track's follows the editor's new-track preference in both programs.
        std::function<const Instrument*(int32_t kind)> defaultInstrument;
    };
    static void SetStandaloneHooks(standalone_hooks hooks);
    static const standalone_hooks& StandaloneHooks();

    UITrackInspector(Context* parent, TESKEditor* editor);
    ~UITrackInspector() override;

    bool MessageReceived(PMessage* message) override;

    // Makes track the current one and rebuilds the views, holding the window's redraw.
    void ShowTrack(Track* track);
    // The General page for the current track.
    void UpdateTrackProperties();
    void UpdateTrackActionsView();

    // The current track while it is in the song; null otherwise.
    Track* CurrentTrack() const;
    // The track a command works on: the current one, else the song's first selected track.
    Track* CommandTrack() const;
    Song* CurrentSong() const;
    TESKEditor* Editor() const { return fEditor; }
    // Whether the track is in the current song's list.
    bool IsValidTrack(const Track* track) const;

    // Persisted: the page of the tab group shown, the group the last track template was saved in and the
    // last MusicXML export's path.
    int32_t selected_property_tab = 0;
    PString last_track_template_group;
    PString last_musicxml_load_path;
    float pageMargin = 10;

    UITabGroup* tabs = nullptr;
    UIElement* generalPage = nullptr;
    UIElement* variationsPage = nullptr;
    UIElement* controllersPage = nullptr;
    UIElement* routingPage = nullptr;
    UIElement* fxPage = nullptr;
    UIElement* actionsView = nullptr;

    // The General page's controls, replaced on every rebuild (null while absent).
    UITextControl* nameField = nullptr;
    UISliderControl* hueSlider = nullptr;
    UIButton* muteButton = nullptr;
    UIButton* soloButton = nullptr;
    UIButton* kindButtons[3] = {nullptr, nullptr, nullptr}; // Normal, Percussion, Guitar
    UIMenuField* drumMapField = nullptr;
    UIButton* guitarSettingsButton = nullptr;
    UIButton* tabExportButton = nullptr;
    UIMenuField* voicingField = nullptr;
    UIInstrumentController* instrumentController = nullptr;
    UIMenuField* channelField = nullptr;
    UIMenuField* programField = nullptr;
    UIMenuField* articulationSetField = nullptr;
    UIMenuField* articulationGroupField = nullptr;
    UIMenuField* defaultArticulationField = nullptr;
    // The Actions view's controls the commands read or update.
    UIMenuField* folderMenu = nullptr;
    UIMenuField* templateMenu = nullptr;
    UIMenuField* magnetMenu = nullptr;
    // The magnet mode of the magnet menu's item: 0, 1, 2, then 128 to 130; 0 for anything else.
    static int32_t MagnetModeOfItem(int32_t item);
    UIButton* moveUpButton = nullptr;
    UIButton* moveDownButton = nullptr;

    // The fills with one phrase (UITrackPhraseFill.cpp). The range a fill covers, with its line of the
    // status text.
    struct fill_range
    {
        int32_t start = 0;
        int32_t end = 0;
        std::string where;
    };
    fill_range FillRange(Song& song) const;
    // Shift (ghost copies) and Ctrl (magnets), from the shortcut's message or the desktop.
    uint32_t FillModifiers(const PMessage* message) const;
    // Whether the song view is in its note editing mode (the phrases render for editing then).
    bool SongViewEditsNotes() const;
    // The first phrase selected in the phrase browser, copied; null without one.
    std::unique_ptr<PhraseDef> BrowserSelectedPhrase() const;
    // The generator a fill shortcut names; null for other codes.
    static const char* GeneratorOfShortcut(uint32_t code);
    // Fills the command track with record, or with the library's generator of that name when record is
    // null; false (with the reason shown) when nothing was filled.
    bool FillTrackWithPhrase(const char* name, const PhraseDef* record, const PMessage* message);
    bool FillWithBrowserPhrase(const PMessage* message);
    bool DefaultFill(const PMessage* message);
    // The phrase the fills take from the phrase browser; unset, the docked browser's first selected row.
    std::function<std::unique_ptr<PhraseDef>()> browserPhraseSource;

    // Opens the guitar settings of the track (the kind change to Guitar asks for it once); the program
    // installs what it opens.
    std::function<void(Track*)> openGuitarSettings;

    // The channel menu of the track: 16 sub-menus of 16 channels, the track's marked.
    void FillChannelMenu(UIPopUp* menu, Track* track);
    // The chord voicing menu and the field's label.
    void FillVoicingMenu(UIPopUp* menu, Track* track);
    static PString VoicingLabel(const Track* track);
    // Whether "Save as track template" warns that the instrument's plug-in is shared with other tracks: a
    // VST2 instrument whose plug-in's definition file does not say that it makes a new instance for each
    // track ("create_new_instance").
    static bool TemplateWarnsOfSharedPlugin(const Instrument& instrument);
    // What a choice in the channel and voicing menus does: the channel index (0 to 255), the item's data.
    void ChannelChosen(Track* track, int32_t channel);
    void VoicingChosen(Track* track, const char* data);
    // The display name of the drum map a kit preset of the bundled General MIDI sound font asks for.
    static const char* DrumMapForKit(const char* presetName);
    // ---- the Variations page (UITrackVariations.cpp)
    // Built once with the tabs; refilled from the current track's chain with the General page.
    UIElement* CreateTrackVariationsView();
    void UpdateTrackVariationsView();
    // Remove, Up and Down follow the list's selection.
    void UpdateVariationListButtons();
    // The track's variations, or those of every track, muted or not; the dynamics (kDynamics) stay on.
    void MuteTrackVariations(bool on, bool everyTrack);
    // Every other track's chain becomes a copy of the current one's (audio and folder tracks keep theirs).
    void CopyVariationsToAllTracks();
    // The presets panel's two callbacks; loading keeps the track's "Expression" unless the preset has one.
    void SaveTrackVariationPreset(PBuffer* data);
    bool SelectTrackVariationPreset(const char* group, const char* name);
    UIList* variationList = nullptr;
    UIButton* addVariationButton = nullptr;
    UIButton* removeVariationButton = nullptr;
    UIButton* removeAllVariationsButton = nullptr;
    UIButton* variationUpButton = nullptr;
    UIButton* variationDownButton = nullptr;
    UIButton* copyToAllButton = nullptr;
    // ---- the MIDI CC's page (UITrackControllers.cpp)
    UIElement* CreateTrackControllersView();
    void UpdateTrackControllersView();
    void UpdateControllerListButtons();
    // The track's curves (and its phrases' curves of the same controllers), or the track-level curves of
    // every track, muted or not.
    void MuteTrackControllers(bool on, bool everyTrack);
    // Every other track's curves become copies of the current one's (audio and folder tracks keep theirs).
    void CopyControllersToAllTracks();
    UIList* controllerList = nullptr;
    UIMenuField* addControllerField = nullptr;
    UIButton* removeControllerButton = nullptr;
    UIButton* removeAllControllersButton = nullptr;
    UIButton* controllerUpButton = nullptr;
    UIButton* controllerDownButton = nullptr;
    UIButton* copyControllersButton = nullptr;
    // ---- guitar settings and the tab export (UITrackGuitarSettings.cpp)
    // The "Track Guitar Setup" dialog on the track's guitar set-up; closing it converts the track's phrases
    // to tab when the set-up changed or the track was never converted. Without a window it converts at once.
    void OpenGuitarSettingsAndUpdateTrack(Track* track);
    UIElement* PrepareTrackGuitarSettings(Track* track);
    void GuitarSettingsClosed(int32_t trackId);
    // "Save": asks the editor's save panel for a file (starting in last_musicxml_load_path) and writes the
    // track's tab as MusicXML there, whole or not at all.
    void ExportGuitarTab(Track* track);
    int32_t WriteGuitarTab(Track* track, const char* path);
    // The folder part of a chosen path; the path with ".musicxml" unless it ends so (letter case counts); a
    // track name as a file name that stays in its folder.
    static PString MusicXMLExportFolder(const char* path);
    static PString WithMusicXMLExtension(const char* path);
    static PString SafeTabFileName(const char* trackName);
    // Set by the set-up editor while its dialog is open.
    bool guitarSettingsChanged = false;
    // ---- the Note Forwarding page (UITrackNoteForwarding.cpp)
    // Rule rows carry their rule's index (data); a rule's settings row is the rule row's child.
    UIElement* CreateTrackRoutingView();
    void UpdateTrackRoutingView();
    // Remove, Up and Down follow the list's selection; also the list's selection callback.
    void UpdateRoutingListButtons();
    // The list commands of the page. Each changes the current track's rules under the song's lock (the
    // song renders from the same array) and records one step; a refused lock changes nothing.
    void AddForwardingRule(uint8_t condition);
    void RemoveSelectedForwardingRule();
    void RemoveAllForwardingRules();
    void MoveSelectedForwardingRule(bool up);
    void MuteAllForwardingRules(bool on);
    // What the row controls do to rule index of the current track.
    void ForwardingRuleMuteToggled(int32_t index);
    void ForwardingRuleValueChanged(int32_t index, bool second, int32_t value);
    void ForwardingRuleMaskChanged(int32_t index, int32_t mask);
    void ForwardingRuleTargetChosen(int32_t index, int32_t targetId);
    // The "Forward to:" menu of a rule: "None", then the song's tracks that can receive notes.
    void FillForwardingTargetMenu(UIPopUp* menu, int32_t index);
    // The index of the rule the first selected row belongs to (a settings row counts for its rule); -1.
    int32_t SelectedForwardingRule() const;
    // The presets panel's two callbacks.
    void SaveTrackForwardingPreset(PBuffer* data);
    bool SelectTrackForwardingPreset(const char* group, const char* name);
    GenericPresetDB* TrackForwardingPresets();
    UIList* routingList = nullptr;
    UIMenuField* addRuleField = nullptr;
    UIButton* removeRuleButton = nullptr;
    UIButton* removeAllRulesButton = nullptr;
    UIButton* ruleUpButton = nullptr;
    UIButton* ruleDownButton = nullptr;
    UIButton* muteAllRulesButton = nullptr;
    // The note forwarding presets; the program's when null (tests lend their own).
    GenericPresetDB* forwardingPresets = nullptr;
    // What 'TCon' and the presets read; the program's when null (tests lend their own).
    VariationDB* variationLibrary = nullptr;
    GenericPresetDB* variationPresets = nullptr;

    // The song view's track-header colour scheme (1 stripe, 2 stripe and header, 3 header, 4 gradient): a
    // setting of the program, not of the composition.
    void SetHeaderColourScheme(int32_t scheme);

private:
    void HandleEvent(PMessage* message);
    void Open(PMessage* message);
    void Reshow();
    // Makes track current and rebuilds the open panel from the window's queue.
    void ScheduleShow(Track* track);
    void SetCurrent(Track* track);
    void Record(const char* format, ...);
    void BroadcastTrack(const char* name, const char* objectName, Track* track, bool includeSelf);
    // Every other track but the composition's own takes copy(other, current) under the window's lock and the
    // song's; only a copy that ran is announced and recorded as one step with the label.
    void CopyToAllTracks(const std::function<void(Track& other, Track& current)>& copy, const char* label);
    // Waits for the window's lock (true at once without a window). False only when the window refuses it,
    // being torn down: the edit is then not made, and refusal (a text that stays, as a literal) is shown
    // once the window is free.
    bool LockWindowForEdit(UIWindowBase* window, const char* refusal);
    static constexpr const char* kNothingRemoved = "The window is busy: nothing was removed.";

    // The General page's rows.
    void AddNameRows(Track* track, float captionWidth);
    void AddGhostRows(Track* track);
    void AddKindRows(Track* track);
    void AddVoicingRows(Track* track);
    void AddStateRow(Track* track);
    void AddInstrumentRows(Track* track);
    void AddArticulationRows(Track* track);
    void FillArticulationFields(Track* track);

    // Handlers of the General page.
    bool PropertiesMessage(uint32_t code, PMessage* message, Track* track);
    void Rename(Track* track, PMessage* message);
    void HueChanged(Track* track, float value, bool final);
    void DrumMapChosen(Track* track, const char* name);
    void MarkTrackDirty(Track* track);
    // Opens the voicing editor on the track's custom voicing.
    void EditVoicing(Track* track);
    PString voicingEditText;

    // The instrument, kind, program, articulation and MIDI output messages.
    bool InstrumentMessage(uint32_t code, PMessage* message, Track* track);
    void InstrumentChosen(Track* track, PMessage* message);
    void KindChosen(Track* track, int32_t kind);
    void ProgramChosen(Track* track, int32_t preset);
    void ArticulationsChosen(Track* track, uint32_t code, PMessage* message);

    // The variation list commands and what the rows report (UITrackVariations.cpp).
    bool VariationMessage(uint32_t code, PMessage* message, Track* track);
    void TrackVariationChanged(PhraseController* processor, int32_t index);
    PhraseController* SelectedProcessor() const;
    bool ControllerMessage(uint32_t code, PMessage* message, Track* track);
    MIDICCCurve* SelectedCurve() const;
    void OpenTrackAddVariation(UIButton* button);
    void OpenTrackVariationPresets(UIButton* button);
    void OpenTrackForwardingPresets(UIButton* button);
    // The current track's rule at index after a change: marked dirty, the structure announced to others.
    void ForwardingRuleChanged(Track* track);
    // The forwarded phrase of track on the target of id, emptied when that track is in the song.
    void EmptyForwardedPhrase(Track* track, int32_t targetId);
    GenericPresetDB* TrackVariationPresets();
    // The whole-track phrase commands and their rows in the Actions view (UITrackFillCommands.cpp).
    bool FillMessage(uint32_t code, PMessage* message, Track* track);
    void AddFillRows(Track* track,
                     const std::function<UIButton*(const char*, uint32_t, const char*)>& button);
    // The track list commands.
    bool ActionMessage(uint32_t code, PMessage* message, Track* track);
    bool FolderMessage(uint32_t code, Track* track);
    // The 'Mute' and 'Solo' shortcuts; with Shift ("modi") they clear every mute and solo.
    void MuteOrSoloShortcut(uint32_t code, PMessage* message, Track* track);
    Track* AddTrackOfKind(uint32_t code, PMessage* message);
    void RemoveTrack(Track* track);
    void MoveTrack(Song& song, Track* track, bool up);
    void UpdateMoveButtons(Track* track);
    // The track templates: saving the track as one, and putting one in its place.
    void AddTemplateRows(Track* track);
    void SaveAsTemplate(Track* track);
    void ReplaceWithTemplate(Track* track);
    void RefreshSongView(bool rebuild);
    // After a track was added, pasted, duplicated or moved: the song view's layout is rebuilt and the track
    // scrolled under the fixed rows, so that the user sees it.
    void ShowTrackInSongView(Track* track);
    // The selection told to everyone: the track to all, then the structure to all but this inspector.
    void AnnounceSelection(Track* track);
    // The window lock, then the song's track list; false (nothing held) when either is busy.
    bool LockWindowAndSong(Song** song);
    void UnlockWindowAndSong(Song* song);

    TESKEditor* fEditor;
    int32_t fTrackId = 0;
    bool fHasTrack = false;
};

// The add-variation pop-up: a sub-menu per category, each item a 'TCon' with "name"; the variations for
// tracks only are offered when a track is given.
void PrepareVariationMenu(UIPopUp* menu, Track* track, const VariationDB* library);
// The add-controller menu: the controllers of the controller menu and pitch bend, those the track has marked;
// a choice goes to chosen.
void BuildControllerMenu(UIPopUp* menu, Track* track, std::function<void(uint8_t)> chosen);

// The name the song view and the drops look the inspector up by.
inline constexpr const char* kTrackInspectorName = "Track";

// Fills the editor's "UITrackInspector" panel slot and sends the 'trak' shortcuts to the inspector.
void RegisterTrackInspector(TESKEditor& editor);
