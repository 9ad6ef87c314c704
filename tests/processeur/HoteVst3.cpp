// The built VST3 bundle, loaded and driven the way a host drives it.
#include "HotePlugin.h"
#include "Signaux.h"
#include "dsp/MoteurSifflantes.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace
{
// Runs the message loop for 100 ms, so that messages posted while the plug-in was being prepared
// can be delivered before the caller reads the result.
void laisserLesMessagesPasser()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

// Processes `entree` through the hosted instance in blocks of `tailleBloc` samples.
juce::AudioBuffer<float> traiterParBlocs (juce::AudioPluginInstance& instance, juce::AudioBuffer<float> entree, int tailleBloc)
{
    // entree was taken by value: it is overwritten block by block and returned, while the caller's
    // buffer stays as the reference.
    juce::MidiBuffer midi;
    for (int debut = 0; debut < entree.getNumSamples(); debut += tailleBloc)
    {
        // The last block may be shorter: 8000 samples in blocks of 512 make 15 full ones and one
        // of 320.
        const auto n = juce::jmin (tailleBloc, entree.getNumSamples() - debut);
        juce::AudioBuffer<float> bloc (entree.getArrayOfWritePointers(), entree.getNumChannels(), debut, n);
        instance.processBlock (bloc, midi);
    }
    return entree;
}

// The names in the component's program lists, read the way a VST3 host reads them.
// JUCE's own hosting shows no program list for a single program, so it is asked of
// the component itself.
juce::StringArray nomsDesProgrammes (juce::AudioPluginInstance& instance)
{
    // getExtensions calls back the visit method that fits the instance's format. For anything but
    // a VST3 composant stays null, and the list of names comes back empty.
    struct Visiteur : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { composant = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* composant = nullptr;
    } visiteur;
    instance.getExtensions (visiteur);

    juce::StringArray noms;
    Steinberg::Vst::IUnitInfo* unites = nullptr;
    if (visiteur.composant == nullptr
        || visiteur.composant->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&unites)) != Steinberg::kResultOk
        || unites == nullptr)
        return noms;

    for (Steinberg::int32 l = 0; l < unites->getProgramListCount(); ++l)
    {
        Steinberg::Vst::ProgramListInfo liste {};
        if (unites->getProgramListInfo (l, liste) != Steinberg::kResultOk)
            continue;
        for (Steinberg::int32 k = 0; k < liste.programCount; ++k)
        {
            Steinberg::Vst::String128 nom {};
            // String128 holds UTF-16 text; the cast only changes the pointer to JUCE's own 16-bit
            // character type, and the String then makes its copy.
            if (unites->getProgramName (liste.id, k, nom) == Steinberg::kResultOk)
                noms.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (nom))));
        }
    }
    // Gives back the reference that the successful queryInterface added.
    unites->release();
    return noms;
}

struct ParametreAttendu
{
    const char* id;
    const char* nom;
    const char* unite;
    const char* texteDefaut;
};

// In the order in which the plug-in declares them: the identity test compares row i with the
// hosted parameter i.
const ParametreAttendu parametresAttendus[] = {
    { "seuil", "Threshold", "dB", "-20.0" },
    { "frequence", "Frequency", "Hz", "6000" },
    { "plage", "Range", "dB", "8.0" },
    { "mode", "Mode", "", "Split" },
    { "ecoute", "Listen", "", "Off" },
    { "sortie", "Output", "dB", "0.0" },
    { "mix", "Mix", "%", "100" },
};
} // namespace

