// The window panel: frame, title strip, face and close box. Hides the
// pointer (when there is a mouse) and leaves it hidden; writes no title.
#pragma once

#include <cstdint>

void draw_panel(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, std::int16_t frame_colour,
                std::int16_t face_colour);
