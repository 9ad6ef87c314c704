// The saved state: the framework's XML-in-binary block holding the seven parameters,
// restored only from well-formed blocks, with every bad or missing value replaced by
// the parameter's default before it can reach the audio.
#include "HotePlugin.h"
#include "OutilsEtat.h"
#include "processor/LecteurEtat.h"
#include "processor/SibilorProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
using etatEssai::autres;
using etatEssai::depart;
using etatEssai::regler;
using etatEssai::Valeurs;

// In the order of `parametres::identifiants`, as are all `Valeurs`: Mix is last, at index 6, which
// some tests below use directly. These must match the processor's own defaults, since blocks that
// leave a parameter out are compared with them.
const Valeurs defauts { -20.0f, 6000.0f, 8.0f, 0.0f, 0.0f, 0.0f, 100.0f };

Valeurs lire (SibilorProcessor& p)
{
    // Raw values are in the parameter's own units (−20 for a threshold), not the 0 to 1 a host
    // sees.
    Valeurs v {};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = p.arbre().getRawParameterValue (parametres::identifiants[i])->load();
    return v;
}

// The tolerance absorbs the float rounding of the trip through normalised values and decimal text.
// `contexte` names the case, as most callers check many in a loop.
void attendreValeurs (SibilorProcessor& p, const Valeurs& attendu, const std::string& contexte)
{
    const auto lu = lire (p);
    for (size_t i = 0; i < attendu.size(); ++i)
        EXPECT_NEAR (lu[i], attendu[i], 1e-4f) << contexte << ", " << parametres::identifiants[i];
}

juce::MemoryBlock sauver (SibilorProcessor& p)
{
    juce::MemoryBlock bloc;
    p.getStateInformation (bloc);
    return bloc;
}

// A block around `texte` with the framework's header; the length field as given, or the
// one the framework writes (size − 9).
juce::MemoryBlock enveloppe (const std::string& texte, std::optional<juce::uint32> longueur = std::nullopt,
                             juce::uint32 magie = 0x21324356)
{
    juce::MemoryBlock bloc;
    // Header of 8 bytes, the text, then one zero byte.
    bloc.ensureSize (8 + texte.size() + 1);
    juce::MemoryOutputStream sortie (bloc, false);
    // writeInt is little-endian, so the default magic comes out as the bytes "VC2!", which the
    // first test below reads back from a real block.
    sortie.writeInt (static_cast<int> (magie));
    // The default comes down to the text's own length, without header or closing zero: 100
    // characters make a block of 109 bytes whose field says 100. A length given by the caller is
    // written as it is, however false.
    sortie.writeInt (static_cast<int> (longueur.value_or (static_cast<juce::uint32> (texte.size() + 1 + 8 - 9))));
    sortie.write (texte.data(), texte.size());
    sortie.writeByte (0);
    // The stream grows its block in steps larger than what is written. Flushing trims it to the
    // exact size before it is returned; otherwise stray bytes could follow the closing zero.
    sortie.flush();
    return bloc;
}

// XML of the tree with one "PARAM" per entry; an entry without a value writes no "value".
std::string xmlAvec (const std::vector<std::pair<std::string, std::optional<std::string>>>& enfants,
                     const std::string& racine = "SIBILOR")
{
    // Nothing is escaped here: names and values go in as given, so a caller can write text that is
    // not well-formed, and must escape what should be.
    std::string texte = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + racine + ">";
    for (const auto& [id, valeur] : enfants)
    {
        texte += "<PARAM id=\"" + id + "\"";
        // No value and an empty value are two different cases: the first leaves the attribute out,
        // the second writes value="".
        if (valeur)
            texte += " value=\"" + *valeur + "\"";
        texte += "/>";
    }
    return texte + "</" + racine + ">";
}

// The children as an editable list, in the order of the identifiers, so that a test can change,
// drop, add or reorder some before `xmlAvec` turns them into text. Mix comes last, which is what
// makes a pop_back remove it.
std::vector<std::pair<std::string, std::optional<std::string>>> enfantsDe (const Valeurs& v)
{
    std::vector<std::pair<std::string, std::optional<std::string>>> e;
    for (size_t i = 0; i < v.size(); ++i)
        e.emplace_back (parametres::identifiants[i], juce::String (v[i]).toStdString());
    return e;
}

void restaurer (SibilorProcessor& p, const juce::MemoryBlock& bloc)
{
    p.setStateInformation (bloc.getData(), static_cast<int> (bloc.getSize()));
}