TEST (HoteVst3, LIdentiteEtLesSeptParametresSontCeuxQueVoitLHote)
{
    auto instance = hote::chargerVst3();
    ASSERT_NE (instance, nullptr);
    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.name, "Sibilor");
    EXPECT_EQ (description.manufacturerName, "Velmora");
    EXPECT_EQ (description.version, SIBILOR_VERSION);
    EXPECT_EQ (description.category, "Fx|Dynamics");
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Entree");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Sortie");

    // The VST3 wrapper appends its own bypass parameter after ours.
    const auto& liste = instance->getParameters();
    // Fatal, because the eighth entry is read by index just below.
    ASSERT_EQ (liste.size(), 8);
    EXPECT_EQ (instance->getBypassParameter(), liste[7]);

    for (int i = 0; i < 7; ++i)
    {
        const auto& attendu = parametresAttendus[i];
        SCOPED_TRACE (attendu.id);
        // Only the hosted parameter class has getParameterID, hence the cast.
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (liste[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), hote::idVst3 (attendu.id));
        EXPECT_EQ (p->getName (100), attendu.nom);
        EXPECT_EQ (p->getLabel(), attendu.unite);
        EXPECT_EQ (p->getCurrentValueAsText(), attendu.texteDefaut);
        EXPECT_TRUE (p->isAutomatable());
    }
}

// An empty name shows as a blank entry in the host's program menu.
TEST (HoteVst3, LeProgrammeUniquePorteLeNomSibilor)
{
    auto instance = hote::chargerVst3();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (nomsDesProgrammes (*instance), juce::StringArray { "Sibilor" });
}

TEST (HoteVst3, LesTextesDesValeursSuiventLeurFormat)
{
    auto instance = hote::chargerVst3();
    ASSERT_NE (instance, nullptr);

    // Values are written in their own unit, with the range that turns them into the 0 to 1 a host
    // passes.
    struct Cas
    {
        const char* id;
        float brut;
        float minimum, maximum;
        const char* texte;
    };
    const Cas cas[] = {
        { "sortie", 0.1f, -12.0f, 12.0f, "+0.1" },
        { "sortie", 0.0f, -12.0f, 12.0f, "0.0" },
        { "sortie", -0.1f, -12.0f, 12.0f, "-0.1" },
        { "sortie", 12.0f, -12.0f, 12.0f, "+12.0" },
        { "seuil", -50.0f, -50.0f, 0.0f, "-50.0" },
        { "seuil", 0.0f, -50.0f, 0.0f, "0.0" },
        { "plage", 20.0f, 0.0f, 20.0f, "20.0" },
        { "mix", 37.0f, 0.0f, 100.0f, "37" },
        { "mode", 1.0f, 0.0f, 1.0f, "Wide" },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.brut));
        auto* p = hote::parametre (*instance, c.id);
        ASSERT_NE (p, nullptr);
        // For an output of 0.1 dB this is (0.1 + 12) / 24, about 0.504. The formula is linear, so
        // it suits only parameters without skew. The table also fixes the sign: an output above
        // zero gets a plus, zero gets none, and the range setting shows 20.0 without one.
        EXPECT_EQ (p->getText ((c.brut - c.minimum) / (c.maximum - c.minimum), 40), c.texte);
    }

    // Frequency is skewed: the host's middle is the geometric centre of 2 to 12 kHz.
    auto* frequence = hote::parametre (*instance, "frequence");
    ASSERT_NE (frequence, nullptr);
    // The square root of 2000 x 12000 is about 4898.98, shown as 4899.
    EXPECT_EQ (frequence->getText (0.5f, 40), "4899");
    // JUCE's skew is a power curve and not a logarithm. Placing 4899 Hz at 0.5 takes an exponent
    // of ln 0.5 / ln 0.2899, about 0.56. The default of 6000 Hz lies at 0.4 of the span, and 0.4
    // to the power 0.56 is about 0.599; a logarithmic scale would give 0.613.
    EXPECT_NEAR (frequence->getDefaultValue(), 0.599f, 0.001f);
}

TEST (HoteVst3, LaLatenceSuitLaFrequenceDEchantillonnage)
{
    auto instance = hote::chargerVst3();
    ASSERT_NE (instance, nullptr);
    // Each latency is 1.5 ms in whole samples: 44100 x 0.0015 = 66.15 gives 66. The return to
    // 44100 at the end shows that the figure also goes down again on the same instance.
    const std::pair<double, int> cas[] = { { 44100.0, 66 }, { 48000.0, 72 }, { 96000.0, 144 }, { 44100.0, 66 } };
    for (const auto& [frequence, latence] : cas)
    {
        ASSERT_TRUE (hote::preparer (*instance, 2, frequence, 512));
        // The new latency is read only after the message loop has run, since the host side may
        // learn of it through a message.
        laisserLesMessagesPasser();
        EXPECT_EQ (instance->getLatencySamples(), latence) << frequence;
        instance->releaseResources();
    }
}

