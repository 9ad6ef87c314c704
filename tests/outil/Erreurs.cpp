/*
 * Runs the command-line tool on bad flags, bad files and risky output names, and checks the exit
 * code, the wording of the message and the folder's contents. Tables drive the flag and file
 * tests: each row is turned into a run, and the folder listing taken just before it must be
 * unchanged afterwards. Exit code 2 stands for a command refused as given, 1 for an input that
 * could not be rendered. The remaining tests cover accepted values, overwriting and the automatic
 * setting, where successful runs are checked through their summary or the length of the output.
 */
#include "Outil.h"

#include <cstring>
#include <functional>

namespace
{
using outil::DossierEssai;

// JUCE's constructor from a plain char pointer expects ASCII, so literals with accents, quotes or
// a true minus have to go through fromUTF8.
juce::String u8 (const char* texte)
{
    return juce::String::fromUTF8 (texte);
}

// The options are appended to "render voix.wav", so a row may also add a second input. The
// expected texts are looked for separately, in no particular order.
struct CasDrapeau
{
    juce::StringArray options;
    std::vector<const char*> attendus; // all in the message
};

TEST_F (DossierEssai, BadFlagsAreRefusedNamingTheFlagAndWhatItTakesAndWriteNothing)
{
    // The three escaped bytes are the true minus sign, U+2212. The literal is split right after
    // them because a hex escape takes as many hex digits as it finds and would swallow the 50.
    const CasDrapeau cas[] = {
        { { "--foo" }, { "option inconnue", "--foo" } },
        { { "-x" }, { "option inconnue", "-x" } },
        { { "--seuil", "-60" }, { "--seuil", "-60", "hors de la plage", "de \xe2\x88\x92" "50 à 0 dB" } },
        { { "--seuil", "3" }, { "--seuil", "de \xe2\x88\x92" "50 à 0 dB" } },
        { { "--seuil", "abc" }, { "--seuil", "« abc »", "de \xe2\x88\x92" "50 à 0 dB" } },
        { { "--seuil", "-20dB" }, { "--seuil", "« -20dB »" } },
        { { "--seuil", "nan" }, { "--seuil", "« nan »" } },
        { { "--seuil" }, { "--seuil attend", "de \xe2\x88\x92" "50 à 0 dB" } },
        { { "--frequence", "1500" }, { "--frequence", "de 2000 à 12000 Hz" } },
        { { "--plage", "20.5" }, { "--plage", "de 0 à 20 dB" } },
        { { "--sortie", "13" }, { "--sortie", "de \xe2\x88\x92" "12 à 12 dB" } },
        { { "--mix", "-1" }, { "--mix", "de 0 à 100 %" } },
        { { "--mode", "Large" }, { "--mode", "Split ou Wide", "« Large »" } },
        { { "--mode", "2" }, { "--mode", "Split ou Wide" } },
        { { "--ecoute", "peut-être" }, { "--ecoute", "on ou off" } },
        { { "--bloc", "0" }, { "--bloc", "de 1 à 65536" } },
        { { "--bloc", "12.5" }, { "--bloc", "de 1 à 65536" } },
        { { "--bits", "20" }, { "--bits", "16, 24 ou 32" } },
        { { "--auto=1" }, { "--auto", "ne prend pas de valeur" } },
        { { "-o", "sortie.mp3" }, { "sortie.mp3", ".wav, .aif, .aiff ou .flac" } },
        { { "-o", "sortie.flac", "--bits", "32" }, { "FLAC", "32 bits", "16 ou 24" } },
        { { "-o", "sortie.aiff", "--bits", "32" }, { "AIFF", "32 bits", "choisis --bits 16 ou 24" } },
        { { "autre.wav", "-o", "sortie.wav" }, { "-o ne nomme la sortie que d'une seule entrée", "--dossier-sortie" } },
        { { "-o", "sortie.wav", "--dossier-sortie", "d" }, { "-o et --dossier-sortie s'excluent" } },
        { { "--taches", "0" }, { "--taches", "de 1 à 256" } },
    };

    const auto entree = dossier.getChildFile ("voix.wav");
    // The input is a valid sound, so a refusal can only come from the options in the row.
    outil::ecrire (entree, outil::signalVoix (1, 4800, 48000.0), 48000.0, 16);
    const auto avant = outil::contenu (dossier);

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        juce::StringArray arguments { "render", "voix.wav" };
        arguments.addArray (c.options);
        const auto r = outil::lancer (arguments, dossier);
        // The row with autre.wav expects 2 as well, although that file does not exist: the misuse
        // of -o is reported ahead of the missing input.
        EXPECT_EQ (r.code, 2) << r.sortie;
        for (const auto* attendu : c.attendus)
            EXPECT_TRUE (r.sortie.contains (u8 (attendu))) << "« " << attendu << " » manque dans : " << r.sortie;
        EXPECT_EQ (outil::contenu (dossier), avant);
    }
}

