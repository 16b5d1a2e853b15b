#include "generate/LibraryPhraseSource.h"

#include "framework/PLock.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/RhythmLab.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/Song.h"

#include <cstring>

namespace
{

// A copy of the phrase library's record; without a library (or a record of that name) the built-in
// generator's own definition, as the library would have made it.
std::unique_ptr<PhraseDef> CopyLibraryPhrase(const char* group, const char* name)
{
    if (PhraseDB* db = GetPhraseDB())
    {
        PAutoLock lock(*db->GetLock());
        if (DatabaseRecord* record = db->FindRecord(name, group))
            if (PhraseDef* def = db->GetPhraseDef(record)) return std::make_unique<PhraseDef>(*def);
    }
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (!generator.rhythm && std::strcmp(generator.name, name) == 0) return BuildGeneratorDef(generator);
    return nullptr;
}

} // namespace

void InstallLibraryPhraseSource()
{
    Song::SetLibraryPhraseSource(&CopyLibraryPhrase);
    Song::SetChordPhraseFitter(&FitChordGeneratorRhythmLab);
}
