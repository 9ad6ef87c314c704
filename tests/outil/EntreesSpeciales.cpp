// The inputs an attacker or an unlucky disk offers `sibilor render`: FIFOs, links
// that loop, names that are not UTF-8, a cut RF64, an output that appears while the
// render runs, 64-bit samples. Each is run twice as a separate process: once to the
// end (exit code, the files written, a JSON summary that parses) and once
// interrupted by Ctrl-C, which must end it promptly whatever it was doing.
#include "Octets.h"
#include "Outil.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using outil::DossierEssai;
using Horloge = std::chrono::steady_clock;

// Generous: the machine running the tests is shared; the tool aims at one second.
constexpr auto finApresSignal = std::chrono::seconds (5);
constexpr auto finDuRendu = std::chrono::seconds (120);

// A missing or empty file comes back as an empty string, so a failed read surfaces in the caller's
// comparison rather than here.
std::string lireFichier (const std::string& chemin)
{
    std::ifstream flux (chemin, std::ios::binary);
    std::stringstream texte;
    texte << flux.rdbuf();
    return texte.str();
}

// What a run left: outputs (NAME-sibilor.ext) and hidden files (temporaries), as
// paths relative to `racine`, links not followed.
std::vector<std::string> laisses (const std::string& racine, const std::string& sous = {})
{
    std::vector<std::string> trouves;
    const auto dossier = sous.empty() ? racine : racine + "/" + sous;
    // A folder that cannot be opened adds nothing to the list, so it looks the same as one where
    // nothing was left.
    if (auto* d = ::opendir (dossier.c_str()))
    {
        while (const auto* e = ::readdir (d))
        {
            const std::string nom (e->d_name);
            if (nom == "." || nom == "..")
                continue;
            const auto relatif = sous.empty() ? nom : sous + "/" + nom;
            struct stat etat {};
            ::lstat ((racine + "/" + relatif).c_str(), &etat);
            // The entry was examined with lstat, so a symbolic link to a folder is not a directory
            // here and is not entered. Following a link to ".." would lead back into a folder
            // already being listed. A hidden folder is descended into, but is not listed itself.
            if (S_ISDIR (etat.st_mode))
            {
                const auto dedans = laisses (racine, relatif);
                trouves.insert (trouves.end(), dedans.begin(), dedans.end());
            }
            else if (nom[0] == '.' || nom.find ("-sibilor.") != std::string::npos)
                trouves.push_back (relatif);
        }
        ::closedir (d);
    }
    // readdir promises no order, and the result is compared element by element with the list in
    // the case table. That list must therefore be in byte order too, "caf..." before "ok...".
    std::sort (trouves.begin(), trouves.end());
    return trouves;
}

// A plain handle on a child process: copying it copies the pid, and nothing is reaped on
// destruction. Whoever starts one has to call attendre, and once only, since the pid no longer
// belongs to the child after it has been reaped.
struct Processus
{
    // The tests check that this is above zero before they use it. With -1, waitpid would accept
    // any child and kill would signal every process the user may signal.
    pid_t pid = -1;
    std::string sortie, erreurs; // the files stdout and stderr go to

    // Exit status, or -1 when it did not end within `limite` (it is then killed).
    int attendre (Horloge::duration limite) const
    {
        const auto fin = Horloge::now() + limite;
        int etat = 0;
        while (Horloge::now() < fin)
        {
            // With WNOHANG the call returns 0 while the child still runs, hence the polling. The
            // value handed back is the raw wait status, to be read with WIFEXITED and WEXITSTATUS:
            // on Linux an exit code of 1 arrives as 256.
            if (::waitpid (pid, &etat, WNOHANG) == pid)
                return etat;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &etat, 0);
        // The blocking waitpid after SIGKILL reaps the child, so no zombie outlives the test. Its
        // status is dropped, because -1 is what tells the caller that time ran out.
        return -1;
    }
};

// `sibilor render` with these arguments as bytes (a name need not be UTF-8).
Processus demarrer (const std::vector<std::string>& arguments, const std::string& journal)
{
    // The pid stays -1 until the launch below returns. Output goes to files rather than pipes, so
    // a talkative child cannot block on a full pipe while attendre merely polls.
    Processus p { -1, journal + ".sortie", journal + ".erreurs" };
    std::vector<std::string> mots { "render" };
    mots.insert (mots.end(), arguments.begin(), arguments.end());
    p.pid = outil::lancerVers (std::move (mots), p.sortie, p.erreurs);
    return p;
}