TEST_F (DossierEssai, ValuesAreTakenInTheirUnitsWithCommaAndTrueMinusToo)
{
    const auto entree = dossier.getChildFile ("voix.wav");
    outil::ecrire (entree, outil::signalVoix (2, 4800, 48000.0), 48000.0, 16);
    // Mixes the accepted spellings: a value joined by "=" or given as the next argument, a decimal
    // comma with a true minus, a decimal point with a hyphen. The "-1.5" after --sortie must be
    // read as its value, not as another flag.
    const auto r = outil::lancer ({ "render", "voix.wav", "--seuil=" + u8 ("\xe2\x88\x92") + "25,5", "--sortie", "-1.5",
                                    "--frequence", "4500", "--mode", "1", "--ecoute", "0", "--mix", "50", "--plage", "0" },
                                  dossier);
    ASSERT_EQ (r.code, 0) << r.sortie;
    // The summary echoes what was understood: mode 1 comes back as Wide, listen 0 as off, and -1.5
    // as 1,5 with a comma and the true minus.
    EXPECT_TRUE (r.sortie.contains (u8 ("Threshold \xe2\x88\x92" "25,5 dB, Frequency 4500 Hz, Range 0 dB, Wide, Listen off, "
                                        "Output \xe2\x88\x92" "1,5 dB, Mix 50 %")))
        << r.sortie;
}

struct CasFichier
{
    const char* nom;
    std::function<void (const juce::File&)> fabriquer; // null: the file does not exist
    std::vector<const char*> attendus;
};

