#pragma once

#include "editor/InstrumentMenuUsage.h"

#include "framework/PMessage.h"
#include "framework/PRect.h"
#include "framework/PString.h"

#include <array>
#include <cstdint>
#include <vector>

// The five roles a preview instrument plays, in the order their settings are listed.
enum class PreviewRole
{
    Chord,
    Scale,
    Rhythm,
    Bass,
    Guitar
};
inline constexpr int kPreviewRoleCount = 5;

// One preview role's choice as the settings keep it: the start-up job turns the texts into an instrument.
struct PreviewInstrumentSetting
{
    PString group;      // file name of the instrument library that holds the instrument
    PString instrument; // the instrument record's name
    uint8_t channel = 1;
    PString port; // MIDI output port name, at most kMaxPortNameBytes
    float gain = 1.0f;
    std::vector<uint8_t> state; // saved state of a hosted preview instrument; empty for none
    // Whether the preview plays through a hosted plug-in: only then does the standalone store gain and state.
    bool hosted = false;
};

// Longest texts the settings keep for these values; longer ones are cut at a character boundary.
inline constexpr int kMaxPortNameBytes = 127;
inline constexpr int kMaxFolderBytes = 1023;
inline constexpr int kMaxVersionBytes = 15;

// The program's own version text: "lastver" is always stored as this.
inline constexpr const char* kEditorVersionText = "6.2.0";

// The preferences the editor reads and writes one by one (not by binding), each with its own default and
// load rule. Values hold what the load read, after its clamps and migrations.
struct EditorOptionValues
{
    // Devices and previews.
    PString midiIn;
    PString midiOut;
    std::array<PreviewInstrumentSetting, kPreviewRoleCount> previews;
    int32_t bassLowestNote = 36;
    int32_t chordPreviewOptions = 0;
    int32_t scalePreviewOptions = 0;
    PString hostAPI;
    PString audioDevice;
    int32_t sampleRate = 0;
    int32_t asioChannel = 0;
    // The audio input the device opens beside its output ("None": none), and whether what it hears is
    // played as live notes.
    PString audioInput;
    bool audioInputNotes = false;
    int32_t bufferMilliseconds = 0;
    int32_t previousASIOBufferSize = -1;
    int32_t audioMidiLatency = 0;

    // Editing and display.
    int32_t transposeMode = 2;
    int32_t moveMode = 0;
    int32_t snap = 256;
    int32_t grid = 256;
    int32_t recasterSnap = 64;
    int32_t recasterGrid = 0;
    int32_t startTimecode = 0;
    int32_t phraseEditorSnap = 64;
    int32_t phraseEditorGrid = 64;
    int32_t phraseEditorBeatWidth = 2;
    int32_t phraseEditorChordColor = 2;
    int32_t phraseEditorChordShowAllNotes = 0;
    int32_t phraseEditorChordSort = 0;
    int32_t phraseEditorChordCount = 2;
    int32_t phraseEditorShowParameters = 1;
    int32_t phraseEditorPlayChords = 0;
    int32_t phraseEditorPlayNTimes = 0;
    int32_t phraseEditorAutoExtend = 1;
    int32_t phraseEditorColorNotes = 139;
    int32_t phraseEditorShowAllKeyboardNotes = 0;
    int32_t phraseEditorShadeChordNotes = 1;
    int32_t phraseEditorShadeScaleNotes = 1;
    int32_t phraseEditorAlgorithm = 3;
    int32_t chordNamingConvention = 3;
    int32_t auCrMIDI = 1;
    int32_t sf2Reverb = 1;
    int32_t sf2Chorus = 1;
    float sf2Gain = 0.3f;
    // As read: the playback hub gets it clamped (PlaybackMasterGain).
    float masterGain = 0.7f;
    int32_t variationApplyAtLeastOne = 1;
    int32_t variationAllowMultiple = 1;
    int32_t deselectOtherPhrases = 1;
    int32_t chordNotation = 0;
    int32_t traditionalNotation = 0;
    int32_t sf2UseVQPiano = 1;

    // Folders.
    PString vstiFolder;
    PString soundFontFolder;
    PString audioFolder;
    PString customPhraseFolder;
    PString customRhythmFolder;

