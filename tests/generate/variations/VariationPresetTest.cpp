// A variation chain written as a preset and read back over the library's variations; damaged and hostile
// buffers load nothing and leave the list as it was.
#include "generate/variations/VariationPreset.h"

#include "framework/PBuffer.h"
#include "generate/variations/VariationDB.h"
#include "model/controller/PhraseController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Writes chains to a buffer and reads them back. The one library serves both sides: it supplies
// the controllers to write and the variations that the reader looks up by name.
class VariationPresetTest : public ::testing::Test
{
protected:
    std::unique_ptr<PhraseController> Variation(const char* name)
    {
        std::unique_ptr<PhraseController> found = fLibrary.FindVariation(name);
        // A check that does not stop the test, as gtest's stopping assertions cannot be used in a
        // function that returns a value. After a miss the caller receives null.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Reads the written bytes from their start.
    int32_t Read(const PBuffer& written, std::vector<std::unique_ptr<PhraseController>>* out)
    {
        // The reader needs a buffer it can change, while the written one is const, so it is given
        // a separate view.
        PBuffer reading = written.ReadingView();
        return ReadVariationPreset(&reading, fLibrary, out);
    }

    VariationDB fLibrary;
};

TEST_F(VariationPresetTest, EmptyChainIsNineBytesAndReadsEmpty)
{
    PBuffer written;
    WriteVariationPreset(&written, std::vector<PhraseController*>{});
    // Nine bytes are four of tag, one of version and four of count: 4 + 1 + 4.
    ASSERT_EQ(written.Length(), variation_preset::kEmptySize);
    const uint8_t header[] = {'r', 'P', 'a', 'V', 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(written.Data(), header, sizeof header), 0);
    std::vector<std::unique_ptr<PhraseController>> loaded;
    EXPECT_EQ(Read(written, &loaded), 0);
    EXPECT_TRUE(loaded.empty());
    // Ending right after the version is an empty chain as well.
    PBuffer shortest = PBuffer::Borrow(header, variation_preset::kHeaderSize);
    // Only a count that is missing altogether means an empty chain. One cut off partway is damage,
    // as a later test checks with seven bytes.
    EXPECT_EQ(ReadVariationPreset(&shortest, fLibrary, &loaded), 0);
    EXPECT_TRUE(loaded.empty());
}

TEST_F(VariationPresetTest, ChainReadsBackWithValuesAndMutedState)
{
    std::vector<std::unique_ptr<PhraseController>> chain;
    chain.push_back(Variation("Swing"));
    chain.push_back(Variation("Humanize"));
    // The same variation twice, with a changed value in the first and the muted flag on the middle
    // one, shows that order and duplicates are kept and that muting does not spread to the next
    // entry.
    chain.push_back(Variation("Swing"));
    // Guards the direct access to parameters[0] below.
    ASSERT_GT(chain[0]->CountParameters(), 0);
    chain[0]->parameters[0].value = chain[0]->parameters[0].max;
    chain[1]->flags |= PhraseControllerFlags::kDisabled;
    PBuffer written;
    WriteVariationPreset(&written, chain);

    std::vector<std::unique_ptr<PhraseController>> loaded;
    ASSERT_EQ(Read(written, &loaded), 0);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0]->name, "Swing");
    EXPECT_EQ(loaded[1]->name, "Humanize");
    EXPECT_EQ(loaded[2]->name, "Swing");
    EXPECT_FLOAT_EQ(loaded[0]->parameters[0].value, chain[0]->parameters[0].max);
    EXPECT_NE(loaded[1]->flags & PhraseControllerFlags::kDisabled, 0u);
    EXPECT_EQ(loaded[2]->flags & PhraseControllerFlags::kDisabled, 0u);
    // The callbacks come from the library's templates, not from the bytes.
    EXPECT_EQ(loaded[0]->callback, chain[0]->callback);
}

TEST_F(VariationPresetTest, DamagedBuffersLoadNothing)
{
    std::vector<std::unique_ptr<PhraseController>> chain;
    chain.push_back(Variation("Swing"));
    chain.push_back(Variation("Humanize"));
    PBuffer good;
    WriteVariationPreset(&good, chain);
    // Copied out so that each case can damage its own bytes and leave the good ones intact.
    const std::vector<uint8_t> bytes(good.Data(), good.Data() + good.Length());

    auto withByte = [&](size_t at, uint8_t value)
    {
        std::vector<uint8_t> copy = bytes;
        copy[at] = value;
        return copy;
    };
    auto withCount = [&](int32_t count)
    {
        std::vector<uint8_t> copy = bytes;
        // The count starts at byte 5, after the tag and the version. That offset is not aligned
        // for an int32_t, so the bytes are copied in.
        std::memcpy(copy.data() + 5, &count, 4);
        return copy;
    };
    // An unknown variation: the first controller's name made unknown where it is stored.
    std::vector<uint8_t> unknown = bytes;
    const std::string swing = "Swing";
    auto at = std::search(unknown.begin(), unknown.end(), swing.begin(), swing.end());
    // Stops before the iterator is written through if the name is not stored as plain text; the
    // change then gives "Qwing".
    ASSERT_NE(at, unknown.end());
    *at = 'Q';

    struct damaged_case
    {
        const char* name;
        std::vector<uint8_t> data;
    };
    // The cases fail at different depths. With a count of 3 over two stored controllers, or the
    // last one cut by three bytes, the reader fails only after a good controller, which must not
    // reach the list either.
    const damaged_case cases[] = {
        {"nothing", {}},
        {"tag only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)},
        {"wrong tag", withByte(0, 'x')},
        {"wrong version", withByte(4, 2)},
        {"count cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7)},
        {"negative count", withCount(-1)},
        {"count beyond the data", withCount(1'000'000)},
        {"one more than stored", withCount(3)},
        {"controller cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)},
        {"unknown variation", unknown},
    };
    for (const damaged_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<PhraseController>> loaded;
        // One entry is present beforehand, so a reader that cleared or extended the list before
        // failing would be noticed.
        loaded.push_back(Variation("Expression"));
        // The buffer borrows the case's bytes, which stay alive in the array for the whole loop.
        PBuffer reading = PBuffer::Borrow(c.data.data(), static_cast<int32_t>(c.data.size()));
        EXPECT_EQ(ReadVariationPreset(&reading, fLibrary, &loaded), -1);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0]->name, "Expression");
    }
}
} // namespace
