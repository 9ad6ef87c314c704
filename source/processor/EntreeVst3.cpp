// The VST3 bundle's entry point, in front of the framework's. The framework's wrapper
// reads the trailer it appends to the component's state without checking it (see
// EtatVst3.h), before any of our code runs. This factory is the wrapper's own, except
// that the audio component it makes is wrapped: the wrapper's component does all the
// work, and the state it is given has been checked first. The wrapper's entry point is
// compiled under another name (CMakeLists.txt), so no file of the framework is changed.
// Compiled into the VST3 bundle only.
#include "processor/EtatVst3.h"

// COM-style interfaces: an object goes through release(), never through a delete of a
// base pointer, so their destructors are not virtual; and the SDK's headers shadow
// names. Both warnings are about the SDK's design, for the SDK and the classes here.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>
#pragma GCC diagnostic pop

#include <atomic>
#include <cstring>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory_cadre_sibilor();

namespace
{
using namespace Steinberg;

class FabriqueGarde;

// Each call of the entry point hands out a reference, as the wrapper's does; the factory
// goes when the host has released them all.
std::atomic<FabriqueGarde*> fabrique { nullptr };

bool memeId (const TUID a, const TUID b) noexcept
{
    return FUnknownPrivate::iidEqual (a, b);
}

// The whole stream from its start, or nothing when it is longer than any state the
// plug-in reads.
bool lireTout (IBStream& flux, std::vector<char>& octets)
{
    if (flux.seek (0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
        return false;
    char tampon[4096];
    for (;;)
    {
        int32 lus = 0;
        if (flux.read (tampon, static_cast<int32> (sizeof (tampon)), &lus) != kResultOk || lus <= 0)
            return ! octets.empty();
        octets.insert (octets.end(), tampon, tampon + lus);
        if (octets.size() > etatVst3::tailleMaximale)
            return false;
    }
}

// The wrapper's audio component, seen by the host through this one. The host's other
// interfaces on the component (audio processing, units, connection) are the wrapper's
// own, asked of it; only IComponent, and with it setState, passes here.
class ComposantGarde final : public Vst::IComponent
{
public:
    // Takes over the reference the caller holds on `composant`.
    explicit ComposantGarde (Vst::IComponent* composant) noexcept : interne (composant) {}

    tresult PLUGIN_API queryInterface (const TUID demande, void** objet) override
    {
        if (objet == nullptr)
            return kInvalidArgument;
        if (memeId (demande, FUnknown_iid) || memeId (demande, IPluginBase_iid) || memeId (demande, Vst::IComponent_iid))
        {
            addRef();
            *objet = static_cast<Vst::IComponent*> (this);
            return kResultOk;
        }
        return interne->queryInterface (demande, objet);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto restantes = --references;
        if (restantes == 0)
        {
            interne->release();
            delete this;
        }
        return restantes;
    }

    tresult PLUGIN_API initialize (FUnknown* contexte) override { return interne->initialize (contexte); }
    tresult PLUGIN_API terminate() override { return interne->terminate(); }
    tresult PLUGIN_API getControllerClassId (TUID classe) override { return interne->getControllerClassId (classe); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return interne->setIoMode (mode); }

    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection sens) override
    {
        return interne->getBusCount (type, sens);
    }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection sens, int32 indice, Vst::BusInfo& info) override
    {
        return interne->getBusInfo (type, sens, indice, info);
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& entree, Vst::RoutingInfo& sortie) override
    {
        return interne->getRoutingInfo (entree, sortie);
    }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection sens, int32 indice, TBool actif) override
    {
        return interne->activateBus (type, sens, indice, actif);
    }

    tresult PLUGIN_API setActive (TBool actif) override { return interne->setActive (actif); }

