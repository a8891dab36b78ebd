// The installer's two work buffers.
#include "shared/buffers.h"

std::uint8_t copy_buffer[copy_buffer_size];
char message_text[80];
