#include "model/phrase/PhraseSettings.h"

#include "framework/PApplication.h"

#include <cstring>

int32_t ReadPhraseSetting(const PhraseSetting& setting)
{
    const PApplication* app = PApplication::Current();
    if (app == nullptr) return setting.initial;
    // Stored names keep 31 characters: look a longer key up cut the same way.
    char key[32] = {};
    std::strncpy(key, setting.key, sizeof(key) - 1);
    int32_t value = setting.initial;
    app->Settings().FindInt32(key, &value);
    return value;
}
