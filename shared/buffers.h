// The installer's two work buffers, shared by its screens and the toolkit.
#pragma once

#include <cstdint>

constexpr int copy_buffer_size = 10000;

// Carries every copy; also the message box's save area.
extern std::uint8_t copy_buffer[copy_buffer_size];
// A message's text, formatted before the box shows it.
extern char message_text[80];
