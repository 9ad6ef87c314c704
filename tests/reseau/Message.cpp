/*
 * Checks the text form of the link's messages and the choice of the base port. Properties are
 * built into an object, encoded to one line of JSON and decoded again, and the tests compare what
 * survives the trip. The decoder is strict: a payload it refuses shows up as an empty type, which
 * is what the refusal table looks for. A second table sits exactly on the limits for depth,
 * element count and size, so the two together fix where each limit falls.
 */
#include "OutilsReseau.h"

#include "reseau/Membre.h"
#include "reseau/Message.h"

#include <gtest/gtest.h>

using namespace velmora::reseau;

TEST (PortDeBase, LaVariableNeCompteQuAuDessusDe1024)
{
    // Leading blanks and a plus sign are accepted and reading stops at the first character that is
    // not a digit, so "50000.9" gives 50000. Text with no leading number, a negative number or
    // anything up to 1024 falls back to 47860.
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
    EXPECT_EQ (Membre::portDeBase(), hote::portBase());
}

TEST (Message, EncodeSurUneLigneDansLOrdreDesProprietes)
{
    const auto m = message::objet ({ { "type", "regler" }, { "parametre", "seuil" }, { "brut", -30.5 } });
    const auto charge = message::encoder (m);
    // The framework's single-line form, spaces included.
    EXPECT_EQ (charge.toString(), R"({"type": "regler", "parametre": "seuil", "brut": -30.5})");

    const auto relu = message::decoder (charge);
    // Decoding keeps the order in which the properties were written.
    EXPECT_EQ (essai::cles (relu), juce::StringArray ({ "type", "parametre", "brut" }));
    EXPECT_EQ (message::type (relu), "regler");

    // Text outside ASCII travels as UTF-8.
    const auto piste = message::objet ({ { "type", "piste" }, { "piste", juce::String::fromUTF8 ("Voix « Léa » − 2") } });
    EXPECT_EQ (message::decoder (message::encoder (piste))["piste"].toString(), juce::String::fromUTF8 ("Voix « Léa » − 2"));
}

namespace
{
// The root object counts as the first level, so niveaux = 3 gives two nested arrays inside it.
// niveaux must be at least 2, otherwise "parametres" has no value and the text is not JSON.
std::string imbrication (int niveaux)
{
    return R"({"type":"x","parametres":)" + std::string (static_cast<size_t> (niveaux - 1), '[')
           + std::string (static_cast<size_t> (niveaux - 1), ']') + "}";
}

// An object of exactly `valeurs` values and names in all: the root, "type" and its
// value, pairs of unknown names and numbers, and a name, array and number to make up
// an odd count.
std::string elements (int valeurs)
{
    // Three are already used by the root, "type" and "x". For 7, the remaining 4 make two pairs;
    // for 8, the remaining 5 make one pair plus the name "z", its array and the 0 inside. An odd
    // remainder must therefore be at least 3.
    const auto reste = valeurs - 3;
    std::string s = R"({"type":"x")";
    for (int k = 0; k < (reste % 2 == 0 ? reste : reste - 3) / 2; ++k)
        s += ",\"k" + std::to_string (k) + "\":" + std::to_string (k % 10);
    return s + (reste % 2 == 0 ? "}" : R"(,"z":[0]})");
}
} // namespace

