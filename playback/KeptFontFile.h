#pragma once

#include <string>

// An open descriptor of a sound font file as it was when loaded. FluidSynth reads a font by its path, and
// the further synthesisers that channels call for later load their own copies then: by that time the file
// may be gone or replaced by another, which would fail the copy or give it other presets. The descriptor
// keeps the loaded file readable (Linux keeps a deleted file while it is open) under a path of its own.
class KeptFontFile
{
public:
    KeptFontFile() = default;
    // Keeps path's file open; where it does not open (no descriptors left, say) nothing is kept and the
    // copies read the path as it then is.
    explicit KeptFontFile(const std::string& path);
    ~KeptFontFile();
    KeptFontFile(KeptFontFile&& other) noexcept;
    KeptFontFile& operator=(KeptFontFile&& other) noexcept;
    KeptFontFile(const KeptFontFile&) = delete;
    KeptFontFile& operator=(const KeptFontFile&) = delete;

    bool IsKept() const { return fDescriptor >= 0; }
    // The path to load a copy from: the font's own path while it still names the kept file (so that the
    // copies share the samples FluidSynth keeps by file name), else the kept descriptor's.
    std::string CopyPath() const;

private:
    std::string fPath;
    int fDescriptor = -1;
};
