// Graphics services: the 640 x 350, 16-colour EGA screen and the drawing
// operations the installer uses. Everything is drawn into a framebuffer of
// palette indices owned by the host layer, which shows it in a window or
// keeps it headless. Coordinates are screen pixels, origin top left;
// rectangles are inclusive on all four edges. Nothing is ever written
// outside the screen: every operation clips at its edges.
#pragma once

#include <cstdint>

namespace gfx {

constexpr int screen_width = 640;
constexpr int screen_height = 350;

// initgraph driver and mode numbers.
constexpr int EGA = 3;
constexpr int EGAHI = 1;

// Colours of the default palette that the installer draws in.
constexpr int BLACK = 0;
constexpr int BLUE = 1;
constexpr int RED = 4;
constexpr int LIGHTGRAY = 7;
constexpr int DARKGRAY = 8;
constexpr int WHITE = 15;

// setfillstyle patterns.
constexpr int EMPTY_FILL = 0;
constexpr int SOLID_FILL = 1;
constexpr int HATCH_FILL = 7;  // rows FF 88 88 88 FF 88 88 88, laid from (0, 0)

// putimage operation.
constexpr int COPY_PUT = 0;

// The in-memory EGA/VGA driver handed to registerfarbgidriver.
extern const unsigned char egavga_driver[];

// >= 0 when a display adapter can be opened, negative when none can.
int registerfarbgidriver(const void* driver);
// Opens the adapter: a black 640 x 350 screen, default palette, colour 15,
// solid fill in colour 15, current position (0, 0). The arguments are read
// but the result is always EGA high resolution.
void initgraph(int* driver, int* mode, const char* path);
// Back to text mode: the adapter stays open for a final screenshot, but the
// screen is no longer presented.
void closegraph();

void setcolor(int colour);
int getcolor();
void setfillstyle(int pattern, int colour);
// Filled rectangle in the fill pattern and colour; no outline; the current
// position is unchanged.
void bar(int left, int top, int right, int bottom);
void rectangle(int left, int top, int right, int bottom);
// Solid one-pixel line in the drawing colour, both ends included.
void line(int x1, int y1, int x2, int y2);
void moveto(int x, int y);
int getx();
int gety();
// 8 x 8 font (PC character set): only glyph pixels are set, in the drawing
// colour; the current position moves 8 pixels right per character.
void outtext(const char* text);
// Fills the region around (x, y) bounded by pixels of the border colour
// with the fill pattern and colour.
void floodfill(int x, int y, int border);
int getpixel(int x, int y);
void putpixel(int x, int y, int colour);

// Saved images: a 4-byte header (width - 1, height - 1 as little-endian
// words) and then, row by row, four bit planes of ceil(width / 8) bytes.
constexpr unsigned image_bytes(int width, int height)
{
    return 4u + 4u * static_cast<unsigned>(height) * ((static_cast<unsigned>(width) + 7u) / 8u);
}
static_assert(image_bytes(8, 8) <= 38, "a character cell must fit the field's 38-byte cursor save");
static_assert(image_bytes(251, 71) <= 10000, "the message box area must fit the 10000-byte copy buffer");

unsigned imagesize(int left, int top, int right, int bottom);
// Saves the rectangle into buffer, which holds imagesize() bytes. Pixels
// outside the screen are saved as 0.
void getimage(int left, int top, int right, int bottom, void* buffer);
// Puts a saved image back with its top-left corner at (left, top); only
// COPY_PUT is supported.
void putimage(int left, int top, const void* buffer, int op);

}  // namespace gfx