TEST (Message, UneChargeIllisibleDonneUnTypeVide)
{
    // Deep enough to exhaust the stack of a decoder that recursed without a limit.
    const std::string profond (100000, '[');
    // The prefix is 5 characters long, so the whole is exactly tailleMaximale and the size limit
    // does not reject it. A depth count that knows only double quotes would take the brackets for
    // text, while a parser that accepts single quotes would go on nesting.
    const std::string ruse = "['\"'," + std::string (message::tailleMaximale - 5, '[');
    // The bytes are held in std::string because some rows are not valid text. The row with a zero
    // byte passes its length, 13, since building from a plain literal would stop at the zero. Some
    // rows are well-formed JSON that is refused all the same, such as a duplicate name, a number
    // outside the range of a double, or an array as the root.
    const struct
    {
        const char* nom;
        std::string octets;
    } cas[] = {
        { "vide", "" },
        { "pas du JSON", "bonjour" },
        { "JSON tronqué", R"({"type":"regler","parametre":)" },
        { "tableau", R"([1,2,3])" },
        { "texte seul", R"("regler")" },
        { "sans type", R"({"parametre":"seuil"})" },
        { "UTF-8 invalide", "{\"type\":\"regler\xff\"}" },
        { "UTF-8 tronqué", "{\"type\":\"\xc3\"}" },
        { "forme trop longue", "{\"type\":\"\xc0\xaf\"}" },
        { "octet nul", std::string ("{\"type\":\"a\0\"}", 13) },
        { "imbrication sans fin", profond },
        { "imbrication dans un objet", "{\"type\":\"regler\",\"x\":" + profond },
        { "guillemet simple puis imbrication", ruse },
        { "chaîne entre guillemets simples", R"({"type":'regler'})" },
        { "nom entre guillemets simples", R"({'type':"regler"})" },
        { "nom sans guillemets", R"({type:"regler"})" },
        { "texte après l'objet", R"({"type":"regler"}x)" },
        { "deux objets", R"({"type":"regler"}{"type":"regler"})" },
        { "virgule finale", R"({"type":"regler",})" },
        { "virgule finale dans un tableau", R"({"type":"x","parametres":[1,]})" },
        { "deux-points manquant", R"({"type" "regler"})" },
        { "commentaire", R"({"type":"regler"/* */})" },
        { "nom en double", R"({"type":"regler","type":"piste"})" },
        { "nom en double après échappement", R"({"type":"regler","\u0074ype":"piste"})" },
        { "échappement inconnu", R"({"type":"re\x67ler"})" },
        { "échappement \\u trop court", R"({"type":"\u12"})" },
        { "demi-paire de substitution seule", R"({"type":"\ud800"})" },
        { "seconde demi-paire seule", R"({"type":"\udc00"})" },
        { "\\u0000", R"({"type":"a\u0000b"})" },
        { "caractère de contrôle brut dans une chaîne", "{\"type\":\"a\tb\"}" },
        { "zéro en tête", R"({"type":"x","pas":01})" },
        { "point sans chiffre", R"({"type":"x","pas":1.})" },
        { "point en tête", R"({"type":"x","pas":.5})" },
        { "plus en tête", R"({"type":"x","pas":+1})" },
        { "exposant sans chiffre", R"({"type":"x","pas":1e})" },
        { "NaN", R"({"type":"x","brut":NaN})" },
        { "Infinity", R"({"type":"x","brut":-Infinity})" },
        { "nombre trop grand pour un double", R"({"type":"x","brut":1e999})" },
        { "nombre trop petit pour un double", R"({"type":"x","brut":-1e-999})" },
        { "mot inconnu", R"({"type":"x","brut":nul})" },
        { "imbrication au-delà de la limite", imbrication (message::profondeurMaximale + 1) },
        { "plus d'éléments que la limite", elements (message::elementsMaximum + 1) },
        { "plus grand que le plafond", R"({"type":"x","piste":")" + std::string (message::tailleMaximale, 'a') + "\"}" },
    };
    for (const auto& c : cas)
    {
        const auto v = message::decoder (c.octets.data(), c.octets.size());
        EXPECT_TRUE (message::type (v).isEmpty()) << c.nom;
    }
}

