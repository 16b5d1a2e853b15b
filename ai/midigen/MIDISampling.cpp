#include "ai/midigen/MIDISampling.h"

#include <algorithm>
#include <cmath>
#include <numeric>

void MaskedSoftmax(std::vector<float>& values, const std::vector<float>& mask)
{
    const size_t n = std::min(values.size(), mask.size());
    bool any = false;
    float top = 0.0f;
    for (size_t i = 0; i < n; ++i)
        if (mask[i] > 0.5f && (!any || values[i] > top))
        {
            top = values[i];
            any = true;
        }
    if (!any)
    {
        std::fill(values.begin(), values.end(), 0.0f);
        return;
    }
    float sum = 0.0f;
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i] = (i < n && mask[i] > 0.5f) ? std::exp(values[i] - top) : 0.0f;
        sum += values[i];
    }
    if (sum == 0.0f)
    {
        std::fill(values.begin(), values.end(), 0.0f);
        return;
    }
    const float scale = 1.0f / sum;
    for (float& v : values)
        v *= scale;
}

namespace
{

void DividePositive(std::vector<float>& r, float by)
{
    for (float& v : r)
        if (v > 0.0f) v /= by;
}

bool NearOne(float total)
{
    return total >= 0.999f && total <= 1.001f;
}

} // namespace

int64_t SampleToken(const std::vector<float>& probabilities, float topP, int32_t topK, std::mt19937& rng)
{
    std::vector<float> r = probabilities;
    const size_t size = r.size();
    auto byProbability = [&r](size_t a, size_t b) { return r[a] > r[b]; };

    if (topK > 0 && static_cast<size_t>(topK) < size)
    {
        std::vector<size_t> order(size);
        std::iota(order.begin(), order.end(), size_t{0});
        std::partial_sort(order.begin(), order.begin() + topK, order.end(), byProbability);
        const std::vector<float> all = r;
        std::fill(r.begin(), r.end(), 0.0f);
        float sum = 0.0f;
        size_t taken = 0;
        for (size_t i = 0; i < static_cast<size_t>(topK) && all[order[i]] > 0.0f; ++i, ++taken)
        {
            r[order[i]] = all[order[i]];
            sum += all[order[i]];
        }
        if (taken > 0 && sum > 0.0f && taken < size) DividePositive(r, sum);
    }

    if (topP > 0.0f && topP < 1.0f)
    {
        std::vector<size_t> order;
        for (size_t i = 0; i < size; ++i)
            if (r[i] > 0.0f) order.push_back(i);
        if (!order.empty())
        {
            std::sort(order.begin(), order.end(), byProbability);
            const std::vector<float> all = r;
            std::fill(r.begin(), r.end(), 0.0f);
            float sum = 0.0f;
            size_t taken = 0;
            for (size_t id : order)
            {
                r[id] = all[id];
                sum += all[id];
                ++taken;
                if (sum >= topP) break;
            }
            if (sum > 0.0f)
            {
                if (taken < order.size())
                    DividePositive(r, sum);
                else if (float total = std::accumulate(r.begin(), r.end(), 0.0f); !NearOne(total))
                    DividePositive(r, total);
            }
        }
    }

    const float total = std::accumulate(r.begin(), r.end(), 0.0f);
    if (total == 0.0f)
    {
        for (size_t i = 0; i < size; ++i)
            if (probabilities[i] > 0.0f) return static_cast<int64_t>(i);
        return 0;
    }
    if (!NearOne(total)) DividePositive(r, total);

    // The discrete draw: weights normalised by their sum, the first cumulative sum that reaches u.
    double weightSum = 0.0;
    for (float v : r)
        weightSum += v;
    const uint64_t a = rng();
    const uint64_t b = rng();
    const double u = static_cast<double>((b << 21) + (a >> 11)) * 0x1.0p-53;
    double cumulative = 0.0;
    for (size_t k = 0; k + 1 < size; ++k)
    {
        cumulative += r[k] / weightSum;
        if (cumulative >= u) return static_cast<int64_t>(k);
    }
    return static_cast<int64_t>(size == 0 ? 0 : size - 1);
}
