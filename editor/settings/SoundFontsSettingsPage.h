#pragma once

#include "framework/FourCC.h"
#include "ui/toolkit/UIBackground.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class PMessage;
class SF2Roster;
class TESKEditor;
class UIButton;
class UIList;
class UIListFilterer;
class UIListItem;
class UISliderControl;

inline constexpr const char* kSoundFontsPageName = "Soundfonts/SFZ";

// The "Soundfonts/SFZ" settings page: the SF2 sound fonts and SFZ instruments the sound-font roster lists,
// narrowed by kind and by text, with "Add", "Remove", the two folder scans and the gain of the SF2/SFZ
// synthesis. Adding and scanning load every font once, which for a folder of big fonts takes minutes: that
// runs on a worker, and the list is refreshed on the window's looper when it is done. A font that fails to
// load is named with its reason and changes nothing.
class SoundFontsSettingsPage : public UIBackground
{
public:
    // The buttons' codes (the page's handler takes them).
    static constexpr uint32_t kAdd = FourCC("SFAd");
    static constexpr uint32_t kRemove = FourCC("SFRe");
    static constexpr uint32_t kScanSoundFonts = FourCC("SF2s");
    static constexpr uint32_t kScanSfz = FourCC("SFZs");
    static constexpr float kGainFloorDecibels = -120;
    static constexpr float kSliderMinimum = -36;
    static constexpr float kSliderMaximum = 12;

    // Runs the work on the window's looper; tests run it at once.
    using OnWindow = std::function<void(std::function<void()>)>;

    explicit SoundFontsSettingsPage(TESKEditor& editor);
    ~SoundFontsSettingsPage() override;

    // Refills the list from the roster by the two toggles, under the window's lock (waited for). Nothing
    // happens when a window going away refuses it.
    void UpdateSF2List();

    // The buttons' work: a message of the four codes above.
    static bool HandleMessage(void* data, PMessage* message);
    // Loads one file on the worker and lists it; its row is selected when done.
    void AddFile(const std::string& path);
    // Removes every selected row's font from the roster and its presets from the instrument library.
    void RemoveSelected();
    // Scans the folder to a depth of 3 on the worker; the fonts found are listed (SFZ: and selected).
    void ScanFolder(const std::string& folder, bool sfz);
    bool IsBusy() const { return fBusy.load(); }
    // True once the page has begun to go and a running scan is to stop.
    bool ScanStopping() const { return fStopScan.load(); }
    // Waits for the worker (tests, and the page's end).
    void WaitForWorker();

    // The slider's change: the gain in dB (at or below -120: silence) reaches the editor, the roster and
    // every loaded SFZ instrument.
    void SetGainDecibels(float decibels);
    static float GainFromDecibels(float decibels);
    static float DecibelsFromGain(float gain);

    UIList* List() const { return fList; }
    UIListFilterer* Filterer() const { return fFilterer; }
    UIButton* SoundFontToggle() const { return fShowSoundFonts; }
    UIButton* SfzToggle() const { return fShowSfz; }
    UIButton* RemoveButton() const { return fRemove; }
    UISliderControl* GainSlider() const { return fGain; }
    // The file path of a row.
    std::string PathOf(const UIListItem* row) const;
    // The paths of the rows shown / selected, in list order.
    std::vector<std::string> ShownPaths() const;
    std::vector<std::string> SelectedPaths() const;

    // The roster the page lists (the program's unless a test sets its own).
    SF2Roster* roster = nullptr;
    OnWindow onWindow;
    // Where the page's messages go: the window's feedback unless a test catches them.
    std::function<void(const std::string& text, bool error)> feedback;
    // A scan's running count, on the worker: started with (0, total) and then after each file. Shown in the
    // window's feedback entries unless a test catches it.
    std::function<void(const std::string& text, int32_t done, int32_t total)> scanProgress;

private:
    UIButton* NewToggle(const char* label, const char* help, int8_t* shown);
    UIButton* NewBarButton(const char* label, uint32_t icon, uint32_t what, const char* help);
    void ListSelectionChanged(uint32_t bits);
    // Runs the job on the worker, then done on the window's looper with the paths the job listed.
    void RunOnWorker(std::function<void(std::vector<std::string>* added)> job,
                     std::function<void(const std::vector<std::string>& added)> done);
    void ChooseFile();
    void ChooseFolder(bool sfz);
    void SelectPaths(const std::vector<std::string>& paths);

    TESKEditor& fEditor;
    UIList* fList = nullptr;
    UIListFilterer* fFilterer = nullptr;
    UIButton* fShowSoundFonts = nullptr;
    UIButton* fShowSfz = nullptr;
    UIButton* fRemove = nullptr;
    UISliderControl* fGain = nullptr;
    std::vector<std::string> fRowPaths; // row data points into it
    std::thread fWorker;
    std::atomic<bool> fBusy{false};
    // Set when the page goes: a folder scan stops before its next file instead of keeping the window waiting.
    std::atomic<bool> fStopScan{false};
    std::shared_ptr<bool> fAlive;
    // The window's feedback entry of the scan under way, made and removed on the window's thread.
    void* fScanEntry = nullptr;
    void EndScanEntry();
};

// Builds the page; the settings window owns it.
SoundFontsSettingsPage* GenerateSF2SettingsPanel(TESKEditor& editor);
