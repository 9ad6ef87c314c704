/*
 * Runs the tool's command line on batches and checks what a user or a script sees: exit codes,
 * messages, the table, the JSON and the files left on disk. Each test fills its own folder with
 * short signals or damaged files, launches the tool there, then compares the folder's contents
 * with what it held before or with an expected list. The exit codes they pin down are 0 for
 * success, 1 when a file fails, and 2 when the command itself is refused. The last test drives the
 * process by its pid, because it has to interrupt it midway.
 */
#include "Outil.h"

#include <algorithm>
#include <fcntl.h>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using outil::DossierEssai;

// Decodes the bytes as UTF-8 explicitly: juce::String's plain constructor expects ASCII, so an
// accented literal passed straight to it would not match the tool's output.
juce::String u8 (const char* texte)
{
    return juce::String::fromUTF8 (texte);
}

struct Sorties
{
    int code = -1;
    juce::String standard; // stdout alone
};

// `sibilor` with stdout apart: help and JSON must be all that is there. Its stderr
// goes to the test's.
Sorties lancerSepare (const juce::StringArray& arguments, const juce::File& dossier)
{
    // Asking for wantStdOut alone is what keeps error messages out of the result, so a test can
    // require stdout to be empty or to parse as JSON.
    const auto r = outil::lancer (arguments, dossier, juce::ChildProcess::wantStdOut);
    return { r.code, r.sortie };
}

// Same format, depth, rate and every sample bit for bit. Bytes may differ: libsndfile
// stamps a float WAV's PEAK chunk with the time of writing.
void memeAudio (const juce::File& a, const juce::File& b)
{
    SCOPED_TRACE (a.getFileName());
    const auto x = outil::lire (a);
    const auto y = outil::lire (b);
    EXPECT_EQ (x.format, y.format);
    EXPECT_EQ (x.bits, y.bits);
    EXPECT_EQ (x.frequence, y.frequence);
    // These two are ASSERTs because the loop below reads both buffers with x's dimensions: a
    // shorter y would be read past its end. They return from this function only, so the calling
    // test goes on to its next file.
    ASSERT_EQ (x.echantillons.getNumChannels(), y.echantillons.getNumChannels());
    ASSERT_EQ (x.echantillons.getNumSamples(), y.echantillons.getNumSamples());
    // memcmp compares bits, not values, so even 0.0 against -0.0 counts as a difference.
    for (int c = 0; c < x.echantillons.getNumChannels(); ++c)
        EXPECT_EQ (std::memcmp (x.echantillons.getReadPointer (c), y.echantillons.getReadPointer (c),
                                sizeof (float) * static_cast<size_t> (x.echantillons.getNumSamples())),
                   0)
            << "canal " << c;
}

// A few short files of mixed formats, rates, depths and channels, and one that only
// looks like audio by its name.
struct Melange
{
    explicit Melange (const juce::File& dossier)
    {
        outil::ecrire (dossier.getChildFile ("a.wav"), outil::signalVoix (2, 48000, 48000.0, 1), 48000.0, 16);
        outil::ecrire (dossier.getChildFile ("b.aiff"), outil::signalVoix (1, 44100, 44100.0, 2), 44100.0, 24);
        outil::ecrire (dossier.getChildFile ("c.flac"), outil::signalVoix (2, 32000, 32000.0, 3), 32000.0, 16);
        outil::ecrire (dossier.getChildFile ("d.wav"), outil::signalVoix (1, 96000, 96000.0, 4), 96000.0, 32);
        dossier.getChildFile ("abime.wav").replaceWithText ("RIFF\x10\0\0\0WAVEpas du son");
    }
    // The inputs expected to succeed. abime.wav is left out on purpose, so a folder holding the
    // mix has five candidates and four good renders.
    const juce::StringArray bons { "a.wav", "b.aiff", "c.flac", "d.wav" };
};

