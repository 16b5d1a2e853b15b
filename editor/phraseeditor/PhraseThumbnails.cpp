// Small pictures of phrases and rhythms for the browsers, drag images and previews: a detached element that
// shows the one phrase draws itself into a bitmap of its own.
#include "editor/phraseeditor/PhraseThumbnails.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIIcons.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using namespace editing_flags;

namespace
{
constexpr EditingFlags2 kPreviewFlags =
    EF_BEAT_GRID | EF_OWNS_INSTANCES | EF_NO_SELECTION_HIGHLIGHT | EF_AUTO_ZOOM_WIDTH | EF_AUTO_FIT_HEIGHT;
constexpr EditingFlags2 kInstanceFlags = kPreviewFlags & ~EF_OWNS_INSTANCES;
constexpr EditingFlags2 kRhythmFlags =
    kPreviewFlags | EF_COMPACT | EF_RHYTHM_NO_EDIT | EF_COMPACT_KEEPS_LENGTHS;
constexpr int32_t kVelocityShadedKinds = 141;
constexpr int32_t kAccentKinds = 140;
constexpr int32_t kThumbnailHeight = 64;
constexpr int32_t kEmptyLength = 1024;
constexpr uint32_t kGeneratedDefinition = 0x100;
constexpr uint32_t kRegenerate = 0x200;
constexpr uint32_t kNotesMade = 0x200000;
constexpr const char* kSilentGenerator = "Vidude Zazavev";
constexpr uint32_t kGearColour = 0xffaaaaaa;
constexpr int kGearSize = 32;

// The harmony every thumbnail resolves its notes against: C major and the chord "C 7" of 0, 4 and 7.
struct ReferenceHarmony
{
    static constexpr short kChordIntervals[] = {0, 4, 7};
    BasicChord chord{"C 7", 3, kChordIntervals};
    Scale scale{"C major", 0, nullptr};
    ReferenceHarmony() { scale.SetMajor(); }
};

bool IsSilentGenerator(const PhraseDef& def)
{
    return (def.flags & kGeneratedDefinition) != 0 && def.note_generator != nullptr &&
           std::strcmp(def.name.String(), kSilentGenerator) == 0;
}

// The two notes a generator without notes of its own is shown with.
std::unique_ptr<PhraseDef> SilentGeneratorStandIn()
{
    auto def = std::make_unique<PhraseDef>();
    def->name = kSilentGenerator;
    def->length = kEmptyLength;
    def->notes.length = kEmptyLength;
    for (int32_t at : {0, 896})
    {
        PhraseNoteEvent note;
        note.start = at;
        note.length = 128;
        def->notes.AddEvent(note);
    }
    return def;
}

// Lays the element out for the instance and draws it into a new bitmap of its content's size.
std::unique_ptr<PDrawSurface> DrawDetached(PhraseEditorElement2& element, PhraseInstance* instance,
                                           float width, float height, int32_t colouring)
{
    element.AddPhraseInstance(instance);
    element.layoutDirty[0] = element.layoutDirty[1] = 1;
    element.SetPitchPadding(1);
    element.SetNoteAreaHeight(height);
    const int64_t length = instance->GetLength();
    const int64_t end = instance->start + (length + 255) / 256 * 256;
    element.SetTickRange(instance->start, static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX)));
    element.ZoomToFitWidth(width);
    element.SetMinRows(12);
    element.SetNoteColouring(colouring);
    element.ComputeNoteRange();
    element.CalculateLimits();
    element.SetFrame(PRect{0, 0, width, height});
    element.Draw(nullptr);
    const float drawnWidth = element.contentWidth > 0 ? element.contentWidth : width;
    const float drawnHeight = element.contentHeight > 0 ? element.contentHeight : height;
    auto picture = std::make_unique<PDrawSurface>();
    if (!picture->InitFromRect(PRect{0, 0, drawnWidth, drawnHeight})) return nullptr;
    element.Draw(picture.get());
    return picture;
}

void DrawGear(PDrawSurface& picture)
{
    const PDrawSurface* gear = GetIconBitmap(FourCC("gear"), kGearColour, kGearSize, kGearSize);
    if (gear == nullptr || !gear->HasPixels()) return;
    const float left = std::floor((static_cast<float>(picture.Width()) - gear->Width()) / 2);
    const float top = std::floor((static_cast<float>(picture.Height()) - gear->Height()) / 2);
    picture.DrawBitmap(gear, PRect{left, top, left + gear->Width(), top + gear->Height()}, pixel_mode::Blend);
}

// A new instance of def (or of the stand-in) regenerated and resolved against the reference harmony.
std::unique_ptr<PhraseInstance> PreparedInstance(PhraseDef& def, bool forceRegeneration)
{
    std::unique_ptr<PhraseDef> standIn = IsSilentGenerator(def) ? SilentGeneratorStandIn() : nullptr;
    PhraseDef& shown = standIn != nullptr ? *standIn : def;
    if (shown.length <= 0) shown.length = kEmptyLength;
    auto instance = std::make_unique<PhraseInstance>(&shown);
    instance->rendered_notes = shown.notes;
    instance->length = shown.length;
    instance->edit_notes.length = shown.length;
    instance->definition.length = shown.length;
    if (forceRegeneration &&
        ((instance->definition.flags & kNotesMade) == 0 ||
         (instance->definition.length == 0 && instance->definition.notes.CountEvents() == 0)))
        instance->definition.flags |= kRegenerate;
    instance->Regenerate(nullptr);
    ReferenceHarmony harmony;
    instance->CalculateNotePitches(0, instance->GetLength(), &harmony.chord, &harmony.scale, false, true,
                                   false);
    return instance;
}
} // namespace

std::unique_ptr<PDrawSurface> RenderPhraseThumbnail(PhraseDef& def, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return nullptr;
    if (def.length <= 0) def.length = kEmptyLength;
    PhraseEditorElement2 element(nullptr, kInstanceFlags, EM_DISPLAY);
    element.SetName("phrasethumb_preview");
    std::unique_ptr<PhraseInstance> instance = PreparedInstance(def, true);
    auto picture = DrawDetached(element, instance.get(), static_cast<float>(width),
                                static_cast<float>(height), kVelocityShadedKinds);
    element.ClearPhraseInstances();
    if (picture != nullptr && IsSilentGenerator(def)) DrawGear(*picture);
    return picture;
}

std::unique_ptr<PDrawSurface> RenderRhythmThumbnail(PhraseDef& rhythm, int32_t width)
{
    if (width <= 0) return nullptr;
    if (rhythm.length <= 0) rhythm.length = kEmptyLength;
    PhraseEditorElement2 element(nullptr, kRhythmFlags, EM_EDIT_RHYTHM);
    element.SetName("rhythm_preview");
    element.SetLimits(64, 64000, 16, 64000);
    std::unique_ptr<PhraseInstance> instance = PreparedInstance(rhythm, false);
    auto picture =
        DrawDetached(element, instance.get(), static_cast<float>(width), kThumbnailHeight, kAccentKinds);
    element.ClearPhraseInstances();
    return picture;
}
