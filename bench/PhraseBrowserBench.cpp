#include "editor/TESKEditor.h"
#include "editor/browsers/UIPhraseDB.h"
#include "framework/Context.h"
#include "framework/PFontManager.h"
#include "framework/TList.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Goals: the phrase browser's list rebuilt over 20,000 phrases with a filter and grouping under 50 ms; one
// typed search character filtered and the rows rebuilt under 16 ms.

namespace
{
constexpr int kBrowserBenchPhrases = 20000;

struct phrase_browser_bench_rig
{
    phrase_browser_bench_rig()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        for (int i = 0; i < kBrowserBenchPhrases; ++i)
        {
            auto def = std::make_unique<PhraseDef>();
            def->name = ("Phrase " + std::to_string(i)).c_str();
            def->length = 256 * (1 + i % 16);
            def->notes.Clear(def->length);
            def->notes.AddEvent(PhraseNoteEvent(0, 256, 60 + i % 12, 100));
            const std::string group = "Group " + std::to_string(i % 40) + "\\Sub " + std::to_string(i % 7);
            phrases.AddPhraseDef(false, std::move(def), group.c_str(), false);
        }
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 800), "phrasebench", "Phrases");
        browser = new UIPhraseDB(&parent, &phrases, &editor);
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
        browser->ListModel()->ExpandAll();
    }
    ~phrase_browser_bench_rig()
    {
        browser->Release();
        phrases.SetBrowserModel(nullptr);
        window->Quit();
    }

    HeadlessPlatform platform;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    PhraseDB phrases{""};
    Context parent{nullptr, "phrase bench parent"};
    UIKitWindow* window = nullptr;
    UIPhraseDB* browser = nullptr;
};

// 200 phrases as a loader adds them, half into groups the rig's browser shows and half into a group of their
// own; each turn's names are new.
std::vector<DatabaseRecord*> AddLoadedPhrases(phrase_browser_bench_rig& rig, int turn)
{
    std::vector<DatabaseRecord*> added;
    for (int i = 0; i < 200; ++i)
    {
        auto def = std::make_unique<PhraseDef>();
        def->name = ("Loaded " + std::to_string(turn) + " " + std::to_string(i)).c_str();
        def->length = 256 * (1 + i % 16);
        def->notes.Clear(def->length);
        def->notes.AddEvent(PhraseNoteEvent(0, 256, 60 + i % 12, 100));
        const std::string group =
            i % 2 == 0 ? "Group " + std::to_string(i % 40) + "\\Sub " + std::to_string(i % 7) : "Loaded";
        added.push_back(rig.phrases.AddPhraseDef(false, std::move(def), group.c_str(), false));
    }
    return added;
}

// Each turn: a loader's 200 phrases added as AddLoadedPhrases adds them, then prepare (untimed), load
// (timed), and the phrases taken out again with every model in models refreshed after the change (untimed).
template <typename Prepare, typename Load>
void TimeLoadsOfAddedPhrases(benchmark::State& state, phrase_browser_bench_rig& rig,
                             std::initializer_list<DatabaseUI*> models, Prepare prepare, Load load)
{
    // Added as a loader adds them: the browsers hear of them from the loader's refresh.
    rig.phrases.SetNotifications(false);
    int turn = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<DatabaseRecord*> added = AddLoadedPhrases(rig, turn++);
        prepare();
        state.ResumeTiming();
        load();
        state.PauseTiming();
        for (DatabaseRecord* record : added)
            rig.phrases.RemoveRecord(record);
        for (DatabaseUI* model : models)
            model->RefreshAfterChange();
        state.ResumeTiming();
    }
}

void BM_PhraseBrowserRebuildFilteredGrouped(benchmark::State& state)
{
    phrase_browser_bench_rig rig;
    DatabaseUI* model = rig.browser->ListModel();
    for (auto _ : state)
    {
        model->Refresh("{group}", true);
        model->Filter("", "({phrasekind}&7)&&({length}>=2)");
        model->RegenerateList();
        benchmark::DoNotOptimize(model->Records().VisibleRecords().CountItems());
    }
}
BENCHMARK(BM_PhraseBrowserRebuildFilteredGrouped)->Unit(benchmark::kMillisecond);

// After a setting the browsers read changed: the phrases' texts read the phrases alone and stay, the groups,
// the order, the filter and the rows are worked out again (the rows of unchanged texts kept).
void BM_PhraseBrowserRebuildAfterASettingChange(benchmark::State& state)
{
    phrase_browser_bench_rig rig;
    DatabaseUI* model = rig.browser->ListModel();
    for (auto _ : state)
    {
        model->RefreshAfterChange();
        benchmark::DoNotOptimize(model->Records().VisibleRecords().CountItems());
    }
}
BENCHMARK(BM_PhraseBrowserRebuildAfterASettingChange)->Unit(benchmark::kMillisecond);