TEST_F (DossierEssai, MissingCorruptOrForeignFilesGiveAClearErrorAndNoOutput)
{
    // Writes one second of real sound under a "source-" name, to be damaged afterwards. The
    // recipes below delete or move it, so that it does not linger in the folder for the following
    // cases.
    auto vraiFichier = [this] (const char* nom, int bits, int canaux)
    {
        const auto f = dossier.getChildFile ("source-" + juce::String (nom));
        outil::ecrire (f, outil::signalVoix (canaux, 48000, 48000.0), 48000.0, bits);
        return f;
    };
    auto tronquer = [] (const juce::File& source, const juce::File& cible, double part)
    {
        juce::MemoryBlock octets;
        source.loadFileAsData (octets);
        // Keeps the start of the file, rounded down to a whole byte. The header survives and still
        // announces the full length, which is what lets the tool speak of truncation rather than
        // of an unreadable file.
        cible.replaceWithData (octets.getData(), static_cast<size_t> (static_cast<double> (octets.getSize()) * part));
        source.deleteFile();
    };

    const CasFichier cas[] = {
        { "absent.wav", nullptr, { "absent.wav", "n'existe pas" } },
        { "vide.wav", [] (const juce::File& f) { f.create(); }, { "vide.wav", "n'est pas un fichier WAV lisible" } },
        { "texte.wav", [] (const juce::File& f) { f.replaceWithText ("bonjour, je ne suis pas du son\n"); },
          { "texte.wav", "n'est pas un fichier WAV lisible" } },
        { "texte.flac", [] (const juce::File& f) { f.replaceWithText ("fLaC? non"); }, { "texte.flac", "FLAC" } },
        { "tronque.wav", [&] (const juce::File& f) { tronquer (vraiFichier ("t.wav", 16, 2), f, 0.6); },
          { "tronque.wav", "tronqué" } },
        { "tronque.aiff", [&] (const juce::File& f) { tronquer (vraiFichier ("t.aiff", 24, 1), f, 0.5); },
          { "tronque.aiff", "tronqué" } },
        { "tronque.flac", [&] (const juce::File& f) { tronquer (vraiFichier ("t.flac", 16, 1), f, 0.5); },
          { "tronque.flac", "FLAC", "tronqué" } },
        { "abime.flac",
          [&] (const juce::File& f)
          {
              const auto source = vraiFichier ("a.flac", 16, 1);
              juce::MemoryBlock octets;
              source.loadFileAsData (octets);
              // Flips bits in 64 bytes from the middle on. XOR with a non-zero value changes each
              // of those bytes for certain, and the length stays the same, so the damage cannot
              // pass for a truncation.
              for (size_t i = octets.getSize() / 2; i < octets.getSize() / 2 + 64; ++i)
                  octets[i] = static_cast<char> (octets[i] ^ 0x5a);
              f.replaceWithData (octets.getData(), octets.getSize());
              source.deleteFile();
          },
          { "abime.flac", "FLAC", "abîmé" } },
        { "trois.wav", [&] (const juce::File& f) { vraiFichier ("3.wav", 16, 3).moveFileTo (f); },
          { "trois.wav", "3 canaux", "mono et la stéréo" } },
        { "frequence.wav",
          [&] (const juce::File& f)
          {
              // The header's sample rate, four bytes after the "fmt " chunk's size.
              const auto source = vraiFichier ("f.wav", 16, 1);
              juce::MemoryBlock octets;
              source.loadFileAsData (octets);
              // The bound leaves at least 16 bytes after i, enough for the four written at i + 12.
              for (size_t i = 0; i + 16 < octets.getSize(); ++i)
                  if (std::memcmp (static_cast<const char*> (octets.getData()) + i, "fmt ", 4) == 0)
                  {
                      const juce::uint32 absurde = 1000000000u;
                      // From the chunk's name, 4 bytes of name, 4 of size, 2 of format and 2 of
                      // channel count lead to the rate at offset 12.
                      std::memcpy (static_cast<char*> (octets.getData()) + i + 12, &absurde, 4);
                      // Without this the search would go on into the samples, where the same four
                      // bytes could turn up by chance.
                      break;
                  }
              f.replaceWithData (octets.getData(), octets.getSize());
              source.deleteFile();
          },
          { "frequence.wav", "1000000000 Hz", "de 1000 à 768000 Hz" } },
        { "son.mp3", [] (const juce::File& f) { f.replaceWithText ("ID3"); }, { "son.mp3", "format non pris en charge" } },
        { "dossier.wav", [] (const juce::File& f) { f.createDirectory(); }, { "dossier.wav", "est un dossier" } },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        const auto f = dossier.getChildFile (c.nom);
        if (c.fabriquer)
            c.fabriquer (f);
        // Taken after the bad file is made, so the listing includes it and any difference comes
        // from the run.
        const auto avant = outil::contenu (dossier);

        const auto r = outil::lancer ({ "render", c.nom }, dossier);
        // 1, not a signal or an abort: the tool caught the fault itself.
        EXPECT_EQ (r.code, 1) << r.sortie;
        for (const auto* attendu : c.attendus)
            EXPECT_TRUE (r.sortie.contains (u8 (attendu))) << "« " << attendu << " » manque dans : " << r.sortie;
        EXPECT_EQ (outil::contenu (dossier), avant) << "rien ne doit être écrit";
        // The recursive form is needed for dossier.wav, which is a folder. For absent.wav there is
        // nothing to remove.
        f.deleteRecursively();
    }
}

