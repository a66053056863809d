// Puts a window where the core's placement rules say, on the available area of the
// screen it is on (the primary screen before it is first shown).
#pragma once

class QWidget;

namespace wavorin::qt {

void PlaceCentred(QWidget& window);
void PlaceInUpperNineTenths(QWidget& window);

}  // namespace wavorin::qt
