/*
 * Checks a built Debian package from the outside. Control fields and the file list are read from
 * the .deb with dpkg-deb, while the programs, bundles, pages and icons are taken from the tree
 * unpacked under racine() and run, loaded or parsed there. The Paquet fixture ends a test early
 * when either is absent, and Completion adds a scratch folder of sample files. Help, manual page
 * and completion are each reduced to a set of option names, so that they can be compared whatever
 * their layout.
 */
#include "PaquetDeplie.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include "hote/RechercheLv2.h"

#include <map>

namespace
{
using paquet::lancer;
using paquet::racine;

// Takes the architecture from dpkg on the machine that runs the tests, for example amd64, so the
// expected file name and field are not tied to one platform. Only stdout is read, to keep a
// diagnostic out of the value.
juce::String architecture()
{
    return lancer ({ "dpkg", "--print-architecture" }, juce::ChildProcess::wantStdOut).sortie.trim();
}

// With a single field named, dpkg-deb prints the value without its "Name: " prefix. The exit code
// is not looked at: an absent field gives an empty string, which then fails the caller's
// comparison.
juce::String champ (const juce::String& nom)
{
    return lancer ({ "dpkg-deb", "-f", paquet::fichierDeb().getFullPathName(), nom }, juce::ChildProcess::wantStdOut)
        .sortie.trimEnd();
}

juce::String decompresser (const juce::File& fichier)
{
    juce::FileInputStream brut (fichier);
    // The false leaves ownership of brut with this function; brut is declared first so that it
    // outlives the stream reading from it. gzipFormat is needed because the default expects a zlib
    // header.
    juce::GZIPDecompressorInputStream flux (&brut, false, juce::GZIPDecompressorInputStream::gzipFormat);
    return juce::String::fromUTF8 (flux.readEntireStreamAsString().toRawUTF8());
}

// The elements of a that b lacks, so the order of the arguments matters: {--mode, -o} against {-o}
// gives {--mode}, the reverse gives nothing. An empty result means that a is contained in b, and
// otherwise the failure message shows just the culprits.
std::set<juce::String> difference (const std::set<juce::String>& a, const std::set<juce::String>& b)
{
    std::set<juce::String> reste;
    for (const auto& x : a)
        if (b.count (x) == 0)
            reste.insert (x);
    return reste;
}

// Puts a set on one line for a failure message, such as "{--aide --mode -o}", in the set's own
// sorted order.
juce::String liste (const std::set<juce::String>& ensemble)
{
    juce::StringArray mots;
    for (const auto& m : ensemble)
        mots.add (m);
    return "{" + mots.joinIntoString (" ") + "}";
}

// The options of the manual page's entries (the terms of its .TP paragraphs), by the
// section or subsection they stand in: "OPTIONS" for the tool's own, then each
// command's name.
std::map<juce::String, std::set<juce::String>> optionsDuManuel (const juce::String& source)
{
    std::map<juce::String, std::set<juce::String>> parSection;
    juce::String section;
    // True from a .TP line until the next line that is not a heading or another .TP. That one line
    // is the entry's term; the description after it is not scanned, so an option merely mentioned
    // there does not count as documented.
    auto terme = false;
    for (auto ligne : juce::StringArray::fromLines (source))
    {
        // Both macros are four characters long with their space, hence the single substring (4).
        // The quotes go too, so that .SS "render" and .SS render give the same key.
        if (ligne.startsWith (".SH ") || ligne.startsWith (".SS "))
            section = ligne.substring (4).unquoted().trim();
        else if (ligne.startsWith (".TP"))
            terme = true;
        else if (terme)
        {
            terme = false;
            // Font escapes must go first, since they stand right against the dash and would hide
            // the option from paquet::options. For example \fB\-\-mode\fR becomes --mode. Quotes
            // turn into spaces rather than vanish, so that the words they separate stay apart.
            for (const auto* police : { "\\fB", "\\fR", "\\fI", "\\fP" })
                ligne = ligne.replace (police, "");
            ligne = ligne.replace ("\\-", "-").replace ("\"", " ");
            // The section's entry is created by its first option, so a section without any has no
            // key in the map.
            for (const auto& o : paquet::options (ligne))
                parSection[section].insert (o);
        }
    }
    return parSection;
}

// A fatal failure in SetUp keeps googletest from running the test body, so each test may take the
// package and its usr folder for granted.
class Paquet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // fichierDeb() gives an empty File unless the folder holds exactly one .deb, so two
        // packages fail here just as none does.
        ASSERT_TRUE (paquet::fichierDeb().existsAsFile()) << "pas de paquet dans " SIBILOR_PAQUET_ESSAI;
        ASSERT_TRUE (racine().getChildFile ("usr").isDirectory());
    }
};