// One phrase renamed: only its texts and its row are made again.
void BM_PhraseBrowserRebuildAfterARecordChange(benchmark::State& state)
{
    phrase_browser_bench_rig rig;
    DatabaseUI* model = rig.browser->ListModel();
    DatabaseRecord* record = rig.phrases.GetRecord(kBrowserBenchPhrases / 2);
    int turn = 0;
    for (auto _ : state)
    {
        record->name = PString(("Renamed " + std::to_string(turn++)).c_str(), -1);
        rig.phrases.MarkRecordChanged(record);
        benchmark::DoNotOptimize(model->Records().VisibleRecords().CountItems());
    }
}
BENCHMARK(BM_PhraseBrowserRebuildAfterARecordChange)->Unit(benchmark::kMillisecond);

// A loader's whole refresh, as when another editor's browser used the library since: every record arranged
// and every row built away from the window, then swapped in under its lock.
void BuildEveryRowOffScreen(DatabaseUI* model)
{
    model->Records().ForgetTexts();
    model->Refresh(nullptr, true);
    model->RegenerateListOffScreen();
    model->ImportAllItemsFromList();
}

void BM_PhraseBrowserLoaderBuildAndSwap(benchmark::State& state)
{
    phrase_browser_bench_rig rig;
    DatabaseUI* model = rig.browser->ListModel();
    int removed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.phrases.RemoveRecord(rig.phrases.GetRecord(++removed));
        state.ResumeTiming();
        BuildEveryRowOffScreen(model);
        benchmark::DoNotOptimize(model->List()->CountItems());
    }
}
BENCHMARK(BM_PhraseBrowserLoaderBuildAndSwap)->Unit(benchmark::kMillisecond);

// A folder of 200 phrases unloaded and loaded again (its location changed in the settings): the loader finds
// 200 phrases removed and 200 added, half of them in groups the browser shows and half in a group of their
// own. The removed ones' rows go and only the added ones' rows are made.
void TimeRemovedAndAddedPhrases(benchmark::State& state, int32_t browserState)
{
    phrase_browser_bench_rig rig;
    DatabaseUI* model = rig.browser->ListModel();
    rig.phrases.SetNotifications(false);
    rig.phrases.SetBrowserState(browserState);
    const auto load = [&rig](int turn)
    {
        TList<DatabaseRecord*> added;
        for (DatabaseRecord* record : AddLoadedPhrases(rig, turn))
            added.AddItem(record);
        return added;
    };
    TList<DatabaseRecord*> loaded = load(0);
    model->RefreshAfterChange();
    int turn = 1;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (DatabaseRecord* record : loaded)
            rig.phrases.RemoveRecord(record);
        loaded = load(turn++);
        state.ResumeTiming();
        model->RefreshFromLoader();
        benchmark::DoNotOptimize(model->List()->CountItems());
    }
}

void BM_PhraseBrowserLoaderRemovedAndAddedPhrases(benchmark::State& state)
{
    TimeRemovedAndAddedPhrases(state, 0);
}
BENCHMARK(BM_PhraseBrowserLoaderRemovedAndAddedPhrases)->Unit(benchmark::kMillisecond);

// The same under the browser state that opens every group at a refresh (every group is open already).
void BM_PhraseBrowserLoaderRemovedAndAddedPhrasesEveryGroupOpen(benchmark::State& state)
{
    TimeRemovedAndAddedPhrases(state, 2);
}
BENCHMARK(BM_PhraseBrowserLoaderRemovedAndAddedPhrasesEveryGroupOpen)->Unit(benchmark::kMillisecond);

// A loader that added 200 phrases to the 20,000, half into groups the browser shows and half into a group of
// their own: only their rows are made and put in among the others.
void BM_PhraseBrowserLoaderAddedPhrases(benchmark::State& state)
{
    phrase_browser_bench_rig rig;
    DatabaseUI* model = rig.browser->ListModel();
    TimeLoadsOfAddedPhrases(
        state, rig, {model}, [] {},
        [&]
        {
            model->RefreshFromLoader();
            benchmark::DoNotOptimize(model->List()->CountItems());
        });
}
BENCHMARK(BM_PhraseBrowserLoaderAddedPhrases)->Unit(benchmark::kMillisecond);

// The browser sorted by name: each added phrase sorts before every other of the group it joins, whose group
// then comes earlier among its neighbours.
void BM_PhraseBrowserLoaderAddedPhrasesSortedByName(benchmark::State& state)
{
    phrase_browser_bench_rig rig;
    DatabaseUI* model = rig.browser->ListModel();
    model->SetSortTemplate("{name}", true);
    model->RegenerateList();
    TimeLoadsOfAddedPhrases(
        state, rig, {model}, [] {},
        [&]
        {
            model->RefreshFromLoader();
            benchmark::DoNotOptimize(model->List()->CountItems());
        });
}
BENCHMARK(BM_PhraseBrowserLoaderAddedPhrasesSortedByName)->Unit(benchmark::kMillisecond);

