#pragma once

// The process in a locale whose decimal separator is a comma, as a host may
// set it: the C locale alone (setlocale), or also the C++ global locale,
// which every stream made afterwards takes. Shared by the in-process tests
// and the VST3 host tests.

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>

namespace vorntest
{

enum class LocaleScope
{
    classic,      // the C locale, as a process starts
    cLocale,      // setlocale (LC_ALL, ...) to a decimal-comma locale
    cAndCpp       // the same, and std::locale::global to it
};

inline const char* describe (LocaleScope scope)
{
    switch (scope)
    {
        case LocaleScope::classic: return "the C locale";
        case LocaleScope::cLocale: return "setlocale to a decimal-comma locale";
        case LocaleScope::cAndCpp: return "setlocale and std::locale::global to a decimal-comma locale";
    }
    return "";
}

/** The process in the given locale for the scope's life; the C locale again
    afterwards. When the system has no decimal-comma locale, one is compiled
    with localedef into a temporary folder. */
class ProcessLocale
{
public:
    explicit ProcessLocale (LocaleScope s) : scope (s)
    {
        if (scope == LocaleScope::classic)
        {
            why.clear();
            return;
        }

        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8" })
            if (use (name))
                return;

        char pattern[] = "/tmp/vornclamp-locale-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
        {
            why = "cannot make a temporary folder";
            return;
        }
        folder = pattern;

        const std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        const int status = std::system (command.c_str());
        // localedef exits 1 for warnings while still writing the locale.
        if (status == -1 || ! WIFEXITED (status) || WEXITSTATUS (status) > 1)
        {
            why = "this system has no de_DE or fr_FR locale and localedef could not make one";
            return;
        }

        setenv ("LOCPATH", folder.c_str(), 1);
        if (! use ("de_DE.UTF-8"))
            why = "the locale localedef made could not be used";
    }

    ~ProcessLocale()
    {
        std::locale::global (std::locale::classic());
        std::setlocale (LC_ALL, "C");
        unsetenv ("LOCPATH");
        if (! folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
        }
    }

    bool isActive() const { return why.empty(); }
    const std::string& reason() const { return why; }

    ProcessLocale (const ProcessLocale&) = delete;
    ProcessLocale& operator= (const ProcessLocale&) = delete;

private:
    bool use (const char* name)
    {
        if (std::setlocale (LC_ALL, name) == nullptr)
            return false;

        if (std::strcmp (std::localeconv()->decimal_point, ",") != 0)
        {
            std::setlocale (LC_ALL, "C");
            return false;
        }

        if (scope == LocaleScope::cAndCpp)
        {
            try
            {
                std::locale::global (std::locale (name));
            }
            catch (const std::runtime_error&)
            {
                std::setlocale (LC_ALL, "C");
                return false;
            }

            // std::locale::global also sets the C locale from the named one.
            std::setlocale (LC_ALL, name);
        }

        why.clear();
        return true;
    }

    LocaleScope scope;
    std::string folder, why = "no decimal-comma locale";
};

} // namespace vorntest