TEST_F (Paquet, FileIsNamedTheDebianWayAndItsControlFieldsDescribeIt)
{
    // The adjacent literals are joined before the first + is applied. With version 1.2.3 on amd64
    // the expected name would be sibilor_1.2.3_amd64.deb.
    EXPECT_EQ (paquet::fichierDeb().getFileName(), "sibilor_" SIBILOR_VERSION "_" + architecture() + ".deb");

    const struct
    {
        const char* champ;
        juce::String attendu;
    } cas[] = { { "Package", "sibilor" }, { "Version", SIBILOR_VERSION }, { "Architecture", architecture() },
                { "Section", "sound" },   { "Priority", "optional" } };
    for (const auto& c : cas)
        EXPECT_EQ (champ (c.champ), c.attendu) << c.champ;

    // Each "?*" stands for at least one character, so an empty name, or an address whose domain
    // has no dot, does not match.
    EXPECT_TRUE (champ ("Maintainer").matchesWildcard ("?* <?*@?*.?*>", false)) << champ ("Maintainer");

    // A summary line, then a long description of several lines.
    const auto description = juce::StringArray::fromLines (champ ("Description"));
    // Four lines are the summary and at least three of the long text.
    ASSERT_GE (description.size(), 4) << champ ("Description");
    EXPECT_TRUE (description[0].containsIgnoreCase ("de-esser")) << description[0];

    // Depends is what dpkg-shlibdeps read from the binaries: the libraries they link,
    // each with the lowest version that has the symbols used.
    const auto dependances = champ ("Depends");
    // The "(>= " belongs to the needle: a bare "libc6" without a lowest version fails. The number
    // itself is left open, because it follows from the libraries the binaries were built against.
    for (const auto* bibliotheque : { "libc6 (>= ", "libstdc++6 (>= ", "libsndfile1 (>= ", "libasound2 (>= ", "libfreetype6 (>= " })
        EXPECT_TRUE (dependances.contains (bibliotheque)) << bibliotheque << " dans " << dependances;
}

