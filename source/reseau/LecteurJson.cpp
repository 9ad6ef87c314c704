/*
 * Parses a JSON text into a juce::var in one forward pass. lire() runs a state machine on the
 * current byte: an opened container pushes a Niveau on `pile`, and a closed one is popped and
 * handed by placer() to the level now on top, or to `racine` when none is left. The scalar and
 * name readers share `position`, start at it and leave it just past what they accepted. A false
 * from one of them makes lire() give up with a void value. gardeLaValeurSuivante() decides whether
 * a value is stored, so dropped text still meets the same syntax checks.
 */
#include "reseau/LecteurJson.h"

#include <charconv>
#include <limits>

namespace velmora::reseau
{
namespace
{
bool estChiffre (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Expects a code point from 1 to 0x10ffff that is no surrogate, which lireEchappement() ensures.
// U+00E9 takes the two-byte form: 0xc0 | 3 gives 0xc3, then 0x80 | 0x29 gives 0xa9.
void ajouterUtf8 (std::string& s, uint32_t point)
{
    if (point < 0x80)
        s += static_cast<char> (point);
    else if (point < 0x800)
    {
        s += static_cast<char> (0xc0 | (point >> 6));
        s += static_cast<char> (0x80 | (point & 0x3f));
    }
    else if (point < 0x10000)
    {
        s += static_cast<char> (0xe0 | (point >> 12));
        s += static_cast<char> (0x80 | ((point >> 6) & 0x3f));
        s += static_cast<char> (0x80 | (point & 0x3f));
    }
    else
    {
        // U+1F600 gives f0, 9f, 98, 80: three bits in the lead byte, then six in each following
        // one.
        s += static_cast<char> (0xf0 | (point >> 18));
        s += static_cast<char> (0x80 | ((point >> 12) & 0x3f));
        s += static_cast<char> (0x80 | ((point >> 6) & 0x3f));
        s += static_cast<char> (0x80 | (point & 0x3f));
    }
}
} // namespace

// Neither the text nor the list of names is copied: both must outlive the reader, and the list
// must not change during lire(), since Niveau::cle points into it. A null text counts as empty,
// which lire() answers with void.
LecteurJson::LecteurJson (const char* t, size_t n, const std::vector<juce::Identifier>& noms, Limites l)
    : texte (t), taille (t == nullptr ? 0 : n), nomsGardes (noms), limites (l)
{
}

juce::var LecteurJson::lire()
{
    // The "OuFin" states exist only just after an opening bracket. After a comma the state is
    // plain `valeur` or `cle`, which is how "[1,]" and "{"a":1,}" are refused.
    enum class Attente { valeur, valeurOuFin, cle, cleOuFin, suite };

    // Everything a previous call left is reset, so lire() can be called again on the same text.
    pile.clear();
    pile.reserve (static_cast<size_t> (std::max (limites.profondeur, 0)));
    position = 0;
    elements = 0;
    racine = juce::var();
    auto attente = Attente::valeur;

    for (;;)
    {
        sauterEspaces();
        // The root value is complete once no container is open; only white space may follow it. A
        // text that is just "null" also returns void, so the caller cannot tell it from a failure.
        if (attente == Attente::suite && pile.empty())
            return position == taille ? racine : juce::var();
        // The text ended while something was still expected: it was empty, or a container was left
        // open.
        if (position == taille)
            return {};
        const auto c = texte[position];

        switch (attente)
        {
            case Attente::valeurOuFin:
                if (c == ']')
                {
                    ++position;
                    fermer();
                    attente = Attente::suite;
                    break;
                }
                [[fallthrough]];
            case Attente::valeur:
            {
                // Containers and scalars count here, names in the `cle` case: {"a":[1,2]} costs
                // five, for the object, the name, the array and its two numbers.
                if (! compter())
                    return {};
                if (c == '{' || c == '[')
                {
                    if (! ouvrir (c == '{'))
                        return {};
                    ++position;
                    attente = c == '{' ? Attente::cleOuFin : Attente::valeurOuFin;
                    break;
                }
                const auto garder = gardeLaValeurSuivante();
                juce::var valeur;
                if (! lireScalaire (valeur, garder))
                    return {};
                // The test is on `garder`, not on a void `valeur`: a kept null is void too and
                // must still take its place in its parent.
                if (garder)
                    placer (std::move (valeur));
                attente = Attente::suite;
                break;
            }
            case Attente::cleOuFin:
                if (c == '}')
                {
                    ++position;
                    fermer();
                    attente = Attente::suite;
                    break;
                }
                [[fallthrough]];
            case Attente::cle:
                // The quote is tested first because lireChaine() skips the opening quote without
                // looking at it.
                if (c != '"' || ! compter() || ! lireCle())
                    return {};
                sauterEspaces();
                if (position == taille || texte[position] != ':')
                    return {};
                ++position;
                attente = Attente::valeur;
                break;
            case Attente::suite:
            {
                // `pile` cannot be empty here: the test at the top of the loop has already
                // returned in that case.
                const auto objet = pile.back().objet;
                if (c == ',')
                    attente = objet ? Attente::cle : Attente::valeur;
                else if (c == (objet ? '}' : ']'))
                    fermer();
                else
                    return {};
                // After a closing bracket `attente` stays `suite`, so the parent's own comma or
                // bracket comes next, or the end of the text.
                ++position;
                break;
            }
        }
    }
}

void LecteurJson::sauterEspaces() noexcept
{
    while (position < taille)
    {
        const auto c = texte[position];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        ++position;
    }
}

bool LecteurJson::compter() noexcept
{
    // Exactly limites.elements calls succeed: with a limit of 3, the fourth call compares 4 with 3
    // and fails.
    return ++elements <= limites.elements;
}

// Dropping is inherited: inside a dropped container nothing is kept, whatever its name. Otherwise
// an array keeps all its values and an object only those under a kept name.
bool LecteurJson::gardeLaValeurSuivante() const noexcept
{
    if (pile.empty())
        return true;
    const auto& haut = pile.back();
    if (haut.valeur.isVoid())
        return false;
    return ! haut.objet || haut.cle != nullptr;
}

bool LecteurJson::ouvrir (bool objet)
{
    // With a depth of 2, "[[1]]" passes and "[[[1]]]" fails at its third bracket. A limit of zero
    // or less refuses every container but still lets a lone scalar through.
    if (pile.size() >= static_cast<size_t> (std::max (limites.profondeur, 0)))
        return false;
    Niveau niveau { objet, {}, nullptr };
    // Must be asked before the push, while the top of `pile` is still the parent.
    if (gardeLaValeurSuivante())
        niveau.valeur = objet ? juce::var (new juce::DynamicObject()) : juce::var (juce::Array<juce::var>());
    pile.push_back (std::move (niveau));
    return true;
}

void LecteurJson::fermer()
{
    // The value is moved out and its level popped before placer() runs, so that placer() sees the
    // parent on top.
    auto valeur = std::move (pile.back().valeur);
    pile.pop_back();
    // A dropped container stays void and is placed nowhere.
    if (! valeur.isVoid())
        placer (std::move (valeur));
}

// Called for kept values only, so the container on top is never void and the getArray() and
// getDynamicObject() results can be used directly.
void LecteurJson::placer (juce::var valeur)
{
    if (pile.empty())
    {
        racine = std::move (valeur);
        return;
    }
    auto& haut = pile.back();
    if (! haut.objet)
        haut.valeur.getArray()->add (std::move (valeur));
    else if (haut.cle != nullptr)
        haut.valeur.getDynamicObject()->setProperty (*haut.cle, std::move (valeur));
}

bool LecteurJson::lireCle()
{
    auto& haut = pile.back();
    haut.cle = nullptr;
    // In a dropped object names are checked for syntax only, so a repeated one goes unnoticed
    // there.
    if (haut.valeur.isVoid())
        return lireChaine (nullptr);

    if (! lireChaine (&tampon))
        return false;
    haut.cle = nomGarde (tampon);
    // Which of two equal names counts is a guess the link does not make.
    return haut.cle == nullptr || ! haut.valeur.getDynamicObject()->hasProperty (*haut.cle);
}

const juce::Identifier* LecteurJson::nomGarde (std::string_view nom) const noexcept
{
    for (const auto& n : nomsGardes)
    {
        const auto& s = n.toString();
        if (static_cast<size_t> (s.getNumBytesAsUTF8()) == nom.size() && nom.compare (s.toRawUTF8()) == 0)
            return &n;
    }
    return nullptr;
}

// Needs `position` to be inside the text, as lire() has checked. Words and numbers set `valeur`
// even when `garder` is false, and lire() then ignores it; a number out of range therefore fails
// the text even in a dropped property.
bool LecteurJson::lireScalaire (juce::var& valeur, bool garder)
{
    switch (texte[position])
    {
        case '"':
            if (! lireChaine (garder ? &tampon : nullptr))
                return false;
            if (garder)
                valeur = juce::String::fromUTF8 (tampon.data(), static_cast<int> (tampon.size()));
            return true;
        case 't':
            valeur = true;
            return lireMot ("true");
        case 'f':
            valeur = false;
            return lireMot ("false");
        case 'n':
            valeur = juce::var();
            return lireMot ("null");
        default:
            return lireNombre (valeur);
    }
}

// Does not look at what follows the word: in "truex" the "x" is refused by lire(), which expects a
// comma, a closing bracket or the end.
bool LecteurJson::lireMot (std::string_view mot) noexcept
{
    if (taille - position < mot.size() || std::string_view (texte + position, mot.size()) != mot)
        return false;
    position += mot.size();
    return true;
}

// With a null `sortie` the string is only checked and skipped.
bool LecteurJson::lireChaine (std::string* sortie)
{
    if (sortie != nullptr)
        sortie->clear();
    ++position; // the opening quote

    while (position < taille)
    {
        const auto c = texte[position];
        if (c == '"')
        {
            ++position;
            return true;
        }
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
        // taken for control characters.
        if (static_cast<unsigned char> (c) < 0x20)
            return false;
        if (c == '\\')
        {
            if (! lireEchappement (sortie))
                return false;
            continue;
        }
        if (sortie != nullptr)
            *sortie += c;
        ++position;
    }
    return false;
}

bool LecteurJson::lireEchappement (std::string* sortie)
{
    if (taille - position < 2)
        return false;
    const auto c = texte[position + 1];
    position += 2;

    char simple = 0;
    switch (c)
    {
        case '"': simple = '"'; break;
        case '\\': simple = '\\'; break;
        case '/': simple = '/'; break;
        // Not JSON, but the framework's writer, which both ends of the link use, escapes
        // BEL this way: a track name holding one must still arrive.
        case 'a': simple = '\a'; break;
        case 'b': simple = '\b'; break;
        case 'f': simple = '\f'; break;
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'u': break;
        default: return false;
    }
    if (simple != 0)
    {
        if (sortie != nullptr)
            *sortie += simple;
        return true;
    }

    // A low surrogate with no high one before it is refused here.
    uint32_t point = 0;
    if (! lireQuatreChiffresHexa (point) || point == 0 || (point >= 0xdc00 && point <= 0xdfff))
        return false;
    if (point >= 0xd800 && point <= 0xdbff)
    {
        // A high surrogate stands only in front of a low one.
        uint32_t bas = 0;
        if (taille - position < 2 || texte[position] != '\\' || texte[position + 1] != 'u')
            return false;
        position += 2;
        if (! lireQuatreChiffresHexa (bas) || bas < 0xdc00 || bas > 0xdfff)
            return false;
        point = 0x10000 + ((point - 0xd800) << 10) + (bas - 0xdc00);
    }
    if (sortie != nullptr)
        ajouterUtf8 (*sortie, point);
    return true;
}

bool LecteurJson::lireQuatreChiffresHexa (uint32_t& unite) noexcept
{
    if (taille - position < 4)
        return false;
    unite = 0;
    for (int k = 0; k < 4; ++k)
    {
        const auto chiffre = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (texte[position++]));
        if (chiffre < 0)
            return false;
        unite = (unite << 4) | static_cast<uint32_t> (chiffre);
    }
    return true;
}

bool LecteurJson::lireNombre (juce::var& valeur)
{
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    const auto debut = position;
    // Skips a run of digits and tells whether there was at least one, which refuses "-", "1." and
    // "1e".
    const auto chiffres = [this]
    {
        const auto avant = position;
        while (position < taille && estChiffre (texte[position]))
            ++position;
        return position > avant;
    };

    if (position < taille && texte[position] == '-')
        ++position;
    // A leading zero ends the integer part: in "012" the "1" is left for lire() to refuse.
    if (position < taille && texte[position] == '0')
        ++position;
    else if (! chiffres())
        return false;

    bool entier = true;
    if (position < taille && texte[position] == '.')
    {
        ++position;
        entier = false;
        if (! chiffres())
            return false;
    }
    if (position < taille && (texte[position] == 'e' || texte[position] == 'E'))
    {
        ++position;
        entier = false;
        if (position < taille && (texte[position] == '+' || texte[position] == '-'))
            ++position;
        if (! chiffres())
            return false;
    }

    const auto* premier = texte + debut;
    const auto* fin = texte + position;
    // 2147483648 no longer fits an int and is stored as int64. 9223372036854775808 overflows int64
    // too, so it falls through to the double below. "1.0" and "1e3" skip this and are always
    // doubles.
    if (entier)
    {
        juce::int64 n = 0;
        const auto lu = std::from_chars (premier, fin, n);
        if (lu.ec == std::errc() && lu.ptr == fin)
        {
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                valeur = static_cast<int> (n);
            else
                valeur = n;
            return true;
        }
    }

    // from_chars does not depend on the locale, unlike strtod, and reports a number out
    // of a double's range instead of rounding it to infinity or zero.
    double d = 0.0;
    const auto lu = std::from_chars (premier, fin, d);
    // "1e400" ends here and makes the whole text invalid.
    if (lu.ec != std::errc() || lu.ptr != fin)
        return false;
    valeur = d;
    return true;
}
} // namespace velmora::reseau
