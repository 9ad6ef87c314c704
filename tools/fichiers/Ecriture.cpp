#include "Ecriture.h"
#include "Chemin.h"
#include "commun/TexteUtf8.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace fichiersAudio
{
namespace
{
// A new file, never one that exists. Ctrl-C or a kill during a render is the
// caller's to handle: `sibilor render` waits for those signals on a thread of its
// own and lets each writer remove its temporary file (a process-wide handler here
// could not know which of several parallel writers to clean up).
int creerNouveau (const juce::File& fichier)
{
    return ::open (octets (fichier).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

using Sortie = Ecriture::Sortie;

sf_count_t longueurSortie (void* donnees)
{
    struct stat etat {};
    return ::fstat (static_cast<Sortie*> (donnees)->descripteur, &etat) == 0 ? etat.st_size : -1;
}

sf_count_t deplacerSortie (sf_count_t decalage, int origine, void* donnees)
{
    return ::lseek (static_cast<Sortie*> (donnees)->descripteur, decalage, origine);
}

sf_count_t lireSortie (void* destination, sf_count_t n, void* donnees)
{
    const auto lus = ::read (static_cast<Sortie*> (donnees)->descripteur, destination, static_cast<size_t> (n));
    return std::max<sf_count_t> (0, lus);
}

// Every byte libsndfile writes (samples, header, FLAC frames and their final
// STREAMINFO) passes here, so the first failure and its errno are never lost.
sf_count_t ecrireSortie (const void* source, sf_count_t n, void* donnees)
{
    auto& sortie = *static_cast<Sortie*> (donnees);
    const auto* octets = static_cast<const char*> (source);
    sf_count_t ecrits = 0;
    while (ecrits < n)
    {
        const auto fait = ::write (sortie.descripteur, octets + ecrits, static_cast<size_t> (n - ecrits));
        if (fait < 0 && errno == EINTR)
            continue;
        if (fait <= 0)
        {
            if (sortie.erreurSysteme == 0)
                sortie.erreurSysteme = fait < 0 ? errno : ENOSPC;
            break;
        }
        ecrits += fait;
    }
    return ecrits;
}

sf_count_t positionSortie (void* donnees)
{
    return ::lseek (static_cast<Sortie*> (donnees)->descripteur, 0, SEEK_CUR);
}

// Gives the temporary file its final name without ever replacing a file there: two
// renders of one input, or a file the user saved meanwhile, must not silently lose
// one result. Filesystems without RENAME_NOREPLACE get link() then unlink(), which
// refuses an existing name just as well. 0, or the errno.
int nommerSansRemplacer (const std::string& temporaire, const std::string& destination)
{
    if (::renameat2 (AT_FDCWD, temporaire.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EPERM)
        return errno;
    if (::link (temporaire.c_str(), destination.c_str()) != 0)
        return errno;
    ::unlink (temporaire.c_str());
    return 0;
}

SF_VIRTUAL_IO entreesSorties { longueurSortie, deplacerSortie, lireSortie, ecrireSortie, positionSortie };

// A RIFF size field holds at most 4 GiB; beyond, a WAV is written as RF64. The
// margin leaves room for the header and metadata.
constexpr juce::int64 maxDonneesWav = 0xffffffffLL - (1 << 20);

// libsndfile's format code for `bits` in `format`; 0 when it is not written.
int codeFormat (Format format, int bits, bool rf64)
{
    switch (format)
    {
        case Format::wav:
        {
            const auto wav = rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV;
            switch (bits)
            {
                case 8: return wav | SF_FORMAT_PCM_U8;
                case 16: return wav | SF_FORMAT_PCM_16;
                case 24: return wav | SF_FORMAT_PCM_24;
                case 32: return wav | SF_FORMAT_FLOAT;
                default: return 0;
            }
        }
        case Format::aiff:
            switch (bits)
            {
                case 8: return SF_FORMAT_AIFF | SF_FORMAT_PCM_S8;
                case 16: return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
                case 24: return SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
                default: return 0;
            }
        case Format::flac:
            switch (bits)
            {
                case 16: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
                case 24: return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
                default: return 0;
            }
    }
    return 0;
}

// The framework's writers' quantisation, kept so that a render is bit for bit what
// it was: full scale is INT_MAX, rounded half to even; libsndfile then keeps the top
// bits of the int for 8, 16 and 24-bit files.
int enEntier (float echantillon)
{
    const double x = echantillon;
    if (x <= -1.0)
        return INT_MIN;
    if (x >= 1.0)
        return INT_MAX;
    if (x != x)
        return 0;
    return juce::roundToInt (static_cast<double> (INT_MAX) * x);
}
} // namespace

Ecriture::Ecriture (const juce::File& dest, Format format, double frequence, int nombreCanaux, int bits,
                    juce::int64 trames, const Metadonnees* copie)
    : destination (dest), nomAffiche ("« "_u8 + dest.getFullPathName() + " »"_u8), canaux (nombreCanaux)
{
    const auto code = codeFormat (format, bits, trames * nombreCanaux * (bits / 8) > maxDonneesWav);
    if (code == 0)
    {
        message = nom (format) + " ne s'écrit pas en "_u8 + juce::String (bits) + " bits";
        return;
    }

    juce::Random hasard;
    for (int essai = 0; essai < 100 && sortie.descripteur < 0; ++essai)
    {
        fichierTemporaire = destination.getSiblingFile ("." + destination.getFileName() + ".sibilor-"
                                                        + juce::String::toHexString (hasard.nextInt()));
        sortie.descripteur = creerNouveau (fichierTemporaire);
        if (sortie.descripteur < 0 && errno != EEXIST)
            break;
    }
    if (sortie.descripteur < 0)
    {
        const auto numero = errno;
        message = nomAffiche + " ne peut pas être écrit : "_u8 + juce::String (std::strerror (numero));
        fichierTemporaire = juce::File();
        return;
    }
    // A replaced file keeps its permissions.
    struct stat ancien {};
    if (::stat (octets (destination).c_str(), &ancien) == 0 && S_ISREG (ancien.st_mode))
        ::fchmod (sortie.descripteur, ancien.st_mode & 07777);

    SF_INFO info {};
    info.samplerate = static_cast<int> (std::lround (frequence));
    info.channels = canaux;
    info.format = code;
    son = sf_open_virtual (&entreesSorties, SFM_WRITE, &info, &sortie);
    if (son == nullptr)
    {
        echouer (nom (format) + " ne s'écrit pas à "_u8 + juce::String (info.samplerate) + " Hz, " + juce::String (canaux)
                     + " canaux, " + juce::String (bits) + " bits",
                 sortie.erreurSysteme);
        return;
    }
    flottant = (code & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    if (copie != nullptr)
        copier (*copie);
}

Ecriture::~Ecriture()
{
    if (! fini)
        abandonner();
}

void Ecriture::copier (const Metadonnees& copie)
{
    // A format without a place for a text simply refuses it.
    for (const auto& [id, texte] : copie.textes)
        sf_set_string (son, id, texte.c_str());

    using InfoDiffusion = SF_BROADCAST_INFO_VAR (tailleHistorique);
    if (copie.diffusion.size() != sizeof (InfoDiffusion))
        return;
    // The description, origin, date and time reference stay true of the render; the
    // UMID names the source material and the loudness figures measure the source,
    // so they are cleared (version 1 has no loudness fields).
    auto diffusion = std::make_unique<InfoDiffusion>();
    std::memcpy (diffusion.get(), copie.diffusion.data(), sizeof (InfoDiffusion));
    diffusion->version = std::min<short> (diffusion->version, 1);
    std::fill (std::begin (diffusion->umid), std::end (diffusion->umid), 0);
    diffusion->loudness_value = diffusion->loudness_range = diffusion->max_true_peak_level = 0;
    diffusion->max_momentary_loudness = diffusion->max_shortterm_loudness = 0;
    std::fill (std::begin (diffusion->reserved), std::end (diffusion->reserved), 0);
    sf_command (son, SFC_SET_BROADCAST_INFO, diffusion.get(), sizeof (InfoDiffusion));
}

bool Ecriture::ecrire (const juce::AudioBuffer<float>& source, int debut, int n)
{
    if (son == nullptr)
        return false;
    const auto largeur = static_cast<size_t> (canaux);
    const auto total = static_cast<size_t> (n) * largeur;
    sf_count_t ecrites = 0;
    if (flottant)
    {
        flottants.resize (total);
        for (int c = 0; c < canaux; ++c)
            for (size_t i = 0; i < static_cast<size_t> (n); ++i)
                flottants[i * largeur + static_cast<size_t> (c)] = source.getSample (c, debut + static_cast<int> (i));
        ecrites = sf_writef_float (son, flottants.data(), n);
    }
    else
    {
        entiers.resize (total);
        for (int c = 0; c < canaux; ++c)
            for (size_t i = 0; i < static_cast<size_t> (n); ++i)
                entiers[i * largeur + static_cast<size_t> (c)] = enEntier (source.getSample (c, debut + static_cast<int> (i)));
        ecrites = sf_writef_int (son, entiers.data(), n);
    }
    if (ecrites != n || sortie.erreurSysteme != 0)
        return echouer ("l'écriture a échoué"_u8, sortie.erreurSysteme);
    return true;
}

bool Ecriture::terminer (bool remplacer)
{
    if (son == nullptr)
        return false;
    // Closing writes the final header (and a FLAC stream's STREAMINFO).
    const auto code = sf_close (son);
    son = nullptr;
    if (sortie.erreurSysteme != 0)
        return echouer ("l'écriture a échoué"_u8, sortie.erreurSysteme);
    if (code != 0)
        return echouer ("l'en-tête n'a pas pu être complété ("_u8 + juce::String (sf_error_number (code)) + ")", 0);
    if (::fsync (sortie.descripteur) != 0)
        return echouer ("l'écriture sur le disque a échoué"_u8, errno);
    const auto fermeture = ::close (sortie.descripteur);
    sortie.descripteur = -1;
    if (fermeture != 0)
        return echouer ("l'écriture sur le disque a échoué"_u8, errno);
    if (remplacer)
    {
        if (::rename (octets (fichierTemporaire).c_str(), octets (destination).c_str()) != 0)
            return echouer ("le fichier temporaire n'a pas pu prendre ce nom"_u8, errno);
    }
    else if (const auto numero = nommerSansRemplacer (octets (fichierTemporaire), octets (destination)); numero == EEXIST)
        return echouer ("un fichier de ce nom est apparu pendant le rendu ; il est laissé tel quel (--ecraser le remplacerait)"_u8, 0);
    else if (numero != 0)
        return echouer ("le fichier temporaire n'a pas pu prendre ce nom"_u8, numero);
    fini = true;

    // The new name itself reaches the disk; the file is already complete under it,
    // so a failure here changes nothing the user can act on.
    const auto dossier = ::open (octets (destination.getParentDirectory()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dossier >= 0)
    {
        ::fsync (dossier);
        ::close (dossier);
    }
    return true;
}

bool Ecriture::echouer (const juce::String& quoi, int numero)
{
    message = nomAffiche + " : " + quoi;
    if (numero != 0)
        message << " : " << juce::String (std::strerror (numero));
    abandonner();
    return false;
}

void Ecriture::abandonner()
{
    if (son != nullptr)
        sf_close (son);
    son = nullptr;
    if (sortie.descripteur >= 0)
        ::close (sortie.descripteur);
    sortie.descripteur = -1;
    if (fichierTemporaire != juce::File())
        ::unlink (octets (fichierTemporaire).c_str());
}
} // namespace fichiersAudio
