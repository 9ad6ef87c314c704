// The audio callbacks never allocate, free or lock: a host-like audio thread runs
// processBlock and processBlockBypassed under the detector through every path
// (mono and stereo, odd and large blocks, extra channels, cleared buffers, bad
// samples, settings moving on another thread, Auto listening).
#include "Detecteur.h"
#include "processor/SibilorProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Starts Auto's capture when the Auto engine offers it, so its audio path runs too.
template <typename A>
auto demarrerAuto (A& a, int) -> decltype (a.demarrer(), void())
{
    a.demarrer();
}
template <typename A>
void demarrerAuto (A&, long)
{
}

struct Bloc
{
    int canauxTampon;
    int taille;
    bool contourne;
    enum Contenu { voix, sifflante, marqueVide, nan, infini } contenu;
};

void remplir (juce::AudioBuffer<float>& tampon, const Bloc& b, int64_t& numero)
{
    tampon.setSize (b.canauxTampon, b.taille, false, false, true);
    if (b.contenu == Bloc::marqueVide)
    {
        tampon.clear();
        return;
    }
    juce::Random aleatoire (numero);
    for (int c = 0; c < b.canauxTampon; ++c)
    {
        auto* x = tampon.getWritePointer (c);
        for (int k = 0; k < b.taille; ++k)
        {
            const auto n = static_cast<float> (numero + k);
            x[k] = b.contenu == Bloc::sifflante ? 0.6f * (aleatoire.nextFloat() * 2.0f - 1.0f) : 0.3f * std::sin (0.02f * n);
        }
        if (b.contenu == Bloc::nan)
            x[b.taille / 2] = std::numeric_limits<float>::quiet_NaN();
        if (b.contenu == Bloc::infini)
            x[b.taille / 3] = -std::numeric_limits<float>::infinity();
    }
    numero += b.taille;
}

// Every kind of block, for a processor whose main buses have `canaux` channels.
std::vector<Bloc> programme (int canaux)
{
    std::vector<Bloc> blocs;
    for (const auto contourne : { false, true })
        for (const auto taille : { 1, 17, 64, 512, 1000, 1024, 1025, 3001, 4096, 8192 })
            for (const auto contenu : { Bloc::voix, Bloc::sifflante, Bloc::marqueVide, Bloc::nan, Bloc::infini })
                for (const auto extra : { 0, 2 })
                    blocs.push_back ({ canaux + extra, taille, contourne, contenu });
    // Fewer channels than processed, and an empty block: left alone.
    blocs.push_back ({ canaux - 1, 256, false, Bloc::voix });
    blocs.push_back ({ canaux, 0, false, Bloc::voix });
    return blocs;
}

std::string decrire (const Bloc& b)
{
    return std::to_string (b.canauxTampon) + " canal(aux), " + std::to_string (b.taille) + " échantillons"
           + (b.contourne ? ", contourné" : "") + ", contenu " + std::to_string (static_cast<int> (b.contenu));
}
} // namespace

TEST (TempsReel, DetectorCatchesWhatItWatches)
{
    detecteur::remettreAZero();
    {
        detecteur::DansBloc bloc;
        // Through a volatile pointer, so the optimiser cannot drop the pair.
        int* volatile p = new int (3);
        delete p;
    }
    auto c = detecteur::constat();
    EXPECT_EQ (c.allocations, 1);
    EXPECT_EQ (c.liberations, 1);
    EXPECT_EQ (c.taillePremiere, sizeof (int));

    if (! detecteur::allocateurSurveille())
        GTEST_SKIP() << "malloc and mutex locks are not interposed on this platform";
    detecteur::remettreAZero();
    std::mutex verrou;
    {
        detecteur::DansBloc bloc;
        juce::HeapBlock<float> tas (100); // the framework's buffers use malloc directly
        float* volatile puits = tas.get();
        static_cast<void> (puits);
        std::lock_guard<std::mutex> garde (verrou);
    }
    c = detecteur::constat();
    EXPECT_GE (c.allocations, 1);
    EXPECT_GE (c.liberations, 1);
    EXPECT_EQ (c.verrous, 1);

    // Another thread is never counted.
    detecteur::remettreAZero();
    std::thread ([]
    {
        int* volatile p = new int (4);
        delete p;
    }).join();
    EXPECT_EQ (detecteur::constat().allocations, 0);
}

