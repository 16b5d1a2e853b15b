// Linked into every test program. With VQ_TEST_LOCALE set (ctest sets it for the locale pass of the file and
// parser tests), the program runs under that locale, as a host or a desktop with a comma as the decimal mark
// would run the code: the numbers in files, records and messages must read and write as they do in "C".

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace
{
struct TestLocale
{
    TestLocale()
    {
        const char* wanted = std::getenv("VQ_TEST_LOCALE");
        if (wanted == nullptr || *wanted == 0) return;
        if (std::setlocale(LC_ALL, wanted) == nullptr)
        {
            std::fprintf(stderr, "The locale %s is not installed (scripts/bootstrap installs locales-all).\n",
                         wanted);
            std::exit(1);
        }
    }
};
const TestLocale gTestLocale;
} // namespace
