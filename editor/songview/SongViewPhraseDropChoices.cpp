// A phrase or a rhythm dropped on a phrase of a lane: a small layer of choices at the drop point, replacing
// the phrase or applying the dropped material to it (or to every selected phrase of its track).
//
// The drop does not wait for the choice: each link keeps copies of what was dropped and does its work when
// clicked, on the window's thread. Closing the layer any other way changes nothing.
#include "editor/songview/SongView.h"

#include "editor/DragSources.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/PhraseDrop.h"
#include "editor/songview/SongEditorContext.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/UtilityControllers.h"
#include "generate/variations/VariationDB.h"
#include "loader/LibraryLoader.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace
{
constexpr uint32_t kChoiceDropRhythmFlag = 0x1;
constexpr const char* kChoiceDropAllSelectedHeader = "- For all selected phrases: -";
constexpr const char* kChoiceDropBusyText = "The song is busy: nothing was changed.";
constexpr const char* kChoiceDropRhythmMapper = "Rhythm Mapper";
constexpr const char* kChoiceDropMissingVariationText =
    "The variation library has no '%s' variation: no phrase was changed.";
constexpr const char* kChoiceDropMissingGeneratorText =
    "The phrase library has no '%s' generator: no phrase was changed.";
constexpr size_t kChoiceDropMessageSize = 160;
// Chords starting within this many ticks are one hit of a rhythm.
constexpr int kChoiceDropMergeTolerance = 16;
// A generated phrase without a length of its own is heard over one bar of 4/4.
constexpr int32_t kChoiceDropDefaultLength = 1024;

using drop_choice = phrase_drop_action;

// The definition a drop field names: a pointer the sender keeps (copied here), or a copy the sender handed
// over by ticket (taken here, so it is not left waiting).
std::shared_ptr<const PhraseDef> ChoiceDropTakeDroppedDefinition(PMessage& message, const char* field)
{
    void* pointer = nullptr;
    if (message.FindPointer(field, &pointer) == 0 && pointer != nullptr)
        return std::make_shared<const PhraseDef>(*static_cast<const PhraseDef*>(pointer));
    int32_t ticket = 0;
    if (message.FindInt32(field, &ticket) == 0)
        if (std::unique_ptr<PhraseDef> taken = DraggedPhrases().Take(ticket)) return taken;
    return nullptr;
}

// The notes a definition plays when it stands alone: regenerated, resolved under chord and scale.
PhraseNoteList ChoiceDropRenderedAlone(const PhraseDef& source, const BasicChord& chord, const Scale& scale,
                                       bool defaultLength)
{
    PhraseInstance alone(&source);
    if (defaultLength && alone.definition.length <= 0)
    {
        alone.definition.length = kChoiceDropDefaultLength;
        alone.length = kChoiceDropDefaultLength;
    }
    alone.definition.flags |= PhraseDef::kRegenerate;
    RenderContext neutral;
    neutral.Reset();
    alone.Regenerate(&neutral);
    alone.CalculateNotePitches(0, alone.GetLength(), &chord, &scale, false, true, false);
    return alone.rendered_notes;
}

// The harmony a dropped rhythm source is heard under: C major.
BasicChord ChoiceDropRhythmSourceChord()
{
    static constexpr std::array<short, 3> kTriad = {0, 4, 7};
    BasicChord chord("C 7", static_cast<int>(kTriad.size()), kTriad.data());
    chord.root = 0;
    return chord;
}

// The hits of the dropped definition: a rendered generator, else its own notes.
PhraseNoteList ChoiceDropDroppedHits(const PhraseDef& dropped, bool merged)
{
    PhraseNoteList notes = dropped.notes;
    if (dropped.IsGenerated())
    {
        Scale major;
        major.SetMajor();
        notes = ChoiceDropRenderedAlone(dropped, ChoiceDropRhythmSourceChord(), major, true);
    }
    if (!merged) return notes;
    PhraseNoteList hits(PhraseNoteList::kEmpty);
    CopyMergingChords(notes, hits, kChoiceDropMergeTolerance, -1);
    return hits;
}

// A "Manual Editing" rhythm generator playing the dropped definition's hits.
PhraseController ChoiceDropManualRhythmOf(const PhraseDef& dropped, PhraseNoteList hits)
{
    PhraseController manual;
    InitManualEditing(manual);
    manual.rhythm_length = dropped.length;
    manual.SetRhythm(hits, 0);
    return manual;
}

// The variation of that name on the target, made from the library's when the target has none yet; null
// when the library has none either.
PhraseController* ChoiceDropVariationNamed(PhraseInstance& target, const char* name,
                                           const VariationDB* library)
{
    for (int i = 0; i < target.GetVariationCount(); ++i)
        if (PhraseController* variation = target.GetVariation(i);
            variation != nullptr && variation->name == name)
            return variation;
    if (library == nullptr) return nullptr;
    std::unique_ptr<PhraseController> copy = library->FindVariation(name);
    if (copy == nullptr) return nullptr;
    return target.AddVariation(*copy, -1);
}

const char* ChoiceDropVariationNameOf(drop_choice kind)
{
    switch (kind)
    {
    case drop_choice::kApplyMelody:
        return "Apply Melody";
    case drop_choice::kApplyShape:
        return "Apply Shape";
    case drop_choice::kApplyRhythm:
        return "Apply Rhythm";
    default:
        return nullptr;
    }
}

// Whether every target carries the variation of that name or the library has one to copy.
bool ChoiceDropVariationAvailable(const std::vector<PhraseInstance*>& targets, const char* name,
                                  const VariationDB* library)
{
    if (library != nullptr && library->FindVariation(name) != nullptr) return true;
    for (PhraseInstance* target : targets)
    {
        if (target == nullptr || target->definition.IsAudio()) continue;
        bool own = false;
        for (int i = 0; i < target->GetVariationCount() && !own; ++i)
            own = target->GetVariation(i) != nullptr && target->GetVariation(i)->name == name;
        if (!own) return false;
    }
    return true;
}

bool ChoiceDropHasRhythmGenerator(const PhraseInstance& phrase)
{
    return phrase.definition.IsGenerated() && phrase.definition.rhythm_generator != nullptr;
}
} // namespace

