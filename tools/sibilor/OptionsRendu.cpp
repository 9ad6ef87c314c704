/*
 * Turns the words after `sibilor render` into an OptionsRendu, or into the one French message that
 * says why they are refused. lireOptionsRendu walks the arguments once, a flag taking its value
 * from after its '=' or from the next argument, and stops at the first mistake; conflicts between
 * flags are checked after the walk. Flags it has no fixed branch for are looked up by ID in the
 * parameter tree, and their text is converted and checked against the parameter object itself. The
 * same helpers word the refusals and the help page, so both state the same ranges, choices and
 * depths.
 */
#include "OptionsRendu.h"
#include "Chemin.h"
#include "commun/Nombres.h"
#include "commun/TexteUtf8.h"
#include "parametres/ReglerValeur.h"

#include <sys/stat.h>

#include <cmath>

namespace
{
juce::String plageTexte (const juce::RangedAudioParameter& p)
{
    const auto& plage = p.getNormalisableRange();
    auto texte = "de " + texteNombre (plage.start) + " à "_u8 + texteNombre (plage.end);
    // The unit is written once, after the upper bound, and left out when the parameter has no
    // label.
    if (p.getLabel().isNotEmpty())
        texte << " " << p.getLabel();
    return texte;
}

// What a parameter flag accepts, for the messages and the help.
juce::String attendu (const juce::RangedAudioParameter& p)
{
    if (auto* choix = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        // The positions are listed beside the names because valeurParametre takes either: choices
        // A and B give "A ou B (ou 0, 1)".
        juce::StringArray indices;
        for (int i = 0; i < choix->choices.size(); ++i)
            indices.add (juce::String (i));
        return choix->choices.joinIntoString (" ou ") + " (ou " + indices.joinIntoString (", ") + ")";
    }
    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
        return "on ou off (ou 1, 0)";
    return "un nombre " + plageTexte (p);
}

// The plain value of `texte` for parameter `p`, or the message that rejects it.
std::pair<std::optional<float>, juce::String> valeurParametre (const juce::RangedAudioParameter& p,
                                                               const juce::String& drapeau,
                                                               const juce::String& texte)
{
    // Shared by every refusal below except the out-of-range one, which names the permitted range
    // instead.
    const auto refus = drapeau + " attend " + attendu (p) + ", pas « "_u8 + texte + " »"_u8;

    if (auto* choix = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        // Names are tried before positions, ignoring case and outer spaces, so a choice whose name
        // is itself a number is matched by that name first.
        const auto indice = choix->choices.indexOf (texte.trim(), true);
        if (indice >= 0)
            return { static_cast<float> (indice), {} };
        const auto nombre = lireNombre (texte);
        // Only a whole number that indexes an existing choice passes: with two choices, 0 and 1
        // are taken, 2 and 0.5 are refused. The check comes before the value is used as a
        // position.
        if (nombre && *nombre == std::floor (*nombre) && *nombre >= 0.0 && *nombre < choix->choices.size())
            return { static_cast<float> (*nombre), {} };
        return { std::nullopt, refus };
    }

    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
    {
        const auto mot = texte.trim().toLowerCase();
        if (mot == "on" || mot == "1" || mot == "oui")
            return { 1.0f, {} };
        if (mot == "off" || mot == "0" || mot == "non")
            return { 0.0f, {} };
        return { std::nullopt, refus };
    }

    const auto nombre = lireNombre (texte);
    if (! nombre)
        return { std::nullopt, refus };
    const auto& plage = p.getNormalisableRange();
    // Both ends of the range are accepted. A value beyond them is refused, not clamped, so the
    // user never gets a setting other than the one typed.
    if (*nombre < plage.start || *nombre > plage.end)
        return { std::nullopt, drapeau + " : " + texte.trim() + " est hors de la plage permise, " + plageTexte (p) };
    return { static_cast<float> (*nombre), {} };
}

// A whole number from `minimum` to `maximum`, both included, or nothing. With 1 to 256, "64" gives
// 64, while "0", "12.5" and "300" give nothing. The bounds are checked before the cast, so the
// conversion to int cannot overflow.
std::optional<int> lireEntier (const juce::String& texte, int minimum, int maximum)
{
    const auto nombre = lireNombre (texte);
    if (! nombre || *nombre != std::floor (*nombre) || *nombre < minimum || *nombre > maximum)
        return std::nullopt;
    return static_cast<int> (*nombre);
}
} // namespace

