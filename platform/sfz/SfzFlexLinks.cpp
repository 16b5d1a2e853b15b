#include "platform/sfz/SfzFlexLinks.h"

#include <algorithm>
#include <array>

namespace
{

std::string LinkName(const char* stem, int32_t number, const SfzFlexLink& link)
{
    const char* kind = link.kind == SfzFlexLinkKind::Frequency ? "freq"
                       : link.kind == SfzFlexLinkKind::Depth   ? "depth"
                                                               : "depthadd";
    return std::string(stem) + std::to_string(number) + "_" + kind + "_lfo" + std::to_string(link.lfo);
}

int32_t IndexOfLfo(const std::vector<SfzFlexLfoSettings>& lfos, int32_t number)
{
    for (size_t i = 0; i < lfos.size(); ++i)
        if (lfos[i].number == number) return static_cast<int32_t>(i);
    return -1;
}

} // namespace

void ResolveSfzFlexLinks(SfzRegion& region, std::vector<std::string>* warnings)
{
    std::vector<SfzFlexLfoSettings>& lfos = region.flexLfos;
    const size_t count = lfos.size();
    const auto warn = [&](std::string text)
    {
        if (warnings != nullptr) warnings->push_back(std::move(text));
    };
    const auto dropMissing = [&](const char* stem, int32_t number, std::vector<SfzFlexLink>& links)
    {
        std::erase_if(links,
                      [&](const SfzFlexLink& link)
                      {
                          if (IndexOfLfo(lfos, link.lfo) >= 0) return false;
                          warn(LinkName(stem, number, link) +
                               " moves an LFO the region does not have; left out");
                          return true;
                      });
    };
    for (SfzFlexEnvelopeSettings& envelope : region.flexEnvelopes)
        dropMissing("eg", envelope.number, envelope.depths.links);
    for (SfzFlexLfoSettings& lfo : lfos)
        dropMissing("lfo", lfo.number, lfo.depths.links);

    // reaches[a][b]: LFO a moves LFO b, directly or through others. Links are taken in the order of the
    // LFOs' numbers, each kept only if its LFO is not already moved by the one it would move.
    std::array<std::array<bool, kSfzMaxFlexModulators>, kSfzMaxFlexModulators> reaches{};
    std::vector<size_t> byNumber(count);
    for (size_t i = 0; i < count; ++i)
        byNumber[i] = i;
    std::sort(byNumber.begin(), byNumber.end(),
              [&](size_t a, size_t b) { return lfos[a].number < lfos[b].number; });
    for (const size_t from : byNumber)
    {
        std::erase_if(lfos[from].depths.links,
                      [&](const SfzFlexLink& link)
                      {
                          const auto to = static_cast<size_t>(IndexOfLfo(lfos, link.lfo));
                          if (to == from || reaches[to][from])
                          {
                              warn(LinkName("lfo", lfos[from].number, link) +
                                   " would make LFOs move each other in a loop; left out");
                              return true;
                          }
                          // Whatever reaches from now reaches to and all to reaches.
                          for (size_t a = 0; a < count; ++a)
                              if (a == from || reaches[a][from])
                              {
                                  reaches[a][to] = true;
                                  for (size_t b = 0; b < count; ++b)
                                      reaches[a][b] = reaches[a][b] || reaches[to][b];
                              }
                          return false;
                      });
    }

    // Each LFO after all that move it, otherwise in the order given.
    std::vector<SfzFlexLfoSettings> ordered;
    ordered.reserve(count);
    std::vector<bool> placed(count, false);
    while (ordered.size() < count)
        for (size_t i = 0; i < count; ++i)
        {
            if (placed[i]) continue;
            bool ready = true;
            for (size_t a = 0; a < count; ++a)
                ready = ready && (placed[a] || a == i || !reaches[a][i]);
            if (!ready) continue;
            placed[i] = true;
            ordered.push_back(std::move(lfos[i]));
            break;
        }
    lfos = std::move(ordered);
    // The links that sources move, each with its place among a voice's worked-out amounts; past those
    // places a link plays its own amount alone.
    int32_t moved = 0;
    const auto place = [&](const char* stem, int32_t number, std::vector<SfzFlexLink>& links)
    {
        for (SfzFlexLink& link : links)
        {
            link.lfoIndex = IndexOfLfo(lfos, link.lfo);
            link.movedIndex = -1;
            if (link.sources.empty()) continue;
            if (moved < kSfzMaxMovedFlexLinks)
            {
                link.movedIndex = moved++;
                continue;
            }
            warn(LinkName(stem, number, link) + "_onccN: more than " + std::to_string(kSfzMaxMovedFlexLinks) +
                 " links of a region moved by sources; its sources left out");
            link.sources.clear();
        }
    };
    for (SfzFlexEnvelopeSettings& envelope : region.flexEnvelopes)
        place("eg", envelope.number, envelope.depths.links);
    for (SfzFlexLfoSettings& lfo : lfos)
        place("lfo", lfo.number, lfo.depths.links);
}
