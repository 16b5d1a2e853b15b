#pragma once

#include "framework/PString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MidiImportSettings;
class Song;
class UIButton;
class UIElement;
class UIMenuField;
class UIPopUp;
class UIString;
class UITextControl;
class UIUniversalController;

// The MIDI import page: the user picks a file, chooses the tracks to import and analyse, sets the detection,
// structure, percussion and instrument options and imports the file as a new composition, into the current
// one, or through the merge. The panel works on the "midiimporter" context's import and settings; what it
// needs of the editor (message boxes, feedback, the file dialog, the recents panel, the merge) comes through
// the hooks below.
class MidiImportPanel
{
public:
    static constexpr const char* kTableName = "bcscroller";

    explicit MidiImportPanel(MidiImportSettings& settings);
    ~MidiImportPanel();
    MidiImportPanel(const MidiImportPanel&) = delete;
    MidiImportPanel& operator=(const MidiImportPanel&) = delete;

    // The page's root element; the caller's (the window's) from now on, and it must go before this panel.
    UIElement* CreatePanel();
    // Rebuilds the track table and the texts that follow the analysis, under the window lock when the panel
    // is in a window (nothing happens when the lock is refused).
    void UpdatePanel();
    // Loads the file, analyses it on this thread and shows it; an empty path does nothing.
    void LoadFile(const char* path);
    // The "X" button: empties the file name, the model and the results; the MIDI path stays.
    void Reset();
    // The three import buttons.
    void ImportNew();
    void ImportIntoCurrent();
    void MergeWithCurrent();
    // Fills the chord options menu as it opens: the editor's chord detection switches and levels, marked.
    void ShowChordOptionsMenu(UIPopUp* popUp);

    // ---- what the editor gives the page
    std::function<void(const char* title, const char* text)> showError;
    // A notice the user should read before importing (what a file too long for the import loses).
    std::function<void(const char* title, const char* text)> showWarning;
    std::function<void(const char* text)> showFeedback;
    std::function<void()> removeFeedback;
    // 'Brow': the file dialog, which answers by LoadFile.
    std::function<void(const char* folder)> browse;
    // A scale family chosen in step 3 (the editor keeps it for the next import).
    std::function<void(int32_t kind)> scaleKindChosen;
    // 'OpnR': the recent-files panel, which answers by LoadFile.
    std::function<void()> showRecents;
    // 'Imp3': the composition for the editor's merge, inserted at the end.
    std::function<void(std::unique_ptr<Song>)> merge;
    // Asked before each of the three imports; false refuses it (the editor refuses imports during playback).
    std::function<bool()> mayImport;
    // The composition "Import into the current composition!" adds to, locked for the edit, and its release;
    // the import's own current song, unlocked, when not set.
    std::function<Song*()> lockCurrentSong;
    std::function<void(Song*)> unlockCurrentSong;
    // The analysis job after an import or analyse switch changed; the import's own job when not set.
    std::function<void()> restartAnalysis;
    // The folder the file dialog opens in: that of the last file loaded.
    const PString& LastFolder() const { return fLastFolder; }

    // ---- the page's elements, for the editor's keyboard focus and for tests
    UIElement* Root() const { return fRoot; }
    UITextControl* FileNameField() const { return fFileName; }
    UIButton* ResetButton() const { return fResetButton; }
    UIButton* RecentsButton() const { return fRecentsButton; }
    UIButton* OpenButton() const { return fOpenButton; }
    UIButton* ImportButton(int index) const { return fImportButtons[static_cast<size_t>(index)]; }
    UIString* FileInfoLabel() const { return fFileInfo; }
    UIString* ChordsLine() const { return fChordsLine; }
    UIString* ChordWarning() const { return fChordWarning; }
    UIMenuField* ChordOptions() const { return fChordOptions; }
    UIUniversalController* TrimSilence() const { return fTrimSilence; }
    UIUniversalController* ScaleKind() const { return fScaleKind; }
    UIUniversalController* Scale() const { return fScale; }
    UIUniversalController* PhraseLength() const { return fPhraseLength; }
    UIUniversalController* Channel10() const { return fChannel10; }
    UIUniversalController* DrumMap() const { return fDrumMap; }
    UIUniversalController* Instruments() const { return fInstruments; }
    UIUniversalController* SoundFonts() const { return fSoundFonts; }
    UIElement* AutoDetectPhrases() const { return fAutoDetect; }
    UIElement* Table() const { return fTable; }
    // The controls of one row of the track table: IMPORT, ANALYSE and CONVERT; null outside the rows.
    UIButton* ImportBox(int record) const;
    UIButton* AnalyseBox(int record) const;
    UIButton* ConvertButton(int record) const;

private:
    struct TableRow
    {
        UIButton* import = nullptr;
        UIButton* analyse = nullptr;
        UIButton* convert = nullptr;
        std::vector<UIString*> texts;
        uint32_t convertToken = 0; // the CONVERT button's own text colour, for "No"
    };

    UIElement* BuildFileRow();
    UIElement* BuildDetectionRows();
    UIElement* BuildOptionRows();
    UIElement* BuildImportRow();
    void RebuildTable();
    // A row's switches changed: its controls and texts follow in place (the clicked button is still in its
    // mouse handling, so the table is not rebuilt under it).
    void RefreshRow(int32_t record);
    void RefreshAnalysisTexts();
    void RefreshEnabling();
    void ReanalyseHere();
    void RestartAnalysis();
    void FillScaleChoices();

    MidiImportSettings& fSettings;
    PString fLastFolder;
    int32_t fScaleKindValue = 1;
    int32_t fPreferredBars = 1;
    int32_t fDrumMapIndex = 0;
    int32_t fSoundFontIndex = -1;
    std::vector<std::string> fSoundFontGroups;

    UIElement* fRoot = nullptr;
    UITextControl* fFileName = nullptr;
    UIButton* fResetButton = nullptr;
    UIButton* fRecentsButton = nullptr;
    UIButton* fOpenButton = nullptr;
    std::array<UIButton*, 3> fImportButtons{};
    UIString* fFileInfo = nullptr;
    UIString* fChordWarning = nullptr;
    UIString* fChordsLine = nullptr;
    UIMenuField* fChordOptions = nullptr;
    UIUniversalController* fTrimSilence = nullptr;
    UIUniversalController* fScaleKind = nullptr;
    UIUniversalController* fScale = nullptr;
    UIUniversalController* fPhraseLength = nullptr;
    UIUniversalController* fChannel10 = nullptr;
    UIUniversalController* fDrumMap = nullptr;
    UIUniversalController* fInstruments = nullptr;
    UIUniversalController* fSoundFonts = nullptr;
    UIElement* fAutoDetect = nullptr;
    UIElement* fTableArea = nullptr;
    UIElement* fTable = nullptr;
    std::vector<TableRow> fRows;
};