// Half a second of voice, 16-bit mono at 48 kHz, unless told otherwise.
void voix (const std::string& chemin, double secondes = 0.5, int canaux = 1)
{
    const auto n = static_cast<int> (48000 * secondes);
    outil::ecrire (juce::File (chemin), outil::signalVoix (canaux, n, 48000.0), 48000.0, 16);
}

// An RF64 file (or BW64, the same layout) whose ds64 sizes are exact, cut to
// `part` of its samples.
void rf64 (const std::string& chemin, double part, const char* nom = "RF64")
{
    const int trames = 24000;
    const auto son = outil::son (trames, 1, 2, 16, false);
    const auto fmt = outil::fmtPcm (1, 48000, 16, 2);
    // Splits a 64-bit size into two 32-bit words, the low one first as RIFF orders them. For a
    // file this small the second word is zero.
    const auto taille64 = [] (juce::int64 v)
    { return outil::Octets().petit32 (static_cast<uint32_t> (v & 0xffffffff)).petit32 (static_cast<uint32_t> (v >> 32)); };
    // The size counts what follows the RIFF size field: 4 bytes of "WAVE", 8 of ds64 header and 28
    // of ds64 body, the whole fmt chunk, then 8 of data header and the samples. The 28 are three
    // 8-byte sizes and the 4-byte table length; adding a field to ds64 means changing this sum.
    const auto riff = static_cast<juce::int64> (4 + 8 + 28 + fmt.taille() + 8 + son.taille());
    const auto ds64 = outil::morceauWav ("ds64", outil::Octets()
                                                     .suite (taille64 (riff))
                                                     .suite (taille64 (static_cast<juce::int64> (son.taille())))
                                                     .suite (taille64 (trames))
                                                     .petit32 (0));
    // In this layout 0xffffffff in a 32-bit size field sends the reader to ds64 for the true size,
    // which is why both the outer header and the data chunk carry it.
    const auto entier = outil::Octets (nom).petit32 (0xffffffff).texte ("WAVE").suite (ds64).suite (fmt).suite (
        outil::morceauWav ("data", 0xffffffff, son));
    // The data chunk comes last, so cutting from the end removes samples and leaves the headers
    // whole. With 1.0 nothing is cut; with 0.5 half the sample bytes go while ds64 still announces
    // them all.
    entier.debut (entier.taille() - static_cast<size_t> (static_cast<double> (son.taille()) * (1.0 - part))).ecrire (juce::File (chemin));
}

// Half a second of voice as 64-bit float WAV, written byte by byte (the framework
// writes no such file).
void flottant64 (const std::string& chemin)
{
    const auto signal = outil::signalVoix (1, 24000, 48000.0);
    std::string echantillons;
    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        const double x = signal.getSample (0, i);
        char octets[8];
        std::memcpy (octets, &x, sizeof (x));
        // The length is passed explicitly because a double often contains zero bytes, which would
        // end a C string early.
        echantillons.append (octets, sizeof (octets));
    }
    // Format 3 is IEEE float in the WAV standard. The rest must agree with it: one channel, 48000
    // Hz, 384000 bytes per second, 8 bytes per frame, 64 bits per sample.
    const auto fmt = outil::morceauWav ("fmt ", outil::Octets().petit16 (3).petit16 (1).petit32 (48000).petit32 (48000 * 8).petit16 (8).petit16 (64));
    outil::wav ({ fmt, outil::morceauWav ("data", outil::Octets().texte (echantillons)) }).ecrire (juce::File (chemin));
}

// The byte e9 is an accented e in Latin-1. In UTF-8 it opens a three-byte sequence, so followed by
// "-" or "." it is invalid.
const std::string latin1 = "caf\xe9";
const std::string marque = "apparu pendant le rendu";

// The preparation is called twice per case, in two separate folders, so it must build its paths
// from the folder it receives and keep no state between calls.
struct Cas
{
    const char* nom;
    // Makes the inputs in the folder given, returns the arguments after `render`.
    std::function<std::vector<std::string> (const std::string&)> preparer;
    int code;
    std::vector<std::string> laisses; // outputs there after a whole run, relative
    // Inputs that failed count as well: the FIFO cases expect two entries for a single output.
    int fichiersJson;                 // files in the summary
    // During the run, or null.
    std::function<void (const std::string&)> pendant = nullptr;
};

