#include "tools/demo/program_image.h"

#include "tools/demo/demo_random.h"
#include "tools/demo/dos_program.h"

namespace demo {

namespace {

// Instruction shapes of 16-bit code: fixed opcode bytes, then `operands`
// bytes that vary.
struct instruction_shape {
    uint8_t opcode[3];
    uint8_t opcode_bytes;
    uint8_t operands;
};

const instruction_shape shapes[] = {
    {{0x55, 0x8B, 0xEC}, 3, 0},  // push bp / mov bp, sp
    {{0x83, 0xEC, 0}, 2, 1},     // sub sp, n
    {{0x8B, 0x46, 0}, 2, 1},     // mov ax, [bp+n]
    {{0x89, 0x46, 0}, 2, 1},     // mov [bp+n], ax
    {{0xB8, 0, 0}, 1, 2},        // mov ax, imm
    {{0xE8, 0, 0}, 1, 2},        // call near
    {{0x75, 0, 0}, 1, 1},        // jnz short
    {{0x74, 0, 0}, 1, 1},        // jz short
    {{0xEB, 0, 0}, 1, 1},        // jmp short
    {{0x3D, 0, 0}, 1, 2},        // cmp ax, imm
    {{0x50, 0, 0}, 1, 0},        // push ax
    {{0x58, 0, 0}, 1, 0},        // pop ax
    {{0xCD, 0x21, 0}, 2, 0},     // int 21h
    {{0xCD, 0x10, 0}, 2, 0},     // int 10h
    {{0x8B, 0xE5, 0x5D}, 3, 0},  // mov sp, bp / pop bp
    {{0xC3, 0, 0}, 1, 0},        // ret
    {{0xA1, 0, 0}, 1, 2},        // mov ax, [addr]
    {{0xA3, 0, 0}, 1, 2},        // mov [addr], ax
    {{0x26, 0x8A, 0x07}, 3, 0},  // mov al, es:[bx]
    {{0x43, 0, 0}, 1, 0},        // inc bx
};

void append_code(std::vector<uint8_t>& image, std::size_t bytes, demo_random& rng)
{
    // Routines reuse a few operand values, as compiled code does.
    uint8_t locals[6];
    for (uint8_t& l : locals) {
        l = static_cast<uint8_t>(0xF0 - 2 * rng.below(8));
    }
    const std::size_t end = image.size() + bytes;
    while (image.size() < end) {
        const instruction_shape& s = rng.pick(shapes);
        image.insert(image.end(), s.opcode, s.opcode + s.opcode_bytes);
        for (int k = 0; k < s.operands; ++k) {
            image.push_back(rng.below(3) ? rng.pick(locals) : static_cast<uint8_t>(rng.next()));
        }
        if (s.opcode[0] == 0xC3) {
            for (uint8_t& l : locals) {
                l = static_cast<uint8_t>(0xF0 - 2 * rng.below(8));
            }
        }
    }
    image.resize(end);
}

// A curve of 16-bit values: a parabolic sine in integer arithmetic, so
// that the bytes do not depend on the machine's floating point.
void append_tables(std::vector<uint8_t>& image, std::size_t bytes, demo_random& rng)
{
    const uint32_t step = 40 + rng.below(400);
    uint32_t phase = 0;
    for (std::size_t i = 0; i < bytes / 2; ++i, phase += step) {
        const int32_t x = static_cast<int16_t>(phase & 0xFFFF);  // -32768..32767
        const int32_t magnitude = x < 0 ? -x : x;
        const int32_t v = (x * (32768 - magnitude)) / 4096;  // -8192..8192
        image.push_back(static_cast<uint8_t>(v & 0xFF));
        image.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
}

}  // namespace

std::vector<uint8_t> make_program_image(const program_layout& layout, uint64_t seed)
{
    demo_random rng(seed);
    std::vector<uint8_t> module;
    append_code(module, layout.code_bytes, rng);
    for (const std::string& s : layout.strings) {
        module.insert(module.end(), s.begin(), s.end());
        module.push_back(0);
    }
    append_tables(module, layout.table_bytes, rng);
    module.resize(module.size() + layout.zero_bytes, 0);
    std::vector<uint8_t> image = mz_header(module.size());
    image.insert(image.end(), module.begin(), module.end());
    return image;
}

}  // namespace demo
