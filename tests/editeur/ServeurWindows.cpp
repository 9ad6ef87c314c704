// The window tests' screen on Windows (under Wine, the X server that scripts/test-windows
// starts): what ServeurX.cpp does through Xlib and XTEST, done through GDI and SendInput,
// so that the same tests open, read and drive the real window. The desktop's theme
// is not ours to switch here.
#include "ServeurX.h"

#include <cstdlib>
#include <windows.h>

namespace serveurX
{
namespace
{
void envoyerSouris (DWORD drapeaux, LONG x = 0, LONG y = 0, DWORD donnee = 0)
{
    INPUT entree {};
    entree.type = INPUT_MOUSE;
    entree.mi.dx = x;
    entree.mi.dy = y;
    entree.mi.mouseData = donnee;
    entree.mi.dwFlags = drapeaux;
    ::SendInput (1, &entree, sizeof entree);
}
} // namespace

bool disponible()
{
    return ::GetSystemMetrics (SM_CXSCREEN) > 0;
}

// Switching it would prove nothing here: JUCE 7.0.5 compiles its Windows dark-mode
// detector out under MinGW, so this build never hears of the desktop's theme.
bool themeModifiable()
{
    return false;
}

void publierTheme (const char*) {}

// The framework's Windows windows hold each repaint until the screen's next vertical
// blank, which they wait for through DXGI; Wine's IDXGIOutput::WaitForVBlank is a stub
// that fails, so under Wine a window would show its changes only when something else
// made it paint. Before the screen is read, the windows of this thread (the test's
// and a hosted plug-in's) paint now what they would paint at that blank.
//
// Painted is not yet shown under Wine: it copies a window's pixels to the X screen when
// its thread waits for messages, and at the end of a paint only when the thread has
// not waited for 50 ms. A test reads the screen just after running the message loop,
// so a paint ending within 50 ms of its last wait stayed off the screen and the read
// showed the paint before it: two reads 400 ms apart could show the same moment. A wait
// of no time, as the thread makes between two messages, puts the paint on the screen.
namespace
{
BOOL CALLBACK peindreMaintenant (HWND fenetre, LPARAM)
{
    if (::IsWindowVisible (fenetre))
        ::RedrawWindow (fenetre, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return TRUE;
}

void peindreEtMontrer()
{
    ::EnumThreadWindows (::GetCurrentThreadId(), peindreMaintenant, 0);
    ::MsgWaitForMultipleObjects (0, nullptr, FALSE, 0, QS_ALLINPUT);
}
} // namespace

juce::Image capturer (juce::Rectangle<int> zone)
{
    peindreEtMontrer();
    const auto l = zone.getWidth(), h = zone.getHeight();
    juce::Image image (juce::Image::RGB, l, h, true);
    auto* ecran = ::GetDC (nullptr);
    auto* memoire = ::CreateCompatibleDC (ecran);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = l;
    info.bmiHeader.biHeight = -h; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    auto* dessin = ::CreateDIBSection (ecran, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dessin != nullptr && bits != nullptr)
    {
        auto* ancien = ::SelectObject (memoire, dessin);
        ::BitBlt (memoire, 0, 0, l, h, ecran, zone.getX(), zone.getY(), SRCCOPY);
        ::GdiFlush();
        const auto* pixels = static_cast<const juce::uint32*> (bits);
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < l; ++px)
            {
                const auto p = pixels[py * l + px];
                image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                        (juce::uint8) (p & 0xff)));
            }
        ::SelectObject (memoire, ancien);
        ::DeleteObject (dessin);
    }
    ::DeleteDC (memoire);
    ::ReleaseDC (nullptr, ecran);
    return image;
}

void deplacer (juce::Point<int> position)
{
    // Absolute positions are in 1/65535 of the screen.
    const auto l = ::GetSystemMetrics (SM_CXSCREEN), h = ::GetSystemMetrics (SM_CYSCREEN);
    envoyerSouris (MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, MulDiv (position.x, 65535, l - 1),
                   MulDiv (position.y, 65535, h - 1));
}

void appuyer()
{
    envoyerSouris (MOUSEEVENTF_LEFTDOWN);
}

void relacher()
{
    envoyerSouris (MOUSEEVENTF_LEFTUP);
}

void deplacerDe (int dx, int dy)
{
    // Relative moves would go through the system's pointer acceleration: the step is
    // taken from where the pointer is now (where a fine-mode slider put it back).
    POINT ici {};
    ::GetCursorPos (&ici);
    deplacer ({ ici.x + dx, ici.y + dy });
}

void molette (int crans)
{
    for (int i = 0; i < std::abs (crans); ++i)
        envoyerSouris (MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD> (crans > 0 ? WHEEL_DELTA : -WHEEL_DELTA));
}

void controle (bool enfonce)
{
    INPUT entree {};
    entree.type = INPUT_KEYBOARD;
    entree.ki.wVk = VK_LCONTROL;
    entree.ki.dwFlags = enfonce ? 0 : KEYEVENTF_KEYUP;
    ::SendInput (1, &entree, sizeof entree);
}
} // namespace serveurX