TEST_F (DossierEssai, SpecialInputsFailAloneOrRenderAndCtrlCEndsEveryRunPromptly)
{
    const std::vector<Cas> cas {
        { "un FIFO dans un dossier",
          [] (const std::string& d)
          {
              // Nobody ever writes to the FIFO created next, and a plain open for reading would
              // wait for a writer forever. The case expects its neighbour to be rendered all the
              // same, with exit code 1 for the batch.
              voix (d + "/a.wav");
              ::mkfifo ((d + "/b.wav").c_str(), 0666);
              return std::vector<std::string> { d, "--taches", "2", "--json" };
          },
          1, { "a-sibilor.wav" }, 2 },
        { "un FIFO nommé sur la ligne de commande",
          [] (const std::string& d)
          {
              voix (d + "/a.wav");
              ::mkfifo ((d + "/b.wav").c_str(), 0666);
              return std::vector<std::string> { d + "/a.wav", d + "/b.wav", "--json" };
          },
          1, { "a-sibilor.wav" }, 2 },
        { "un lien vers le dossier parent",
          [] (const std::string& d)
          {
              ::mkdir ((d + "/a").c_str(), 0777);
              ::mkdir ((d + "/a/sub").c_str(), 0777);
              voix (d + "/a/x.wav");
              ::symlink ("..", (d + "/a/sub/loop").c_str());
              // Through the link the same sound is also reachable as a/sub/loop/x.wav. A summary
              // of one file shows that it was taken once.
              return std::vector<std::string> { d + "/a", "--recursif", "--json" };
          },
          0, { "a/x-sibilor.wav" }, 1 },
        { "deux liens vers le dossier lui-même",
          [] (const std::string& d)
          {
              ::mkdir ((d + "/b").c_str(), 0777);
              voix (d + "/b/x.wav");
              ::symlink (".", (d + "/b/l1").c_str());
              ::symlink (".", (d + "/b/l2").c_str());
              // Two links to the folder itself double the number of paths at each level, 2, 4, 8
              // and so on, so a walk that followed them would blow up long before any path became
              // too long.
              return std::vector<std::string> { d + "/b", "--recursif", "--json" };
          },
          0, { "b/x-sibilor.wav" }, 1 },
        { "un nom en Latin-1 dans un dossier",
          [] (const std::string& d)
          {
              voix (d + "/ok.wav");
              // The sound is written under an ASCII name and then renamed with raw bytes, because
              // juce::File works on text and cannot carry the lone Latin-1 byte.
              voix (d + "/tmp.wav");
              ::rename ((d + "/tmp.wav").c_str(), (d + "/" + latin1 + ".wav").c_str());
              return std::vector<std::string> { d, "--json" };
          },
          0, { latin1 + "-sibilor.wav", "ok-sibilor.wav" }, 2 },
        { "un nom en Latin-1 nommé sur la ligne de commande",
          [] (const std::string& d)
          {
              voix (d + "/tmp.wav");
              ::rename ((d + "/tmp.wav").c_str(), (d + "/" + latin1 + ".wav").c_str());
              return std::vector<std::string> { d + "/" + latin1 + ".wav", "--json" };
          },
          0, { latin1 + "-sibilor.wav" }, 1 },
        { "un RF64 entier",
          [] (const std::string& d)
          {
              rf64 (d + "/r.wav", 1.0);
              return std::vector<std::string> { d + "/r.wav", "--json" };
          },
          0, { "r-sibilor.wav" }, 1 },
        { "un BW64 entier",
          [] (const std::string& d)
          {
              rf64 (d + "/r.wav", 1.0, "BW64");
              return std::vector<std::string> { d + "/r.wav", "--json" };
          },
          0, { "r-sibilor.wav" }, 1 },
        { "un RF64 coupé à la moitié de ses données",
          [] (const std::string& d)
          {
              rf64 (d + "/r.wav", 0.5);
              return std::vector<std::string> { d + "/r.wav", "--json" };
          },
          1, {}, 1 },
        { "un WAV flottant 64 bits dans un lot",
          [] (const std::string& d)
          {
              voix (d + "/a.wav");
              flottant64 (d + "/d.wav");
              return std::vector<std::string> { d, "--json" };
          },
          0, { "a-sibilor.wav", "d-sibilor.wav" }, 2 },
        { "une sortie qui apparaît pendant le rendu",
          [] (const std::string& d)
          {
              // Two minutes of stereo keep the render busy long enough for the callback below to
              // see the temporary file and take the output's name first.
              voix (d + "/voix.wav", 120.0, 2);
              return std::vector<std::string> { d + "/voix.wav", "--json" };
          },
          1, { "voix-sibilor.wav" }, 1,
          [] (const std::string& d)
          {
              // Once the render writes its temporary file, the output's name is taken.
              for (int attente = 0; attente < 20000; ++attente)
              {
                  const auto vus = laisses (d);
                  if (std::any_of (vus.begin(), vus.end(), [] (const std::string& n) { return n[0] == '.'; }))
                      break;
                  std::this_thread::sleep_for (std::chrono::milliseconds (1));
              }
              // The stream is a temporary, closed at the end of this statement, so the text is in
              // the file before the test goes back to waiting for the render.
              std::ofstream (d + "/voix-sibilor.wav", std::ios::binary) << marque;
          } },
    };

    const auto racine = dossier.getFullPathName().toStdString();
    int numero = 0;
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        // A numbered folder per case, with one subfolder per run, keeps the second run from
        // meeting the first one's outputs.
        const auto ici = racine + "/" + std::to_string (++numero);
        ::mkdir (ici.c_str(), 0777);
        ::mkdir ((ici + "/complet").c_str(), 0777);
        ::mkdir ((ici + "/interrompu").c_str(), 0777);

        // To the end.
        const auto complet = ici + "/complet";
        // The same path serves as folder and as journal prefix: the logs become complet.sortie and
        // complet.erreurs beside the folder, where neither a render of the folder nor laisses will
        // find them.
        const auto tache = demarrer (c.preparer (complet), ici + "/complet");
        ASSERT_GT (tache.pid, 0);
        // This runs in the test's own thread while the child works, so it has to come before the
        // wait.
        if (c.pendant)
            c.pendant (complet);
        const auto etat = tache.attendre (finDuRendu);
        const auto erreurs = lireFichier (tache.erreurs);
        ASSERT_NE (etat, -1) << "le rendu ne finit pas";
        EXPECT_TRUE (WIFEXITED (etat)) << "état " << etat;
        EXPECT_EQ (WEXITSTATUS (etat), c.code) << erreurs;
        EXPECT_EQ (laisses (complet), c.laisses) << erreurs;
        if (c.pendant)
        {
            // The render must give up with exit code 1 rather than replace a file that was not
            // there when it started.
            EXPECT_EQ (lireFichier (complet + "/voix-sibilor.wav"), marque);
        }

        const auto sortie = lireFichier (tache.sortie);
        // Checked on the raw bytes, before juce::String gets to convert them. It matters most for
        // the Latin-1 cases, whose names cannot be copied into the JSON as they are.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (sortie.c_str(), static_cast<int> (sortie.size())));
        juce::var resume;
        const auto lu = juce::JSON::parse (juce::String::fromUTF8 (sortie.c_str()), resume);
        EXPECT_TRUE (lu.wasOk()) << lu.getErrorMessage() << "\n" << sortie;
        ASSERT_TRUE (resume["fichiers"].isArray()) << sortie;
        EXPECT_EQ (resume["fichiers"].size(), c.fichiersJson) << sortie;

        // Interrupted: Ctrl-C once the tool is under way, whatever it is doing.
        const auto interrompu = ici + "/interrompu";
        const auto autre = demarrer (c.preparer (interrompu), ici + "/interrompu");
        ASSERT_GT (autre.pid, 0);
        // Short cases may be over by now. The child has not been waited for, so its pid is still
        // its own and the signal does no harm; that is also why the status is only compared with
        // -1 and finished outputs are accepted.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        ::kill (autre.pid, SIGINT);
        const auto avant = Horloge::now();
        const auto fin = autre.attendre (finApresSignal);
        EXPECT_NE (fin, -1) << "toujours en marche " << std::chrono::duration<double> (Horloge::now() - avant).count()
                            << " s après Ctrl-C";
        for (const auto& n : laisses (interrompu))
            EXPECT_NE (n[0], '.') << "fichier temporaire laissé : " << n;
    }
}

TEST_F (DossierEssai, NamesThatAreNotUtf8AreShownEscapedInMessages)
{
    const auto d = dossier.getFullPathName().toStdString();
    const auto nom = d + "/" + latin1 + ".wav";
    // Text instead of sound makes the render fail, which is what brings the file's name into an
    // error message.
    outil::Octets ("pas du son").ecrire (dossier.getChildFile ("tmp.wav"));
    ::rename ((d + "/tmp.wav").c_str(), nom.c_str());
    const auto tache = demarrer ({ nom }, d + "/journal");
    ASSERT_GT (tache.pid, 0);
    const auto etat = tache.attendre (finDuRendu);
    EXPECT_TRUE (WIFEXITED (etat) && WEXITSTATUS (etat) == 1) << "état " << etat;
    const auto erreurs = lireFichier (tache.erreurs);
    // The doubled backslash makes the test look for four visible characters, a backslash, x, e and
    // 9, in place of the raw byte.
    EXPECT_NE (erreurs.find ("caf\\xe9.wav"), std::string::npos) << erreurs;
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (erreurs.c_str(), static_cast<int> (erreurs.size()))) << erreurs;
}
} // namespace