juce::Array<int> bitsAcceptes()
{
    // A depth added here is accepted by --bits at once, but bitsPour still offers it only for the
    // formats whose own depths contain it.
    return { 16, 24, 32 };
}

juce::Array<int> bitsPour (fichiersAudio::Format format)
{
    // Keeps the order of bitsAcceptes(), which texteBits then shows as it is. The result is empty
    // when the format shares no depth with that list.
    juce::Array<int> possibles;
    for (auto b : bitsAcceptes())
        if (fichiersAudio::profondeurs (format).contains (b))
            possibles.add (b);
    return possibles;
}

juce::String texteBits (const juce::Array<int>& bits)
{
    juce::StringArray textes;
    for (auto b : bits)
        textes.add (juce::String (b));
    // A copy, since the element is removed on the next line. For an empty list the index is -1,
    // for which StringArray returns an empty string, and the function then returns that.
    const auto dernier = textes[textes.size() - 1];
    textes.remove (textes.size() - 1);
    return textes.isEmpty() ? dernier : textes.joinIntoString (", ") + " ou " + dernier;
}

juce::String refusSortieUnique()
{
    // Also the answer when the one entry is a folder, as a folder may hold several files.
    return "-o ne nomme la sortie que d'une seule entrée ; pour plusieurs fichiers, laisse chaque sortie "
           "à côté de son entrée ou choisis --dossier-sortie DOSSIER"_u8;
}

juce::String texteValeur (const juce::RangedAudioParameter& p, float normalise)
{
    // `normalise` is on the 0 to 1 scale for all three kinds, which is what getValue() and
    // getDefaultValue() return; a plain value such as -20 must not be passed here.
    if (dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr)
        return p.getText (normalise, 20);
    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
        return normalise > 0.5f ? "on" : "off";
    auto texte = texteNombre (valeurBrute (p, normalise));
    if (p.getLabel().isNotEmpty())
        texte << " " << p.getLabel();
    return texte;
}

