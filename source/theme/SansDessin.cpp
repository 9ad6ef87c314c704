/*
 * Keeps the shared look-and-feel in static storage, lent by reference.
 */
#include "theme/SansDessin.h"

namespace velmora::theme
{
namespace
{
SansDessin instance;
} // namespace

SansDessin& sansDessin()
{
    return instance;
}
} // namespace velmora::theme
