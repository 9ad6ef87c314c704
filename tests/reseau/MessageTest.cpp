/*
 * Checks the base port choice and the encoding and decoding of link messages. Objects go through
 * the encoder and back, and payloads the decoder cannot use are recognised by their empty type.
 */
#include "Essais.h"

#include "reseau/Membre.h"
#include "reseau/Message.h"

#include <gtest/gtest.h>

using namespace velmora::reseau;

TEST (PortDeBase, la_variable_ne_compte_qu_au_dessus_de_1024)
{
    // The number must exceed 1024 to count: "1024" gives the default 47860 and "1025" is taken.
    // Characters after the digits are ignored, so "\t50000xyz" gives 50000, while "abc50000" has
    // no leading number and gives the default.
    const struct
    {
        const char* texte;
        int attendu;
    } cas[] = {
        { nullptr, 47860 },   { "", 47860 },          { "1024", 47860 },     { "abc50000", 47860 },
        { "-50000", 47860 },  { "0", 47860 },         { "1025", 1025 },      { "50000", 50000 },
        { "  +50000", 50000 }, { "\t50000xyz", 50000 }, { "50000.9", 50000 },
    };
    for (const auto& c : cas)
        EXPECT_EQ (Membre::portDepuisTexte (c.texte), c.attendu) << (c.texte != nullptr ? c.texte : "(absente)");

    // This process set the variable before anything read it.
    EXPECT_EQ (Membre::portDeBase(), essai::portBase());
}

TEST (Message, encode_sur_une_ligne_dans_l_ordre_des_proprietes)
{
    const auto m = message::objet ({ { "type", "regler" }, { "parametre", "seuil" }, { "brut", -30.5 } });
    // The exact text is compared, so a change in spacing or in property order fails here.
    const auto charge = message::encoder (m);
    // The framework's single-line form, spaces included.
    EXPECT_EQ (charge.toString(), R"({"type": "regler", "parametre": "seuil", "brut": -30.5})");

    const auto relu = message::decoder (charge);
    EXPECT_EQ (essai::cles (relu), juce::StringArray ({ "type", "parametre", "brut" }));
    EXPECT_EQ (message::type (relu), "regler");

    // Text outside ASCII travels as UTF-8.
    const auto piste = message::objet ({ { "type", "piste" }, { "piste", juce::String::fromUTF8 ("Voix « Léa » − 2") } });
    EXPECT_EQ (message::decoder (message::encoder (piste))["piste"].toString(), juce::String::fromUTF8 ("Voix « Léa » − 2"));
}

TEST (Message, une_charge_illisible_donne_un_type_vide)
{
    const std::string profond (100000, '[');
    // Refusal covers broken JSON, broken UTF-8, and valid JSON that carries no type, such as an
    // array. The zero byte row states its length of 13 because a literal would otherwise be cut at
    // the zero.
    const struct
    {
        const char* nom;
        std::string octets;
    } cas[] = {
        { "vide", "" },
        { "pas du JSON", "bonjour" },
        { "JSON tronqué", R"({"type":"regler","parametre":)" },
        { "tableau", R"([1,2,3])" },
        { "sans type", R"({"parametre":"seuil"})" },
        { "UTF-8 invalide", "{\"type\":\"regler\xff\"}" },
        { "UTF-8 tronqué", "{\"type\":\"\xc3\"}" },
        { "forme trop longue", "{\"type\":\"\xc0\xaf\"}" },
        { "octet nul", std::string ("{\"type\":\"a\0\"}", 13) },
        { "imbrication sans fin", profond },
        { "imbrication dans un objet", "{\"type\":\"regler\",\"x\":" + profond },
    };
    for (const auto& c : cas)
    {
        const auto v = message::decoder (c.octets.data(), c.octets.size());
        EXPECT_TRUE (message::type (v).isEmpty()) << c.nom;
    }

    // Brackets inside strings are text, not nesting.
    const auto dansChaine = R"({"type":"piste","piste":")" + std::string (1000, '[') + R"("})";
    EXPECT_EQ (message::type (message::decoder (dansChaine.data(), dansChaine.size())), "piste");
}
