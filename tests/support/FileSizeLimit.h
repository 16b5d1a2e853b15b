#pragma once

#include <csignal>
#include <sys/resource.h>

// Makes every write past limit bytes fail with EFBIG, as a full disk would, for one scope. Process-wide: use
// it only while no other thread writes files.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        fOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &fOld);
        struct rlimit lowered = fOld;
        lowered.rlim_cur = limit;
        fOk = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &fOld);
        std::signal(SIGXFSZ, fOldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Ok() const { return fOk; }

private:
    struct rlimit fOld;
    void (*fOldHandler)(int);
    bool fOk = false;
};
