/*
 * Builds one preset database on the first call, in a folder below the application's data folder,
 * and returns that same object to later callers.
 */
#include "editor/inspectors/VariationPresetStore.h"

#include "framework/PApplication.h"
#include "framework/PString.h"
#include "library/GenericPresetDB.h"

#include <memory>
#include <string>

GenericPresetDB& SharedVariationPresets()
{
    static std::unique_ptr<GenericPresetDB> store;
    if (store == nullptr)
    {
        // Stays empty without an application or a data folder; the database is made all the same,
        // and later calls do not look again.
        std::string folder;
        if (PApplication* application = PApplication::Current(); application != nullptr)
        {
            const PString data = application->GetDataFolder();
            if (!data.IsEmpty()) folder = std::string(data.String()) + "/VariationPresets";
        }
        store = std::make_unique<GenericPresetDB>(folder.c_str(), "vqVARP");
    }
    return *store;
}
