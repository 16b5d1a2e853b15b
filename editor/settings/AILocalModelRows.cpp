/*
 * Builds the settings rows that install, remove and unload the local phrase model. A click on the
 * row's button leads through Toggle to StartDownload, which opens a modal progress layer and
 * starts a worker thread. The worker touches no UI element: it posts progress and the final result
 * to the window's thread, where ShowProgress and FinishDownload run. The worker and the window's
 * thread share atomics for cancelling and for the last percentage, while a shared alive flag lets
 * posted work find out that the row is gone. FinishDownload joins the worker, and until then no
 * second download can start.
 */
#include "editor/settings/AILocalModelRows.h"

#include "ai/midigen/MIDIGenModels.h"
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/settings/SettingsListPage.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIProgressBar.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <string>
#include <utility>

namespace
{
constexpr uint32_t kLocalModelStateColour = 0xFF0000;
constexpr uint32_t kLocalModelInfoFill = 0xA30000;
constexpr uint32_t kLocalModelLayerColour = 0xF00000;
constexpr uint32_t kLocalModelBarColour = 0xFF00DD00;
constexpr const char* kLocalModelCaption = "[*1.1]['Neur'][/*] Talvek Phrase Engine model:";
constexpr const char* kLocalModelRAMCaption = "[*1.1]['Neur'][/*] Talvek Phrase Engine RAM usage:";
constexpr const char* kLocalModelRemoveHelp = "Deletes the downloaded model from your computer";
constexpr const char* kLocalModelDownloadHelp =
    "Download the MIDI generation neural network.\nThe model then runs locally on your computer, without a "
    "subscription.\n2 files of 920 MB in all are downloaded.\nThe download location can be set under "
    "Settings / Locations.";
constexpr const char* kLocalModelInfoText =
    "A neural network can be installed on your computer that directly\ngenerates MIDI events: notes, their "
    "timing and their velocities.\nThe model files are large (920 MB), so the download takes a while.\n"
    "Once downloaded, the model runs on your computer, without a connection,\nand is available through the "
    "[*2]['Neur'][/*] buttons.";
constexpr const char* kLocalModelRAMDescriptor =
    "[{Keep model in RAM=0}][{Unload model after each generation=1}](-)('Once loaded, the model occupies "
    "approximately 2.5 GB of system memory')";

// file counts from 0: 0 gives "1/2", and 1 or more gives "2/2".
const char* DownloadTitleText(int file)
{
    return file <= 0 ? "Downloading models 1/2" : "Downloading models 2/2";
}
} // namespace

UIButton* NewSettingsInfoButton(const char* help, const char* text)
{
    // One less than the whole font height: a height of 14.6 gives 14, then an icon size of 13.
    const int size = static_cast<int>(std::floor(PFontManager::Get()->GetFontHeight())) - 1;
    auto* button =
        new UIButton("",
                     [text = std::string(text)](UIButton* self)
                     {
                         auto* window = dynamic_cast<UIWindowBase*>(self->Window());
                         if (window == nullptr) return;
                         const PRect frame = self->GetFrame();
                         // Anchored at the middle of the right edge: a frame from top 10 to bottom
                         // 30 puts the bubble at y 20.
                         window->OpenBubbleLayer(PPoint(frame.right, (frame.top + frame.bottom) / 2), 0,
                                                 PString(text.c_str(), -1), nullptr, 0);
                     });
    button->SetupAsIconButton(FourCC("info"), FourCC("info"), true, help, size, 1, 0, 0);
    button->SetRounded(kLocalModelInfoFill, static_cast<int>(PFontManager::Get()->GetFontHeight() / 2),
                       false);
    button->SetFillTokens(kLocalModelInfoFill, kLocalModelInfoFill, kLocalModelInfoFill);
    button->SetHelpText(help);
    button->FixSizeToPreferred();
    return button;
}