// The XML between the 8-byte header and the closing zero. The block must hold at least 9 bytes:
// below that the unsigned subtraction would wrap to a huge length.
std::string texteDe (const juce::MemoryBlock& bloc)
{
    return std::string (static_cast<const char*> (bloc.getData()) + 8, bloc.getSize() - 9);
}

// The space at the end belongs to it: the framework writes one between the declaration and the
// root, on a single line.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The children of `v`, as the framework writes them, without the root.
std::string enfantsEnXml (const Valeurs& v)
{
    std::string texte;
    for (size_t i = 0; i < v.size(); ++i)
        texte += "<PARAM id=\"" + std::string (parametres::identifiants[i]) + "\" value=\"" + juce::String (v[i]).toStdString() + "\"/>";
    return texte;
}

std::string repete (const std::string& motif, size_t fois)
{
    std::string texte;
    // Reserved in one go, since the nesting cases ask for 100 000 copies.
    texte.reserve (motif.size() * fois);
    for (size_t i = 0; i < fois; ++i)
        texte += motif;
    return texte;
}

// Blocks from elsewhere, hostile or merely unusual: what each must restore, or nothing
// (the settings stay as they were: `depart`, so that a block read by mistake shows).
struct Etranger
{
    // `texte` is the XML alone. The tests wrap it in a correct header, so that a refusal comes
    // from the text and not from the magic or the length. An `attendu` left empty means that the
    // block must change nothing.
    std::string nom;
    std::string texte;
    std::optional<Valeurs> attendu;
};

