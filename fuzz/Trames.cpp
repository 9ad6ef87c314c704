// The link's reader of outside bytes: one frame's payload, handled as the member handles
// what the analyser sends. Whatever the bytes, reading ends without a fault; what is read
// comes back unchanged through the encoder and the reader again (the way the member's
// own messages travel); and a "regler" never hands a non-finite value to the parameters.
#include "reseau/Membre.h"
#include "reseau/Message.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
using namespace velmora::reseau;

void verifierAllerRetour (const juce::var& lu)
{
    const auto charge = message::encoder (lu);
    // The encoder escapes every character outside ASCII and adds spaces: a payload near
    // the cap may come back larger than any frame may be.
    if (charge.getSize() > message::tailleMaximale)
        return;
    if (message::texteJson (message::decoder (charge)) != message::texteJson (lu))
        std::abort();
}

void exigerFini (const juce::String&, float valeur)
{
    if (! std::isfinite (valeur))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    const auto lu = message::decoder (donnees, taille);
    if (! lu.isVoid())
        verifierAllerRetour (lu);

    Membre membre ("Sibilor", "plugin", SIBILOR_VERSION);
    membre.reglerBrut = exigerFini;
    membre.reglerValeur = exigerFini;
    Membre::Connexion connexion (membre);
    connexion.messageReceived (juce::MemoryBlock (donnees, taille));
    return 0;
}