    // Program behaviour.
    int32_t enableHelp = 1;
    int32_t recentCount = 10;
    int32_t openLast = 1;
    int32_t autoSave = 1;
    int32_t historyPluginStates = 0;
    int32_t noteHeight = 32;
    PString lastComposer;
    int32_t midiAddToLibrary = 0; // always off at start, whatever the settings hold
    int32_t midiReplace = 0;
    int32_t previewInstrumentIndex = -1;
    int32_t chordListColor = 2;
    int32_t chordListSort = 0;
    int32_t chordListShowAll = 1;
    int32_t chordListCount = 2;
    int32_t chordListShowHeader = 1;
    int32_t recordConvertToParts = 0;
    int32_t recordAlgorithm = 3;
    int32_t recordReplaceMatching = 0;
    int32_t recordReplaceChords = 0;
    int32_t recordAdjustOffset = 0;
    int32_t recordConvertBPM = 0;
    int32_t recordJoinChords = 0;
    int32_t recordAddQuantization = 0;
    int32_t lowestBass = 48;
    PString lastVersion;
    int32_t autoHide = 0;
    int32_t notePreview = 255;
    int32_t phrasePreview = 255;
    int32_t enablePreview = 0;
    int32_t recordControllers = 1;
    int32_t snapCursor = 1;
    int32_t clickMoves = 1;
    int32_t overlap = 2;
    int32_t trackHeaderTheme = 3;
    int32_t trackHeaderThemeReset62 = 0;
    int32_t universalChords = 0;
    int32_t disableScrolling = 0;
    int32_t relativePlacement = 0;
    int32_t lastUpdateCheck = 0;
    int32_t updateCheckInterval = 604800;
    int32_t resetTranspose = 1;
    int32_t sendAllNotesOff = 0;
    int32_t compositionStateRestored = 65535;
    int32_t phraseEditorPersist = 0;
    int32_t phraseEditorAutoIncrement = 0;
    int32_t helpDelayLevel = 2;
    int32_t generatedBars = 1;
    int32_t generatedBeats = 0;
    int32_t guitarTranspose = 1;
    int32_t openPluginWindow = 0;
    int32_t autoScale = 0;
    int32_t noteShape = 2;
    int32_t velocity0Hue = 0;
    int32_t velocity127Hue = 0;
    int32_t velocity0Saturation = 128;
    int32_t velocity64Saturation = 64;
    int32_t velocity128Saturation = 255;
    int32_t velocity0Brightness = 90;
    int32_t velocity64Brightness = 200;
    int32_t velocity128Brightness = 230;
    int32_t sendMMC = 0;
    int32_t receiveMMC = 0;
    int32_t receiveMIDIStart = 0;
    int32_t receiveMIDISPP = 0;
    int32_t sendMIDIStart = 0;
    int32_t sendMIDISPP = 0;
    int32_t sendMIDIClock = 0;
    int32_t storeBrowsers = 1;
    int32_t newDefaultLength = 4;
    int32_t newSignatureNumerator = 4;
    int32_t newSignatureDenominator = 4;
    int32_t newDefaultTempo = 120;
    int32_t newNoChords = 0;
    int32_t newTrackHeight = 300;
    int32_t newCreatedTrackHeight = 200;
    int32_t exportChordsAsMarkers = 0;
    int32_t importMarkersAsChords = 1;

    // Window frames and fonts the early read and the load fill in.
    PMessage uiSettings;
    bool hasUISettings = false;
    PRect mainWindowFrame;
    bool hasMainWindowFrame = false;
    PRect secondWindowFrame;
    bool hasSecondWindowFrame = false;
    PString uiFont;
    PString uiChordFont;

    // The instrument menu's usage record; the bytes of a record this program cannot read are kept as they
    // came so that a store does not lose them.
    InstrumentMenuUsage instrumentUsage;
    std::vector<uint8_t> unreadInstrumentUsage;
    // The standalone's plug-in skip list, when its start-up read one; otherwise the store leaves the key.
    PMessage pluginSkipList;
    bool hasPluginSkipList = false;
};