LocalModelDownloadRow::LocalModelDownloadRow(TESKEditor& editor)
    : UIElement(HORIZONTAL, "local_model_row", 1, 0.5f), fEditor(editor), fAlive(std::make_shared<bool>(true))
{
    // Called on the worker: the window was looked up on the window's thread when the download started.
    onWindow = [this](std::function<void()> work)
    {
        // Read on the worker without a lock. That works because StartDownload sets it before the
        // thread is created and leaves it alone while the thread is joinable.
        UIWindowBase* window = fPostWindow;
        if (window == nullptr) return;
        window->PostLambda(
            [work = std::move(work)](PMessage*, void*)
            {
                work();
                return true;
            });
    };
    // Both hooks are public members and are copied by StartDownload, so a replacement counts from
    // the next download on and not for a running one.
    download = [](PString& error, const ModelDownloadProgress& progress, const std::atomic<bool>& cancel)
    { return DownloadModels(error, progress, &cancel); };

    fState = new UIString(kLocalModelMissingText, nullptr, kLocalModelStateColour, false);
    fState->SetName("local_model_state");
    AddChild(fState);
    fButton = new UIButton(kLocalModelDownloadLabel, [this](UIButton*) { Toggle(); });
    fButton->SetName("local_model_download");
    AddChild(fButton);
    AddChild(NewSettingsInfoButton("Click to read help about the local model", kLocalModelInfoText));
    ShowInstalled(ModelsInstalled(), false);
}

LocalModelDownloadRow::~LocalModelDownloadRow()
{
    *fAlive = false;
    // Cancel comes before the wait, or the join would last as long as the whole transfer. The join
    // itself is required: destroying a std::thread that is still joinable terminates the program.
    // Work already posted finds the alive flag false and does nothing.
    CancelDownload();
    WaitForDownload();
    CloseDownloadLayer();
}

// Until the row is placed in a window it has none of its own, so the editor's window is used
// instead. The const_cast only serves to call Window() from a const method.
UIWindowBase* LocalModelDownloadRow::RowWindow() const
{
    if (auto* window = dynamic_cast<UIWindowBase*>(const_cast<LocalModelDownloadRow*>(this)->Window()))
        return window;
    return fEditor.GetWindow();
}

// removed matters only when installed is false: it picks the label that offers to download again.
// The new texts differ in width, hence the relayout of both elements.
void LocalModelDownloadRow::ShowInstalled(bool installed, bool removed)
{
    fState->SetText(installed ? kLocalModelInstalledText : kLocalModelMissingText);
    fButton->SetLabel(installed ? kLocalModelRemoveLabel
                                : (removed ? kLocalModelDownloadAgainLabel : kLocalModelDownloadLabel));
    fButton->SetHelpText(installed ? kLocalModelRemoveHelp : kLocalModelDownloadHelp);
    fState->RequestRelayout();
    fButton->RequestRelayout();
}

void LocalModelDownloadRow::Toggle()
{
    // A thread stays joinable after its work has ended, until FinishDownload joins it. Clicks are
    // thus ignored also between a cancel and the end of the transfer, when the layer may already
    // be closed.
    if (fWorker.joinable() || fLayer != 0) return;
    if (ModelsInstalled())
    {
        UninstallModels();
        ShowInstalled(false, true);
        return;
    }
    StartDownload();
}

