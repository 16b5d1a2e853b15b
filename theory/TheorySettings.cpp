#include "theory/TheorySettings.h"

#include "framework/PApplication.h"

#include <cstring>

int32_t ReadTheorySetting(const TheorySetting& setting)
{
    const PApplication* app = PApplication::Current();
    if (app == nullptr) return setting.initial;
    // Message names keep 31 characters, so a longer key ("seventh_chord_has_higher_priority") is stored
    // cut short; look it up the same way or it could never be read back.
    char key[32] = {};
    std::strncpy(key, setting.key, sizeof(key) - 1);
    int32_t value = setting.initial;
    app->Settings().FindInt32(key, &value);
    return value;
}
