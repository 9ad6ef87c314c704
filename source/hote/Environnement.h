#pragma once

#include <cstdlib>
#include <string>

namespace hote
{
// Sets an environment variable of this process, as the C library's getenv reads it
// (the plug-in's code reads its test settings that way), on Linux and on Windows.
inline void definirEnvironnement (const char* nom, const std::string& valeur)
{
#if defined(_WIN32)
    ::_putenv_s (nom, valeur.c_str());
#else
    ::setenv (nom, valeur.c_str(), 1);
#endif
}
} // namespace hote
