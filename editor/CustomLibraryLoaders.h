#pragma once

#include "framework/PLock.h"
#include "framework/PString.h"

#include <atomic>
#include <functional>
#include <memory>

struct EditorOptionValues;
class PThread;
class UIWindowBase;

// The loaders of the user's own phrase and rhythm folders. Each runs on a thread of its own after the window
// is built and again when the folder changes; the browsers and the locations page wait on their locks, so the
// threads, locks and folders live together here rather than among the editor's other state.
class CustomLibraryLoaders
{
public:
    // options keeps the folders for the next start; window gives the window that hears the record counts
    // (null: none), asked at each run.
    CustomLibraryLoaders(EditorOptionValues& options, std::function<UIWindowBase*()> window);
    ~CustomLibraryLoaders();

    // Each loader holds its lock for its whole run; the flag is set meanwhile.
    PLock& GetPhraseLoaderLock() { return fPhraseLoaderLock; }
    PLock& GetRhythmLoaderLock() { return fRhythmLoaderLock; }
    bool IsLoadingPhrases() const { return fLoadingPhrases.load(std::memory_order_acquire); }
    bool IsLoadingRhythms() const { return fLoadingRhythms.load(std::memory_order_acquire); }
    const PString& GetCustomPhraseFolder() const { return fCustomPhraseFolder; }
    const PString& GetCustomRhythmFolder() const { return fCustomRhythmFolder; }
    // The folders the start-up found, before the first run.
    void SetStartFolders(const PString& phrases, const PString& rhythms);
    // Read once at start: the phrase loader keeps the loaded phrases' payloads flat.
    void SetOptimiseLoadedPhrases(bool optimise) { fOptimiseLoadedPhrases = optimise; }
    // Starts both loaders (once per start-up).
    void StartCustomLoaders();
    // Waits until both loaders have ended.
    void JoinCustomLoaders();
    // A new custom folder of the phrase (rhythm) library: the next load reads it and the preference store
    // keeps it for the next start.
    void SetCustomPhraseFolder(const PString& folder);
    void SetCustomRhythmFolder(const PString& folder);
    // One more run of that loader on a thread of its own, once the thread of its last run has ended.
    void StartCustomPhraseLoader();
    void StartCustomRhythmLoader();
    // One run of a loader, on the calling thread (the loader threads run these).
    void RunCustomPhraseLoader();
    void RunCustomRhythmLoader();

private:
    EditorOptionValues& fOptions;
    std::function<UIWindowBase*()> fWindow;
    PLock fPhraseLoaderLock;
    PLock fRhythmLoaderLock;
    std::atomic<bool> fLoadingPhrases{false};
    std::atomic<bool> fLoadingRhythms{false};
    std::unique_ptr<PThread> fPhraseLoader;
    std::unique_ptr<PThread> fRhythmLoader;
    PString fCustomPhraseFolder;
    PString fCustomRhythmFolder;
    bool fOptimiseLoadedPhrases = false;
};