std::vector<Etranger> blocsEtrangers()
{
    // The first six children of `autres`: the text is cut at its last "<PARAM", which opens Mix.
    // The cases then supply a Mix child of their own, or put something between the six and the
    // last.
    const auto six = enfantsEnXml (autres).substr (0, enfantsEnXml (autres).rfind ("<PARAM"));
    const auto corps = "<SIBILOR>" + enfantsEnXml (autres) + "</SIBILOR>";
    const auto avecMix = [&] (const std::string& enfantMix) { return declaration + "<SIBILOR>" + six + enfantMix + "</SIBILOR>"; };
    const auto avecValeurMix = [&] (const std::string& valeur) { return avecMix ("<PARAM id=\"mix\" value=\"" + valeur + "\"/>"); };
    // Pads the text to exactly `taille` bytes with spaces put just before the closing
    // "</SIBILOR>", which is 10 characters long. They are plain white space between elements, so
    // only the size can decide the outcome. The text must end with that tag and be no longer than
    // `taille`, or the unsigned difference wraps.
    const auto remplir = [] (std::string texte, size_t taille) { return texte.insert (texte.size() - 10, taille - texte.size(), ' '); };

    // In "numeric references", &#51; and &#x30; are the characters 3 and 0, hence Mix at 30 as in
    // `autres`. The two roots without children expect `defauts` and not "no change": they are
    // well-formed states that name no parameter, so each parameter takes its default.
    return {
        // What hung, overran, overflowed or was misread in the framework's XML reader.
        { "text and a declaration inside the root", "<SIBILOR><PARAM id=\"mix\" value=\"30.0\"/>a<?xml version=\"1.0\"?>b</SIBILOR>", {} },
        { "character reference cut by the end", "<SIBILOR>&#x", {} },
        { "self-referring DTD entity", declaration + "<!DOCTYPE SIBILOR [<!ENTITY a \"&a;&a;\">]><SIBILOR>" + six + "<PARAM id=\"mix\" value=\"&a;\"/></SIBILOR>", {} },
        { "internal entity giving Mix", declaration + "<!DOCTYPE SIBILOR [<!ENTITY trente \"30\">]><SIBILOR>" + six + "<PARAM id=\"mix\" value=\"&trente;\"/></SIBILOR>", {} },
        { "100 000 nested elements", "<SIBILOR>" + repete ("<a>", 100000) + repete ("</a>", 100000) + "</SIBILOR>", {} },
        { "1 000 nested PARAM", "<SIBILOR>" + repete ("<PARAM id=\"mix\" value=\"30\">", 1000) + repete ("</PARAM>", 1000) + "</SIBILOR>", {} },
        { "repeated value attribute", avecMix ("<PARAM id=\"mix\" value=\"30\" value=\"1\"/>"), {} },
        { "repeated id attribute", avecMix ("<PARAM id=\"mix\" id=\"seuil\" value=\"30\"/>"), {} },

        // Anything else we never write.
        { "comment", declaration + "<SIBILOR><!-- x -->" + enfantsEnXml (autres) + "</SIBILOR>", {} },
        { "CDATA", declaration + "<SIBILOR><![CDATA[x]]>" + enfantsEnXml (autres) + "</SIBILOR>", {} },
        { "processing instruction", declaration + "<?autre x?>" + corps, {} },
        { "stylesheet instruction", "<?xml-stylesheet href=\"a\"?>" + corps, {} },
        { "declaration after a space", " " + declaration + corps, {} },
        { "second declaration", declaration + declaration + corps, {} },
        { "declaration of UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + corps, {} },
        { "declaration of XML 1.1", "<?xml version=\"1.1\"?>" + corps, {} },
        { "declaration without version", "<?xml encoding=\"UTF-8\"?>" + corps, {} },
        { "text between children", declaration + "<SIBILOR>" + six + "x" + enfantsEnXml (autres).substr (six.size()) + "</SIBILOR>", {} },
        { "text after the root", declaration + corps + "x", {} },
        { "second root", declaration + corps + corps, {} },
        { "unknown entity", avecValeurMix ("3&nbsp;"), {} },
        { "NUL reference", avecValeurMix ("&#0;30"), {} },
        { "surrogate reference", avecValeurMix ("&#xD800;"), {} },
        { "reference past U+10FFFF", avecValeurMix ("&#x110000;"), {} },
        { "reference of 20 digits", avecValeurMix ("&#99999999999999999999;"), {} },
        { "reference without semicolon", avecValeurMix ("&#51 "), {} },
        { "reference without digits", avecValeurMix ("&#x;"), {} },
        { "raw tab in a value", avecValeurMix ("3\t0"), {} },
        { "raw < in a value", avecValeurMix ("3<0"), {} },
        { "unclosed value", avecMix ("<PARAM id=\"mix\" value=\"30/>"), {} },
        { "attributes without a space", avecMix ("<PARAM id=\"mix\"value=\"30\"/>"), {} },
        { "attribute without a value", avecMix ("<PARAM id=\"mix\" value/>"), {} },
        { "attribute on the root", declaration + "<SIBILOR version=\"2\">" + enfantsEnXml (autres) + "</SIBILOR>", {} },
        { "third attribute", avecMix ("<PARAM id=\"mix\" value=\"30\" min=\"0\"/>"), {} },
        { "child of another name", avecMix ("<AUTRE id=\"mix\" value=\"30\"/>"), {} },
        { "grandchild", avecMix ("<PARAM id=\"mix\" value=\"30\"><PARAM id=\"seuil\" value=\"0\"/></PARAM>"), {} },
        { "closing another element", declaration + "<SIBILOR>" + enfantsEnXml (autres) + "</sibilor>", {} },
        { "one byte over the size limit", remplir (declaration + corps, LecteurEtat::tailleMaximale + 1), {} },

        // Unusual but well-formed forms of what we write.
        { "at the size limit", remplir (declaration + corps, LecteurEtat::tailleMaximale), autres },
        { "no declaration", corps, autres },
        { "declaration in other words", "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>" + corps, autres },
        { "single quotes and line breaks", declaration + "<SIBILOR>\r\n" + juce::String (enfantsEnXml (autres)).replace ("\"", "'").replace ("/>", "\n\t/>\n").replace ("=", " = ").toStdString() + "</SIBILOR >\n", autres },
        { "children closed by a tag", declaration + "<SIBILOR>" + juce::String (enfantsEnXml (autres)).replace ("/>", "></PARAM >").toStdString() + "</SIBILOR>", autres },
        { "numeric references", avecValeurMix ("&#51;&#x30;"), autres },
        { "escaped unknown child", avecMix ("<PARAM id=\"a&amp;&lt;&gt;&quot;&apos;&#233;\" value=\"1\"/>" + enfantsEnXml (autres).substr (six.size())), autres },
        { "empty root", declaration + "<SIBILOR/>", defauts },
        { "root with no children", "<SIBILOR></SIBILOR>", defauts },
    };
}
} // namespace

