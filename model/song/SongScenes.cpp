#include "model/song/SongScenes.h"

#include "framework/PBuffer.h"
#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr const char* kTrackMutedKey = "track_muted";
constexpr const char* kTrackExpressionKey = "track_expression";
constexpr const char* kTrackAudioGainKey = "track_audio_gain";
constexpr const char* kTrackTransposeKey = "track_transpose";
constexpr const char* kTrackLiveOffsetKey = "track_live_offset";
constexpr const char* kTrackLiveSpeedKey = "track_live_speed";
constexpr const char* kTrackLiveVelocityKey = "track_live_velocity";
constexpr const char* kCompositionTempoKey = "composition_tempo";
constexpr const char* kCompositionScaleKey = "composition_scale";
constexpr int32_t kRecordSize = 8;
constexpr int32_t kWideRecordSize = 16;
// Longest key text a scene block may hold (the keys are short names).
constexpr int32_t kMaxKeyLength = 256;

PhraseController* ProcessorNamed(const Track& track, const char* name)
{
    for (int32_t i = 0; i < track.GetProcessorCount(); ++i)
        if (PhraseController* processor = track.GetProcessor(i);
            processor != nullptr && processor->name == name)
            return processor;
    return nullptr;
}

void PutInt32(std::vector<uint8_t>& out, int32_t value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

int32_t GetInt32(const std::vector<uint8_t>& in, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, in.data() + at, 4);
    return value;
}

float GetFloat(const std::vector<uint8_t>& in, size_t at)
{
    float value = 0;
    std::memcpy(&value, in.data() + at, 4);
    return value;
}

// A list block of one value per track: the count, then {id, value} records in track order.
template <typename Read> std::vector<uint8_t> TrackList(const Song& song, Read read)
{
    std::vector<uint8_t> records;
    int32_t count = 0;
    for (int32_t t = 0; t < song.GetTrackCount(); ++t)
    {
        const Track* track = song.GetTrack(t);
        float value = 0;
        if (track == nullptr || !read(*track, &value)) continue;
        PutInt32(records, track->id);
        PutFloat(records, value);
        ++count;
    }
    std::vector<uint8_t> block;
    PutInt32(block, count);
    block.insert(block.end(), records.begin(), records.end());
    return block;
}

// A stored value as the byte it was taken from; a file's number beyond the byte's range (or not a number)
// becomes the nearest byte value instead of an undefined conversion.
template <typename Byte> Byte SceneByte(float value)
{
    if (std::isnan(value)) return 0;
    const float low = std::numeric_limits<Byte>::min();
    const float high = std::numeric_limits<Byte>::max();
    return static_cast<Byte>(std::trunc(std::clamp(value, low, high)));
}

// The records of a list block that lie wholly inside it, with the track of each id that is still there.
template <typename Apply>
void ApplyList(const std::vector<uint8_t>& block, int32_t recordSize, Song& song, Apply apply)
{
    if (block.size() <= 4) return;
    const int32_t count = GetInt32(block, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        const size_t at = 4 + static_cast<size_t>(i) * static_cast<size_t>(recordSize);
        if (at + static_cast<size_t>(recordSize) > block.size()) break;
        // -3 would name the first selected track, not a stored one.
        const int32_t id = GetInt32(block, at);
        if (Track* track = id != -3 ? song.GetTrackByID(id) : nullptr; track != nullptr)
            apply(*track, block, at + 4);
    }
}

float CompositionTempo(const Song& song, float defaultTempo)
{
    const float fallback = defaultTempo > 1 ? defaultTempo : 120.0f;
    for (const SongFragment* fragment = song.rootFragment; fragment != nullptr; fragment = fragment->parent)
    {
        if (fragment->tempo == -2.0f) return fallback;
        if (fragment->tempo > 0) return fragment->tempo;
    }
    return fallback;
}

