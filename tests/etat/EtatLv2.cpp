// The LV2 state string ("<size>.<base64>" in the host's project): only the form the
// wrapper writes reaches the wrapper; anything else leaves the settings as they were,
// and the host keeps running.
#include "Enfant.h"
#include "HotePlugin.h"
#include "processor/ChaineEtatLv2.h"
#include "processor/LecteurEtat.h"
#include "OutilsEtat.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
using namespace etatEssai;

// The string the wrapper stores for a plug-in at `v`.
std::string chaineDe (const Valeurs& v)
{
    // JUCE's encoding already starts with the byte count and a dot, so nothing is added here.
    return blocDe (v).toBase64Encoding().toStdString();
}

// What follows the first dot. Without a dot the string comes back whole, since npos + 1 wraps to
// 0.
std::string caracteresDe (const std::string& chaine)
{
    return chaine.substr (chaine.find ('.') + 1);
}

// Shifts the announced size by `ecart` and leaves the characters alone, so that the two disagree.
// The text before the dot must be a number, or stoll throws.
std::string avecTaille (const std::string& chaine, long long ecart)
{
    return std::to_string (std::stoll (chaine.substr (0, chaine.find ('.'))) + ecart) + "." + caracteresDe (chaine);
}

// `restauree` tells whether the plug-in must take on the row's string or keep the good state
// loaded before it.
struct Ligne
{
    const char* nom;
    std::string chaine;
    bool restauree;
};

std::vector<Ligne> lignesHebergees()
{
    const auto bonne = chaineDe (autres);
    auto horsAlphabet = bonne;
    // The middle of the string lies well past the short size and its dot, so the '*' lands among
    // the encoded characters.
    horsAlphabet[horsAlphabet.size() / 2] = '*';
    // "0." is expected to restore nothing here although the string check below accepts it: its
    // form is right, but the empty block it stands for holds no settings.
    return {
        { "the wrapper's own string", bonne, true },
        { "negative size", "-1.AAAA", false },
        { "size of the largest int, nothing after", "2147483647.", false },
        { "size past an int, nothing after", "99999999999.", false },
        { "size past an int, the good characters after", "99999999999." + caracteresDe (bonne), false },
        { "no dot", caracteresDe (bonne), false },
        { "empty", "", false },
        { "size one too large", avecTaille (bonne, 1), false },
        { "size one too small", avecTaille (bonne, -1), false },
        { "a character outside the alphabet", horsAlphabet, false },
        { "signed size", "+" + bonne, false },
        { "space before", " " + bonne, false },
        { "size zero, an empty block", "0.", false },
    };
}

// The host's saved state (Turtle) with the state string's value replaced.
std::string avecChaine (const std::string& etatHote, const std::string& chaine)
{
    // A key that is not found makes the search for the opening quote fail too. `fin` may then be
    // found from position 0, which is why `cle` and `debut` are tested as well.
    const auto cle = etatHote.find (chaineEtatLv2::cle() + ">");
    const auto debut = etatHote.find ('"', cle);
    const auto fin = etatHote.find ('"', debut + 1);
    if (cle == std::string::npos || debut == std::string::npos || fin == std::string::npos)
        return {};
    // Both quotes stay: the first piece ends with the opening one and the last piece starts with
    // the closing one.
    return etatHote.substr (0, debut + 1) + chaine + etatHote.substr (fin);
}

std::string chaineDans (const std::string& etatHote)
{
    const auto cle = etatHote.find (chaineEtatLv2::cle() + ">");
    const auto debut = etatHote.find ('"', cle);
    const auto fin = etatHote.find ('"', debut + 1);
    // A sentence with the whole state, rather than an empty string, lets the failed comparison
    // show what the host really saved.
    if (cle == std::string::npos || debut == std::string::npos || fin == std::string::npos)
        return "(no state string in the host's state: " + etatHote + ")";
    return etatHote.substr (debut + 1, fin - debut - 1);
}

std::string etatHote (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock bloc;
    instance.getStateInformation (bloc);
    return bloc.toString().toStdString();
}

