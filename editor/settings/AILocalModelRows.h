#pragma once

#include "ai/midigen/ModelFiles.h"
#include "framework/PString.h"
#include "ui/toolkit/UIElement.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class SettingsListPage;
class TESKEditor;
class UIButton;
class UIListItem;
class UIProgressBar;
class UIString;
class UIWindowBase;

inline constexpr const char* kLocalModelInstalledText = "Installed";
inline constexpr const char* kLocalModelMissingText = "Not installed";
inline constexpr const char* kLocalModelRemoveLabel = "Uninstall and remove model";
inline constexpr const char* kLocalModelDownloadLabel = "Download and install";
// What the button reads once the model was removed from this row.
inline constexpr const char* kLocalModelDownloadAgainLabel = "Download and install model";
inline constexpr const char* kLocalModelDownloadFailed =
    "Failed to download the model, please try again later.";
inline constexpr const char* kLocalModelUnloaded = "The model was successfully unloaded from RAM.";
inline constexpr const char* kLocalModelNotLoaded = "The model was not loaded.";

// An 'info' icon button whose click shows text in a bubble at its right edge.
UIButton* NewSettingsInfoButton(const char* help, const char* text);

// The local phrase model's installed state with its download / remove button and an 'info' button. The
// download runs on a worker of the row's own, under a modal layer with its progress and "Cancel"; the worker
// hands every change to the window's thread, so the window never waits. A file is only taken once it arrived
// whole and opens as a model (DownloadModels checks it); a failed or cancelled download removes every model
// file it wrote. Destroying the row cancels a download under way and waits for its worker.
class LocalModelDownloadRow : public UIElement
{
public:
    // Hands work to the window's thread; tests drain it themselves.
    using OnWindow = std::function<void(std::function<void()>)>;
    // The transfer; cancel is set by "Cancel" and by the row's end, and ends the model page lookup at once.
    using Download = std::function<int32_t(PString& error, const ModelDownloadProgress& progress,
                                           const std::atomic<bool>& cancel)>;

    explicit LocalModelDownloadRow(TESKEditor& editor);
    ~LocalModelDownloadRow() override;

    UIButton* Button() const { return fButton; }
    UIString* StateText() const { return fState; }
    // The download layer while it is open, else 0; its title and bar.
    uint32_t DownloadLayer() const { return fLayer; }
    UIString* DownloadTitle() const { return fTitle; }
    UIProgressBar* DownloadBar() const { return fBar; }
    bool Downloading() const { return fWorker.joinable(); }

    // The button: removes an installed model, else starts the download.
    void Toggle();
    void StartDownload();
    // What "Cancel" does: the page lookup ends at once, a file's transfer at its next progress report.
    void CancelDownload() { fCancel.store(true, std::memory_order_release); }
    // Waits for the worker (tests, and the row's end); what it handed to the window is still to run there.
    void WaitForDownload();

    OnWindow onWindow;
    // The transfer; DownloadModels unless a test puts its own in place.
    Download download;

private:
    void ShowInstalled(bool installed, bool removed);
    void OpenDownloadLayer();
    void CloseDownloadLayer();
    void ShowProgress(float fraction, int file);
    void FinishDownload(int32_t result, const PString& error);
    UIWindowBase* RowWindow() const;

    TESKEditor& fEditor;
    UIString* fState = nullptr;
    UIButton* fButton = nullptr;
    uint32_t fLayer = 0;
    UIString* fTitle = nullptr;
    UIProgressBar* fBar = nullptr;
    // The window the worker hands its changes to, set before it starts.
    UIWindowBase* fPostWindow = nullptr;
    std::thread fWorker;
    std::atomic<bool> fCancel{false};
    // The last percentage handed to the window, so that the worker does not flood its queue.
    std::atomic<int> fShownPercent{-1};
    std::shared_ptr<bool> fAlive;
};

// The local model's rows of the "AI Functions" group: the installed state with its download / remove
// button, and the RAM usage choice with "Unload model from RAM".
void AddLocalModelRows(TESKEditor& editor, SettingsListPage& page, UIListItem* group, float labelWidth);