const SongScenes::Value* FindEntry(const SongScenes::Scene& scene, const char* key)
{
    for (const auto& entry : scene)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

bool NumberOf(const SongScenes::Value& value, float* out)
{
    if (const auto* f = std::get_if<float>(&value))
        *out = *f;
    else if (const auto* d = std::get_if<double>(&value))
        *out = static_cast<float>(*d);
    else if (const auto* i = std::get_if<int32_t>(&value))
        *out = static_cast<float>(*i);
    else if (const auto* l = std::get_if<int64_t>(&value))
        *out = static_cast<float>(*l);
    else
        return false;
    return std::isfinite(*out);
}

// Reads n bytes at the cursor when the block still holds them.
bool TakeBytes(PBuffer* in, void* out, int32_t n)
{
    if (n < 0 || in->Remaining() < n) return false;
    std::memcpy(out, in->Data() + in->Length(), static_cast<size_t>(n));
    in->SetLength(in->Length() + n);
    return true;
}

bool TakeText(PBuffer* in, std::string* out)
{
    out->clear();
    while (true)
    {
        uint8_t c = 0;
        if (!TakeBytes(in, &c, 1)) return false;
        if (c == 0) return true;
        if (static_cast<int32_t>(out->size()) >= kMaxKeyLength) return false;
        out->push_back(static_cast<char>(c));
    }
}

bool ReadValue(PBuffer* in, uint8_t type, SongScenes::Value* out)
{
    switch (type)
    {
    case 0:
    {
        int32_t v = 0;
        if (!TakeBytes(in, &v, 4)) return false;
        *out = v;
        return true;
    }
    case 1:
    {
        int64_t v = 0;
        if (!TakeBytes(in, &v, 8)) return false;
        *out = v;
        return true;
    }
    case 2:
    {
        float v = 0;
        if (!TakeBytes(in, &v, 4)) return false;
        *out = v;
        return true;
    }
    case 3:
    {
        double v = 0;
        if (!TakeBytes(in, &v, 8)) return false;
        *out = v;
        return true;
    }
    case 4:
    {
        std::string text;
        if (!TakeText(in, &text)) return false;
        *out = std::move(text);
        return true;
    }
    case 5:
    {
        std::pair<int32_t, int32_t> v{};
        if (!TakeBytes(in, &v.first, 4) || !TakeBytes(in, &v.second, 4)) return false;
        *out = v;
        return true;
    }
    case 6:
    {
        std::array<int32_t, 4> v{};
        if (!TakeBytes(in, v.data(), 16)) return false;
        *out = v;
        return true;
    }
    case 7:
    {
        int32_t n = 0;
        if (!TakeBytes(in, &n, 4) || n < 0 || n > in->Remaining()) return false;
        std::vector<uint8_t> block(static_cast<size_t>(n));
        if (n > 0 && !TakeBytes(in, block.data(), n)) return false;
        *out = std::move(block);
        return true;
    }
    default:
        return false;
    }
}

void WriteValue(PBuffer* out, const SongScenes::Value& value)
{
    out->AddUInt8(static_cast<uint8_t>(value.index()));
    std::visit(
        [out](const auto& v)
        {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int32_t>)
                out->AddInt32(v);
            else if constexpr (std::is_same_v<T, int64_t>)
                out->AddInt64(v);
            else if constexpr (std::is_same_v<T, float>)
                out->AddFloat(v);
            else if constexpr (std::is_same_v<T, double>)
                out->AddDouble(v);
            else if constexpr (std::is_same_v<T, std::string>)
                out->AddString(v.c_str());
            else if constexpr (std::is_same_v<T, std::pair<int32_t, int32_t>>)
            {
                out->AddInt32(v.first);
                out->AddInt32(v.second);
            }
            else if constexpr (std::is_same_v<T, std::array<int32_t, 4>>)
            {
                for (int32_t each : v)
                    out->AddInt32(each);
            }
            else
            {
                out->AddInt32(static_cast<int32_t>(v.size()));
                if (!v.empty()) out->AddBytes(v.data(), static_cast<int32_t>(v.size()));
            }
        },
        value);
}
} // namespace