TEST_F (DossierEssai, NeverOverwritesItsInputAndAnExistingOutputOnlyWhenTold)
{
    const auto entree = dossier.getChildFile ("voix.wav");
    outil::ecrire (entree, outil::signalVoix (1, 9600, 48000.0), 48000.0, 16);
    juce::MemoryBlock original;
    entree.loadFileAsData (original);
    const auto lien = dossier.getChildFile ("lien.wav");
    // Gives the input a second name, so that comparing paths as text is not enough to recognise
    // it.
    ASSERT_TRUE (entree.createSymbolicLink (lien, true));

    // The input, under its own name or another one, is refused even with --ecraser.
    for (const auto& options : { juce::StringArray { "-o", "voix.wav" }, juce::StringArray { "-o", "voix.wav", "--ecraser" },
                                 juce::StringArray { "-o", "./voix.wav", "--ecraser" },
                                 juce::StringArray { "-o", "lien.wav", "--ecraser" } })
    {
        SCOPED_TRACE (options.joinIntoString (" "));
        juce::StringArray arguments { "render", "voix.wav" };
        arguments.addArray (options);
        const auto r = outil::lancer (arguments, dossier);
        EXPECT_NE (r.code, 0);
        EXPECT_TRUE (r.sortie.contains (u8 ("fichier d'entrée"))) << r.sortie;
        juce::MemoryBlock apres;
        entree.loadFileAsData (apres);
        // The bytes are compared, not just the file's presence, since an overwritten input would
        // still be there under the same name.
        EXPECT_EQ (apres, original);
    }

    const auto destination = dossier.getChildFile ("voix-sibilor.wav");
    // This is the name the tool picks without -o. The text put there is no sound, so any write by
    // the refused run below would show.
    destination.replaceWithText (u8 ("déjà là"));
    auto r = outil::lancer ({ "render", "voix.wav" }, dossier);
    EXPECT_EQ (r.code, 2);
    EXPECT_TRUE (r.sortie.contains ("--ecraser")) << r.sortie;
    EXPECT_EQ (destination.loadFileAsString(), u8 ("déjà là"));

    r = outil::lancer ({ "render", "voix.wav", "--ecraser" }, dossier);
    ASSERT_EQ (r.code, 0) << r.sortie;
    EXPECT_EQ (outil::lire (destination).echantillons.getNumSamples(), 9600);
    // The exact listing also shows that the link survived the refused runs and that no temporary
    // file was left.
    EXPECT_EQ (outil::contenu (dossier), juce::StringArray ({ "lien.wav", "voix-sibilor.wav", "voix.wav" }));
}

TEST_F (DossierEssai, AutoWithTooLittleSoundFailsAndWritesNothing)
{
    // One second of sound in four: Auto needs two.
    juce::AudioBuffer<float> presqueSilence (1, 4 * 48000);
    // A new AudioBuffer holds undefined samples. Without clearing it, the three seconds after the
    // copied one could contain noise and count as sound.
    presqueSilence.clear();
    const auto son = outil::signalVoix (1, 48000, 48000.0);
    // Samples 0 to 47999 receive the voice and 48000 to 191999 stay at zero.
    presqueSilence.copyFrom (0, 48000, son, 0, 0, 48000);
    outil::ecrire (dossier.getChildFile ("calme.wav"), presqueSilence, 48000.0, 16);

    const auto r = outil::lancer ({ "render", "calme.wav", "--auto" }, dossier);
    EXPECT_EQ (r.code, 1);
    EXPECT_TRUE (r.sortie.startsWith ("Auto : ")) << r.sortie;
    EXPECT_EQ (outil::contenu (dossier), juce::StringArray ({ "calme.wav" }));
}

// Needs the real Auto analysis; the analysis still in the tree only fails.
TEST_F (DossierEssai, AutoSetsTheDemoVoiceAndFlagsGivenTooWin)
{
    const auto demo = juce::File (SIBILOR_SOURCES).getChildFile ("resources/voix-demo.wav");
    ASSERT_TRUE (demo.existsAsFile());
    const auto sortie = dossier.getChildFile ("demo.wav");

    // The output is named relative to the test folder, so nothing is written beside the demo in
    // the source tree. The explicit --mix has to win over whatever --auto chooses.
    const auto r = outil::lancer ({ "render", demo.getFullPathName(), "--auto", "-o", "demo.wav", "--mix", "90" }, dossier);
    ASSERT_EQ (r.code, 0) << r.sortie;
    // The match stops before the frequency, which depends on the analysis.
    EXPECT_TRUE (r.sortie.contains (u8 ("Auto : Les « s » à partir de "))) << r.sortie;
    EXPECT_TRUE (r.sortie.contains ("Mix 90 %")) << r.sortie;
    EXPECT_EQ (outil::lire (sortie).echantillons.getNumSamples(), outil::lire (demo).echantillons.getNumSamples());
}
} // namespace