TEST_F (Paquet, EveryFileLandsWhereHostsDesktopsAndManLookForIt)
{
    // -c lists the archive's members in the style of tar, so owners and link targets can be
    // checked without unpacking anything as root.
    const auto contenu = lancer ({ "dpkg-deb", "-c", paquet::fichierDeb().getFullPathName() }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (contenu.code, 0);
    std::set<juce::String> chemins;
    for (const auto& ligne : juce::StringArray::fromLines (contenu.sortie))
    {
        if (ligne.isEmpty())
            continue;
        // "-rw-r--r-- root/root 1234 2026-12-18 12:00 ./usr/bin/sibilor"
        EXPECT_TRUE (ligne.contains (" root/root ")) << ligne;
        // A link is listed as "./a -> b" and only its own path is kept. A folder ends in a slash,
        // which lets "usr/" itself pass the next check; the slash is cut off before the path goes
        // into the set, so "./usr/bin/" is stored as "/usr/bin".
        const auto chemin = ligne.fromFirstOccurrenceOf (" ./", false, false).upToFirstOccurrenceOf (" -> ", false, false);
        EXPECT_TRUE (chemin.startsWith ("usr/")) << ligne;
        chemins.insert ("/" + chemin.trimCharactersAtEnd ("/"));
    }

    // These paths are required but the list is not exhaustive: a further file passes as long as it
    // lies under /usr and belongs to root.
    for (const auto* attendu : {
             "/usr/lib/vst3/Sibilor.vst3/Contents/x86_64-linux/Sibilor.so",
             "/usr/lib/lv2/Sibilor.lv2/manifest.ttl",
             "/usr/lib/lv2/Sibilor.lv2/libSibilor.so",
             "/usr/bin/sibilor",
             "/usr/bin/sibilor-standalone",
             "/usr/share/applications/sibilor.desktop",
             "/usr/share/icons/hicolor/48x48/apps/sibilor.png",
             "/usr/share/icons/hicolor/256x256/apps/sibilor.png",
             "/usr/share/man/man1/sibilor.1.gz",
             "/usr/share/man/man1/sibilor-standalone.1.gz",
             "/usr/share/bash-completion/completions/sibilor",
             "/usr/share/doc/sibilor/copyright",
             "/usr/share/doc/sibilor/changelog.gz",
             "/usr/share/doc/sibilor/README.md.gz",
         })
        EXPECT_EQ (chemins.count (attendu), 1u) << attendu;
}

// Debian's machine-readable format, each licence named in a paragraph of its own: ours
// and those of the JUCE modules compiled into the binaries.
TEST_F (Paquet, CopyrightIsMachineReadableAndNamesTheLicencesOfWhatTheBinariesHold)
{
    const auto copyright = racine().getChildFile ("usr/share/doc/sibilor/copyright").loadFileAsString();
    EXPECT_TRUE (copyright.startsWith ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    // The leading newline ties the field to the start of a line, so the same words inside a
    // paragraph's text do not satisfy the check.
    EXPECT_TRUE (copyright.contains ("\nUpstream-Name: Sibilor\n"));
    for (const auto* detenteur : { "Velmora", "Raw Material Software", "Steinberg Media Technologies" })
        EXPECT_TRUE (copyright.contains (detenteur)) << detenteur;

    // Every licence a Files paragraph names has its text in a stand-alone paragraph.
    std::set<juce::String> nommees, ecrites;
    // True between a "Files:" line and the License line or blank line that ends the search in that
    // paragraph. It decides whether a License line names a licence or opens the paragraph that
    // holds its text.
    auto fichiers = false;
    for (const auto& l : juce::StringArray::fromLines (copyright))
    {
        if (l.startsWith ("Files:"))
            fichiers = true;
        else if (l.startsWith ("License: "))
        {
            (fichiers ? nommees : ecrites).insert (l.substring (9).trim());
            fichiers = false;
        }
        else if (l.isEmpty())
            fichiers = false;
    }
    // Equality works both ways: a licence without its text fails, and so does a text that no Files
    // paragraph refers to.
    EXPECT_EQ (nommees, ecrites);
    // Two empty sets would also be equal, so this makes sure that the scan found something.
    EXPECT_EQ (nommees.count ("GPL-3"), 1u);
    EXPECT_TRUE (copyright.contains ("/usr/share/common-licenses/GPL-3"));
}

TEST_F (Paquet, UnpackedToolGivesItsVersionAndFindsTheVst3InstalledBesideIt)
{
    const auto version = paquet::sibilor ({ "--version" });
    EXPECT_EQ (version.code, 0);
    EXPECT_EQ (version.sortie.trim(), "sibilor " SIBILOR_VERSION);

    // Without a bundle named, info loads the one of its own prefix, not a user's copy.
    const auto info = paquet::sibilor ({ "info" });
    EXPECT_EQ (info.code, 0) << info.sortie;
    // The full path of the unpacked bundle is expected, so a copy of the plug-in installed on the
    // machine cannot satisfy the test.
    EXPECT_TRUE (info.sortie.contains (racine().getChildFile ("usr/lib/vst3/Sibilor.vst3").getFullPathName())) << info.sortie;
    EXPECT_TRUE (info.sortie.contains ("Sibilor " SIBILOR_VERSION " de Velmora")) << info.sortie;
}

// A bundle of the package, loaded as a host loads it, runs a block of sound.
void verifierInstance (juce::AudioPluginFormat& format, const juce::String& chemin)
{
    // The ASSERT macros leave by a plain return, which is why this is a void function. A failed
    // one ends the check of this bundle but not the test that called it.
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, chemin);
    // Fatal, because types[0] is dereferenced from here on.
    ASSERT_EQ (types.size(), 1) << chemin;
    EXPECT_EQ (types[0]->name, "Sibilor");
    // A VST3 is known by its path (an LV2 by its URI): the unpacked one, not the build's.
    if (format.getName() == "VST3")
    {
        EXPECT_TRUE (types[0]->fileOrIdentifier.startsWith (racine().getFullPathName())) << types[0]->fileOrIdentifier;
    }
    juce::String erreur;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, erreur);
    ASSERT_NE (instance, nullptr) << erreur;
    // Sets the rate and block size that the AudioProcessor base class reports, before
    // prepareToPlay is called with the same figures.
    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> bloc (2, 512);
    // The fixed seed gives the same noise, between -0.5 and 0.5, on each run.
    juce::Random aleatoire (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            bloc.setSample (c, i, aleatoire.nextFloat() - 0.5f);
    juce::MidiBuffer midi;
    // The block is processed in place, so each output becomes the next input. Twenty passes make
    // 10240 samples, about 213 ms at 48 kHz, so a plug-in that answers late has long begun to give
    // sound when the block is examined.
    for (int n = 0; n < 20; ++n)
        instance->processBlock (bloc, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (bloc.getSample (c, i)));
    // The magnitude is taken over both channels, so this fails only when the whole block is
    // silent.
    EXPECT_GT (bloc.getMagnitude (0, 512), 0.0f);
    instance->releaseResources();
}

TEST_F (Paquet, UnpackedVst3AndLv2LoadInTheTestHostAndProcessSound)
{
    {
        // The braces limit the trace to this half of the test, so a failure inside
        // verifierInstance is reported with the right format.
        SCOPED_TRACE ("VST3");
        juce::VST3PluginFormat vst3;
        verifierInstance (vst3, racine().getChildFile ("usr/lib/vst3/Sibilor.vst3").getFullPathName());
    }
    {
        SCOPED_TRACE ("LV2");
        const auto recherche = hote::chercherLv2 (racine().getChildFile ("usr/lib/lv2"));
        // The system's LV2 folders are searched as well: other makers' plug-ins show up.
        juce::StringArray siens;
        for (const auto& uri : recherche.uris)
            if (uri.contains ("velmora"))
                siens.add (uri);
        // Exactly one URI must remain: none means the unpacked bundle was not found, and two would
        // leave open which one is being tested.
        ASSERT_EQ (siens.size(), 1) << recherche.uris.joinIntoString (" ");
        verifierInstance (*recherche.format, siens[0]);
    }
}

TEST_F (Paquet, DesktopEntryStartsThePackagedStandaloneWithThePackagedIcon)
{
    const auto entree = juce::StringArray::fromLines (
        racine().getChildFile ("usr/share/applications/sibilor.desktop").loadFileAsString());
    // Gives the value of the first line that starts with the key and "=". A translated key such as
    // "Name[fr]=" is therefore not taken for "Name=". A missing key gives an empty string, which
    // makes the expectations below fail.
    auto valeur = [&] (const juce::String& cle)
    {
        for (const auto& l : entree)
            if (l.startsWith (cle + "="))
                return l.fromFirstOccurrenceOf ("=", false, false);
        return juce::String();
    };
    EXPECT_EQ (valeur ("Type"), "Application");
    // Exec has to be a bare program name here, since any argument or field code would become part
    // of the file name looked up. When it is empty the path is the usr/bin folder, which
    // existsAsFile refuses.
    EXPECT_TRUE (racine().getChildFile ("usr/bin/" + valeur ("Exec")).existsAsFile()) << valeur ("Exec");
    // The semicolon is part of the test: "AudioVideo;" alone does not contain "Audio;".
    EXPECT_TRUE (valeur ("Categories").contains ("Audio;")) << valeur ("Categories");

    // Each icon has the size of its folder's name and shows the logo, not an empty tile.
    const auto icones = racine().getChildFile ("usr/share/icons/hicolor");
    const auto pngs = icones.findChildFiles (juce::File::findFiles, true, valeur ("Icon") + ".png");
    // Besides asking for three sizes, this keeps the loop below from passing on an empty list.
    ASSERT_GE (pngs.size(), 3);
    for (const auto& png : pngs)
    {
        SCOPED_TRACE (png.getFullPathName().toStdString());
        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        const auto taille = juce::String (image.getWidth()) + "x" + juce::String (image.getHeight());
        // In 48x48/apps/sibilor.png the size is the name of the grandparent folder, so two steps
        // up are needed.
        EXPECT_EQ (png.getParentDirectory().getParentDirectory().getFileName(), taille);
        // Every second pixel in both directions is enough: a 48x48 icon gives 24 x 24 = 576
        // samples, of which more than 20 must differ in colour. A plain or fully transparent tile
        // gives one.
        std::set<juce::uint32> couleurs;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                couleurs.insert (image.getPixelAt (x, y).getARGB());
        EXPECT_GT (couleurs.size(), 20u);
    }
}

TEST_F (Paquet, ManualPagesRenderWithoutAWarning)
{
    for (const auto* page : { "sibilor", "sibilor-standalone" })
    {
        SCOPED_TRACE (page);
        const auto fichier = racine().getChildFile ("usr/share/man/man1/" + juce::String (page) + ".1.gz").getFullPathName();
        // The locale and width are fixed so that the result does not depend on the terminal or the
        // user's settings.
        const juce::StringArray environnement { "env", "LC_ALL=C.UTF-8", "MANWIDTH=100" };
        auto ligne = environnement;
        // The order of the redirections matters: stderr is first sent to the captured stdout, then
        // stdout alone is dropped, which leaves only the warnings. The other way round would
        // discard both. The file is passed as $0, so its path is not parsed as shell code.
        ligne.addArray ({ "sh", "-c", "man --warnings -l \"$0\" 2>&1 >/dev/null", fichier });
        const auto avertissements = lancer (ligne);
        EXPECT_EQ (avertissements.code, 0);
        EXPECT_EQ (avertissements.sortie, "");

        // A second run, because the first one threw the rendered page away.
        ligne = environnement;
        ligne.addArray ({ "man", "-l", fichier });
        const auto texte = lancer (ligne, juce::ChildProcess::wantStdOut);
        EXPECT_EQ (texte.code, 0);
        // The newlines on both sides require a heading alone on its line and flush left, not the
        // same word in running text.
        for (const auto* section : { "NOM", "SYNOPSIS", "DESCRIPTION" })
            EXPECT_TRUE (texte.sortie.contains ("\n" + juce::String (section) + "\n")) << section << "\n" << texte.sortie;
        EXPECT_TRUE (texte.sortie.contains (SIBILOR_VERSION)) << texte.sortie;
    }
}

// Each command's options, as its --aide lists them, against the manual page's entries
// and what the completion offers after "-". Options are compared as sets: the wording
// of the help may change without the page following it word for word.
TEST_F (Paquet, ManualPageAndCompletionOfferEveryCommandsOptionsAsItsHelpDoes)
{
    const auto manuel = optionsDuManuel (decompresser (racine().getChildFile ("usr/share/man/man1/sibilor.1.gz")));
    const auto dossier = juce::File::getSpecialLocation (juce::File::tempDirectory);

    const struct
    {
        // The key under which optionsDuManuel files the options, so it must match the page's
        // heading letter for letter.
        const char* section;
        juce::StringArray aide;
        juce::StringArray completion;
    } cas[] = {
        { "info", { "info", "--aide" }, { "sibilor", "info", "-" } },
        { "render", { "render", "--aide" }, { "sibilor", "render", "-" } },
        { "chef", { "chef", "--aide" }, { "sibilor", "chef", "-" } },
        // Last: the tool's list of commands also names some of theirs, left out here.
        { "OPTIONS", { "--aide" }, { "sibilor", "-" } },
    };
    // Collects what the commands' own helps list, to be taken off the general help in the last
    // row. If a command lists --port and the general help mentions it too, it is not demanded of
    // the OPTIONS section. Moving that row up would compare it against an incomplete set.
    std::set<juce::String> desCommandes;
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.section);
        const auto aide = paquet::sibilor (c.aide);
        ASSERT_EQ (aide.code, 0);
        auto attendues = paquet::options (aide.sortie);
        if (juce::String (c.section) == "OPTIONS")
            attendues = difference (attendues, desCommandes);
        else
            desCommandes.insert (attendues.begin(), attendues.end());
        // at() throws on a missing key, so a section without options is replaced by an empty set,
        // and each expected option is then reported as absent. The conditional yields a temporary,
        // which the reference keeps alive to the end of the pass.
        const auto& page = manuel.count (c.section) != 0 ? manuel.at (c.section) : std::set<juce::String>();
        const auto completion = paquet::completer (c.completion, dossier);

        EXPECT_EQ (difference (attendues, page), std::set<juce::String>()) << "absentes du manuel, aide " << liste (attendues);
        EXPECT_EQ (difference (attendues, completion), std::set<juce::String>()) << "absentes de la complétion";
        // Beyond the help's list, only the help flags themselves.
        EXPECT_EQ (difference (difference (page, attendues), paquet::optionsAide()), std::set<juce::String>())
            << "inconnues de l'aide, dans le manuel";
        EXPECT_EQ (difference (difference (completion, attendues), paquet::optionsAide()), std::set<juce::String>())
            << "inconnues de l'aide, dans la complétion";
    }
}

