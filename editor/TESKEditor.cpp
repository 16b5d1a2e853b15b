#include "editor/TESKEditor.h"

#include <atomic>

namespace
{
std::atomic<TESKEditor*> gCurrentEditor{nullptr};
}

TESKEditor* TESKEditor::Current()
{
    return gCurrentEditor.load(std::memory_order_acquire);
}

TESKEditor::TESKEditor(VelquorPluginUnit* unit, RTSongRendererHandler* hub, LogCallback log,
                       UIWindowBase* window)
{
    (void)unit;
    (void)hub;
    (void)log;
    (void)window;
    gCurrentEditor.store(this, std::memory_order_release);
}

TESKEditor::~TESKEditor()
{
    TESKEditor* self = this;
    gCurrentEditor.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}