void LocalModelDownloadRow::StartDownload()
{
    if (fWorker.joinable() || fLayer != 0) return;
    // Clears what an earlier cancel left behind; otherwise the new transfer would stop at its
    // first progress report.
    fCancel.store(false, std::memory_order_release);
    // No report computes to -1, so the first one is always handed on, even 0 percent of file 0.
    fShownPercent.store(-1, std::memory_order_release);
    fPostWindow = RowWindow();
    OpenDownloadLayer();
    // Captured besides this because posted work can run after the row is destroyed; it has to
    // check the flag before it uses any member.
    std::weak_ptr<bool> alive = fAlive;
    Download transfer = download;
    OnWindow post = onWindow;
    // The download works for the editor whose settings started it.
    fWorker = std::thread(
        [this, alive, transfer, post, bus = Context::CurrentBus()]
        {
            // The current bus is taken on the starting thread, in the capture list, and made
            // current on the worker for as long as the transfer runs.
            Context::BusScope onBus(bus);
            PString error;
            const ModelDownloadProgress progress = [this, alive, post](float fraction, uint8_t file)
            {
                // Only a new percentage or file goes to the window.
                const int percent = static_cast<int>(fraction * 100) + 1000 * file;
                // The file is part of the number: 0.426 of file 1 gives 42 + 1000 = 1042, and
                // 0.429 gives 1042 again and is not posted, while 42 percent of file 0 stays
                // distinct as 42.
                if (fShownPercent.exchange(percent, std::memory_order_acq_rel) != percent)
                    post(
                        [this, alive, fraction, file]
                        {
                            const std::shared_ptr<bool> live = alive.lock();
                            if (live != nullptr && *live) ShowProgress(fraction, file);
                        });
                // False tells the transfer to stop; this is how "Cancel" reaches a file that is
                // under way.
                return !fCancel.load(std::memory_order_acquire);
            };
            int32_t result = transfer ? transfer(error, progress, fCancel) : -1;
            // A cancel that comes after the last progress report can still meet a successful
            // transfer. It is turned into a failure, so FinishDownload removes the files as the
            // user asked.
            if (result == 0 && fCancel.load(std::memory_order_acquire)) result = -1;
            // Posted as the worker's last step, so the join in FinishDownload has next to nothing
            // left to wait for.
            post(
                [this, alive, result, error]
                {
                    const std::shared_ptr<bool> live = alive.lock();
                    if (live != nullptr && *live) FinishDownload(result, error);
                });
        });
}

void LocalModelDownloadRow::WaitForDownload()
{
    // Joining a thread that was never started or is already joined throws, and both the destructor
    // and FinishDownload come through here.
    if (fWorker.joinable()) fWorker.join();
}

void LocalModelDownloadRow::OpenDownloadLayer()
{
    auto* panel = new UIRoundedBackground(kLocalModelLayerColour);
    panel->SetScaledSize(8);
    panel->SetGroupKind(VERTICAL);
    panel->SetMargins(10, 10, 10, 10);
    panel->SetSizeLimits(260, 64000, 0, 64000, 0, 0);
    fTitle = new UIString(DownloadTitleText(0), nullptr, UIString::kTextColor, false);
    fTitle->SetName("local_model_download_title");
    panel->AddChild(fTitle);
    fBar = new UIProgressBar();
    fBar->SetName("local_model_download_bar");
    fBar->barColor = kLocalModelBarColour;
    fBar->SetProgress(0);
    panel->AddChild(fBar);
    auto* buttons = new UIElement(HORIZONTAL, nullptr, 0, 0.5f);
    if (UIElement* gap = CreateUIElementFromText("<->")) buttons->AddChild(gap);
    auto* cancel = new UIButton("Cancel", [this](UIButton*) { CancelDownload(); });
    cancel->SetName("local_model_download_cancel");
    buttons->AddChild(cancel);
    panel->AddChild(buttons);

    UIWindowBase* window = RowWindow();
    if (window == nullptr)
    {
        // The title and the bar are children of the panel and go with it, so their pointers are
        // cleared as well. The download itself goes on without a layer.
        delete panel;
        fTitle = nullptr;
        fBar = nullptr;
        return;
    }
    fLayer = window->OpenStandardModalLayer2(panel, nullptr, 0, 1, {});
    if (fLayer == 0)
    {
        fTitle = nullptr;
        fBar = nullptr;
        return;
    }
    // Closed another way (Escape, the window closing): the download ends with it.
    window->SetHandlerById(fLayer,
                           [this, alive = std::weak_ptr<bool>(fAlive)](uint32_t)
                           {
                               const std::shared_ptr<bool> live = alive.lock();
                               if (live == nullptr || !*live) return;
                               // Cleared first, so that CloseDownloadLayer does not later try to
                               // close a layer that has already gone.
                               fLayer = 0;
                               fTitle = nullptr;
                               fBar = nullptr;
                               CancelDownload();
                           });
}