// The help prints each setting's range, unit and default from the parameters
// themselves; the manual page must say the same.
TEST_F (Paquet, ManualPageGivesEachSettingTheRangeAndDefaultOfTheHelp)
{
    juce::StringArray ligne { "env", "LC_ALL=C.UTF-8", "MANWIDTH=100", "man", "-l",
                              racine().getChildFile ("usr/share/man/man1/sibilor.1.gz").getFullPathName() };
    const auto page = juce::StringArray::fromTokens (lancer (ligne, juce::ChildProcess::wantStdOut).sortie, " \n", "")
                          .joinIntoString (" ");
    const auto aide = paquet::sibilor ({ "render", "--aide" });
    std::set<juce::String> identifiants;
    // Once set it stays set, so option lines printed before the settings' heading are passed over.
    auto reglages = false;
    for (const auto& l : juce::StringArray::fromLines (aide.sortie))
    {
        // After "Réglages, par identifiant…", one line per setting:
        // "  --seuil      Threshold  un nombre de −50 à 0 dB (défaut −20 dB)"
        reglages = reglages || l.startsWith (juce::String::fromUTF8 ("Réglages"));
        if (! reglages || ! l.startsWith ("  --"))
            continue;
        auto mots = juce::StringArray::fromTokens (l, " ", "");
        // The columns are padded with spaces, which leave empty tokens; without this line mots[0]
        // would be the indentation and not the identifier.
        mots.removeEmptyStrings();
        identifiants.insert (mots[0].substring (2));
        // Starts at the third word, behind the identifier and the name. The sample line above
        // gives "un nombre de −50 à 0 dB (défaut −20 dB)". This relies on the displayed name being
        // a single word.
        const auto plage = mots.joinIntoString (" ", 2);
        EXPECT_TRUE (page.contains (plage)) << mots[0] << " : « " << plage << " » manque au manuel";
    }
    // Guards against a heading that has changed its wording: the loop would then skip each line
    // and check nothing.
    EXPECT_EQ (identifiants.size(), 7u) << aide.sortie;

    // chef --regler takes the same IDs.
    std::set<juce::String> regler;
    // The empty last word asks for all the candidates. They come as "seuil=", ready for a value,
    // and the sign is cut off to compare bare identifiers.
    for (const auto& p : paquet::completer ({ "sibilor", "chef", "--regler", "" }, juce::File::getSpecialLocation (juce::File::tempDirectory)))
        regler.insert (p.trimCharactersAtEnd ("="));
    EXPECT_EQ (regler, identifiants);
}