TEST (Message, LesLimitesLaissentPasserCeQuiLesAtteintToutJuste)
{
    // Each row must still decode. In the last one, the text around the filler takes 23 bytes: 21
    // up to the opening quote of "piste" and 2 to close.
    const struct
    {
        const char* nom;
        std::string octets;
    } cas[] = {
        { "imbrication à la limite", imbrication (message::profondeurMaximale) },
        { "éléments à la limite", elements (message::elementsMaximum) },
        { "crochets et accolades dans les chaînes", R"({"type":"x","piste":"[{'\"[[{{","nom":"]}"})" },
        { "espaces partout", " \t\r\n{ \"type\" :\n\"x\" , \"pas\" : [ 1 , -2.5e+3 , true , false , null ] }\n " },
        { "plafond juste atteint", R"({"type":"x","piste":")" + std::string (message::tailleMaximale - 23, 'a') + "\"}" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (message::type (message::decoder (c.octets.data(), c.octets.size())), "x") << c.nom;
    // Guards the 23 above: if the surrounding text changed length, the last row would no longer
    // sit on the limit. The index 4 has to follow if rows are inserted before it.
    EXPECT_EQ (cas[4].octets.size(), message::tailleMaximale);
}

TEST (Message, SeulsLesNomsDuLienSontGardesATouteProfondeur)
{
    // The unknown "inconnu" holds known names inside; they must go with it and not leak into the
    // root.
    const std::string texte = R"({"type":"bonjour","inconnu":{"type":"x","piste":"y"},"id":"a",)"
                              R"("parametres":[{"id":"seuil","couleur":"bleu","pas":3},[{"zz":1,"nom":"n"}],"t"],"z":[1,2]})";
    const auto v = message::decoder (texte.data(), texte.size());
    EXPECT_EQ (essai::cles (v), juce::StringArray ({ "type", "id", "parametres" }));
    EXPECT_EQ (essai::cles (v["parametres"][0]), juce::StringArray ({ "id", "pas" }));
    EXPECT_EQ (essai::cles (v["parametres"][1][0]), juce::StringArray ({ "nom" }));
    EXPECT_EQ (v["parametres"][2].toString(), "t");
    // Filtering removes names from objects, not elements from arrays, so positions in the list
    // stay as sent.
    EXPECT_EQ (v["parametres"].size(), 3);

    // A peer's own names leave nothing behind, however many it sends.
    std::string distincts = R"({"type":"x")";
    // Each unknown name holds an object with a known "id", so dropping the name must drop its
    // whole value.
    for (int k = 0; k < 500; ++k)
        distincts += ",\"nom_de_pair_" + std::to_string (k) + "\":{\"id\":" + std::to_string (k) + "}";
    distincts += "}";
    const auto w = message::decoder (distincts.data(), distincts.size());
    EXPECT_EQ (essai::cles (w), juce::StringArray ({ "type" }));
}

TEST (Message, RelitCeQueLEncodeurEcritEchappementsEtNombresCompris)
{
    juce::String controles;
    for (juce::juce_wchar c = 1; c < 32; ++c)
        controles += juce::String::charToString (c);
    const juce::String textes[] = {
        controles,
        juce::String::fromUTF8 ("guillemets \" et ' barres \\ / crochets [{]} « Léa » − 🎤"),
        juce::String::fromUTF8 ("\xf4\x8f\xbf\xbf"), // U+10FFFF, a surrogate pair once escaped
    };
    for (const auto& t : textes)
    {
        const auto m = message::objet ({ { "type", "piste" }, { "piste", t } });
        EXPECT_EQ (message::decoder (message::encoder (m))["piste"].toString(), t) << t;
    }

    // Covers the top of the 32-bit range, an integer that needs 64 bits (2 to the power 40), and
    // doubles too large for any 64-bit integer or with tiny exponents.
    const juce::var nombres[] = { 0, -7, 2147483647, juce::int64 { 1 } << 40, -0.5, 1e20, -1.25e-300, 0.1 };
    for (const auto& n : nombres)
    {
        const auto m = message::objet ({ { "type", "mesures" }, { "entree", n } });
        const auto relu = message::decoder (message::encoder (m));
        // Comparing the written form as well as the value also notices a number that comes back in
        // another notation.
        EXPECT_EQ (message::texteJson (relu), message::texteJson (m));
        EXPECT_EQ (static_cast<double> (relu["entree"]), static_cast<double> (n)) << message::texteJson (m);
    }

    // Escapes a peer may write that the encoder does not.
    const std::string echappes = R"({"\u0074ype":"\u0070iste","piste":"\ud83c\udfa4 \u00e9\/\"\\\b\f\n\r\t"})";
    const auto v = message::decoder (echappes.data(), echappes.size());
    EXPECT_EQ (message::type (v), "piste");
    EXPECT_EQ (v["piste"].toString(), juce::String::fromUTF8 ("🎤 é/\"\\\b\f\n\r\t"));
}