void SongScenes::Store(int32_t index, const Song& song, int32_t mask, float defaultTempo)
{
    Scene& scene = fScenes[static_cast<size_t>(Clamp(index))];
    scene.clear();
    using scene_list = std::pair<int32_t, const char*>;
    if ((mask & scene_setting::kTrackMuted) != 0)
        scene.emplace_back(kTrackMutedKey, TrackList(song,
                                                     [](const Track& t, float* v)
                                                     {
                                                         *v = t.IsEffectivelyMuted() ? 1.0f : 0.0f;
                                                         return true;
                                                     }));
    if ((mask & scene_setting::kTrackExpression) != 0)
        scene.emplace_back(kTrackExpressionKey, TrackList(song,
                                                          [](const Track& t, float* v)
                                                          {
                                                              const PhraseController* p =
                                                                  ProcessorNamed(t, "Expression");
                                                              if (p == nullptr) return false;
                                                              *v = p->GetParamValue(0);
                                                              return true;
                                                          }));
    if ((mask & scene_setting::kTrackAudioGain) != 0)
        scene.emplace_back(kTrackAudioGainKey, TrackList(song,
                                                         [](const Track& t, float* v)
                                                         {
                                                             *v = t.volume;
                                                             return true;
                                                         }));
    if ((mask & scene_setting::kTrackTranspose) != 0)
    {
        std::vector<uint8_t> records;
        int32_t count = 0;
        for (int32_t t = 0; t < song.GetTrackCount(); ++t)
            if (const Track* track = song.GetTrack(t))
                if (const PhraseController* p = track->GetTransposeProcessor())
                {
                    PutInt32(records, track->id);
                    for (int32_t k = 0; k < 3; ++k)
                        PutFloat(records, p->GetParamValue(k));
                    ++count;
                }
        std::vector<uint8_t> block;
        PutInt32(block, count);
        block.insert(block.end(), records.begin(), records.end());
        scene.emplace_back(kTrackTransposeKey, std::move(block));
    }
    for (const scene_list& live : {scene_list{scene_setting::kTrackLiveOffset, kTrackLiveOffsetKey},
                                   scene_list{scene_setting::kTrackLiveSpeed, kTrackLiveSpeedKey},
                                   scene_list{scene_setting::kTrackLiveVelocity, kTrackLiveVelocityKey}})
        if ((mask & live.first) != 0)
        {
            const int32_t which = live.first;
            scene.emplace_back(live.second, TrackList(song,
                                                      [which](const Track& t, float* v)
                                                      {
                                                          *v = which == scene_setting::kTrackLiveOffset
                                                                   ? t.timingOffset
                                                               : which == scene_setting::kTrackLiveSpeed
                                                                   ? t.playbackTempo
                                                                   : t.velocitySource;
                                                          return true;
                                                      }));
        }
    if ((mask & scene_setting::kCompositionTempo) != 0)
        scene.emplace_back(kCompositionTempoKey, CompositionTempo(song, defaultTempo));
    if ((mask & scene_setting::kCompositionScale) != 0 && song.rootFragment != nullptr)
    {
        PBuffer chunk;
        song.rootFragment->scale.Flatten(&chunk);
        scene.emplace_back(kCompositionScaleKey,
                           std::vector<uint8_t>(chunk.Data(), chunk.Data() + chunk.Length()));
    }
}