// Name the tool gives a render by default: "b.aiff" becomes "b-sibilor.aiff". The leading slash is
// there only because juce::File wants an absolute path; nothing is read from disk.
juce::String sortieDe (const juce::String& entree)
{
    const juce::File f ("/" + entree);
    return f.getFileNameWithoutExtension() + "-sibilor" + f.getFileExtension();
}

TEST_F (DossierEssai, ABatchRendersEachFileAsAloneReportsTheDamagedOneAndFailsWithOne)
{
    const auto entrees = dossier.getChildFile ("entrees");
    ASSERT_TRUE (entrees.createDirectory().wasOk());
    const Melange melange (entrees);
    const auto seuls = dossier.getChildFile ("seuls");
    ASSERT_TRUE (seuls.createDirectory().wasOk());
    // Reference renders, one process per file. They must use the same --seuil as the batches
    // below, or the sample comparison would fail for a reason unrelated to batching.
    for (const auto& nom : melange.bons)
    {
        const auto r = outil::lancer ({ "render", "entrees/" + nom, "-o", "seuls/" + sortieDe (nom), "--seuil", "-30" }, dossier);
        ASSERT_EQ (r.code, 0) << r.sortie;
    }

    // The folder, on one and on two threads.
    for (const auto* taches : { "1", "2" })
    {
        SCOPED_TRACE (juce::String ("--taches ") + taches);
        const auto lot = dossier.getChildFile (juce::String ("lot") + taches);
        const auto r = outil::lancer ({ "render", "entrees", "--seuil", "-30", "--dossier-sortie", lot.getFileName(),
                                        "--taches", taches },
                                      dossier);
        // One damaged file makes the whole run exit with 1, yet the four others must still be
        // rendered and counted.
        EXPECT_EQ (r.code, 1) << r.sortie;
        EXPECT_TRUE (r.sortie.contains ("abime.wav")) << r.sortie;
        EXPECT_TRUE (r.sortie.contains (u8 ("4 fichier(s) rendu(s) sur 5"))) << r.sortie;
        juce::StringArray attendus;
        for (const auto& nom : melange.bons)
            attendus.add (sortieDe (nom));
        // Sorted to line up with the folder listing it is compared with, as StringArray equality
        // depends on order.
        attendus.sort (false);
        EXPECT_EQ (outil::contenu (lot), attendus);
        for (const auto& nom : attendus)
            memeAudio (lot.getChildFile (nom), seuls.getChildFile (nom));
    }
    // The source folder must hold its five inputs and nothing else: with --dossier-sortie, neither
    // a render nor a temporary file may stay beside them.
    EXPECT_EQ (outil::contenu (entrees), juce::StringArray ({ "a.wav", "abime.wav", "b.aiff", "c.flac", "d.wav" }));
}
struct CasRefus
{
    juce::StringArray arguments;
    const char* attendu;
};

// A refusal has to come before any rendering. In the third case a.wav has a free output name and
// only b.aiff's is taken, yet a-sibilor.wav must not appear either.
TEST_F (DossierEssai, ABatchThatWouldOverwriteOrCollideIsRefusedWholeAndWritesNothing)
{
    const Melange melange (dossier);
    dossier.getChildFile ("b-sibilor.aiff").replaceWithText ("ancien");
    const auto avant = outil::contenu (dossier);

    // The literals are split after \xa9 because a hex escape takes every hex digit that follows:
    // "\xa9e" would be read as one oversized escape, not as a byte and the letter e. In the last
    // case --ecraser lifts the check on existing files, but two inputs still may not share one
    // output.
    const CasRefus cas[] = {
        { { "a.wav", "b.aiff", "-o", "x.wav" }, "-o ne nomme la sortie que d'une seule entr\xc3\xa9" "e" },
        { { ".", "-o", "x.wav" }, "-o ne nomme la sortie que d'une seule entr\xc3\xa9" "e" },
        { { "a.wav", "b.aiff" }, "b-sibilor.aiff \xc2\xbb existe d\xc3\xa9j\xc3\xa0" },
        { { "a.wav", "a.wav", "--ecraser" }, "serait la sortie de" },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        juce::StringArray arguments { "render" };
        arguments.addArray (c.arguments);
        const auto r = outil::lancer (arguments, dossier);
        EXPECT_EQ (r.code, 2) << r.sortie;
        EXPECT_TRUE (r.sortie.contains (u8 (c.attendu))) << r.sortie;
        EXPECT_EQ (outil::contenu (dossier), avant);
    }

    // The same command as the third case, now allowed to overwrite. Reading 44100 samples, the
    // length of b.aiff, proves that the old text was replaced by a real render.
    const auto r = outil::lancer ({ "render", "a.wav", "b.aiff", "--ecraser" }, dossier);
    EXPECT_EQ (r.code, 0) << r.sortie;
    EXPECT_EQ (outil::lire (dossier.getChildFile ("b-sibilor.aiff")).echantillons.getNumSamples(), 44100);
}