void LocalModelDownloadRow::CloseDownloadLayer()
{
    if (fLayer == 0) return;
    // The number is copied and the fields are emptied before the window is called, so nothing that
    // runs during the close finds a layer, title or bar still set.
    const uint32_t layer = fLayer;
    fLayer = 0;
    fTitle = nullptr;
    fBar = nullptr;
    if (UIWindowBase* window = RowWindow()) window->CloseLayer(layer, true, false);
}

void LocalModelDownloadRow::ShowProgress(float fraction, int file)
{
    // Reports posted before the layer closed can still arrive afterwards; title and bar are null
    // then and the report is dropped.
    if (fBar != nullptr)
    {
        fBar->SetProgress(fraction);
        fBar->Invalidate();
    }
    if (fTitle != nullptr)
    {
        fTitle->SetText(DownloadTitleText(file));
        fTitle->Invalidate();
    }
}

void LocalModelDownloadRow::FinishDownload(int32_t result, const PString& error)
{
    // Joined first: this makes the row ready for another download and ensures that the worker no
    // longer writes when the model files are removed below.
    WaitForDownload();
    CloseDownloadLayer();
    if (result != 0)
    {
        // Nothing half-done stays: the first file goes too when the second failed.
        UninstallModels();
        ShowInstalled(false, false);
        UIWindowBase* window = fEditor.GetWindow() != nullptr ? fEditor.GetWindow() : RowWindow();
        // After a cancel the error detail is left out, as is an empty one; the general failure
        // text is shown either way.
        if (window != nullptr)
            UIWindowBase::ShowInfoFeedback(window, kLocalModelDownloadFailed,
                                           fCancel.load() || error.IsEmpty() ? nullptr : error.String(),
                                           true);
        return;
    }
    ShowInstalled(true, false);
}

void AddLocalModelRows(TESKEditor& editor, SettingsListPage& page, UIListItem* group, float labelWidth)
{
    page.AddRow(group, new UILabelGroup(kLocalModelCaption, labelWidth, new LocalModelDownloadRow(editor)),
                "Talvek Phrase Engine model");

    // The button under the choice: beside it, the two would be wider than the page at the first window size.
    auto* ram = new UIElement(VERTICAL, "local_model_ram", NO_RESIZE, 0.0f);
    // The choice edits the preference itself, with the values 0 and 1 from the descriptor. If no
    // element can be made from it, the row still gets its unload button.
    if (UIElement* choice = CreateUIElementFor(editor.Preferences().unload_model_after_each_generation,
                                               kLocalModelRAMDescriptor, nullptr))
        ram->AddChild(choice);
    auto* gap = new UIElement(0u, 0.0f);
    gap->SetSizeLimits(1, 1, 6, 6, 0, 0);
    ram->AddChild(gap);
    // The click handler keeps this pointer, so the editor has to outlive the page that holds the
    // button.
    TESKEditor* owner = &editor;
    auto* unload =
        new UIButton("Unload model from RAM",
                     [owner](UIButton* self)
                     {
                         // A generation still running keeps the models until it ends.
                         const bool loaded = LoadedMIDIGenModels() != nullptr;
                         // loaded was read before this call, so the message below tells what was
                         // found at the click, not the state afterwards.
                         if (loaded) UnloadMIDIGenModels();
                         auto* window = dynamic_cast<UIWindowBase*>(self->Window());
                         if (window == nullptr) window = owner->GetWindow();
                         if (window != nullptr)
                             UIWindowBase::ShowInfoFeedback(
                                 window, loaded ? kLocalModelUnloaded : kLocalModelNotLoaded, nullptr, true);
                     });
    unload->SetName("local_model_unload");
    unload->SetHelpText("Click to free about 2.5 GB of RAM (if the model is loaded)");
    ram->AddChild(unload);
    page.AddRow(group, new UILabelGroup(kLocalModelRAMCaption, labelWidth, ram),
                "Talvek Phrase Engine RAM usage");
}
