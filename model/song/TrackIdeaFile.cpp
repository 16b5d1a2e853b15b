#include "model/song/TrackIdeaFile.h"

#include "framework/PBuffer.h"
#include "framework/SafeFileWriter.h"

#include <mutex>

namespace track_idea
{
namespace
{
struct Clipboard
{
    std::mutex lock;
    PBuffer bytes;
};

Clipboard& TheClipboard()
{
    static Clipboard clipboard;
    return clipboard;
}
} // namespace

std::string WithExtension(const std::string& path)
{
    const std::string extension(kExtension);
    if (path.size() >= extension.size() &&
        path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
        return path;
    return path + extension;
}

std::string Save(const Track& track, const std::string& path, std::string* error)
{
    PBuffer bytes;
    FlattenIdeaSettings(track, bytes);
    const std::string target = WithExtension(path);
    SafeFileWriter writer(target.c_str());
    const auto fail = [&](const char* why)
    {
        if (error != nullptr) *error = "Could not save \"" + target + "\": " + why;
        return std::string();
    };
    if (!writer.IsOpen())
        return fail(writer.TargetIsReadOnly() ? kReadOnlyFileText : "the file cannot be created");
    if (!writer.Write(bytes.Data(), static_cast<size_t>(bytes.Length())) || writer.Commit() != 0)
        return fail("the file cannot be written");
    return target;
}

bool ReadFile(const std::string& path, PBuffer& out, std::string* error)
{
    const int32_t result = out.ReadFile(path.c_str(), false, kMaxFileSize);
    if (result == 0) return true;
    if (error != nullptr) *error = "Could not load \"" + path + "\": " + FileReadErrorText(result);
    return false;
}

std::string ApplyResult::Message() const
{
    if (!error.empty()) return error;
    if (skippedVariations.empty()) return {};
    std::string text = "Variations not found and left out:";
    for (const std::string& name : skippedVariations)
        text += " '" + name + "'";
    return text;
}

ApplyResult Apply(Track& track, const uint8_t* data, int32_t size)
{
    ApplyResult result;
    PBuffer buffer = PBuffer::Borrow(data, size);
    if (data == nullptr || size <= 0 ||
        UnflattenIdeaSettings(track, buffer, &result.skippedVariations, &result.dropped) != 0)
    {
        result.skippedVariations.clear();
        result.error = kNotAnIdeaFile;
    }
    return result;
}

void Copy(const Track& track)
{
    PBuffer bytes;
    FlattenIdeaSettings(track, bytes);
    Clipboard& clipboard = TheClipboard();
    std::lock_guard guard(clipboard.lock);
    clipboard.bytes = std::move(bytes);
}

ApplyResult Paste(Track& track)
{
    PBuffer bytes;
    {
        Clipboard& clipboard = TheClipboard();
        std::lock_guard guard(clipboard.lock);
        if (clipboard.bytes.Length() == 0)
        {
            ApplyResult nothing;
            nothing.error = kNothingToPaste;
            return nothing;
        }
        bytes.AddBytes(clipboard.bytes.Data(), clipboard.bytes.Length());
    }
    return Apply(track, bytes.Data(), bytes.Length());
}

void ClearClipboard()
{
    Clipboard& clipboard = TheClipboard();
    std::lock_guard guard(clipboard.lock);
    clipboard.bytes = PBuffer();
}
} // namespace track_idea