SongScenes::recalled SongScenes::Recall(int32_t index, Song& song, int32_t mask) const
{
    const Scene& scene = fScenes[static_cast<size_t>(Clamp(index))];
    recalled result;
    auto list = [&](int32_t bit, const char* key) -> const std::vector<uint8_t>*
    {
        if ((mask & bit) == 0) return nullptr;
        const Value* value = FindEntry(scene, key);
        return value != nullptr ? std::get_if<std::vector<uint8_t>>(value) : nullptr;
    };
    if (const auto* block = list(scene_setting::kTrackMuted, kTrackMutedKey))
        ApplyList(*block, kRecordSize, song,
                  [](Track& t, const std::vector<uint8_t>& b, size_t at)
                  { t.SetMute(GetFloat(b, at) > 0.5f); });
    if (const auto* block = list(scene_setting::kTrackExpression, kTrackExpressionKey))
        ApplyList(*block, kRecordSize, song,
                  [](Track& t, const std::vector<uint8_t>& b, size_t at)
                  {
                      if (PhraseController* p = ProcessorNamed(t, "Expression"); p != nullptr)
                          p->SetParamValue(0, GetFloat(b, at));
                  });
    if (const auto* block = list(scene_setting::kTrackAudioGain, kTrackAudioGainKey))
        ApplyList(*block, kRecordSize, song,
                  [](Track& t, const std::vector<uint8_t>& b, size_t at) { t.SetVolume(GetFloat(b, at)); });
    if (const auto* block = list(scene_setting::kTrackTranspose, kTrackTransposeKey))
        ApplyList(*block, kWideRecordSize, song,
                  [](Track& t, const std::vector<uint8_t>& b, size_t at)
                  {
                      if (PhraseController* p = t.GetTransposeProcessor(); p != nullptr)
                          for (int32_t k = 0; k < 3; ++k)
                              p->SetParamValue(k, GetFloat(b, at + 4 * static_cast<size_t>(k)));
                  });
    if (const auto* block = list(scene_setting::kTrackLiveOffset, kTrackLiveOffsetKey))
        ApplyList(*block, kRecordSize, song,
                  [](Track& t, const std::vector<uint8_t>& b, size_t at)
                  { t.timingOffset = SceneByte<int8_t>(GetFloat(b, at)); });
    if (const auto* block = list(scene_setting::kTrackLiveSpeed, kTrackLiveSpeedKey))
        ApplyList(*block, kRecordSize, song,
                  [](Track& t, const std::vector<uint8_t>& b, size_t at)
                  { t.playbackTempo = SceneByte<int8_t>(GetFloat(b, at)); });
    if (const auto* block = list(scene_setting::kTrackLiveVelocity, kTrackLiveVelocityKey))
        ApplyList(*block, kRecordSize, song,
                  [](Track& t, const std::vector<uint8_t>& b, size_t at)
                  { t.velocitySource = SceneByte<uint8_t>(GetFloat(b, at)); });
    if ((mask & scene_setting::kCompositionTempo) != 0 && song.rootFragment != nullptr)
        if (const Value* value = FindEntry(scene, kCompositionTempoKey))
        {
            float tempo = 0;
            if (NumberOf(*value, &tempo))
            {
                song.rootFragment->tempo = tempo;
                song.UpdateAudioPhrases();
                result.tempo = true;
            }
        }
    if (const auto* block = list(scene_setting::kCompositionScale, kCompositionScaleKey);
        block != nullptr && song.rootFragment != nullptr && !block->empty())
    {
        PBuffer reading = PBuffer::Borrow(block->data(), static_cast<int32_t>(block->size()));
        Scale scale;
        if (scale.Unflatten(&reading) == 0)
        {
            song.rootFragment->scale = scale;
            result.scale = true;
        }
    }
    return result;
}

void SongScenes::Write(PBuffer* out) const
{
    if (out == nullptr) return;
    out->AddUInt32(kTag);
    out->AddInt16(kSceneCount);
    for (const Scene& scene : fScenes)
    {
        out->AddInt32(static_cast<int32_t>(scene.size()));
        for (const auto& [key, value] : scene)
        {
            out->AddString(key.c_str());
            WriteValue(out, value);
        }
    }
}

bool SongScenes::Read(PBuffer* in)
{
    if (in == nullptr) return false;
    uint32_t tag = 0;
    int16_t count = 0;
    const int32_t start = in->Length();
    if (!TakeBytes(in, &tag, 4) || tag != kTag)
    {
        in->SetLength(start);
        return false;
    }
    std::array<Scene, kSceneCount> scenes{};
    if (TakeBytes(in, &count, 2))
        for (int32_t s = 0; s < count && s < kSceneCount; ++s)
        {
            int32_t entries = 0;
            if (!TakeBytes(in, &entries, 4) || entries < 0 || entries > kMaxEntries) break;
            Scene scene;
            bool whole = true;
            for (int32_t e = 0; e < entries && whole; ++e)
            {
                std::string key;
                uint8_t type = 0;
                Value value;
                whole = TakeText(in, &key) && TakeBytes(in, &type, 1) && ReadValue(in, type, &value);
                if (!whole) break;
                bool replaced = false;
                for (auto& entry : scene)
                    if (entry.first == key)
                    {
                        entry.second = value;
                        replaced = true;
                    }
                if (!replaced) scene.emplace_back(std::move(key), std::move(value));
            }
            if (!whole) break;
            scenes[static_cast<size_t>(s)] = std::move(scene);
        }
    fScenes = std::move(scenes);
    return true;
}