const char* PhraseDropChoices::PhraseDropActionText(phrase_drop_action kind)
{
    switch (kind)
    {
    case drop_choice::kReplaceKeepLength:
        return "[b]Replace with New Phrase and Size[/b]";
    case drop_choice::kReplaceTrim:
        return "[b]Replace Phrase, Trim to Original Size[/b]";
    case drop_choice::kReplaceStretch:
        return "[b]Replace and Stretch to Fit Original Size[/b]";
    case drop_choice::kReplaceWithRhythm:
        return "[b]Replace Phrase With Rhythm[/b]";
    case drop_choice::kApplyMelody:
        return "[b]Apply Melody[/b]";
    case drop_choice::kApplyShape:
        return "[b]Apply Shape[/b]";
    case drop_choice::kApplyRhythm:
        return "[b]Apply Rhythm[/b]";
    case drop_choice::kReplaceGeneratorRhythm:
        return "[b]Replace Generator Rhythm[/b]";
    case drop_choice::kConvertToRhythmMapper:
        return "[b]Convert To Rhythm Mapper And Apply Rhythm[/b]";
    }
    return "";
}

std::vector<phrase_drop_action> PhraseDropChoices::PhraseDropActions(const phrase_drop& drop)
{
    std::vector<phrase_drop_action> offered;
    if (drop.dropped == nullptr || drop.target == nullptr) return offered;
    // A rhythm is only notes to replace with when it comes with the phrase it was taken from.
    const bool asPhrase = !drop.rhythm || drop.definition != nullptr;
    if (asPhrase)
        offered.insert(offered.end(), {drop_choice::kReplaceKeepLength, drop_choice::kReplaceTrim,
                                       drop_choice::kReplaceStretch});
    if (drop.rhythm) offered.push_back(drop_choice::kReplaceWithRhythm);
    if (asPhrase) offered.insert(offered.end(), {drop_choice::kApplyMelody, drop_choice::kApplyShape});
    offered.push_back(drop_choice::kApplyRhythm);
    if (drop.rhythm && ChoiceDropHasRhythmGenerator(*drop.target))
        offered.push_back(drop_choice::kReplaceGeneratorRhythm);
    offered.push_back(drop_choice::kConvertToRhythmMapper);
    return offered;
}