namespace
{
// Runs every kind of block three times through a prepared processor on a host-like
// audio thread, each block under the detector, while settings move on another thread
// and `pendant` runs on this (the message) thread until the audio is done. `pause`
// spaces the blocks out, so that the message thread has time to do its part.
void verifierBlocs (SibilorProcessor& processeur, int canaux, const std::function<void (const std::atomic<bool>&)>& pendant,
                    std::chrono::microseconds pause = {})
{
    demarrerAuto (processeur.autoReglage(), 0);

    // Every buffer is sized before the audio thread starts, as a host does.
    const auto blocs = programme (canaux);
    std::vector<juce::AudioBuffer<float>> tampons (blocs.size());
    int64_t numero = 0;
    for (size_t i = 0; i < blocs.size(); ++i)
        remplir (tampons[i], blocs[i], numero);

    // Settings move on another thread all along, as automation and the link do.
    std::atomic<bool> fini { false };
    std::atomic<bool> audioFini { false };
    std::thread automation ([&]
    {
        juce::Random aleatoire (7);
        while (! fini.load())
        {
            for (auto* p : processeur.getParameters())
                p->setValueNotifyingHost (aleatoire.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::vector<detecteur::Constat> constats (blocs.size());
    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        for (int tour = 0; tour < 3; ++tour)
        {
            for (size_t i = 0; i < blocs.size(); ++i)
            {
                juce::AudioBuffer<float> vue (tampons[i].getArrayOfWritePointers(), tampons[i].getNumChannels(),
                                              tampons[i].getNumSamples());
                if (blocs[i].contenu == Bloc::marqueVide)
                    vue.clear();
                // Only this thread is ever flagged, so the counts are this block's.
                detecteur::remettreAZero();
                {
                    detecteur::DansBloc surveille;
                    if (blocs[i].contourne)
                        processeur.processBlockBypassed (vue, midi);
                    else
                        processeur.processBlock (vue, midi);
                }
                const auto c = detecteur::constat();
                if (pause.count() > 0)
                    std::this_thread::sleep_for (pause);
                constats[i].allocations += c.allocations;
                constats[i].liberations += c.liberations;
                constats[i].verrous += c.verrous;
                if (constats[i].taillePremiere == 0)
                    constats[i].taillePremiere = c.taillePremiere;
            }
        }
        audioFini = true;
    });
    if (pendant)
        pendant (audioFini);
    audio.join();
    fini = true;
    automation.join();

    for (size_t i = 0; i < blocs.size(); ++i)
    {
        EXPECT_EQ (constats[i].allocations, 0) << decrire (blocs[i]) << " (first size " << constats[i].taillePremiere << ")";
        EXPECT_EQ (constats[i].liberations, 0) << decrire (blocs[i]);
        EXPECT_EQ (constats[i].verrous, 0) << decrire (blocs[i]);
    }
    EXPECT_GT (processeur.flux().positionHistorique(), 0);
}

void preparer (SibilorProcessor& processeur, int canaux, double fs)
{
    const auto ensemble = juce::AudioChannelSet::canonicalChannelSet (canaux);
    juce::AudioProcessor::BusesLayout disposition;
    disposition.inputBuses.add (ensemble);
    disposition.outputBuses.add (ensemble);
    ASSERT_TRUE (processeur.setBusesLayout (disposition));
    processeur.setRateAndBufferSizeDetails (fs, 4096);
    processeur.prepareToPlay (fs, 4096);
}
} // namespace

TEST (TempsReel, AudioCallbacksNeitherAllocateNorFreeNorLock)
{
    struct Cas
    {
        int canaux;
        double fs;
    };
    for (const auto& cas : { Cas { 2, 48000.0 }, Cas { 1, 44100.0 } })
    {
        SibilorProcessor processeur;
        preparer (processeur, cas.canaux, cas.fs);
        verifierBlocs (processeur, cas.canaux, {});
    }
}

TEST (TempsReel, AudioCallbacksStayCleanWithTheEditorOpenAndTicking)
{
    SibilorProcessor processeur;
    preparer (processeur, 2, 48000.0);
    std::unique_ptr<juce::AudioProcessorEditor> editeur (processeur.createEditorIfNeeded());
    ASSERT_NE (editeur, nullptr);
    int peintures = 0;
    verifierBlocs (processeur, 2, [&] (const std::atomic<bool>& audioFini)
    {
        // For as long as the audio plays, the message thread runs the editor's timer and
        // paints the whole window as a repaint would (the window's own tests put it on
        // a screen; here no display is needed).
        while (! audioFini.load())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            editeur->createComponentSnapshot (editeur->getLocalBounds());
            ++peintures;
        }
    }, std::chrono::microseconds (1000));
    // One whole paint can outlast the audio in a sanitizer build: what must hold is
    // that the editor ticked and painted while the audio played.
    EXPECT_GE (peintures, 1) << "the editor had time to tick while the audio played";
}
