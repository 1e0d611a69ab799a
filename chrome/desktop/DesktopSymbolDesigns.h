#pragma once

// The drawings behind the symbols of the desktop system bars and the generic desktop window
// ("wifi", "speaker.wave.2", "rectangle.on.rectangle", "magnifyingglass", "line.3.horizontal",
// "star", "puzzlepiece.extension", "person.crop.circle", "chevron.down", and an apple mark of our own for
// "apple.logo"). Each draws its design, in the design units of its box, in the context's current
// source; SystemSymbol places and scales them.

typedef struct _cairo cairo_t;

namespace lumora::desktopsymbols {

void wifi(cairo_t*);
void speakerWave2(cairo_t*);
void rectangleOnRectangle(cairo_t*);
void magnifyingGlass(cairo_t*);
void line3Horizontal(cairo_t*);
void chevronDown(cairo_t*);
void star(cairo_t*);
void puzzlePieceExtension(cairo_t*);
void personCropCircle(cairo_t*);
void appleMark(cairo_t*);

}
