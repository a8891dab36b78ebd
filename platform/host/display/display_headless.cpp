// The headless adapter: the screen lives only in the framebuffer and in
// screenshots; input comes from scripts alone.
#include "platform/host/display/display_headless.h"

#include "platform/host/display/display.h"

namespace host::layer {

namespace {

bool open_headless(std::string*)
{
    return true;
}

void nothing() {}

void no_pointer(int, int) {}

void no_block(std::uint64_t) {}

void no_text(const std::uint8_t[text_rows][text_columns]) {}

bool no_input()
{
    return false;
}

}  // namespace

const adapter_ops headless_adapter = {open_headless, nothing,  nothing, no_input, nothing,
                                      no_pointer,    no_block, no_text, nothing};

}  // namespace host::layer