void PhraseDropChoices::OpenPhraseDropChoices(PMessage* message, PhraseInstance* target, PPoint point)
{
    if (message == nullptr || target == nullptr || target->definition.IsAudio()) return;
    phrase_drop drop;
    drop.target = target;
    drop.track = target->track;
    drop.dropped = ChoiceDropTakeDroppedDefinition(*message, "phrase");
    drop.definition = ChoiceDropTakeDroppedDefinition(*message, "phrasedef");
    if (drop.dropped == nullptr || drop.track == nullptr) return;
    drop.rhythm = message->GetBool("is_rhythm") || (drop.dropped->flags & kChoiceDropRhythmFlag) != 0;
    drop.all_selected = target->selected != 0;

    auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
    if (window == nullptr) return;
    auto* group = new UIElement(VERTICAL, "phrasedropchoices", 0, 0.5f);
    group->SetSpacing(0);
    if (drop.all_selected)
    {
        auto* header = new UIString(kChoiceDropAllSelectedHeader, nullptr, 0xFF0000, false);
        header->SetName("allselected");
        group->AddChild(header);
    }
    for (const phrase_drop_action kind : PhraseDropActions(drop))
    {
        auto* link = new UIURLString(
            PhraseDropActionText(kind),
            [this, alive = fView.fAlive, window, kind, drop](UIURLString* clicked)
            {
                if (!*alive || !RunPhraseDropAction(kind, drop)) return;
                // The click is still being handled by the link the layer holds.
                const uint32_t layer = window->FindLayerOf(clicked);
                if (layer != 0)
                    fView.AfterThisEvent(window, [window, layer] { window->CloseLayer(layer, true, true); });
            },
            false);
        link->SetName(PhraseDropActionText(kind));
        group->AddChild(link);
    }
    fView.last_press_handler = "phrase drop choices";
    const PRect at(point.x, point.y, point.x, point.y);
    phrase_drop_layer = window->OpenStandardModalLayer(at, 0, group, nullptr, 0, 0, nullptr);
}