TEST (EtatSauve, BlockIsMagicLengthOneLineXmlAndZero)
{
    for (const auto& reglage : { defauts, autres })
    {
        SibilorProcessor p;
        regler (p, reglage);
        const auto bloc = sauver (p);
        // The lines below read the header and the last byte, and `texteDe` subtracts 9 from the
        // size, so a shorter block has to end the test here.
        ASSERT_GT (bloc.getSize(), 9u);
        const auto* octets = static_cast<const unsigned char*> (bloc.getData());
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (octets), 4), "VC2!");
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (octets + 4), bloc.getSize() - 9);
        EXPECT_EQ (octets[bloc.getSize() - 1], 0);

        const auto texte = texteDe (bloc);
        // rfind with position 0 can match only at the very start, which makes it a test for a
        // prefix.
        EXPECT_EQ (texte.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SIBILOR>", 0), 0u) << texte;
        EXPECT_EQ (texte.find_first_of ("\r\n"), std::string::npos) << texte;
        EXPECT_EQ (texte.find ('\0'), std::string::npos);

        // Read with JUCE's general XML parser rather than the plug-in's own reader, so that the
        // two sides of the format are not checked against each other alone.
        const auto xml = juce::parseXML (juce::String::fromUTF8 (texte.data(), static_cast<int> (texte.size())));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "SIBILOR");
        EXPECT_EQ (xml->getNumChildElements(), parametres::nombre);
        for (size_t i = 0; i < reglage.size(); ++i)
        {
            // Looked up by id and not by position: the order of the children is no part of the
            // format.
            const auto* enfant = xml->getChildByAttribute ("id", parametres::identifiants[i]);
            ASSERT_NE (enfant, nullptr) << parametres::identifiants[i];
            EXPECT_EQ (enfant->getTagName(), "PARAM");
            EXPECT_NEAR (enfant->getDoubleAttribute ("value"), reglage[i], 1e-4) << parametres::identifiants[i];
        }

        juce::MemoryBlock programme;
        p.getCurrentProgramStateInformation (programme);
        EXPECT_EQ (programme, bloc) << "the program state is the same block";
    }
}

TEST (EtatSauve, SavedInOneInstanceRestoresExactlyInAnother)
{
    // Both directions: the target starts from the other set, so a restore that did nothing would
    // show. Saving the defaults also proves that they bring back a setting that has been moved
    // away from them.
    for (const auto& [depuis, vers] : { std::pair { defauts, autres }, std::pair { autres, defauts } })
    {
        SibilorProcessor source, cible;
        regler (source, depuis);
        regler (cible, vers);
        restaurer (cible, sauver (source));
        // Exact equality between the two instances, since the text must carry each float without
        // loss. The tolerance in the next check is for the values asked for, which went through
        // the parameters' ranges when they were set.
        EXPECT_EQ (lire (cible), lire (source));
        attendreValeurs (cible, depuis, "direct");
        EXPECT_EQ (sauver (cible), sauver (source)) << "saving again gives the same bytes";
    }
}

