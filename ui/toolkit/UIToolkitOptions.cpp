#include "ui/toolkit/UIToolkitOptions.h"

#include "framework/PMessage.h"

#include <atomic>
#include <mutex>

namespace toolkit_options
{
namespace
{
std::mutex gRegisterMutex;
std::atomic<bool> gRegistered{false};
std::atomic<int32_t> gChordNotation{kDefaultChordNotation};
std::atomic<int32_t> gBaseOctave{kDefaultBaseOctave};
std::atomic<float> gMaxDelta{kDefaultMaxScrollingDeltaY};
std::atomic<float> gWheelDelta{kDefaultScrollingDeltaMousewheel};
std::atomic<float> gDecelerate{kDefaultScrollingDeltaDecelerate};
std::atomic<float> gAccelerate{kDefaultScrollingDeltaAccelerate};

void ReadFloat(const PMessage& settings, const char* key, std::atomic<float>& into)
{
    float value = 0;
    if (settings.FindFloat(key, &value) == 0) into.store(value);
}
} // namespace

void Register(int32_t chordNotation, float maxDelta, float wheelDelta, float decelerate, float accelerate)
{
    std::lock_guard lock(gRegisterMutex);
    gChordNotation.store(chordNotation);
    gMaxDelta.store(maxDelta);
    gWheelDelta.store(wheelDelta);
    gDecelerate.store(decelerate);
    gAccelerate.store(accelerate);
    gRegistered.store(true);
}

bool RegisterDefaults(const PMessage* settings)
{
    std::lock_guard lock(gRegisterMutex);
    if (gRegistered.load()) return false;
    gChordNotation.store(kDefaultChordNotation);
    gBaseOctave.store(kDefaultBaseOctave);
    gMaxDelta.store(kDefaultMaxScrollingDeltaY);
    gWheelDelta.store(kDefaultScrollingDeltaMousewheel);
    gDecelerate.store(kDefaultScrollingDeltaDecelerate);
    gAccelerate.store(kDefaultScrollingDeltaAccelerate);
    if (settings != nullptr)
    {
        int32_t notation = 0;
        if (settings->FindInt32(kChordNotation, &notation) == 0) gChordNotation.store(notation);
        int32_t baseOctave = 0;
        if (settings->FindInt32(kBaseOctave, &baseOctave) == 0) gBaseOctave.store(baseOctave);
        ReadFloat(*settings, kMaxScrollingDeltaY, gMaxDelta);
        ReadFloat(*settings, kScrollingDeltaMousewheel, gWheelDelta);
        ReadFloat(*settings, kScrollingDeltaDecelerate, gDecelerate);
        ReadFloat(*settings, kScrollingDeltaAccelerate, gAccelerate);
    }
    gRegistered.store(true);
    return true;
}

bool IsRegistered()
{
    return gRegistered.load();
}

void Store(PMessage* settings)
{
    if (settings == nullptr) return;
    settings->RemoveName(kChordNotation);
    settings->RemoveName(kBaseOctave);
    settings->RemoveName(kMaxScrollingDeltaY);
    settings->RemoveName(kScrollingDeltaMousewheel);
    settings->RemoveName(kScrollingDeltaDecelerate);
    settings->RemoveName(kScrollingDeltaAccelerate);
    settings->AddInt32(kChordNotation, gChordNotation.load());
    settings->AddInt32(kBaseOctave, gBaseOctave.load());
    settings->AddFloat(kMaxScrollingDeltaY, gMaxDelta.load());
    settings->AddFloat(kScrollingDeltaMousewheel, gWheelDelta.load());
    settings->AddFloat(kScrollingDeltaDecelerate, gDecelerate.load());
    settings->AddFloat(kScrollingDeltaAccelerate, gAccelerate.load());
}

int32_t ChordNotation()
{
    return gChordNotation.load(std::memory_order_relaxed);
}
int32_t BaseOctave()
{
    return gBaseOctave.load(std::memory_order_relaxed);
}
float MaxScrollingDeltaY()
{
    return gMaxDelta.load(std::memory_order_relaxed);
}
float ScrollingDeltaMousewheel()
{
    return gWheelDelta.load(std::memory_order_relaxed);
}
float ScrollingDeltaDecelerate()
{
    return gDecelerate.load(std::memory_order_relaxed);
}
float ScrollingDeltaAccelerate()
{
    return gAccelerate.load(std::memory_order_relaxed);
}
void SetChordNotation(int32_t value)
{
    gChordNotation.store(value);
}
void SetBaseOctave(int32_t value)
{
    gBaseOctave.store(value);
}
void SetMaxScrollingDeltaY(float value)
{
    gMaxDelta.store(value);
}
void SetScrollingDeltaMousewheel(float value)
{
    gWheelDelta.store(value);
}
void SetScrollingDeltaDecelerate(float value)
{
    gDecelerate.store(value);
}
void SetScrollingDeltaAccelerate(float value)
{
    gAccelerate.store(value);
}

void Reset()
{
    std::lock_guard lock(gRegisterMutex);
    gRegistered.store(false);
    gChordNotation.store(kDefaultChordNotation);
    gBaseOctave.store(kDefaultBaseOctave);
    gMaxDelta.store(kDefaultMaxScrollingDeltaY);
    gWheelDelta.store(kDefaultScrollingDeltaMousewheel);
    gDecelerate.store(kDefaultScrollingDeltaDecelerate);
    gAccelerate.store(kDefaultScrollingDeltaAccelerate);
}
} // namespace toolkit_options
