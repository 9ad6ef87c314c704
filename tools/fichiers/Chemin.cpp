/*
 * Converts path text both ways between raw system bytes and juce::String, and makes the file calls
 * that need those exact bytes. Bytes coming in are cut into valid UTF-8 sequences, and each byte
 * left over becomes one character in a reserved range. Going out, a single walk over the
 * characters separates that range from ordinary text, and its three callers differ only in how
 * they write a reserved character: as the raw byte, as an escape or as Latin-1. The stat, open and
 * mkdir calls below take their path through the raw form, so a name that is not UTF-8 still
 * reaches its file.
 */
#include "Chemin.h"
#include "commun/TexteUtf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace fichiersAudio
{
namespace
{
constexpr juce::juce_wchar premierRemplacant = 0xdc80;

bool estRemplacant (juce::juce_wchar c)
{
    return c >= premierRemplacant && c <= premierRemplacant + 0x7f;
}

// The length of the valid UTF-8 sequence at `o`, or 0: overlong forms, encoded
// surrogates and code points past U+10FFFF are not valid, so their bytes ride as
// stand-ins and come back unchanged.
size_t sequenceValide (const unsigned char* o, size_t reste)
{
    if (o[0] < 0x80)
        return 1;
    // The lead byte gives the length, its payload bits and the smallest code point that needs that
    // length. For C3 A9, c starts at 3, then (3 << 6) | 0x29 = 0xe9.
    size_t n = 0;
    juce::uint32 c = 0, minimum = 0;
    if ((o[0] & 0xe0) == 0xc0)
        n = 2, c = o[0] & 0x1fu, minimum = 0x80;
    else if ((o[0] & 0xf0) == 0xe0)
        n = 3, c = o[0] & 0x0fu, minimum = 0x800;
    else if ((o[0] & 0xf8) == 0xf0)
        n = 4, c = o[0] & 0x07u, minimum = 0x10000;
    else
        return 0;
    // Must come before the loop, which would otherwise read past the end when a name stops in
    // mid-sequence.
    if (n > reste)
        return 0;
    for (size_t i = 1; i < n; ++i)
    {
        if ((o[i] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (o[i] & 0x3fu);
    }
    // C0 AF decodes to 0x2f, under the minimum of 0x80: accepted, it would come back as the single
    // byte 2F and name another file.
    if (c < minimum || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0;
    return n;
}

// Each character of `texte`, stand-ins given to `remplacant`, the others to `autre`.
template <typename Remplacant, typename Autre>
void parcourir (const juce::String& texte, Remplacant&& remplacant, Autre&& autre)
{
    for (auto p = texte.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (estRemplacant (c))
            remplacant (static_cast<unsigned char> (c - premierRemplacant + 0x80));
        else
            autre (c);
    }
}

juce::String raisonSysteme (int numero)
{
    // Copied at once, since a later strerror call may overwrite its buffer.
    return juce::String (std::strerror (numero));
}
} // namespace

juce::String texteDesOctets (const std::string& octets)
{
    const auto* o = reinterpret_cast<const unsigned char*> (octets.data());
    std::vector<juce::juce_wchar> caracteres;
    caracteres.reserve (octets.size() + 1);
    for (size_t i = 0; i < octets.size();)
    {
        if (const auto n = sequenceValide (o + i, octets.size() - i); n > 0)
        {
            caracteres.push_back (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (o + i)).operator*());
            i += n;
        }
        else
            caracteres.push_back (premierRemplacant + o[i++] - 0x80);
    }
    caracteres.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (caracteres.data()));
}

std::string octetsDuTexte (const juce::String& texte)
{
    std::string resultat;
    parcourir (
        texte, [&] (unsigned char octet) { resultat.push_back (static_cast<char> (octet)); },
        [&] (juce::juce_wchar c)
        {
            // A UTF-8 character takes at most four bytes. write() moves the pointer past what it
            // wrote, which gives the length to append.
            char tampon[8] {};
            juce::CharPointer_UTF8 ecriture (tampon);
            ecriture.write (c);
            resultat.append (tampon, static_cast<size_t> (ecriture.getAddress() - tampon));
        });
    return resultat;
}

std::string octets (const juce::File& fichier)
{
    return octetsDuTexte (fichier.getFullPathName());
}

juce::String lisible (const juce::String& texte)
{
    juce::String resultat;
    parcourir (
        texte, [&] (unsigned char octet) { resultat << "\\x" << juce::String::toHexString (static_cast<int> (octet)).paddedLeft ('0', 2); },
        [&] (juce::juce_wchar c) { resultat << juce::String::charToString (c); });
    return resultat;
}

juce::String pourJson (const juce::String& texte)
{
    juce::String resultat;
    parcourir (
        texte, [&] (unsigned char octet) { resultat << juce::String::charToString (octet); },
        [&] (juce::juce_wchar c) { resultat << juce::String::charToString (c); });
    return resultat;
}

juce::File cheminAbsolu (const juce::String& argument)
{
    if (argument.startsWithChar ('/'))
        return juce::File (argument);
    std::vector<char> tampon (4096);
    // ERANGE means the path did not fit, so the buffer doubles (4096, 8192...) until it does.
    while (::getcwd (tampon.data(), tampon.size()) == nullptr && errno == ERANGE)
        tampon.resize (tampon.size() * 2);
    return juce::File (texteDesOctets (tampon.data())).getChildFile (argument);
}

std::optional<struct stat> etatDe (const juce::File& fichier)
{
    struct stat etat {};
    if (::stat (octets (fichier).c_str(), &etat) != 0)
        return std::nullopt;
    return etat;
}

int ouvrirFichierOrdinaire (const juce::File& fichier, juce::String& raison)
{
    const auto descripteur = ::open (octets (fichier).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descripteur < 0)
    {
        // Saved first, because building the strings below may change errno.
        const auto numero = errno;
        raison = numero == ENOENT ? juce::String (" n'existe pas")
                                  : " ne s'ouvre pas : "_u8 + raisonSysteme (numero);
        return -1;
    }
    // Asks the open descriptor, not the path, so the answer holds for this very file even if the
    // name is given to another meanwhile.
    struct stat etat {};
    // The first test that matches sets the reason. Only a regular file gets as far as the last
    // one, which clears O_NONBLOCK and keeps the other flags.
    juce::String nature;
    if (::fstat (descripteur, &etat) != 0)
        nature = " ne se lit pas : " + raisonSysteme (errno);
    else if (S_ISDIR (etat.st_mode))
        nature = " est un dossier";
    else if (S_ISFIFO (etat.st_mode))
        nature = " est un tube nommé (FIFO), pas un fichier ordinaire"_u8;
    else if (S_ISSOCK (etat.st_mode))
        nature = " est une socket, pas un fichier ordinaire";
    else if (S_ISCHR (etat.st_mode) || S_ISBLK (etat.st_mode))
        nature = " est un périphérique, pas un fichier ordinaire"_u8;
    else if (! S_ISREG (etat.st_mode))
        nature = " n'est pas un fichier ordinaire";
    else if (const auto drapeaux = ::fcntl (descripteur, F_GETFL); drapeaux < 0 || ::fcntl (descripteur, F_SETFL, drapeaux & ~O_NONBLOCK) != 0)
        nature = " ne se lit pas : " + raisonSysteme (errno);
    // No objection: the descriptor passes to the caller, who must close it.
    if (nature.isEmpty())
        return descripteur;
    ::close (descripteur);
    raison = nature;
    return -1;
}

juce::Result creerDossiers (const juce::File& dossier)
{
    if (const auto etat = etatDe (dossier); etat && S_ISDIR (etat->st_mode))
        return juce::Result::ok();
    // Parents come first, since mkdir makes a single level. The root is its own parent, which ends
    // the recursion.
    if (dossier.getParentDirectory() != dossier)
        if (const auto parent = creerDossiers (dossier.getParentDirectory()); parent.failed())
            return parent;
    if (::mkdir (octets (dossier).c_str(), 0777) != 0 && errno != EEXIST)
        return juce::Result::fail (raisonSysteme (errno));
    return juce::Result::ok();
}
} // namespace fichiersAudio
