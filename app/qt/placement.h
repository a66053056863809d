// Puts a window where the core's placement rules say, on the available area of the
// screen it is on (the primary screen before it is first shown).
#pragma once

class QString;
class QWidget;

namespace wavorin::qt {

// Both first make the window wide enough for its title (below).
void PlaceCentred(QWidget& window);
void PlaceInUpperNineTenths(QWidget& window);

// How wide a window must be for a window manager to show `title` whole in its title bar,
// beside the bar's icon and buttons, at the application's font.
int TitleBarWidth(const QString& title);
// Makes a window with a title bar at least that wide.
void KeepTitleWhole(QWidget& window);

}  // namespace wavorin::qt
