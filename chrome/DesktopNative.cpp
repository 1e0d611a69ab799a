#include "chrome/DesktopNative.h"

namespace lumora {

double DesktopNative::height() const
{
    return descriptor["barHeight"].number();
}

void DesktopNative::draw(const DrawContext&, Point, double) const
{
}

}
