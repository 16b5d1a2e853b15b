/*
 * Calls five installers in a fixed order behind one start-up call: the two phrase companions, both
 * template registries, then the library phrase source.
 */
#include "generate/PhraseBuiltIns.h"

#include "generate/LibraryPhraseSource.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/variations/VariationTemplates.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstanceCompanion.h"

void RegisterPhraseBuiltIns()
{
    InstallPhraseDefCompanion();
    InstallPhraseInstanceCompanion();
    RegisterVariationTemplates();
    RegisterGeneratorTemplates();
    InstallLibraryPhraseSource();
}