TEST_F (DossierEssai, FoldersGiveTheirAudioFilesSubfoldersOnlyWhenAskedAndKeepTheirShapeInTheOutputFolder)
{
    // createDirectory also makes the missing parent, so "livre" exists before un.wav is written
    // into it.
    const auto sous = dossier.getChildFile ("livre/chapitre 2");
    ASSERT_TRUE (sous.createDirectory().wasOk());
    outil::ecrire (dossier.getChildFile ("livre/un.wav"), outil::signalVoix (1, 4800, 48000.0), 48000.0, 16);
    outil::ecrire (sous.getChildFile ("deux.flac"), outil::signalVoix (1, 4800, 48000.0), 48000.0, 16);
    // An earlier render lying among the sources. The scan must pass over it: taken as an input, it
    // would add un-sibilor-sibilor.wav to the expected listings.
    outil::ecrire (dossier.getChildFile ("livre/un-sibilor.wav"), outil::signalVoix (1, 480, 48000.0), 48000.0, 16);
    dossier.getChildFile ("livre/notes.txt").replaceWithText ("pas du son");

    auto r = outil::lancer ({ "render", "livre", "--dossier-sortie", "plat" }, dossier);
    ASSERT_EQ (r.code, 0) << r.sortie;
    EXPECT_EQ (outil::contenu (dossier.getChildFile ("plat")), juce::StringArray ({ "un-sibilor.wav" }));

    // Neither "rendu" nor "final" exists yet, so the tool has to create the whole path, then
    // "chapitre 2" inside it.
    r = outil::lancer ({ "render", "livre", "--recursif", "--dossier-sortie", "rendu/final" }, dossier);
    ASSERT_EQ (r.code, 0) << r.sortie;
    EXPECT_EQ (outil::contenu (dossier.getChildFile ("rendu/final")), juce::StringArray ({ "chapitre 2", "un-sibilor.wav" }));
    EXPECT_EQ (outil::contenu (dossier.getChildFile ("rendu/final/chapitre 2")), juce::StringArray ({ "deux-sibilor.flac" }));

    // Without an output folder the render lands beside its source, hence both FLAC files in the
    // listing.
    r = outil::lancer ({ "render", "livre/chapitre 2" }, dossier);
    ASSERT_EQ (r.code, 0) << r.sortie;
    EXPECT_EQ (outil::contenu (sous), juce::StringArray ({ "deux-sibilor.flac", "deux.flac" }));
}

TEST_F (DossierEssai, AFailedRowWithTheLongestNameKeepsItsReasonInTheSecondColumn)
{
    outil::ecrire (dossier.getChildFile ("a.wav"), outil::signalVoix (1, 4800, 48000.0), 48000.0, 16);
    dossier.getChildFile ("un-nom-bien-plus-long-que-les-autres.wav").replaceWithText ("pas du son");
    const auto r = lancerSepare ({ "render", dossier.getFullPathName() }, dossier);
    EXPECT_EQ (r.code, 1);
    // The reason starts where the second column does, as in every other row.
    const auto lignes = juce::StringArray::fromLines (r.standard);
    const auto echec = std::find_if (lignes.begin(), lignes.end(), [] (const juce::String& l) { return l.startsWith ("un-nom"); });
    // Guards the dereference below: without a row for the damaged file, find_if returns end.
    ASSERT_NE (echec, lignes.end()) << r.standard;
    EXPECT_EQ (echec->indexOf (u8 ("échec")), lignes[0].indexOf (u8 ("Durée"))) << r.standard;
}

