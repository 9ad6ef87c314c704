/*
 * Finds the package under test and runs programs against it. The paths start from the
 * SIBILOR_PAQUET_ESSAI folder, with the .deb at its top and the unpacked tree in racine. sibilor
 * and completer build a command line and hand it to lancer, reading stdout alone; options and
 * completer return sets, so order and repetition do not count.
 */
#include "PaquetDeplie.h"

#include <regex>

namespace paquet
{
juce::File fichierDeb()
{
    const auto trouves = juce::File (SIBILOR_PAQUET_ESSAI).findChildFiles (juce::File::findFiles, false, "*.deb");
    return trouves.size() == 1 ? trouves[0] : juce::File();
}

juce::File racine()
{
    return juce::File (SIBILOR_PAQUET_ESSAI).getChildFile ("racine");
}

Resultat lancer (const juce::StringArray& ligne, int flux)
{
    // Lintian reads the whole package: minutes on a loaded machine.
    return essai::lancer (ligne, flux, 840000);
}

Resultat sibilor (const juce::StringArray& arguments)
{
    juce::StringArray ligne { racine().getChildFile ("usr/bin/sibilor").getFullPathName() };
    ligne.addArray (arguments);
    return lancer (ligne, juce::ChildProcess::wantStdOut);
}

std::set<juce::String> options (const juce::String& texte)
{
    // The closing delimiter is only looked at, not consumed, so it can also open the next match:
    // "-h,--help" gives both. "de-esser" gives nothing, because its dash follows a letter.
    static const std::regex option (R"((^|[\s,(\[|])(--[a-z][a-z-]*|-[a-z])(?=$|[\s,=)\]|]))");
    std::set<juce::String> trouvees;
    const auto octets = texte.toStdString();
    for (std::sregex_iterator i (octets.begin(), octets.end(), option), fin; i != fin; ++i)
        trouvees.insert (juce::String ((*i)[2].str()));
    return trouvees;
}

std::set<juce::String> completer (const juce::StringArray& mots, const juce::File& dossier)
{
    // The words come as the script's arguments, so that none is read by a shell, each
    // behind an "x" that the script takes off: ChildProcess drops empty arguments.
    const juce::String script = "source \"$1\"; shift; COMP_WORDS=(\"${@/#x/}\"); COMP_CWORD=$(($# - 1)); _sibilor; "
                                "printf '%s\\n' \"${COMPREPLY[@]}\"";
    // bash -c puts the first argument after the script in $0, here the folder, and the next in $1,
    // the completion file; after shift only the words remain. For {sibilor, r} COMP_WORDS is
    // (sibilor r) and COMP_CWORD is 1, the last word.
    juce::StringArray ligne { "bash", "-c", "cd \"$0\" && " + script, dossier.getFullPathName(),
                              racine().getChildFile ("usr/share/bash-completion/completions/sibilor").getFullPathName() };
    for (const auto& m : mots)
        ligne.add ("x" + m);
    const auto r = lancer (ligne, juce::ChildProcess::wantStdOut);
    std::set<juce::String> propositions;
    // printf still prints one newline when COMPREPLY is empty, so blank lines are not proposals.
    for (const auto& l : juce::StringArray::fromLines (r.sortie))
        if (l.isNotEmpty())
            propositions.insert (l);
    return propositions;
}

const std::set<juce::String>& optionsAide()
{
    static const std::set<juce::String> aide { "--aide", "-h", "--help" };
    return aide;
}
} // namespace paquet
