#include "editor/inspectors/phrase/PhraseVoicingLabel.h"

#include "model/phrase/PhraseInstance.h"

#include <cstring>

PString VoicingNamePart(const PString& text)
{
    const char* at = std::strchr(text.String(), '@');
    return at == nullptr ? text : PString(text.String(), static_cast<int>(at - text.String()));
}

PString PhraseVoicingLabel(const PhraseInstance& phrase)
{
    if (phrase.voicing_source == PhraseInstance::kVoicingTrack) return PString("Use track voicing");
    if (phrase.voicing_source == PhraseInstance::kVoicingMasterTrack)
        return PString("Use master track voicing");
    if (phrase.voicing_kind == 1) return PString("Acoustic guitar");
    if (phrase.voicing_kind == 2)
    {
        const PString name = VoicingNamePart(phrase.voicing_name);
        if (!name.IsEmpty()) return name;
    }
    return PString("Closed voicing");
}