// One success and two failures in a single run: the document must stay complete and parseable
// although the exit code is 1.
TEST_F (DossierEssai, JsonIsOneDocumentOnStdoutWithEachFilesSettingsAutoReductionOrError)
{
    const auto demo = juce::File (SIBILOR_SOURCES).getChildFile ("resources/voix-demo.wav");
    ASSERT_TRUE (demo.copyFileTo (dossier.getChildFile ("voix.wav")));
    outil::ecrire (dossier.getChildFile ("calme.wav"), juce::AudioBuffer<float> (1, 48000), 48000.0, 16);
    dossier.getChildFile ("abime.flac").replaceWithText ("fLaC? non");

    const auto r = lancerSepare ({ "render", "voix.wav", "calme.wav", "abime.flac", "--auto", "--mix", "90", "--json" }, dossier);
    EXPECT_EQ (r.code, 1);
    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (r.standard, document).wasOk()) << r.standard;
    const auto* fichiers = document["fichiers"].getArray();
    ASSERT_NE (fichiers, nullptr) << r.standard;
    // Failed files keep their entry, and entries follow the order of the command line, which is
    // why the checks below can go by index: 0 is voix.wav, 1 calme.wav, 2 abime.flac.
    ASSERT_EQ (fichiers->size(), 3);

    const auto& voix = fichiers->getReference (0);
    EXPECT_EQ (voix["entree"].toString(), dossier.getChildFile ("voix.wav").getFullPathName());
    EXPECT_EQ (voix["sortie"].toString(), dossier.getChildFile ("voix-sibilor.wav").getFullPathName());
    EXPECT_TRUE (static_cast<bool> (voix["reussi"]));
    const auto demoLue = outil::lire (demo);
    EXPECT_NEAR (static_cast<double> (voix["duree"]), demoLue.echantillons.getNumSamples() / demoLue.frequence, 1e-6);
    EXPECT_EQ (voix["format"]["nom"].toString(), "WAV");
    EXPECT_EQ (static_cast<double> (voix["format"]["frequence"]), demoLue.frequence);
    EXPECT_EQ (static_cast<int> (voix["format"]["bits"]), demoLue.bits);
    // The "sortie" among the settings is a separate key from the top-level "sortie", which holds
    // the output path.
    for (const auto* id : { "seuil", "frequence", "plage", "mode", "ecoute", "sortie", "mix" })
        EXPECT_TRUE (voix["reglages"].hasProperty (id)) << id;
    EXPECT_NEAR (static_cast<double> (voix["reglages"]["mix"]), 90.0, 1e-3);
    EXPECT_TRUE (voix["auto"]["texte"].toString().startsWith (u8 ("Les \xc2\xab s \xc2\xbb"))) << r.standard;
    EXPECT_TRUE (voix["auto"]["valeurs"].hasProperty ("seuil")) << r.standard;
    // Reduction is reported as a positive number of decibels, so the peak is the larger figure and
    // can't be below the mean.
    EXPECT_GT (static_cast<double> (voix["reduction"]["crete_db"]), 0.0);
    EXPECT_GE (static_cast<double> (voix["reduction"]["crete_db"]), static_cast<double> (voix["reduction"]["moyenne_db"]));

    EXPECT_FALSE (static_cast<bool> (fichiers->getReference (1)["reussi"]));
    EXPECT_TRUE (fichiers->getReference (1)["erreur"].toString().contains ("Auto")) << r.standard;
    EXPECT_TRUE (fichiers->getReference (2)["erreur"].toString().contains ("FLAC")) << r.standard;
    // Only voix.wav gained a render; the two failures must leave nothing behind.
    EXPECT_EQ (outil::contenu (dossier), juce::StringArray ({ "abime.flac", "calme.wav", "voix-sibilor.wav", "voix.wav" }));
}