// The swap alone of a loader's 200 added phrases (the window waits for it): their rows put in among the
// 20,000 and laid out where they show.
void BM_PhraseBrowserLoaderSwapOfAddedPhrases(benchmark::State& state)
{
    phrase_browser_bench_rig rig;
    DatabaseUI* model = rig.browser->ListModel();
    TimeLoadsOfAddedPhrases(
        state, rig, {model}, [&] { model->BuildFromLoader(); },
        [&]
        {
            model->ImportAllItemsFromList();
            benchmark::DoNotOptimize(model->List()->CountItems());
        });
}
BENCHMARK(BM_PhraseBrowserLoaderSwapOfAddedPhrases)->Unit(benchmark::kMillisecond);

// The same load while a second editor's browser shows the library too (its own window, sorted by the
// template given): each browser places the added phrases in its own order and puts in their rows.
void TimeLoadsInTwoBrowsers(benchmark::State& state, const char* secondSort)
{
    phrase_browser_bench_rig rig;
    DatabaseUI* model = rig.browser->ListModel();
    auto* window = new UIKitWindow(&rig.platform, PRect(0, 0, 320, 800), "phrasebench2", "Phrases");
    auto* root = new UIElement(VERTICAL, "root", 0, 0);
    window->SetRootElement(root, nullptr, true, false);
    auto* second = new DatabaseUI(&rig.phrases);
    rig.phrases.AddBrowserModel(std::unique_ptr<DatabaseBrowserModel>(second));
    second->ClaimDatabase();
    root->AddChild(second->ScrollGroup());
    second->SetAttached(true);
    window->RecalculateLayout2(true);
    second->SetSortTemplate(secondSort, false);
    second->Refresh(nullptr, true);
    second->Filter("", "");
    second->RegenerateList();
    second->ExpandAll();
    TimeLoadsOfAddedPhrases(
        state, rig, {model, second}, [] {},
        [&]
        {
            model->RefreshFromLoader();
            second->RefreshFromLoader();
            benchmark::DoNotOptimize(second->List()->CountItems());
        });
    // Attached, the model takes its scroll group out of the window's tree as it goes.
    std::unique_ptr<DatabaseBrowserModel> taken = rig.phrases.TakeBrowserModel(second);
    window->LockWindow();
    taken.reset();
    window->UnlockWindow();
    window->Quit();
}

// The second browser sorted by name alone: the two orders differ.
void BM_PhraseBrowserLoaderAddedPhrasesInTwoBrowsers(benchmark::State& state)
{
    TimeLoadsInTwoBrowsers(state, "{name}");
}
BENCHMARK(BM_PhraseBrowserLoaderAddedPhrasesInTwoBrowsers)->Unit(benchmark::kMillisecond);

// Both browsers grouped and sorted alike (two instances of the plug-in with the browser's own settings).
void BM_PhraseBrowserLoaderAddedPhrasesInTwoBrowsersAlike(benchmark::State& state)
{
    TimeLoadsInTwoBrowsers(state, "{group}/{name}");
}
BENCHMARK(BM_PhraseBrowserLoaderAddedPhrasesInTwoBrowsersAlike)->Unit(benchmark::kMillisecond);

// The first rebuild in place after a loader's swap (a typed search, a regrouping): the swapped-in rows serve
// it as the rows of an earlier rebuild in place would.
void BM_PhraseBrowserRebuildAfterALoaderSwap(benchmark::State& state)
{
    phrase_browser_bench_rig rig;
    DatabaseUI* model = rig.browser->ListModel();
    int removed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.phrases.RemoveRecord(rig.phrases.GetRecord(++removed));
        BuildEveryRowOffScreen(model);
        state.ResumeTiming();
        model->Refresh("{group}", true);
        model->Filter("", "({phrasekind}&7)&&({length}>=2)");
        model->RegenerateList();
        benchmark::DoNotOptimize(model->List()->CountItems());
    }
}
BENCHMARK(BM_PhraseBrowserRebuildAfterALoaderSwap)->Unit(benchmark::kMillisecond);

void BM_PhraseBrowserTypedSearchCharacter(benchmark::State& state)
{
    phrase_browser_bench_rig rig;
    const char* typed[] = {"P", "Ph", "Phr", "Phra", "Phras", "Phrase", "Phrase 1", "Phrase 19"};
    int turn = 0;
    for (auto _ : state)
    {
        rig.browser->ApplySearchText(typed[turn++ % 8]);
        benchmark::DoNotOptimize(rig.browser->ListModel()->Records().VisibleRecords().CountItems());
    }
}
BENCHMARK(BM_PhraseBrowserTypedSearchCharacter)->Unit(benchmark::kMillisecond);
} // namespace
