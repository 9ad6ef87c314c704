/*
 * Starts the sibilor program for the tests and produces or reads back the audio files they feed
 * it. A foreground run goes through essai::lancer; a background run is spawned by lancerVers, to
 * which lancerEnFond hands its arguments as UTF-8 bytes. Writing and reading share one format
 * manager, so a file is written and read by the same codecs. The fixture creates its folder before
 * the test body and deletes it afterwards.
 */
#include "Outil.h"

#include <cmath>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace outil
{
Resultat lancer (const juce::StringArray& arguments, const juce::File& dossier, int flux)
{
    juce::StringArray ligne { SIBILOR_OUTIL };
    ligne.addArray (arguments);
    return essai::lancer (ligne, flux, 60000, dossier);
}

namespace
{
juce::AudioFormatManager& formats()
{
    struct Formats : juce::AudioFormatManager
    {
        Formats() { registerBasicFormats(); }
    };
    static Formats gestionnaire;
    return gestionnaire;
}
} // namespace

pid_t lancerVers (std::vector<std::string> arguments, const std::string& sortie, const std::string& erreurs)
{
    // Inserted before any pointer is taken: a later insertion could move the strings and leave
    // argv dangling.
    arguments.insert (arguments.begin(), SIBILOR_OUTIL);
    std::vector<char*> argv;
    for (auto& m : arguments)
        argv.push_back (m.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn returns an error number, not -1, and uses argv[0] as a path without searching
    // PATH. The child is not waited for here.
    const auto lance = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    return lance ? pid : -1;
}

pid_t lancerEnFond (const juce::StringArray& arguments)
{
    std::vector<std::string> mots;
    for (const auto& a : arguments)
        mots.push_back (a.toStdString());
    return lancerVers (std::move (mots), "/dev/null", "/dev/null");
}

void ecrire (const juce::File& fichier, const juce::AudioBuffer<float>& echantillons, double frequence, int bits)
{
    auto* format = formats().findFormatForFileExtension (fichier.getFileExtension());
    ASSERT_NE (format, nullptr) << fichier.getFullPathName();
    // FileOutputStream continues at the end of an existing file, so an old file would stay in
    // front of the new data.
    fichier.deleteFile();
    auto flux = std::make_unique<juce::FileOutputStream> (fichier);
    ASSERT_TRUE (flux->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> ecrivain (format->createWriterFor (
        flux.get(), frequence, static_cast<unsigned int> (echantillons.getNumChannels()), bits, {}, 0));
    ASSERT_NE (ecrivain, nullptr) << fichier.getFullPathName() << " en " << bits << " bits";
    // The writer owns the stream only once it has been created; until then flux must keep it, or a
    // refused format would leak it.
    flux.release();
    // The writer is destroyed on return, which completes the header, so the caller can read the
    // file at once.
    ASSERT_TRUE (ecrivain->writeFromAudioSampleBuffer (echantillons, 0, echantillons.getNumSamples()));
}

Audio lire (const juce::File& fichier)
{
    Audio a;
    std::unique_ptr<juce::AudioFormatReader> lecteur (formats().createReaderFor (fichier));
    // ASSERT needs a void function; the failure is recorded and an Audio without channels or
    // samples is returned.
    EXPECT_NE (lecteur, nullptr) << fichier.getFullPathName();
    if (lecteur == nullptr)
        return a;
    a.frequence = lecteur->sampleRate;
    a.bits = static_cast<int> (lecteur->bitsPerSample);
    a.format = lecteur->getFormatName();
    a.echantillons.setSize (static_cast<int> (lecteur->numChannels), static_cast<int> (lecteur->lengthInSamples));
    lecteur->read (&a.echantillons, 0, a.echantillons.getNumSamples(), 0, true, true);
    return a;
}

juce::AudioBuffer<float> signalVoix (int canaux, int n, double frequence, juce::int64 graine)
{
    juce::AudioBuffer<float> b (canaux, n);
    juce::Random hasard (graine);
    // At 48 kHz this is 7200: samples 0 to 7199 are voiced, 7200 to 14399 hiss, and so on.
    const auto troncon = static_cast<int> (0.15 * frequence);
    float precedent = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto t = static_cast<double> (i) / frequence;
        float x = 0.0f;
        if ((i / troncon) % 2 == 0)
        {
            // The amplitudes add up to at most 0.735, so integer formats do not clip.
            for (int h = 1; h <= 6; ++h)
                x += static_cast<float> (0.3 / h * std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * h * t));
        }
        else
        {
            const auto bruit = hasard.nextFloat() * 2.0f - 1.0f;
            x = 0.35f * (bruit - precedent); // first difference: energy mostly above 5 kHz
            precedent = bruit;
        }
        for (int c = 0; c < canaux; ++c)
            b.setSample (c, i, x * (c == 0 ? 1.0f : 0.8f));
    }
    return b;
}

juce::StringArray contenu (const juce::File& dossier)
{
    // Hidden files included: a temporary file left behind is a half-written output.
    juce::StringArray noms;
    for (const auto& f : dossier.findChildFiles (juce::File::findFilesAndDirectories, false))
        noms.add (f.getFileName());
    noms.sort (false);
    return noms;
}

void DossierEssai::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised test names contain '/', which would otherwise be taken as a subfolder.
    const auto nom = juce::String ("sibilor-outil-") + info->name() + "-" + juce::String (::getpid());
    dossier = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile (nom.replaceCharacter ('/', '_'), {}, false);
    ASSERT_TRUE (dossier.createDirectory().wasOk());
}

void DossierEssai::TearDown()
{
    dossier.deleteRecursively();
}
} // namespace outil