bool PhraseDropChoices::RunPhraseDropAction(phrase_drop_action kind, const phrase_drop& drop)
{
    if (fView.song == nullptr || drop.dropped == nullptr) return false;
    Track* track = drop.track;
    // The target may have gone since the layer opened (an undo, another edit): then there is nothing to do.
    if (track == nullptr || !fView.song->tracks.HasItem(track) || !track->phrases.HasItem(drop.target))
        return false;
    if (!fView.song->trackLock.TryLock())
    {
        fView.last_drop_error = kChoiceDropBusyText;
        if (auto* window = dynamic_cast<UIWindowBase*>(fView.Window()))
            UIWindowBase::ShowErrorFeedback(window, kChoiceDropBusyText);
        return false;
    }
    std::vector<PhraseInstance*> targets;
    if (drop.all_selected)
    {
        TList<PhraseInstance*> selected;
        track->GetListOfSelectedPhrases(selected);
        for (PhraseInstance* each : selected)
            targets.push_back(each);
    }
    else
        targets.push_back(drop.target);

    const VariationDB* library =
        drop_variation_library != nullptr ? drop_variation_library : GetVariationDB();
    // What the choice needs and the libraries lack changes no phrase; the user is told, rather than some
    // phrases quietly passed over.
    auto missing = [&](const char* format, const char* name)
    {
        fView.song->trackLock.Unlock();
        char text[kChoiceDropMessageSize];
        std::snprintf(text, sizeof text, format, name);
        fView.last_drop_error = text;
        if (auto* window = dynamic_cast<UIWindowBase*>(fView.Window()))
            UIWindowBase::ShowErrorFeedback(window, text);
        return false;
    };
    // An "Apply ..." choice needs its variation: on every target already, or in the library to copy from.
    if (const char* needed = ChoiceDropVariationNameOf(kind);
        needed != nullptr && !ChoiceDropVariationAvailable(targets, needed, library))
        return missing(kChoiceDropMissingVariationText, needed);
    // The mapper choice turns the phrases into the phrase library's "Rhythm Mapper" generator.
    PhraseDef mapper;
    if (kind == drop_choice::kConvertToRhythmMapper)
    {
        PhraseDB* generators = GetPhraseDB();
        if (generators == nullptr || generators->FindGenerator(kChoiceDropRhythmMapper, &mapper) != 0 ||
            mapper.rhythm_generator == nullptr)
            return missing(kChoiceDropMissingGeneratorText, kChoiceDropRhythmMapper);
    }

    const PhraseDef& dropped = *drop.dropped;
    const bool replace = kind == drop_choice::kReplaceKeepLength || kind == drop_choice::kReplaceTrim ||
                         kind == drop_choice::kReplaceStretch || kind == drop_choice::kReplaceWithRhythm;
    for (PhraseInstance* phrase : targets)
    {
        if (phrase == nullptr || phrase->definition.IsAudio()) continue;
        switch (kind)
        {
        case drop_choice::kReplaceKeepLength:
        case drop_choice::kReplaceTrim:
        case drop_choice::kReplaceStretch:
        case drop_choice::kReplaceWithRhythm:
        {
            // A rhythm taken from a phrase replaces with that phrase; "with rhythm" always with the hits.
            const PhraseDef& incoming =
                kind != drop_choice::kReplaceWithRhythm && drop.rhythm && drop.definition != nullptr
                    ? *drop.definition
                    : dropped;
            uint8_t mode = 0;
            if (kind == drop_choice::kReplaceTrim) mode = 1;
            if (kind == drop_choice::kReplaceStretch) mode = 2;
            track->ReplacePhraseDefinition(phrase, const_cast<PhraseDef*>(&incoming), false, mode);
            // Validation may have dropped an instance that now overlaps its neighbour.
            if (track->phrases.HasItem(phrase)) phrase->definition.flags |= PhraseDef::kRegenerate;
            break;
        }
        case drop_choice::kApplyMelody:
        case drop_choice::kApplyShape:
        {
            PhraseController* variation =
                ChoiceDropVariationNamed(*phrase, ChoiceDropVariationNameOf(kind), library);
            if (variation == nullptr) break;
            const PhraseDef& source = drop.definition != nullptr ? *drop.definition : dropped;
            if (PhraseDefOf(variation->phrase_def.get()) == nullptr)
                variation->phrase_def = std::make_unique<PhraseDefCompanion>();
            PhraseDef* attached = PhraseDefOf(variation->phrase_def.get());
            Scale major;
            major.SetMajor();
            const PhraseNoteList rendered = ChoiceDropRenderedAlone(source, BasicChord("tmp"), major, false);
            attached->SetNotes(&rendered);
            attached->name = source.name;
            attached->length = rendered.length;
            break;
        }
        case drop_choice::kApplyRhythm:
        {
            PhraseController* variation =
                ChoiceDropVariationNamed(*phrase, ChoiceDropVariationNameOf(kind), library);
            if (variation == nullptr) break;
            PhraseNoteList hits = drop.rhythm ? dropped.notes : ChoiceDropDroppedHits(dropped, true);
            variation->SetRhythm(hits, 0);
            if (PhraseParameter* field = variation->ParameterAt(0)) field->text_min = dropped.name;
            break;
        }
        case drop_choice::kReplaceGeneratorRhythm:
        {
            if (!ChoiceDropHasRhythmGenerator(*phrase)) break;
            *phrase->definition.rhythm_generator = ChoiceDropManualRhythmOf(dropped, dropped.notes);
            phrase->definition.flags |= PhraseDef::kRegenerate;
            break;
        }
        case drop_choice::kConvertToRhythmMapper:
        {
            // What the phrase sounds like now is what the mapper re-times.
            PhraseInstance sounding(*phrase, false);
            sounding.track = phrase->track;
            sounding.ConvertToRendered(false);
            const int32_t length = phrase->definition.length;
            phrase->definition.CopyFrom(mapper, true);
            phrase->definition.length = length;
            *phrase->definition.rhythm_generator =
                ChoiceDropManualRhythmOf(dropped, ChoiceDropDroppedHits(dropped, false));
            phrase->rhythm_map = sounding.definition.notes;
            phrase->definition.flags |= PhraseDef::kRegenerate;
            break;
        }
        }
        if (!replace) track->MarkAllDirty(true);
    }
    fView.song->RenderPhrases2(false);
    PhraseEditorElement2* lane = nullptr;
    for (segmentinfo& band : fView.segments)
        if (band.track == track && band.piano_roll != nullptr) lane = band.piano_roll;
    if (replace && !drop.all_selected && track->phrases.HasItem(drop.target))
    {
        if (lane != nullptr) lane->DeselectAll();
        drop.target->selected = 1;
    }
    fView.song->trackLock.Unlock();

    const char* trackName = track->GetDisplayName().String();
    switch (kind)
    {
    case drop_choice::kReplaceKeepLength:
    case drop_choice::kReplaceTrim:
    case drop_choice::kReplaceStretch:
        fView.RecordUndo("Phrase replaced by '%s' in track '%s'", dropped.name.String(), trackName);
        break;
    case drop_choice::kReplaceWithRhythm:
        fView.RecordUndo("Phrase replaced by rhythm '%s' in track '%s'", dropped.name.String(), trackName);
        break;
    case drop_choice::kApplyMelody:
        fView.RecordUndo("Melody applied to phrase(s)");
        break;
    case drop_choice::kApplyShape:
        fView.RecordUndo("Shape applied to phrase(s)");
        break;
    case drop_choice::kApplyRhythm:
        fView.RecordUndo("Rhythm applied to phrase(s)");
        break;
    case drop_choice::kReplaceGeneratorRhythm:
    case drop_choice::kConvertToRhythmMapper:
        fView.RecordUndo("Phrase generator rhythm replaced");
        break;
    }
    if (replace)
        fView.Invalidate();
    else
        PostTrackContentsChanged(fView.OwningContext(), track, lane);
    return true;
}
