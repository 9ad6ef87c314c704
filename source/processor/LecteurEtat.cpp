/*
 * Turns the text of a saved state into a value tree, accepting only a narrow subset of XML. lire
 * bounds the text and checks its encoding, then lireDocument descends through the optional
 * declaration, the root and its children. The methods share one cursor, position, which moves
 * forward up to finTexte. A false from any of them travels straight up and makes lire return an
 * invalid tree, so a caller gets the whole document or nothing.
 */
#include "processor/LecteurEtat.h"

#include <cstring>

namespace
{
// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no sequence cut
// by the end. Everything the reader copies out is then valid for the framework's
// decoder, which trusts its input.
bool estUtf8Valide (const unsigned char* octets, size_t taille) noexcept
{
    size_t i = 0;
    while (i < taille)
    {
        const auto tete = octets[i];
        size_t suite = 0;
        juce::uint32 minimum = 0;
        juce::uint32 point = 0;
        if (tete < 0x80)
        {
            ++i;
            continue;
        }
        if ((tete & 0xe0) == 0xc0)
        {
            suite = 1;
            minimum = 0x80;
            point = tete & 0x1fu;
        }
        else if ((tete & 0xf0) == 0xe0)
        {
            suite = 2;
            minimum = 0x800;
            point = tete & 0x0fu;
        }
        else if ((tete & 0xf8) == 0xf0)
        {
            suite = 3;
            minimum = 0x10000;
            point = tete & 0x07u;
        }
        else
        {
            return false;
        }

        // i is below taille here, so the subtraction cannot wrap, and the reads of octets[i + k]
        // below stay inside the text.
        if (suite > taille - i - 1)
            return false;
        for (size_t k = 1; k <= suite; ++k)
        {
            const auto o = octets[i + k];
            if ((o & 0xc0) != 0x80)
                return false;
            point = (point << 6) | (o & 0x3fu);
        }
        // The minimum catches overlong forms: 0xC0 0x80 decodes to 0, below the 0x80 that two
        // bytes must reach.
        if (point < minimum || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        i += suite + 1;
    }
    return true;
}

bool estEspace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool commenceNom (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool continueNom (char c) noexcept
{
    return commenceNom (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Gives -1 for anything that is not a digit in this base, which is also how lireReference finds
// the end of a number.
int valeurChiffre (char c, int base) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The caller has already ruled out surrogates and values past U+10FFFF. For example 0xE9 gives
// 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void ajouterUtf8 (std::string& texte, juce::uint32 point)
{
    const auto octet = [&texte] (juce::uint32 o) { texte.push_back (static_cast<char> (o)); };
    if (point < 0x80)
    {
        octet (point);
    }
    else if (point < 0x800)
    {
        octet (0xc0 | (point >> 6));
        octet (0x80 | (point & 0x3f));
    }
    else if (point < 0x10000)
    {
        octet (0xe0 | (point >> 12));
        octet (0x80 | ((point >> 6) & 0x3f));
        octet (0x80 | (point & 0x3f));
    }
    else
    {
        octet (0xf0 | (point >> 18));
        octet (0x80 | ((point >> 12) & 0x3f));
        octet (0x80 | ((point >> 6) & 0x3f));
        octet (0x80 | (point & 0x3f));
    }
}

juce::String versTexte (const std::string& utf8)
{
    return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
}
} // namespace

juce::ValueTree LecteurEtat::lire (const char* texte, size_t taille, const juce::Identifier& racine)
{
    if (texte == nullptr)
        return {};
    // The text ends at the first zero byte, and what follows is ignored; without one, all of
    // taille is text. An empty text gets through here but fails in lireDocument for want of a
    // root.
    const auto* zero = static_cast<const char*> (std::memchr (texte, 0, taille));
    const auto longueur = zero != nullptr ? static_cast<size_t> (zero - texte) : taille;
    // The size is tested first, so an oversized text is refused without being scanned.
    if (longueur > tailleMaximale || ! estUtf8Valide (reinterpret_cast<const unsigned char*> (texte), longueur))
        return {};

    LecteurEtat lecteur (texte, texte + longueur);
    juce::ValueTree arbre (racine);
    // The tree may be partly filled on failure; it is local and is dropped with its children.
    if (! lecteur.lireDocument (arbre))
        return {};
    return arbre;
}

bool LecteurEtat::lireDocument (juce::ValueTree& arbre)
{
    // The declaration counts only at the very first byte. After leading spaces its "<" would be
    // taken for the root's, and "?" cannot start a name.
    if (lit ("<?xml") && ! lireDeclaration())
        return false;
    sauterEspaces();

    // The root: exactly the tree's type (a name in another case would become the
    // tree's type and be saved back under it), no attributes.
    const auto racine = arbre.getType().toString().toStdString();
    std::string nom;
    if (! lit ("<") || ! lireNom (nom) || nom != racine)
        return false;
    sauterEspaces();
    // An attribute on the root matches neither "/>" nor ">", so it is refused here.
    if (! lit ("/>"))
    {
        if (! lit (">"))
            return false;
        for (;;)
        {
            sauterEspaces();
            // "</" has to be tried before "<", which would also match a closing tag and send it to
            // lireEnfant. Comments and loose text between children fail below.
            if (lit ("</"))
            {
                if (! lireFermeture (racine))
                    return false;
                break;
            }
            if (! lit ("<") || ! lireEnfant (arbre))
                return false;
        }
    }
    sauterEspaces();
    // Only spaces may follow the root.
    return aLaFin();
}

// After "<?xml": the pseudo-attributes of the declaration, up to "?>". Only UTF-8 XML 1.0.
bool LecteurEtat::lireDeclaration()
{
    // Refuses a longer name that merely begins with "xml".
    if (aLaFin() || ! estEspace (*position))
        return false;

    bool version = false, encodage = false, autonome = false;
    for (;;)
    {
        // The space is noted before the end is tested: "?>" may follow a value directly, but
        // another attribute needs a space before it.
        const auto espace = sauterEspaces();
        if (lit ("?>"))
            return version;
        std::string nom, valeur;
        if (! espace || ! lireAttribut (nom, valeur))
            return false;

        // vu points to the flag of the attribute just read, so one test below refuses unknown
        // names, repeats and wrong values alike. Only version is compulsory, and the order is
        // free.
        bool* vu = nullptr;
        bool correct = false;
        if (nom == "version")
        {
            vu = &version;
            correct = valeur == "1.0";
        }
        else if (nom == "encoding")
        {
            vu = &encodage;
            correct = versTexte (valeur).equalsIgnoreCase ("UTF-8");
        }
        else if (nom == "standalone")
        {
            vu = &autonome;
            correct = valeur == "yes" || valeur == "no";
        }
        if (vu == nullptr || *vu || ! correct)
            return false;
        *vu = true;
    }
}

// After "<": one "PARAM" element, empty or closed right away, appended to `arbre`.
bool LecteurEtat::lireEnfant (juce::ValueTree& arbre)
{
    std::string nom;
    if (! lireNom (nom) || nom != typeEnfant.toString().toStdString())
        return false;

    juce::ValueTree enfant (typeEnfant);
    for (;;)
    {
        const auto espace = sauterEspaces();
        if (lit ("/>"))
            break;
        if (lit (">"))
        {
            // Spaces are the only content a child may have.
            sauterEspaces();
            if (! lit ("</") || ! lireFermeture (nom))
                return false;
            break;
        }

        // Fresh strings on each pass: lireValeur appends to what it is given.
        std::string attribut, valeur;
        if (! espace || ! lireAttribut (attribut, valeur))
            return false;
        // Any other attribute, or a repeated one, refuses the document. A missing id or value does
        // not: the child is appended without that property.
        const auto* propriete = attribut == "id" ? &idPropriete : attribut == "value" ? &valeurPropriete : nullptr;
        if (propriete == nullptr || enfant.hasProperty (*propriete))
            return false;
        enfant.setProperty (*propriete, versTexte (valeur), nullptr);
    }
    arbre.appendChild (enfant, nullptr);
    return true;
}

bool LecteurEtat::lireAttribut (std::string& nom, std::string& valeur)
{
    if (! lireNom (nom))
        return false;
    sauterEspaces();
    if (! lit ("="))
        return false;
    sauterEspaces();
    return lireValeur (valeur);
}

// A quoted value with its references resolved. Raw control characters are refused:
// the framework writes them as numeric references, and XML would read them as spaces.
bool LecteurEtat::lireValeur (std::string& valeur)
{
    if (aLaFin() || (*position != '"' && *position != '\''))
        return false;
    // Only the same quote closes the value; the other kind is ordinary text inside it.
    const auto guillemet = *position++;
    while (! aLaFin())
    {
        const auto c = *position++;
        if (c == guillemet)
            return true;
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and accented letters would be refused as control characters.
        if (c == '<' || static_cast<unsigned char> (c) < 0x20)
            return false;
        if (c == '&')
        {
            if (! lireReference (valeur))
                return false;
        }
        else
        {
            valeur.push_back (c);
        }
    }
    return false;
}

// After "&": one of the five predefined entities or a complete numeric reference to a
// character a string can hold.
bool LecteurEtat::lireReference (std::string& valeur)
{
    // Each name includes its semicolon, so "&lt" without one is refused. A failed lit leaves the
    // cursor in place for the next candidate.
    static constexpr std::pair<const char*, char> predefinies[] = {
        { "lt;", '<' }, { "gt;", '>' }, { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' },
    };
    for (const auto& [nom, caractere] : predefinies)
    {
        if (lit (nom))
        {
            valeur.push_back (caractere);
            return true;
        }
    }

    if (! lit ("#"))
        return false;
    // Only a lower-case "x" announces hexadecimal; after "X" no decimal digit is found and the
    // reference is refused.
    const auto base = lit ("x") ? 16 : 10;
    juce::uint32 point = 0;
    int chiffres = 0;
    for (; ! aLaFin() && valeurChiffre (*position, base) >= 0; ++position, ++chiffres)
    {
        // Testing the limit after every digit prevents overflow: the largest value carried over,
        // 0x10FFFF, times 16 plus 15 still fits in 32 bits. "&#233;" runs through 2, 23 and 233.
        point = point * static_cast<juce::uint32> (base) + static_cast<juce::uint32> (valeurChiffre (*position, base));
        if (point > 0x10ffff)
            return false;
    }
    // A zero would end the string early, and a surrogate has no valid UTF-8 form. Control
    // characters such as "&#9;" do pass, unlike raw ones.
    if (chiffres == 0 || ! lit (";") || point == 0 || (point >= 0xd800 && point <= 0xdfff))
        return false;
    ajouterUtf8 (valeur, point);
    return true;
}

bool LecteurEtat::lireNom (std::string& nom)
{
    if (aLaFin() || ! commenceNom (*position))
        return false;
    const auto* debut = position;
    // Names are ASCII only, so a byte of a multi-byte character ends the name.
    while (! aLaFin() && continueNom (*position))
        ++position;
    nom.assign (debut, position);
    return true;
}

// After "</": the name of the element being closed, then ">".
bool LecteurEtat::lireFermeture (const std::string& nom)
{
    std::string lu;
    if (! lireNom (lu) || lu != nom)
        return false;
    sauterEspaces();
    return lit (">");
}

// Consumes motif only on a complete match, case included; otherwise the cursor stays put, which
// lets callers try alternatives in turn. The remaining length is checked before the comparison, so
// nothing past finTexte is read.
bool LecteurEtat::lit (const char* motif) noexcept
{
    const auto n = std::strlen (motif);
    if (static_cast<size_t> (finTexte - position) < n || std::memcmp (position, motif, n) != 0)
        return false;
    position += n;
    return true;
}

// Returns whether at least one space was passed; lireDeclaration and lireEnfant use this to
// require a separator before an attribute.
bool LecteurEtat::sauterEspaces() noexcept
{
    const auto* debut = position;
    while (! aLaFin() && estEspace (*position))
        ++position;
    return position != debut;
}
