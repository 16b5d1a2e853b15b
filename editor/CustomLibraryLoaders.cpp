#include "editor/CustomLibraryLoaders.h"

#include "editor/EditorCoreCommands.h"
#include "editor/EditorOptionValues.h"
#include "framework/PMessage.h"
#include "framework/PThread.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseBrowserModel.h"
#include "model/phrase/RhythmDB.h"
#include "ui/toolkit/UIList.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIWindowBase.h"

#include <utility>
#include <vector>

namespace
{

// Beyond this many phrases the window says how many the user's folder added.
constexpr int32_t kPhraseCountNotice = 1000;

uint32_t CustomPhraseLoaderEntry(void* loaders)
{
    static_cast<CustomLibraryLoaders*>(loaders)->RunCustomPhraseLoader();
    return 0;
}

uint32_t CustomRhythmLoaderEntry(void* loaders)
{
    static_cast<CustomLibraryLoaders*>(loaders)->RunCustomRhythmLoader();
    return 0;
}

void PostLoadedRecordCount(UIWindowBase* window, const char* name, int32_t count)
{
    if (window == nullptr) return;
    PMessage message(core_command::kLoaderRecordCount);
    message.AddString("name", name);
    message.AddInt32("count", count);
    window->PostMessage(&message);
}

// The loader builds the browser's rows off screen; the swap into the shown list is posted to the window's
// thread, whose message handlers change its elements and ask it for layouts without its lock. Beside other
// editors of the process, the browser of the loader's own editor (the one in its window) is built so, and
// every other editor's browser refreshes on its own window's thread.
void RefreshBrowserFromLoader(Database2* (*database)(), UIWindowBase* window)
{
    Database2* loaded = database();
    if (loaded == nullptr) return;
    DatabaseUI* rows = nullptr;
    std::vector<DatabaseBrowserModel*> here;
    const bool several = loaded->CountBrowserModels() > 1;
    loaded->ForEachBrowserModel(
        [&](DatabaseBrowserModel* model)
        {
            auto* shown = dynamic_cast<DatabaseUI*>(model);
            const bool own = shown != nullptr && window != nullptr &&
                             (!several || (rows == nullptr && shown->ThreadWindow() == window));
            if (own)
                rows = shown;
            else if (!several || !model->RefreshElsewhere(BrowserRefresh::Loader))
                here.push_back(model);
        });
    for (DatabaseBrowserModel* model : here)
        model->RefreshFromLoader();
    if (rows == nullptr) return;
    rows->BuildFromLoader();
    // The model may have gone by then (its browser closed, or the libraries let go). A refused post leaves
    // the build to the model.
    window->PostLambda(
        [rows, alive = rows->AliveToken()](PMessage*, void*)
        {
            if (!alive.expired()) rows->ImportAllItemsFromList();
            return true;
        });
}

std::unique_ptr<PThread> StartLoaderThread(const char* name, uint32_t (*entry)(void*), void* loaders)
{
    auto thread = std::make_unique<PThread>();
    thread->Create(name, entry, kThreadLevelBelowNormal, loaders);
    thread->Resume();
    return thread;
}

} // namespace

CustomLibraryLoaders::CustomLibraryLoaders(EditorOptionValues& options, std::function<UIWindowBase*()> window)
    : fOptions(options), fWindow(std::move(window))
{
}

CustomLibraryLoaders::~CustomLibraryLoaders() = default;

void CustomLibraryLoaders::SetStartFolders(const PString& phrases, const PString& rhythms)
{
    fCustomPhraseFolder = phrases;
    fCustomRhythmFolder = rhythms;
}

void CustomLibraryLoaders::StartCustomLoaders()
{
    fPhraseLoader = StartLoaderThread("loader", CustomPhraseLoaderEntry, this);
    fRhythmLoader = StartLoaderThread("rloader", CustomRhythmLoaderEntry, this);
}

void CustomLibraryLoaders::SetCustomPhraseFolder(const PString& folder)
{
    fCustomPhraseFolder = folder;
    fOptions.customPhraseFolder = folder;
}

void CustomLibraryLoaders::SetCustomRhythmFolder(const PString& folder)
{
    fCustomRhythmFolder = folder;
    fOptions.customRhythmFolder = folder;
}

void CustomLibraryLoaders::StartCustomPhraseLoader()
{
    if (fPhraseLoader != nullptr) fPhraseLoader->Wait();
    fPhraseLoader = StartLoaderThread("loader", CustomPhraseLoaderEntry, this);
}

void CustomLibraryLoaders::StartCustomRhythmLoader()
{
    if (fRhythmLoader != nullptr) fRhythmLoader->Wait();
    fRhythmLoader = StartLoaderThread("rloader", CustomRhythmLoaderEntry, this);
}

void CustomLibraryLoaders::JoinCustomLoaders()
{
    for (std::unique_ptr<PThread>* loader : {&fPhraseLoader, &fRhythmLoader})
    {
        if (*loader == nullptr) continue;
        (*loader)->Wait();
        loader->reset();
    }
}

void CustomLibraryLoaders::RunCustomPhraseLoader()
{
    // A refused lock does not stop the load; it is then not released either.
    const bool locked = fPhraseLoaderLock.Lock();
    fLoadingPhrases.store(true, std::memory_order_release);
    PhraseDB* phrases = GetPhraseDB();
    if (phrases != nullptr)
    {
        const int32_t before = phrases->CountRecords();
        const bool optimise = fOptimiseLoadedPhrases;
        if (optimise) phrases->SetKeepPayloadsFlat(true);
        phrases->LoadCustomFolder(fCustomPhraseFolder.String());
        if (optimise) phrases->SetKeepPayloadsFlat(false);
        UIWindowBase* window = fWindow ? fWindow() : nullptr;
        RefreshBrowserFromLoader([]() -> Database2* { return GetPhraseDB(); }, window);
        const int32_t after = phrases->CountRecords();
        if (window != nullptr && after > kPhraseCountNotice)
        {
            const PString text = PString::Format("%d phrases loaded", after - before);
            UIWindowBase::ShowInfoFeedback(window, text.String(), nullptr, true);
        }
        PostLoadedRecordCount(window, "lastphreccnt", after);
    }
    fLoadingPhrases.store(false, std::memory_order_release);
    if (locked) fPhraseLoaderLock.Unlock();
}

void CustomLibraryLoaders::RunCustomRhythmLoader()
{
    const bool locked = fRhythmLoaderLock.Lock();
    fLoadingRhythms.store(true, std::memory_order_release);
    RhythmDB* rhythms = GetRhythmDB();
    if (rhythms != nullptr)
    {
        rhythms->LoadCustomRhythms(fCustomRhythmFolder.String());
        UIWindowBase* window = fWindow ? fWindow() : nullptr;
        RefreshBrowserFromLoader([]() -> Database2* { return GetRhythmDB(); }, window);
        PostLoadedRecordCount(window, "lastrhreccnt", rhythms->CountRecords());
    }
    fLoadingRhythms.store(false, std::memory_order_release);
    if (locked) fRhythmLoaderLock.Unlock();
}
