#include "Outil.h"

#include <spawn.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

extern char** environ;

namespace
{
// MemoryBlock's own == hands memcmp the null pointers of two empty blocks.
bool memesOctets (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

using outil::DossierEssai;

// A small tmpfs of its own, to be filled up: the tool must find the disk full at
// any point of its writing.
class DisquePlein : public DossierEssai
{
protected:
    void SetUp() override
    {
        DossierEssai::SetUp();
        disque = dossier.getChildFile ("disque");
        ASSERT_TRUE (disque.createDirectory().wasOk());
        if (::geteuid() != 0)
            GTEST_SKIP() << "il faut être root pour monter le petit tmpfs que le test remplit";
        if (::mount ("tmpfs", disque.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") != 0)
            GTEST_SKIP() << "le petit tmpfs ne se monte pas ici (" << std::strerror (errno) << ")";
        monte = true;
    }

    void TearDown() override
    {
        if (monte)
            ::umount2 (disque.getFullPathName().toRawUTF8(), MNT_DETACH);
        DossierEssai::TearDown();
    }

    juce::int64 libre() const
    {
        struct statvfs etat {};
        ::statvfs (disque.getFullPathName().toRawUTF8(), &etat);
        return static_cast<juce::int64> (etat.f_bavail) * static_cast<juce::int64> (etat.f_frsize);
    }

    // Writes real bytes (a sparse file would take no room) until `reste` bytes are
    // left, in whole pages.
    void remplir (juce::int64 reste)
    {
        std::ofstream plein (disque.getChildFile ("plein").getFullPathName().toStdString(), std::ios::binary);
        const std::vector<char> page (4096, 'x');
        for (auto n = (libre() - reste) / 4096; n > 0; --n)
            plein.write (page.data(), static_cast<std::streamsize> (page.size()));
        plein.flush();
        ASSERT_TRUE (plein.good());
    }

    juce::File disque;
    bool monte = false;
};

struct CasDisque
{
    const char* sortie;
    bool ancien;         // an existing file is replaced with --ecraser
    juce::int64 manque;  // bytes the disk lacks for the output; negative: room to spare
};

TEST_F (DisquePlein, AFullDiskFailsWithTheSystemsReasonAndLeavesTheOldFileAndNoTemporaryFile)
{
    const CasDisque cas[] = {
        { "voix-sibilor.wav", true, 16 * 1024 },
        { "voix-sibilor.wav", false, 16 * 1024 },
        // The last page: the very last write, or a FLAC stream's final flush.
        { "voix-sibilor.wav", true, 1 },
        { "voix-sibilor.flac", false, 1 },
        { "voix-sibilor.aiff", false, 100 * 1024 },
        // The same disk with room: the render goes through.
        { "voix-sibilor.wav", true, -64 * 1024 },
        { "voix-sibilor.flac", false, -64 * 1024 },
    };
    constexpr int n = 2 * 48000;
    const auto entree = dossier.getChildFile ("voix.wav");
    outil::ecrire (entree, outil::signalVoix (1, n, 48000.0), 48000.0, 16);
    const juce::String ancienTexte ("l'ancien fichier, 9644 octets ");

    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.sortie) + (c.ancien ? " remplaçant un ancien" : "") + ", manque "
                      + juce::String (c.manque));
        // The size of this output, from a render where room is plenty.
        const auto reference = dossier.getChildFile (c.sortie);
        ASSERT_EQ (outil::lancer ({ "render", "voix.wav", "-o", reference.getFileName(), "--ecraser" }, dossier).code, 0);
        const auto taille = reference.getSize();
        reference.deleteFile();

        const auto destination = disque.getChildFile (c.sortie);
        juce::MemoryBlock ancien;
        if (c.ancien)
        {
            destination.replaceWithText (juce::String::repeatedString (ancienTexte, 400).substring (0, 9644));
            destination.loadFileAsData (ancien);
        }
        const auto pages = [] (juce::int64 octets) { return (octets + 4095) / 4096 * 4096; };
        remplir (c.manque > 0 ? pages (taille) - pages (c.manque) : pages (taille) - c.manque);
        const auto avant = outil::contenu (disque);

        const auto r = outil::lancer ({ "render", entree.getFullPathName(), "-o", destination.getFullPathName(), "--ecraser" },
                                      dossier);
        if (c.manque > 0)
        {
            EXPECT_EQ (r.code, 1) << r.sortie;
            EXPECT_TRUE (r.sortie.contains (std::strerror (ENOSPC))) << r.sortie;
            EXPECT_FALSE (r.sortie.contains (juce::String::fromUTF8 ("Durée"))) << "pas de bilan d'un rendu manqué";
            EXPECT_EQ (outil::contenu (disque), avant) << "ni fichier temporaire ni sortie partielle";
            juce::MemoryBlock apres;
            destination.loadFileAsData (apres);
            EXPECT_TRUE (memesOctets (apres, ancien)) << "l'ancien fichier doit rester tel quel";
        }
        else
        {
            ASSERT_EQ (r.code, 0) << r.sortie;
            EXPECT_EQ (outil::lire (destination).echantillons.getNumSamples(), n);
            EXPECT_EQ (destination.getSize(), taille);
        }
        for (const auto& f : disque.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
    }
}

TEST_F (DossierEssai, CtrlCDuringARenderRemovesTheTemporaryFile)
{
    // Long enough that the render is still going when the signal comes.
    outil::ecrire (dossier.getChildFile ("long.wav"), outil::signalVoix (2, 48000 * 240, 48000.0), 48000.0, 16);
    const auto pid = outil::lancerEnFond ({ "render", dossier.getChildFile ("long.wav").getFullPathName(), "-o",
                                            dossier.getChildFile ("long-sibilor.wav").getFullPathName() });
    ASSERT_GT (pid, 0);

    auto temporaire = [this]
    {
        for (const auto& nom : outil::contenu (dossier))
            if (nom.startsWithChar ('.'))
                return true;
        return false;
    };
    for (int attente = 0; attente < 6000 && ! temporaire(); ++attente)
        ::usleep (5000);
    const auto vu = temporaire();
    ::kill (pid, SIGINT);
    int etat = 0;
    ASSERT_EQ (::waitpid (pid, &etat, 0), pid);

    ASSERT_TRUE (vu) << "le rendu devait écrire son fichier temporaire";
    EXPECT_TRUE (WIFSIGNALED (etat) && WTERMSIG (etat) == SIGINT) << "état " << etat;
    EXPECT_EQ (outil::contenu (dossier), juce::StringArray ({ "long.wav" }));
}
} // namespace
