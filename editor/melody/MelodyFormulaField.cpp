// The "Formula" of a motive: its melody written as the moves between consecutive notes. Entered in a
// section's "Generation Settings...", it re-pitches the section's motive through the engine.
#include "editor/melody/MelodyEditorContext.h"

#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/MelodyFormula.h"
#include "model/melody/NoteList.h"

#include <cstring>

namespace
{
constexpr const char* kFormulaCharacters = "rRudUD";
} // namespace

bool MelodyEditorContext::IsValidMelodyFormula(const char* text)
{
    if (text == nullptr) return true;
    for (const char* at = text; *at != 0; ++at)
        if (std::strchr(kFormulaCharacters, *at) == nullptr) return false;
    return true;
}

bool MelodyEditorContext::ApplyMelodyFormulaText(int32_t section, const char* text)
{
    MelodyEditorSettings* settings = Settings();
    section = ResolveSection(section);
    if (settings == nullptr || section < 0) return false;
    const int32_t letter = settings->segments[static_cast<size_t>(section)].motive;
    if (letter < 1 || letter > static_cast<int32_t>(settings->motives.size())) return false;
    if (!IsValidMelodyFormula(text))
    {
        // The motive keeps its formula and its notes.
        Feedback("Wrong formula, please check pop-up help for format", true);
        return false;
    }
    NoteListWithOptions& motive = *settings->motives[static_cast<size_t>(letter - 1)];
    motive.melody.formula = text != nullptr ? text : "";
    ApplyFormulaToMotive(section);
    return true;
}

void MelodyEditorContext::ApplyFormulaToMotive(int32_t section)
{
    MelodyEditorSettings* settings = Settings();
    section = ResolveSection(section);
    if (settings == nullptr || section < 0) return;
    const int32_t letter = settings->segments[static_cast<size_t>(section)].motive;
    if (letter < 1 || letter > static_cast<int32_t>(settings->motives.size())) return;
    NoteListWithOptions& motive = *settings->motives[static_cast<size_t>(letter - 1)];
    if (motive.notes == nullptr) return;
    settings->SetScale(&scale);
    // The walk works on a copy: a formula that stops early still leaves the notes it reached re-pitched.
    NoteList notes(*motive.notes);
    ApplyMelodyFormula(motive.melody.formula, notes, motive.melody, SectionStart(section));
    *motive.notes = notes;
    UpdateMelody(false, true);
}