TEST (HoteVst3, SeulesLesDispositionsMonoEtStereoSontAcceptees)
{
    auto instance = hote::chargerVst3();
    ASSERT_NE (instance, nullptr);
    using Ensemble = juce::AudioChannelSet;
    const struct
    {
        Ensemble entree, sortie;
        bool accepte;
    } cas[] = {
        { Ensemble::mono(), Ensemble::mono(), true },
        { Ensemble::stereo(), Ensemble::stereo(), true },
        { Ensemble::mono(), Ensemble::stereo(), false },
        { Ensemble::stereo(), Ensemble::mono(), false },
        { Ensemble::quadraphonic(), Ensemble::quadraphonic(), false },
        { Ensemble::create5point1(), Ensemble::create5point1(), false },
    };
    for (const auto& c : cas)
    {
        juce::AudioProcessor::BusesLayout disposition;
        disposition.inputBuses.add (c.entree);
        disposition.outputBuses.add (c.sortie);
        // Only asks whether the layout would do and does not apply it, so one instance serves all
        // the rows.
        EXPECT_EQ (instance->checkBusesLayoutSupported (disposition), c.accepte)
            << c.entree.getDescription() << " → " << c.sortie.getDescription();
    }
}

TEST (HoteVst3, UnBlocStereoDe3000EchantillonsEgaleLeMoteurEnUneFois)
{
    constexpr double frequence = 48000.0;
    // The block size is announced as 3000 here and in preparer, so that the whole signal may go
    // through in a single call.
    auto instance = hote::chargerVst3 (frequence, 3000);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (hote::preparer (*instance, 2, frequence, 3000));

    const auto entree = signaux::voix (2, 3000, frequence);
    const auto hote = traiterParBlocs (*instance, entree, 3000);

    auto attendu = entree;
    MoteurSifflantes moteur;
    moteur.preparer (frequence);
    // The engine runs with default-constructed Reglages, so the comparison also requires the
    // plug-in's default parameters to mean the same settings.
    moteur.traiter (attendu.getArrayOfWritePointers(), 2, 3000, Reglages {}, nullptr, nullptr, nullptr);

    EXPECT_EQ (signaux::ecartMax (hote, attendu), 0.0f);
    // Without this, an engine and a plug-in that both merely delayed the sound would agree and
    // pass.
    EXPECT_GT (signaux::ecartMax (hote, signaux::retarde (entree, 72)), 1e-3f) << "the default settings must de-ess this voice";
}

TEST (HoteVst3, ReglagesNeutresEtContournementRendentLEntreeRetardee)
{
    constexpr double frequence = 44100.0;
    for (const bool contourne : { false, true })
    {
        for (const int canaux : { 1, 2 })
        {
            SCOPED_TRACE ((contourne ? "bypass, " : "neutral, ") + juce::String (canaux) + " channel(s)");
            // A new instance for each combination, so that neither a setting nor the tail of the
            // previous signal carries over.
            auto instance = hote::chargerVst3 (frequence, 512);
            ASSERT_NE (instance, nullptr);
            ASSERT_TRUE (hote::preparer (*instance, canaux, frequence, 512));
            // Two ways to the same result: bypass, or a range of zero with the processing still
            // running. Bypass must keep the delay, or the sound would shift against the other
            // tracks when a host switches it.
            if (contourne)
                instance->getBypassParameter()->setValueNotifyingHost (1.0f);
            else
                hote::parametre (*instance, "plage")->setValueNotifyingHost (0.0f);

            const auto entree = signaux::voix (canaux, 8000, frequence);
            const auto sortie = traiterParBlocs (*instance, entree, 512);
            // 66 samples is the latency at 44.1 kHz, and the match must be exact in mono and in
            // stereo.
            EXPECT_EQ (signaux::ecartMax (sortie, signaux::retarde (entree, 66)), 0.0f);
        }
    }
}
