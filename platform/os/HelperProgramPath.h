#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace vq::os
{

// Where one of our own helper programs lies: set once the program's folder is known (empty: no helper, the
// caller does the work itself), read by whichever thread starts it.
class HelperProgramPath
{
public:
    void Set(std::string path)
    {
        std::lock_guard guard(fLock);
        fPath = std::move(path);
    }

    std::string Get() const
    {
        std::lock_guard guard(fLock);
        return fPath;
    }

private:
    mutable std::mutex fLock;
    std::string fPath;
};

} // namespace vq::os