    // A state the wrapper could not read safely is refused as a whole: the settings
    // stay as they were.
    tresult PLUGIN_API setState (IBStream* flux) override
    {
        if (flux == nullptr)
            return kInvalidArgument;
        std::vector<char> octets;
        if (! lireTout (*flux, octets) || ! etatVst3::lisible (octets.data(), octets.size()))
            return kResultFalse;
        auto* copie = new MemoryStream (octets.data(), static_cast<TSize> (octets.size()));
        const auto resultat = interne->setState (copie);
        copie->release();
        return resultat;
    }

    tresult PLUGIN_API getState (IBStream* flux) override { return interne->getState (flux); }

private:
    ~ComposantGarde() = default;

    Vst::IComponent* const interne;
    std::atomic<uint32> references { 1 };
};

// The wrapper's factory, which hands out its audio components wrapped.
class FabriqueGarde final : public IPluginFactory3
{
public:
    // Takes over the reference the caller holds on `cadre`, the wrapper's, which
    // implements the third version of the factory.
    explicit FabriqueGarde (IPluginFactory* cadre) noexcept : interne (cadre)
    {
        if (interne->queryInterface (IPluginFactory3_iid, reinterpret_cast<void**> (&interne3)) != kResultOk)
            interne3 = nullptr;
    }

    tresult PLUGIN_API queryInterface (const TUID demande, void** objet) override
    {
        if (objet == nullptr)
            return kInvalidArgument;
        if (memeId (demande, FUnknown_iid) || memeId (demande, IPluginFactory_iid)
            || (interne3 != nullptr && (memeId (demande, IPluginFactory2_iid) || memeId (demande, IPluginFactory3_iid))))
        {
            addRef();
            *objet = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }
        *objet = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto restantes = --references;
        if (restantes == 0)
        {
            auto* moi = this;
            fabrique.compare_exchange_strong (moi, nullptr);
            if (interne3 != nullptr)
                interne3->release();
            interne->release();
            delete this;
        }
        return restantes;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return interne->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return interne->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 indice, PClassInfo* info) override { return interne->getClassInfo (indice, info); }

    tresult PLUGIN_API getClassInfo2 (int32 indice, PClassInfo2* info) override
    {
        return interne3 != nullptr ? interne3->getClassInfo2 (indice, info) : kNotImplemented;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 indice, PClassInfoW* info) override
    {
        return interne3 != nullptr ? interne3->getClassInfoUnicode (indice, info) : kNotImplemented;
    }

    tresult PLUGIN_API setHostContext (FUnknown* contexte) override
    {
        return interne3 != nullptr ? interne3->setHostContext (contexte) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance (FIDString classe, FIDString demande, void** objet) override
    {
        if (objet == nullptr || classe == nullptr || ! estComposantAudio (classe))
            return interne->createInstance (classe, demande, objet);

        void* cree = nullptr;
        const auto resultat = interne->createInstance (classe, Vst::IComponent_iid, &cree);
        if (resultat != kResultOk || cree == nullptr)
        {
            *objet = nullptr;
            return resultat != kResultOk ? resultat : kNoInterface;
        }
        auto* garde = new ComposantGarde (static_cast<Vst::IComponent*> (cree));
        const auto reponse = garde->queryInterface (demande, objet);
        garde->release();
        return reponse;
    }

private:
    ~FabriqueGarde() = default;

    bool estComposantAudio (FIDString classe)
    {
        for (int32 i = 0; i < interne->countClasses(); ++i)
        {
            PClassInfo info {};
            if (interne->getClassInfo (i, &info) == kResultOk && std::memcmp (info.cid, classe, sizeof (TUID)) == 0)
                return std::strcmp (info.category, kVstAudioEffectClass) == 0;
        }
        return false;
    }

    IPluginFactory* const interne;
    IPluginFactory3* interne3 = nullptr;
    std::atomic<uint32> references { 1 };
};

} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (auto* existante = fabrique.load())
    {
        existante->addRef();
        return existante;
    }
    auto* cadre = GetPluginFactory_cadre_sibilor();
    if (cadre == nullptr)
        return nullptr;
    auto* nouvelle = new FabriqueGarde (cadre);
    fabrique.store (nouvelle);
    return nouvelle;
}