void chargerEtat (juce::AudioPluginInstance& instance, const std::string& etat)
{
    instance.setStateInformation (etat.data(), static_cast<int> (etat.size()));
    // Gives work posted to the message thread 50 ms to finish before the caller reads the state
    // back.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

// One row through the built bundle in JUCE's LV2 hosting: a good state first, then the
// row's; what the plug-in saves afterwards shows what it holds.
void essayerLigne (const Ligne& ligne)
{
    auto instance = hote::chargerLv2();
    ASSERT_NE (instance, nullptr);
    const auto modele = etatHote (*instance);
    // An empty result can only mean that the key or a quote was not found: a successful
    // replacement still holds the quotes.
    ASSERT_FALSE (avecChaine (modele, "").empty()) << "no state string in the host's state: " << modele;

    chargerEtat (*instance, avecChaine (modele, chaineDe (depart)));
    // Proves that a good string gets through. Without it, a bundle that ignored every state would
    // pass all the rows that expect no change.
    ASSERT_EQ (chaineDans (etatHote (*instance)), chaineDe (depart)) << "a good state first";

    chargerEtat (*instance, avecChaine (modele, ligne.chaine));
    EXPECT_EQ (chaineDans (etatHote (*instance)), ligne.restauree ? ligne.chaine : chaineDe (depart));
}
} // namespace

TEST (EtatLv2, OnlyTheStringTheWrapperWritesIsHandedOn)
{
    const auto bonne = chaineDe (autres);
    // A string with the right number of characters for its size: six bits each, rounded up. One
    // byte needs (8 + 5) / 6 = 2 characters, as in "1.AB".
    const auto plusGrande = [] (size_t octets) { return std::to_string (octets) + "." + std::string ((octets * 8 + 5) / 6, 'A'); };
    // The strings holding a zero byte are built with an explicit length, or they would stop at
    // that byte. What follows the zero does not count: "1.AB" is complete before it, while "2.AB"
    // lacks the third character that two bytes need. The size past 64 bits is 10 × 2^64 + 10,
    // which would wrap round to a plausible 10.
    const struct
    {
        const char* nom;
        std::string chaine;
        bool valide;
    } cas[] = {
        { "the wrapper's own string", bonne, true },
        { "zero bytes", "0.", true },
        { "one byte", "1.AB", true },
        { "followed by its zero byte and more", std::string ("1.AB\0junk", 9), true },
        { "at the size limit", plusGrande (LecteurEtat::tailleMaximale), true },
        { "one byte over the size limit", plusGrande (LecteurEtat::tailleMaximale + 1), false },
        { "negative size", "-1.AAAA", false },
        { "largest int", "2147483647.", false },
        { "past an int", "99999999999.", false },
        { "past a 64-bit size", "184467440737095516170." + caracteresDe (bonne), false },
        { "no dot", caracteresDe (bonne), false },
        { "empty", "", false },
        { "dot alone", ".", false },
        { "no size", "." + caracteresDe (bonne), false },
        { "leading zero", "0" + bonne, false },
        { "size one too large", avecTaille (bonne, 1), false },
        { "size one too small", avecTaille (bonne, -1), false },
        { "RFC 4648's slash", "1.A/", false },
        { "RFC 4648's padding", "1.AB==", false },
        { "space inside", "2.A B", false },
        { "cut by a zero byte", std::string ("2.AB\0C", 6), false },
    };
    for (const auto& c : cas)
        EXPECT_EQ (chaineEtatLv2::valide (c.chaine.data(), c.chaine.size()), c.valide) << c.nom;
    EXPECT_FALSE (chaineEtatLv2::valide (nullptr, 4)) << "no string";
}

// Each row runs in a copy of this program: before the check, "-1.AAAA" ended the host
// with std::bad_alloc.
TEST (EtatLv2, HostedBundleIgnoresDamagedStateStringsAndKeepsRunning)
{
    enfant::chaqueLigneDansUnEnfant (lignesHebergees(), [] (const auto& ligne) { essayerLigne (ligne); });
}
