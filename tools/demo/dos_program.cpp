#include "tools/demo/dos_program.h"

#include "pack/little_endian.h"

namespace demo {

namespace {

constexpr std::size_t header_bytes = 32;  // two paragraphs: the fixed fields and padding
constexpr std::size_t page_bytes = 512;
constexpr uint16_t stack_paragraphs = 16;  // 256 bytes above the module

using qnpack::put_word;

}  // namespace

std::vector<uint8_t> mz_header(std::size_t module_bytes)
{
    const std::size_t file_bytes = header_bytes + module_bytes;
    const uint32_t module_paragraphs = static_cast<uint32_t>((module_bytes + 15) / 16);
    std::vector<uint8_t> h(header_bytes, 0);
    h[0] = 'M';
    h[1] = 'Z';
    put_word(h, 2, file_bytes % page_bytes);                     // bytes in the last page
    put_word(h, 4, (file_bytes + page_bytes - 1) / page_bytes);  // pages
    put_word(h, 6, 0);                                           // relocations
    put_word(h, 8, header_bytes / 16);                           // header paragraphs
    put_word(h, 10, stack_paragraphs);                           // minimum extra paragraphs
    put_word(h, 12, 0xFFFF);                                     // maximum extra paragraphs
    put_word(h, 14, module_paragraphs);                          // SS, after the module
    put_word(h, 16, stack_paragraphs * 16);                      // SP
    put_word(h, 18, 0);                                          // checksum, unused
    put_word(h, 20, 0);                                          // IP
    put_word(h, 22, 0);                                          // CS
    put_word(h, 24, 0x1C);                                       // relocation table offset
    put_word(h, 26, 0);                                          // overlay number
    return h;
}

std::vector<uint8_t> line_printing_program(const std::string& line, uint8_t exit_code)
{
    // push cs / pop ds          DS = the program's segment, where the text lies
    // mov dx, text              offset of the text
    // mov ah, 09h / int 21h     print up to '$'
    // mov ax, 4C00h + code      end with exit_code
    // int 21h
    constexpr std::size_t code_bytes = 14;
    std::vector<uint8_t> module = {0x0E, 0x1F, 0xBA, code_bytes, 0x00, 0xB4, 0x09,
                                   0xCD, 0x21, 0xB8, exit_code,  0x4C, 0xCD, 0x21};
    for (char c : line + "\r\n$") {
        module.push_back(static_cast<uint8_t>(c));
    }
    std::vector<uint8_t> program = mz_header(module.size());
    program.insert(program.end(), module.begin(), module.end());
    return program;
}

}  // namespace demo