LectureOptions lireOptionsRendu (const juce::StringArray& arguments, juce::AudioProcessorValueTreeState& arbre)
{
    // A repeated flag overwrites what it set before, so the last -o or --bits wins. Parameter
    // settings are appended instead, each occurrence being kept in order.
    OptionsRendu options;

    for (int i = 0; i < arguments.size(); ++i)
    {
        // A copy that is cut down to the flag's name below; arguments[i] keeps the text as typed.
        auto drapeau = arguments[i];
        std::optional<juce::String> valeurJointe;
        if (drapeau.startsWith ("--") && drapeau.containsChar ('='))
        {
            // Cut at the first '=' only: "--dossier-sortie=/a=b" gives the flag "--dossier-sortie"
            // and the value "/a=b". Words without the leading "--" are not split, so a file name
            // may contain '='. "--json=" still counts as having a value, an empty one.
            valeurJointe = drapeau.fromFirstOccurrenceOf ("=", false, false);
            drapeau = drapeau.upToFirstOccurrenceOf ("=", false, false);
        }

        // The value of this flag, taken as is even when it starts with '-' (--seuil -25).
        auto valeur = [&]() -> std::optional<juce::String>
        {
            // A joined value wins and leaves the next argument alone, to be read as a flag or an
            // entry of its own.
            if (valeurJointe)
                return valeurJointe;
            // Moves the loop's own index, so the value is not read again as an argument. Each
            // branch must therefore call this at most once.
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        auto sansValeur = [&] (const juce::String& quoi)
        { return LectureOptions { std::nullopt, drapeau + " attend " + quoi }; };
        // For flags that are simply on: the refusal when a value was joined, as in "--json=1", or
        // nothing when the flag is well formed.
        auto interrupteur = [&]() -> std::optional<LectureOptions>
        {
            if (valeurJointe)
                return LectureOptions { std::nullopt, drapeau + " ne prend pas de valeur" };
            return std::nullopt;
        };

        if (drapeau == "-h" || drapeau == "--aide" || drapeau == "--help")
        {
            // The walk goes on after this, so a mistake elsewhere on the line is still reported in
            // place of the help.
            options.aide = true;
        }
        else if (drapeau == "--dossier-sortie")
        {
            const auto chemin = valeur();
            // An empty path is refused here because an empty File in the options means that the
            // flag was not given.
            if (! chemin || chemin->isEmpty())
                return sansValeur ("le dossier où écrire"_u8);
            options.dossierSortie = fichiersAudio::cheminAbsolu (*chemin);
        }
        else if (drapeau == "--recursif" || drapeau == "--json")
        {
            if (auto refus = interrupteur())
                return *refus;
            (drapeau == "--json" ? options.json : options.recursif) = true;
        }
        else if (drapeau == "--taches")
        {
            const auto texte = valeur();
            const juce::String quoi ("un nombre entier de fichiers traités à la fois, de 1 à 256"_u8);
            if (! texte)
                return sansValeur (quoi);
            // 0 is refused although it is the field's default: one task per core is obtained by
            // leaving the flag out.
            const auto nombre = lireEntier (*texte, 1, 256);
            if (! nombre)
                return { std::nullopt, drapeau + " attend " + quoi + ", pas « "_u8 + *texte + " »"_u8 };
            options.taches = *nombre;
        }
        else if (drapeau == "-o" || drapeau == "--fichier-sortie")
        {
            const auto chemin = valeur();
            if (! chemin || chemin->isEmpty())
                return sansValeur ("le chemin du fichier à écrire"_u8);
            options.sortie = fichiersAudio::cheminAbsolu (*chemin);
        }
        else if (drapeau == "--ecraser" || drapeau == "--auto")
        {
            if (auto refus = interrupteur())
                return *refus;
            (drapeau == "--auto" ? options.autoReglage : options.ecraser) = true;
        }
        else if (drapeau == "--bloc" || drapeau == "--bits")
        {
            // The two flags share the reading and the messages; only the accepted values and the
            // field that receives them differ.
            const auto bloc = drapeau == "--bloc";
            const auto quoi = bloc ? juce::String ("un nombre entier d'échantillons de 1 à 65536"_u8)
                                   : texteBits (bitsAcceptes());
            const auto texte = valeur();
            if (! texte)
                return sansValeur (quoi);
            // The bounds are those of --bloc; a depth must also be in bitsAcceptes(). So "--bits
            // 20" is read as a number, then refused, and "--bits 0" stops at the lower bound.
            const auto nombre = lireEntier (*texte, 1, 65536);
            if (! nombre || (! bloc && ! bitsAcceptes().contains (*nombre)))
                return { std::nullopt, drapeau + " attend " + quoi + ", pas « "_u8 + *texte + " »"_u8 };
            (bloc ? options.bloc : options.bits) = *nombre;
        }
        else if (drapeau.startsWith ("--") && arbre.getParameter (drapeau.substring (2)) != nullptr)
        {
            // Not null, as the condition has just found it. The fixed flags are tested first, so a
            // parameter whose ID was "bits" or "json" could not be set from here.
            auto& p = *arbre.getParameter (drapeau.substring (2));
            const auto texte = valeur();
            if (! texte)
                return sansValeur (attendu (p));
            auto [plain, refus] = valeurParametre (p, drapeau, *texte);
            if (! plain)
                return { std::nullopt, refus };
            // The plain value in the parameter's own unit, or the position for a choice, not the 0
            // to 1 value.
            options.valeurs.emplace_back (p.paramID, *plain);
        }
        else if (drapeau.startsWith ("-") && drapeau.length() > 1)
        {
            // No value has been consumed at this point, so arguments[i] is still the flag itself,
            // shown whole with any "=value". A lone "-" is one character long and is taken as an
            // entry.
            return { std::nullopt, "option inconnue « "_u8 + arguments[i] + " » (sibilor render --aide les liste)"_u8 };
        }
        else
        {
            options.entrees.add (fichiersAudio::cheminAbsolu (drapeau));
        }
    }

    // Must come before the checks below: `sibilor render --aide` has no entry, and would otherwise
    // be refused for it.
    if (options.aide)
        return { options, {} };
    if (options.entrees.isEmpty())
        return { std::nullopt, "quel fichier ? usage : sibilor render ENTRÉE... [options]"_u8 };
    // A File left at its default means the flag was not given, so this holds only when both were.
    if (options.sortie != juce::File() && options.dossierSortie != juce::File())
        return { std::nullopt, "-o et --dossier-sortie s'excluent : -o nomme un fichier, --dossier-sortie un dossier"_u8 };
    // Looking at the first entry is enough, since several entries are refused with -o anyway. An
    // entry that cannot be examined is let through here; the render opens the file and reports the
    // failure itself.
    const auto premiere = fichiersAudio::etatDe (options.entrees[0]);
    if (options.sortie != juce::File() && (options.entrees.size() > 1 || (premiere && S_ISDIR (premiere->st_mode))))
        return { std::nullopt, refusSortieUnique() };
    return { options, {} };
}

juce::String aideRendu (juce::AudioProcessorValueTreeState& arbre)
{
    // The --bits line is built from this list, then padded to 31 characters so that its
    // description lines up with the others: "  --bits 16|24|32" has 17, so 14 spaces follow.
    juce::StringArray profondeurs;
    for (auto b : bitsAcceptes())
        profondeurs.add (juce::String (b));
    juce::String texte;
    texte << "usage : sibilor render ENTRÉE... [options]\n\n"_u8
          << "Dé-esse des fichiers WAV, AIFF ou FLAC avec le même code que le plug-in. Chaque sortie a la\n"_u8
          << "longueur, le calage, le format et la profondeur de son entrée. Une ENTRÉE peut être un\n"_u8
          << "dossier : ses fichiers audio sont pris (pas ceux de ses sous-dossiers, sauf avec --recursif ;\n"_u8
          << "jamais les NOM-sibilor.ext, sorties d'un rendu précédent). Un lien vers un dossier est suivi,\n"_u8
          << "chaque dossier n'étant parcouru qu'une fois (un lien qui boucle n'ajoute rien). Un tube nommé,\n"_u8
          << "une socket ou un périphérique au nom de fichier audio échoue comme un fichier illisible.\n"_u8
          << "Les noms qui ne sont pas en UTF-8 sont gardés tels quels ; les messages écrivent leurs octets\n"_u8
          << "\\xNN, le JSON les donne lus en Latin-1 (\\xe9 : é).\n\n"_u8
          << "  -o, --fichier-sortie CHEMIN  fichier à écrire, pour une seule entrée (défaut : NOM-sibilor.ext\n"_u8
          << "                               à côté de l'entrée) ; l'extension .wav, .aif(f) ou .flac choisit le format\n"_u8
          << "  --dossier-sortie DOSSIER     écrit les NOM-sibilor.ext dans DOSSIER (créé au besoin ; les\n"_u8
          << "                               sous-dossiers d'une entrée dossier y sont reproduits)\n"_u8
          << "  --recursif                   prend aussi les sous-dossiers des dossiers donnés\n"_u8
          << "  --ecraser                    remplace les fichiers de sortie existants (jamais une entrée) ;\n"_u8
          << "                               sans lui, un fichier apparu pendant le rendu n'est jamais remplacé\n"_u8
          << "  --taches N                   fichiers traités à la fois (défaut : un par cœur)\n"_u8
          << "  --json                       le bilan en un document JSON sur la sortie standard, rien d'autre\n"_u8
          << ("  --bits " + profondeurs.joinIntoString ("|")).paddedRight (' ', 31)
          << "profondeur de la sortie (défaut : celle de l'entrée, 32 flottant pour 64 bits)\n"_u8
          << "  --bloc N                     taille des blocs de l'hôte simulé (défaut : 512)\n"_u8
          << "  --auto                       règle d'abord chaque fichier comme le bouton Auto, sur ses six\n"_u8
          << "                               premières secondes de son ; les réglages donnés ici l'emportent\n\n"_u8
          << "Codes de sortie : 0 tout est rendu, 1 un fichier au moins a échoué (les autres sont rendus),\n"_u8
          << "2 la ligne de commande est à corriger (rien n'est écrit).\n\n"_u8
          << "Réglages, par identifiant, en valeurs dans leur unité :\n"_u8;
    // Read from the live parameters, so a new one appears here without any change. Parameters that
    // are not ranged are skipped, and the default, which is normalised, goes through texteValeur
    // to be shown in its unit.
    for (auto* p : arbre.processor.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p))
            texte << "  --" << r->paramID.paddedRight (' ', 10) << " " << r->getName (20).paddedRight (' ', 10)
                  << " " << attendu (*r) << " (défaut "_u8 << texteValeur (*r, r->getDefaultValue()) << ")\n";
    return texte;
}
