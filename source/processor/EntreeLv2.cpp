// The LV2 bundle's entry point, in front of the framework's. The framework's wrapper
// restores the state string without checking it (see ChaineEtatLv2.h), before any of
// our code runs; this descriptor is the wrapper's own with the state interface's restore
// replaced by one that checks the string first. The wrapper's entry point is compiled
// under another name (CMakeLists.txt), so no file of the framework is changed.
// Compiled into the LV2 bundle only.
#include "processor/ChaineEtatLv2.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <map>
#include <mutex>

extern "C" const LV2_Descriptor* lv2_descriptor_cadre_sibilor (uint32_t index);

namespace
{
const LV2_Descriptor& descripteurCadre()
{
    return *lv2_descriptor_cadre_sibilor (0);
}

const LV2_State_Interface& etatCadre()
{
    return *static_cast<const LV2_State_Interface*> (descripteurCadre().extension_data (LV2_STATE__interface));
}

// The host's numbers for the state string's key and for the string type, mapped when
// an instance is made: restore is not given the host's map.
struct Urids
{
    LV2_URID cle;
    LV2_URID chaine;
};

// Touched when an instance is made, restored or destroyed, never on the audio thread.
std::mutex verrou;
std::map<LV2_Handle, Urids> uridsDesInstances;

const LV2_URID_Map* carteDe (const LV2_Feature* const* fonctions)
{
    for (auto f = fonctions; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*> ((*f)->data);
    return nullptr;
}

LV2_Handle instancier (const LV2_Descriptor*, double frequence, const char* bundle, const LV2_Feature* const* fonctions)
{
    const auto* carte = carteDe (fonctions);
    if (carte == nullptr)
        return nullptr; // the wrapper refuses such a host too
    auto* instance = descripteurCadre().instantiate (&descripteurCadre(), frequence, bundle, fonctions);
    if (instance != nullptr)
    {
        const Urids urids { carte->map (carte->handle, chaineEtatLv2::cle().c_str()), carte->map (carte->handle, LV2_ATOM__String) };
        const std::lock_guard<std::mutex> garde (verrou);
        uridsDesInstances[instance] = urids;
    }
    return instance;
}

void nettoyer (LV2_Handle instance)
{
    {
        const std::lock_guard<std::mutex> garde (verrou);
        uridsDesInstances.erase (instance);
    }
    descripteurCadre().cleanup (instance);
}

// A state whose string the wrapper could not read safely is refused as a whole: the
// settings stay as they were. Without the string the wrapper decides (a program, or no
// state).
LV2_State_Status restaurer (LV2_Handle instance, LV2_State_Retrieve_Function lire, LV2_State_Handle etat, uint32_t drapeaux,
                            const LV2_Feature* const* fonctions)
{
    Urids urids {};
    {
        const std::lock_guard<std::mutex> garde (verrou);
        const auto trouve = uridsDesInstances.find (instance);
        if (trouve == uridsDesInstances.end())
            return LV2_STATE_ERR_UNKNOWN;
        urids = trouve->second;
    }

    std::size_t taille = 0;
    uint32_t type = 0;
    uint32_t drapeauxValeur = 0;
    const auto* valeur = lire (etat, urids.cle, &taille, &type, &drapeauxValeur);
    if (valeur != nullptr)
    {
        if (type != urids.chaine)
            return LV2_STATE_ERR_BAD_TYPE;
        if (! chaineEtatLv2::valide (static_cast<const char*> (valeur), taille))
            return LV2_STATE_ERR_UNKNOWN;
    }
    return etatCadre().restore (instance, lire, etat, drapeaux, fonctions);
}

const void* donneesExtension (const char* uri)
{
    if (uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
    {
        static const LV2_State_Interface interfaceEtat { etatCadre().save, restaurer };
        return &interfaceEtat;
    }
    return descripteurCadre().extension_data (uri);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    const auto* cadre = lv2_descriptor_cadre_sibilor (index);
    if (cadre == nullptr || index != 0)
        return cadre;
    static const LV2_Descriptor descripteur { cadre->URI,        instancier,     cadre->connect_port, cadre->activate,
                                              cadre->run,        cadre->deactivate, nettoyer,           donneesExtension };
    return &descripteur;
}
