#pragma once

#include "framework/Context.h"
#include "framework/RunAsync.h"
#include "ui/window/UIWindowBase.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The end of a page's own preview renderer is heard on the rendering side, which must not wait for the
// window. A thread of its own finds the page by its context name (it may be gone by then) and hands its
// PreviewEnded to the page's window thread; without a window the page's end runs on that thread (the page
// serialises it with its caller's start and stop). The queued call holds no reference to the page: the
// editor's end may take the page and empty the queue later, so the call finds the page again when it runs.
//
// onTheirWay counts the ends whose thread has not finished (tests wait for none before the page goes).
// contextName must outlive the call (the pages' name constants do). Page has PageWindow() and PreviewEnded().
template <class Page> void RelayPreviewEnd(std::atomic<int32_t>& onTheirWay, const char* contextName)
{
    struct on_its_way
    {
        explicit on_its_way(std::atomic<int32_t>& count) : count(count)
        {
            count.fetch_add(1, std::memory_order_acq_rel);
        }
        ~on_its_way() { count.fetch_sub(1, std::memory_order_acq_rel); }
        on_its_way(const on_its_way&) = delete;
        on_its_way& operator=(const on_its_way&) = delete;
        std::atomic<int32_t>& count;
    };
    auto token = std::make_shared<on_its_way>(onTheirWay);
    RunAsync(
        [token, contextName]
        {
            ContextRef found = Context::FindByName(contextName);
            auto* page = dynamic_cast<Page*>(found.Get());
            if (page == nullptr) return;
            UIWindowBase* window = page->PageWindow();
            if (window == nullptr)
            {
                page->PreviewEnded();
                return;
            }
            window->RunOnWindowThread(
                [contextName]
                {
                    ContextRef again = Context::FindByName(contextName);
                    if (auto* shown = dynamic_cast<Page*>(again.Get())) shown->PreviewEnded();
                });
        });
}