struct CasConvention
{
    juce::StringArray arguments;
    int code;
    const char* surSortie; // in stdout; null: stdout stays empty
};

TEST_F (DossierEssai, HelpAndVersionGoToStdoutWithZeroAndUsageErrorsToStderrWithTwo)
{
    // The last two rows draw the line between the codes: "render" with no input is a usage error
    // and gives 2, while a well-formed command naming an absent file gives 1.
    const CasConvention cas[] = {
        { { "--help" }, 0, "usage : sibilor <commande>" },
        { { "-h" }, 0, "usage : sibilor <commande>" },
        { { "aide" }, 0, "usage : sibilor <commande>" },
        { { "--version" }, 0, "sibilor " SIBILOR_VERSION },
        { { "render", "--help" }, 0, "--dossier-sortie" },
        { { "render", "-h" }, 0, "--dossier-sortie" },
        { { "render", "--aide" }, 0, "--dossier-sortie" },
        { { "chef", "--help" }, 0, "usage : sibilor chef" },
        { { "info", "-h" }, 0, "usage : sibilor info" },
        { {}, 2, nullptr },
        { { "rendre" }, 2, nullptr },
        { { "render" }, 2, nullptr },
        { { "render", "absent.wav" }, 1, nullptr },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto r = lancerSepare (c.arguments, dossier);
        EXPECT_EQ (r.code, c.code);
        if (c.surSortie != nullptr)
            EXPECT_TRUE (r.standard.contains (c.surSortie)) << r.standard;
        else
            EXPECT_EQ (r.standard, juce::String());
    }
}

// Three files for two threads, so one is still waiting when the signal arrives. Two minutes of
// stereo each keep the renders running long enough to be caught in progress.
TEST_F (DossierEssai, CtrlCDuringABatchStopsEveryThreadAndLeavesNoFileBehind)
{
    for (const auto* nom : { "un.wav", "deux.wav", "trois.wav" })
        outil::ecrire (dossier.getChildFile (nom), outil::signalVoix (2, 48000 * 120, 48000.0), 48000.0, 16);
    const auto avant = outil::contenu (dossier);
    const auto pid = outil::lancerEnFond ({ "render", dossier.getFullPathName(), "--taches", "2" });
    // Must stop the test here: kill with a pid of 0 or -1 would signal the test's own process
    // group, or every process it may signal.
    ASSERT_GT (pid, 0);

    // Both threads are writing when the signal comes.
    auto temporaires = [this]
    {
        // Files being written are recognised by their leading dot; finished renders and inputs
        // have none.
        int n = 0;
        for (const auto& nom : outil::contenu (dossier))
            n += nom.startsWithChar ('.') ? 1 : 0;
        return n;
    };
    // Polls every 5 ms, at most 6000 times, so about 30 seconds before giving up.
    for (int attente = 0; attente < 6000 && temporaires() < 2; ++attente)
        ::usleep (5000);
    // Counted before the signal, since the files should be gone after it, but checked only after
    // waitpid, so the child is stopped and reaped even when the count is wrong.
    const auto vus = temporaires();
    ::kill (pid, SIGINT);
    int etat = 0;
    ASSERT_EQ (::waitpid (pid, &etat, 0), pid);

    EXPECT_EQ (vus, 2) << "les deux fils devaient écrire";
    // The process must die of SIGINT itself. Cleaning up and then calling exit, even with 130,
    // would make WIFSIGNALED false and fail here.
    EXPECT_TRUE (WIFSIGNALED (etat) && WTERMSIG (etat) == SIGINT) << "état " << etat;
    EXPECT_EQ (outil::contenu (dossier), avant);
}
} // namespace
