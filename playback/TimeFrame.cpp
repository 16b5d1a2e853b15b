#include "playback/TimeFrame.h"

#include <algorithm>
#include <cmath>

namespace
{

// Within 2% of a whole multiple of base, counting only from the base up.
bool IsFrameHarmonic(float base, float frequency)
{
    if (!(frequency >= base)) return false;
    const float r = frequency / base;
    const float fraction = r - std::floor(r);
    return fraction < 0.02f || fraction > 0.98f;
}

} // namespace

time_frame::time_frame(float atTime, TArray<freq_ampl>& source) : time(atTime)
{
    points.SetCapacity(source.CountItems());
    for (const freq_ampl& point : source)
        points.Add({point.freq, point.ampl, point.phase});
    source.MakeEmpty();
}

float time_frame::SumAmplitudes() const
{
    float sum = 0;
    for (const partial_point& point : points)
        sum += point.ampl;
    return sum;
}

void time_frame::NormalizeLevels()
{
    float loudest = -1000;
    for (const partial_point& point : points)
        loudest = std::max(loudest, point.ampl);
    for (partial_point& point : points)
    {
        const float relative = point.ampl - loudest;
        point.ampl = relative > -120 ? std::pow(10.0f, relative / 20) : 0.0f;
    }
}

float GetTimeframeFundamental(const time_frame& frame, float& second, float& third)
{
    TArray<partial_point> loudest = frame.points;
    std::sort(loudest.begin(), loudest.end(),
              [](const partial_point& a, const partial_point& b) { return a.ampl > b.ampl; });
    struct Rank
    {
        float frequency = 1.0f;
        float score = 0;
    };
    Rank ranks[3];
    bool anySum = false;
    const int candidates = std::min(loudest.CountItems(), 15);
    for (int c = 0; c < candidates; ++c)
    {
        const float base = loudest.begin()[c].freq;
        int count = 0;
        float sum = 0;
        for (const partial_point& point : frame.points)
            if (IsFrameHarmonic(base, point.freq))
            {
                ++count;
                sum += point.ampl;
            }
        if (count == 0) continue; // a base at 0 Hz or below has no harmonics to weigh
        if (sum > 0) anySum = true;
        const Rank candidate{base, sum / count};
        for (int r = 0; r < 3; ++r)
            if (candidate.score > ranks[r].score)
            {
                for (int down = 2; down > r; --down)
                    ranks[down] = ranks[down - 1];
                ranks[r] = candidate;
                break;
            }
    }
    if (!anySum)
    {
        second = third = 1.0f;
        return 1.0f;
    }
    second = ranks[1].frequency;
    third = ranks[2].frequency;
    return ranks[0].frequency;
}

int LoudestFrameIndex(const TArray<time_frame>& frames)
{
    int best = 0;
    float loudest = 0;
    for (int i = 0; i < frames.CountItems(); ++i)
    {
        const float sum = frames.begin()[i].SumAmplitudes();
        if (i == 0 || sum > loudest)
        {
            loudest = sum;
            best = i;
        }
    }
    return best;
}

int DensestFrameIndex(const TArray<time_frame>& frames)
{
    int best = 0;
    for (int i = 1; i < frames.CountItems(); ++i)
        if (frames.begin()[i].points.CountItems() > frames.begin()[best].points.CountItems()) best = i;
    return best;
}

int SumHarmonics(TArray<partial_point>& points, float base, float& sum)
{
    int count = 0;
    sum = 0;
    for (const partial_point& point : points)
        if (IsFrameHarmonic(base, point.freq))
        {
            ++count;
            sum += point.ampl;
        }
    points.MakeEmpty();
    return count;
}
