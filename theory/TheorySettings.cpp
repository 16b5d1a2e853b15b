#include "theory/TheorySettings.h"

#include "framework/PApplication.h"

int32_t ReadTheorySetting(const TheorySetting& setting)
{
    const PApplication* app = PApplication::Current();
    if (app == nullptr) return setting.initial;
    int32_t value = setting.initial;
    app->Settings().FindInt32(setting.key, &value);
    return value;
}
