// libFuzzer target: any input as a packed file, decoded from memory by the
// installer's extraction code, its member into a sink of bounded size.
#include <cstddef>
#include <cstdint>

#include "unpack/packed_file.h"

namespace {

// Bounds what one input can make: a member that wants more fails as on a
// full drive, which is one of the outcomes worth reaching anyway.
constexpr std::size_t sink_bytes = 64 << 10;

bool bounded_write(void* context, const std::uint8_t*, std::size_t count)
{
    auto* taken = static_cast<std::size_t*>(context);
    *taken += count;
    return *taken <= sink_bytes;
}

unpack_state state;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    memory_input input{data, size, 0};
    std::size_t taken = 0;
    packed_file_report report;
    decode_packed_source(&state, memory_source(&input), unpack_sink{bounded_write, &taken}, &report);
    return 0;
}
