#include "editor/songview/PhraseDropChoices.h"

PhraseDropChoices::PhraseDropChoices(SongView& view) : fView(view) {}

PhraseDropChoices::~PhraseDropChoices() = default;