TEST (EtatSauve, StateTravelsBetweenTwoHostedVst3Instances)
{
    auto source = hote::chargerVst3();
    auto cible = hote::chargerVst3();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (cible, nullptr);

    // Normalised values as the host sees them, set on the first instance.
    std::map<std::string, float> normalises;
    for (size_t i = 0; i < autres.size(); ++i)
    {
        SibilorProcessor modele;
        auto* p = modele.arbre().getParameter (parametres::identifiants[i]);
        // A local processor serves only to convert: a host sees values from 0 to 1, while `autres`
        // is in real units. The comparison at the end uses the same numbers.
        normalises[parametres::identifiants[i]] = p->convertTo0to1 (autres[i]);
    }
    for (const auto& [id, valeur] : normalises)
    {
        auto* p = hote::parametre (*source, id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (valeur);
    }
    // Lets the changes still on their way between host and plug-in arrive before the state is
    // read. The wait after loading does the same before the values are compared.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    juce::MemoryBlock etat;
    source->getStateInformation (etat);
    ASSERT_GT (etat.getSize(), 0u);
    cible->setStateInformation (etat.getData(), static_cast<int> (etat.getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    for (const auto& [id, valeur] : normalises)
    {
        auto* p = hote::parametre (*cible, id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_NEAR (p->getValue(), valeur, 1e-5f) << id;
    }
}

// The framework alone would keep Mix at 30 when its child is missing; the saved state
// says nothing about Mix, so Mix takes its default.
TEST (EtatSauve, MissingParameterTakesItsDefaultWhateverItWasBefore)
{
    // Mix is at its default of 100 here, so this one set describes both the children that are
    // written and the result expected once Mix is left out.
    const Valeurs sauve { -12.0f, 4500.0f, 3.0f, 1.0f, 0.0f, 2.5f, 100.0f };
    struct Cas
    {
        const char* nom;
        std::optional<std::string> mix; // nothing: no "PARAM" for mix at all
        bool enfant;
    };
    for (const auto& c : { Cas { "no PARAM for mix", std::nullopt, false }, Cas { "PARAM without value", std::nullopt, true } })
    {
        SibilorProcessor p;
        regler (p, autres);
        // The test means something only if Mix starts away from its default: at 100 already, a
        // parameter left untouched would look like one that was reset.
        ASSERT_EQ (lire (p)[6], 30.0f);

        auto enfants = enfantsDe (sauve);
        // Removes Mix, the last child. The second case then puts back a "PARAM" that names it but
        // carries no value, which must count as absent too.
        enfants.pop_back();
        if (c.enfant)
            enfants.emplace_back ("mix", c.mix);
        restaurer (p, enveloppe (xmlAvec (enfants)));
        attendreValeurs (p, sauve, c.nom);
    }
}

// Anything that is not a well-formed block of ours leaves the settings untouched.
TEST (EtatSauve, MalformedBlocksChangeNothing)
{
    SibilorProcessor modele;
    const auto bon = sauver (modele);
    const auto texteBon = texteDe (bon);
    // Keeps the first `taille` bytes of a real block. Its length field still announces the full
    // text, which the shorter block no longer holds.
    const auto tronque = [&] (size_t taille) { return juce::MemoryBlock (bon.getData(), taille); };

    struct Cas
    {
        std::string nom;
        juce::MemoryBlock bloc;
    };
    // The length 0x80000010 is negative when read as a signed int, and the wrong magic differs
    // from the right one by a single bit. In "invalid UTF-8", the byte c3 announces a second byte
    // that '<' cannot be. The cuts add 8 for the header: "truncated in a value" stops after the 7
    // characters of value=" and one character of the value itself.
    std::vector<Cas> cas {
        { "empty", {} },
        { "8-byte header alone", tronque (8) },
        { "header and one byte", tronque (9) },
        { "zero length", enveloppe (texteBon, 0u) },
        { "length with its top bit set", enveloppe (texteBon, 0x80000010u) },
        { "wrong magic", enveloppe (texteBon, std::nullopt, 0x21324357u) },
        { "wrong root", enveloppe (xmlAvec (enfantsDe (defauts), "AUTRE")) },
        { "root in other case", enveloppe (xmlAvec (enfantsDe (defauts), "sibilor")) },
        { "not XML", enveloppe ("ceci n'est pas du XML") },
        { "unclosed element", enveloppe ("<SIBILOR><PARAM id=\"mix\" value=\"0\"") },
        { "invalid UTF-8", enveloppe ("<SIBILOR><PARAM id=\"mix\" value=\"0\"/>\xc3</SIBILOR>") },
        { "truncated after the first child", tronque (8 + texteBon.find ("/>") + 2) },
        { "truncated in a value", tronque (8 + texteBon.find ("value=\"") + 8) },
        { "half the block", tronque (bon.getSize() / 2) },
    };
    for (auto& c : cas)
    {
        SibilorProcessor p;
        regler (p, autres);
        // The bytes saved before and after are compared as well as the values: they also show a
        // change in the tree that no parameter reveals.
        const auto avant = sauver (p);
        p.setStateInformation (c.bloc.getData(), static_cast<int> (c.bloc.getSize()));
        attendreValeurs (p, autres, c.nom);
        EXPECT_EQ (sauver (p), avant) << c.nom;
    }

    SibilorProcessor p;
    regler (p, autres);
    // A null pointer with a positive size, then good data with a negative size: both must return
    // without reading. `bon` holds the defaults, so reading it would move the settings away from
    // `autres`.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (bon.getData(), -1);
    attendreValeurs (p, autres, "null data or negative size");
}

// A value is clamped to its range; one that is not a finite plain number is treated as
// missing, so nothing but a usable number reaches a parameter and the audio.
TEST (EtatSauve, BadValuesBecomeDefaultsAndOutOfRangeValuesAreClamped)
{
    struct Cas
    {
        const char* id;
        std::string valeur;
        float attendu;
    };
    // Clamping applies to what is still a finite double: −1e39 is too large for a float but gives
    // −50, the low end. 1e999 overflows a double too and gives the default, 0. A number must fill
    // the whole value apart from spaces around it, so "12abc", "0x10" and "1,5" count as missing.
    // The huge exponents are 2^32 + 1 and 2^32: wrapped to 32 bits they would read as 1 and 0,
    // turning the first Mix into 10 and the Threshold into −1.
    const Cas cas[] = {
        { "mix", "42", 42.0f },          { "mix", " 42 ", 42.0f },        { "mix", "4.2e1", 42.0f },
        { "mix", "250", 100.0f },        { "mix", "-5", 0.0f },           { "frequence", "100", 2000.0f },
        { "frequence", "1e30", 12000.0f }, { "seuil", "-1e39", -50.0f },   { "sortie", "-12.5", -12.0f },
        { "mode", "1", 1.0f },           { "mode", "7", 1.0f },           { "ecoute", "1", 1.0f },
        { "mix", "nan", 100.0f },        { "mix", "NaN", 100.0f },        { "seuil", "inf", -20.0f },
        { "seuil", "-inf", -20.0f },     { "sortie", "1e999", 0.0f },     { "frequence", "", 6000.0f },
        { "frequence", "abc", 6000.0f }, { "mix", "12abc", 100.0f },      { "plage", "0x10", 8.0f },
        { "plage", "1,5", 8.0f },        { "plage", ".", 8.0f },          { "plage", "-", 8.0f },
        { "plage", "1e", 8.0f },         { "mode", "Wide", 0.0f },
        // An exponent past 32 bits is out of range, not wrapped round to a small one.
        { "mix", "1e4294967297", 100.0f }, { "mix", "-1e4294967297", 100.0f }, { "mix", "1e-4294967297", 100.0f },
        { "seuil", "-1e4294967296", -20.0f }, { "mix", "+42", 42.0f }, { "mix", "42.", 42.0f },
    };
    for (const auto& c : cas)
    {
        SibilorProcessor p;
        p.setRateAndBufferSizeDetails (48000.0, 512);
        // Prepared before the state is restored, so that the values reach a processor that is
        // ready to run, and audio can follow at once.
        p.prepareToPlay (48000.0, 512);
        regler (p, autres);

        // Only the child under test changes. The six others keep the values of `autres`, so the
        // check also shows that one bad value does not spoil its neighbours.
        auto enfants = enfantsDe (autres);
        auto attendu = autres;
        for (size_t i = 0; i < enfants.size(); ++i)
        {
            if (enfants[i].first == c.id)
            {
                enfants[i].second = c.valeur;
                attendu[i] = c.attendu;
            }
        }
        const auto contexte = std::string (c.id) + "=\"" + c.valeur + "\"";
        restaurer (p, enveloppe (xmlAvec (enfants)));
        attendreValeurs (p, attendu, contexte);

        // The settings as the processor hands them out, besides the parameters checked just above.
        const auto r = p.lireReglages();
        for (auto v : { r.seuil, r.frequence, r.plage, r.sortie, r.mix })
            EXPECT_TRUE (std::isfinite (v)) << contexte;

        // One block of a half-scale sine, the same in both channels. A setting that was not finite
        // would be likely to spread into the samples, so each one is checked.
        juce::AudioBuffer<float> bloc (2, 512);
        for (int k = 0; k < 512; ++k)
            for (int ch = 0; ch < 2; ++ch)
                bloc.setSample (ch, k, 0.5f * std::sin (0.3f * static_cast<float> (k)));
        juce::MidiBuffer midi;
        p.processBlock (bloc, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 512; ++k)
                ASSERT_TRUE (std::isfinite (bloc.getSample (ch, k))) << contexte;
    }

    // The framework connects every child with a matching id, the last one winning.
    SibilorProcessor p;
    regler (p, autres);
    auto enfants = enfantsDe (autres);
    // The first Mix child still says 30. Since the last one wins and is no number, the default of
    // 100 is expected, not the earlier good value.
    enfants.emplace_back ("mix", "nan");
    enfants.emplace_back ("inconnu", "nan");
    restaurer (p, enveloppe (xmlAvec (enfants)));
    auto attendu = autres;
    attendu[6] = 100.0f;
    attendreValeurs (p, attendu, "a second, bad PARAM for mix");
    EXPECT_NE (texteDe (sauver (p)).find ("id=\"inconnu\""), std::string::npos) << "an unknown child stays in the tree";
}

// Projects travel between people: a block from elsewhere is read only in the form we
// write, and anything else leaves the settings as they were.
TEST (EtatSauve, BlocksFromElsewhereAreReadOnlyInTheFormWeWrite)
{
    for (const auto& c : blocsEtrangers())
    {
        SibilorProcessor p;
        // Starts from `depart` and not from the defaults, so that a refused block, which changes
        // nothing, can be told from one that was read as holding no parameter.
        regler (p, depart);
        const auto avant = sauver (p);
        restaurer (p, enveloppe (c.texte));
        attendreValeurs (p, c.attendu.value_or (depart), c.nom);
        if (! c.attendu.has_value())
        {
            // A refused block must leave no trace in the tree either, not even an unknown child,
            // so the saved bytes have to be the same.
            EXPECT_EQ (sauver (p), avant) << c.nom;
        }
    }
}

// Whatever the reader takes in, saved again, reads back to the same bytes: the reader
// understands everything the framework's writer escapes.
TEST (EtatSauve, AcceptedBlocksSaveLoadAndSaveToTheSameBytes)
{
    // Escaped exactly as the framework writes it, because the last check searches for this very
    // text: the apostrophe stays plain, while é, the tab, the line breaks and a character beyond
    // 16 bits are numeric references. The spaces around the x must survive too.
    const auto inconnu = std::string ("<PARAM id=\"a&amp;b&lt;c&gt;d&quot;e'f&#233;&#9;&#10;&#13;&#128512;\" value=\" x \"/>");
    auto cas = blocsEtrangers();
    cas.push_back ({ "unknown child with every escape", declaration + "<SIBILOR>" + enfantsEnXml (autres) + inconnu + "</SIBILOR>", autres });
    for (const auto& c : cas)
    {
        if (! c.attendu.has_value())
            continue;
        SibilorProcessor p, q;
        restaurer (p, enveloppe (c.texte));
        // The first save may differ from the incoming text, for instance in its quotes or spacing,
        // so it is not compared with it. It is the reference: loaded into a second instance and
        // saved again, it must come out the same.
        const auto premier = sauver (p);
        restaurer (q, premier);
        EXPECT_EQ (sauver (q), premier) << c.nom;
        attendreValeurs (q, *c.attendu, c.nom);
    }

    SibilorProcessor p;
    // Relies on the case with every escape being the last one added to the list.
    restaurer (p, enveloppe (cas.back().texte));
    EXPECT_NE (texteDe (sauver (p)).find (inconnu), std::string::npos) << "the unknown child is written back as it came";
}

// The same blocks through a host: the VST3 wrapper hands the component's state to the
// plug-in unchanged.
TEST (EtatSauve, HostedVst3KeepsItsSettingsOnTheBlocksThatHungOrWereMisread)
{
    // One instance serves the whole test, so each block meets the state left by the one before it.
    auto instance = hote::chargerVst3();
    ASSERT_NE (instance, nullptr);

    // The host's own block: the component's state in base64 inside the host's XML.
    const auto etatHote = [] (const std::string& texte)
    {
        juce::XmlElement etat ("VST3PluginState");
        etat.createNewChildElement ("IComponent")->addTextElement (enveloppe (texte).toBase64Encoding());
        juce::MemoryBlock bloc;
        juce::AudioProcessor::copyXmlToBinary (etat, bloc);
        return bloc;
    };
    const auto charger = [&] (const std::string& texte)
    {
        const auto bloc = etatHote (texte);
        instance->setStateInformation (bloc.getData(), static_cast<int> (bloc.getSize()));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    };
    const auto verifier = [&] (const Valeurs& attendu, const std::string& contexte)
    {
        // Only its parameters' ranges are used, to turn the expected values into the 0 to 1 that
        // the hosted plug-in reports.
        SibilorProcessor modele;
        for (size_t i = 0; i < attendu.size(); ++i)
        {
            const auto* id = parametres::identifiants[i];
            auto* p = hote::parametre (*instance, id);
            ASSERT_NE (p, nullptr) << id;
            EXPECT_NEAR (p->getValue(), modele.arbre().getParameter (id)->convertTo0to1 (attendu[i]), 1e-5f) << contexte << ", " << id;
        }
    };

    // Moves the plug-in away from its defaults and proves that a state does arrive by this route;
    // otherwise "nothing changed" would hold for blocks that never got there.
    charger (xmlAvec (enfantsDe (depart)));
    verifier (depart, "a good block first");
    for (const auto& c : blocsEtrangers())
    {
        // The rows are picked by their names, which must be spelt exactly as in `blocsEtrangers`:
        // a row renamed there alone would be skipped without any failure.
        if (c.nom != "text and a declaration inside the root" && c.nom != "repeated value attribute")
            continue;
        charger (c.texte);
        verifier (depart, c.nom);
    }
}

TEST (EtatSauve, OrderOfTheChildrenCarriesNoMeaning)
{
    auto enfants = enfantsDe (autres);
    std::reverse (enfants.begin(), enfants.end());
    // With the children numbered 0 to 6, the reversal gives 6 5 4 3 2 1 0 and the rotation 3 2 1 0
    // 6 5 4, so the order is neither the usual one nor its mirror.
    std::rotate (enfants.begin(), enfants.begin() + 3, enfants.end());
    SibilorProcessor p;
    restaurer (p, enveloppe (xmlAvec (enfants)));
    attendreValeurs (p, autres, "children in another order");
}

// Corrupted copies of a real block and plain noise: never a crash, and whatever is
// restored is a value inside each parameter's range.
TEST (EtatSauve, CorruptedBlocksNeverLeaveAnUnusableSetting)
{
    SibilorProcessor modele;
    regler (modele, autres);
    const auto bon = sauver (modele);
    // A fixed seed: the same sequence comes back on each run, so the number of a failing try is
    // enough to find it again.
    juce::Random aleatoire (20261215);
    // The same processor takes all the blocks, so damage left by one would meet the next, and the
    // final check runs on an instance that has been through everything.
    SibilorProcessor p;

    for (int essai = 0; essai < 20000; ++essai)
    {
        juce::MemoryBlock bloc (bon);
        // Each of the four kinds of damage gets a quarter of the tries, 5000 of them.
        switch (essai % 4)
        {
            case 0: // a few flipped bytes anywhere after the magic
                // The limit is drawn again at each pass, which gives one to four bytes. Offsets
                // start at 4, so the magic stays whole and the block gets past that first test,
                // while the length field can be hit.
                for (int k = 0; k < 1 + aleatoire.nextInt (4); ++k)
                    static_cast<char*> (bloc.getData())[4 + aleatoire.nextInt (static_cast<int> (bloc.getSize()) - 4)]
                        = static_cast<char> (aleatoire.nextInt (256));
                break;
            case 1: // cut short
                // From 0 bytes to one less than the full block: never the good block itself.
                bloc.setSize (static_cast<size_t> (aleatoire.nextInt (static_cast<int> (bon.getSize()))));
                break;
            case 2: // noise behind a valid header
            {
                const auto taille = static_cast<size_t> (aleatoire.nextInt (600));
                std::string bruit (taille, '\0');
                for (auto& o : bruit)
                    o = static_cast<char> (aleatoire.nextInt (256));
                // About half the time the length field is right, so that the noise reaches the XML
                // reader; otherwise it is a random 32-bit number, possibly negative as a signed
                // int.
                bloc = enveloppe (bruit, aleatoire.nextBool() ? std::nullopt : std::optional<juce::uint32> (static_cast<juce::uint32> (aleatoire.nextInt())));
                break;
            }
            default: // plain noise
                // From 0 to 63 bytes, so the empty block and those shorter than the header come up
                // too.
                bloc.setSize (static_cast<size_t> (aleatoire.nextInt (64)));
                aleatoire.fillBitsRandomly (bloc.getData(), bloc.getSize());
                break;
        }
        p.setStateInformation (bloc.getData(), static_cast<int> (bloc.getSize()));

        const auto v = lire (p);
        for (size_t i = 0; i < v.size(); ++i)
        {
            // Many of these blocks are refused and a few may be read in part of the tries. The
            // test does not say which: it asks only for finite values inside the range, both ends
            // included.
            const auto& plage = p.arbre().getParameter (parametres::identifiants[i])->getNormalisableRange();
            ASSERT_TRUE (std::isfinite (v[i]) && v[i] >= plage.start && v[i] <= plage.end)
                << "essai " << essai << ", " << parametres::identifiants[i] << " = " << v[i];
        }
    }

    // After all that the reader must still accept a sound block and restore each value from it.
    restaurer (p, bon);
    attendreValeurs (p, autres, "a good block after the noise");
}
