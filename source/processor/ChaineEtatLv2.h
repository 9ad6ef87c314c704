#pragma once

#include <cstddef>
#include <string>

// The LV2 wrapper keeps the plug-in's state in the host's project as one string
// property, "<size>.<base64>", and on restore sizes a block from the decimal before the
// dot without any check: "-1.AAAA" or "99999999999." from a damaged project would end
// the host. A string is handed on to the wrapper only in the form the wrapper writes.
namespace chaineEtatLv2
{
// The property's key, as the framework's wrapper names it.
std::string cle();

// Whether `texte` (up to its first zero byte or `taille` bytes) is "<n>.<c>" where n is
// a decimal without sign or leading zero, at most LecteurEtat::tailleMaximale (larger
// blocks cannot hold a state the plug-in reads), and c the ceil(8n / 6) characters of
// the framework's base64 alphabet that encode n bytes.
bool valide (const char* texte, std::size_t taille) noexcept;
} // namespace chaineEtatLv2