// Adds a working directory of known content, so that file name completion has an answer that can
// be written down.
class Completion : public Paquet
{
protected:
    void SetUp() override
    {
        Paquet::SetUp();
        // Takes a name that is not in use yet, so a folder left by another run does not add its
        // files to the proposals.
        dossier = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("sibilor-completion", {}, false);
        // createDirectory also makes the missing parents, so this one call creates dossier itself.
        ASSERT_TRUE (dossier.getChildFile ("prises").createDirectory().wasOk());
        // The files are empty, so only their names can tell them apart. They cover an upper-case
        // extension and two types that must not be offered as audio.
        for (const auto* nom : { "voix.wav", "VOIX2.FLAC", "piste.aiff", "notes.txt", "image.png" })
            ASSERT_TRUE (dossier.getChildFile (nom).create().wasOk());
    }
    // googletest calls this after a failed assertion as well, so the folder does not stay behind.
    void TearDown() override { dossier.deleteRecursively(); }
    juce::File dossier;
};

TEST_F (Completion, OffersTheValuesEachOptionTakesAndAudioFilesForInputs)
{
    // attendu is the complete answer, so a proposal too many fails like one too few. An empty set
    // demands silence, as after --seuil, which takes a free number.
    const struct
    {
        const char* ligne;
        std::set<juce::String> attendu;
    } cas[] = {
        { "sibilor |", { "info", "render", "chef", "aide", "--version", "--aide", "-h", "--help" } },
        { "sibilor r|", { "render" } },
        { "sibilor render --mode |", { "Split", "Wide" } },
        { "sibilor render --mode W|", { "Wide" } },
        { "sibilor render --mode = |", { "Split", "Wide" } },
        { "sibilor render --ecoute |", { "on", "off" } },
        { "sibilor render --bits |", { "16", "24", "32" } },
        { "sibilor render --seuil |", {} },
        { "sibilor render |", { "prises", "voix.wav", "VOIX2.FLAC", "piste.aiff" } },
        { "sibilor render voix.wav v|", { "voix.wav" } },
        { "sibilor render voix.wav -o |", { "prises", "voix.wav", "VOIX2.FLAC", "piste.aiff" } },
        { "sibilor render voix.wav --dossier-sortie |", { "prises" } },
        { "sibilor render --fr|", { "--frequence" } },
        { "sibilor chef --regler s|", { "seuil=", "sortie=" } },
        { "sibilor chef --port |", {} },
        { "sibilor info |", { "prises" } },
    };
    for (const auto& c : cas)
    {
        // "|" marks the cursor: the last word is what stands before it.
        const juce::String ligne (c.ligne);
        // "sibilor r|" gives {sibilor, r}, where r is being typed; "sibilor render |" gives
        // {sibilor, render, ""}. In the row with "--mode = |" the sign is a word of its own, as
        // bash splits a line at "=" by default.
        juce::StringArray mots;
        mots.addTokens (ligne.upToFirstOccurrenceOf ("|", false, false).trimEnd(), " ", "");
        if (ligne.contains (" |"))
            mots.add ({}); // the word being typed is empty
        EXPECT_EQ (paquet::completer (mots, dossier), c.attendu) << c.ligne;
    }
}

// Lintian, Debian's own checker, finds no error; its warnings are printed for the log.
TEST_F (Paquet, LintianFindsNoError)
{
    // command is a shell builtin, hence the sh -c. A machine without lintian skips the test
    // instead of failing it.
    if (lancer ({ "sh", "-c", "command -v lintian" }).code != 0)
        GTEST_SKIP() << "lintian n'est pas installé (scripts/installer-dependances l'installe)";
    // A limit of 0 lifts the cap on how often one tag is shown, so the log holds each occurrence.
    const auto rapport = lancer ({ "lintian", "--tag-display-limit", "0", paquet::fichierDeb().getFullPathName() });
    std::cout << rapport.sortie;
    EXPECT_EQ (rapport.code, 0) << rapport.sortie;
    // Reports each error line as a failure of its own, next to the exit code.
    for (const auto& l : juce::StringArray::fromLines (rapport.sortie))
        EXPECT_FALSE (l.startsWith ("E: ")) << l;
}
} // namespace
