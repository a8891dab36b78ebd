// Screenshots: the framebuffer as a 640 x 350 indexed PNG with the EGA
// palette, written whole beside the file it replaces; and reading one back
// for the tests.
#include "platform/host/screen/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/host/machine/host_file_replace.h"
#include "platform/host/screen/framebuffer.h"

namespace host {

namespace {

struct file_closer {
    void operator()(std::FILE* f) const
    {
        std::fclose(f);
    }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// A regular file opened to be read, in *opened; opening never waits for
// the writer of a named pipe. false with the reason.
bool open_for_reading(const std::string& path, file_ptr* opened, std::string* error)
{
    // O_NONBLOCK makes opening a pipe return at once; the check below then turns the pipe away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    std::FILE* file = nullptr;
    // Checks the descriptor rather than the path, so the file examined is the one that will be
    // read. Until fdopen() succeeds the descriptor is closed by hand; afterwards it belongs to the
    // FILE and fclose() closes it.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (file = ::fdopen(fd, "rb")) == nullptr) {
        *error = "not a regular file";
        ::close(fd);
        return false;
    }
    opened->reset(file);
    return true;
}

// libpng's output, gathered in memory.
void append_bytes(png_structp png, png_bytep bytes, png_size_t count)
{
    // The io pointer is the string that write_png_file gave to png_set_write_fn.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes), count);
}

// Nothing to do, as the bytes are already in the string.
void no_flush(png_structp) {}

}  // namespace

namespace layer {

// pixels holds the rows from top to bottom without gaps, one palette index a byte, 640 * 350 =
// 224000 bytes. The image is encoded in memory first, so an encoding failure leaves the file at
// path untouched.
bool write_png_file(const std::string& path, const std::uint8_t* pixels, std::string* error)
{
    // Declared before setjmp(), so a jump back from libpng does not skip its construction and it
    // is still destroyed on return.
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is also null when png could not be created, so one test covers both failures.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    // libpng reports an error by jumping back here, where setjmp() then returns non-zero. Every
    // libpng call that can fail this way has to come after it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "cannot make the image";
        return false;
    }
    png_set_write_fn(png, &bytes, append_bytes, no_flush);
    png_set_IHDR(png, info, gfx::screen_width, gfx::screen_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        palette[i] = {ega_palette[i].r, ega_palette[i].g, ega_palette[i].b};
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < gfx::screen_height; ++y) {
        // Row y starts at y * 640, so the last row, 349, starts at 223360. The cast is there for
        // libpng's parameter type; the row is only read.
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * gfx::screen_width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return internal::replace_host_file(path, bytes, error);
}

bool save_screenshot(const std::string& path, const char* what)
{
    std::string error;
    if (!write_png_file(path, &screen[0][0], &error)) {
        std::fprintf(stderr, "qninst: %s %s: cannot write the file: %s\n", what, path.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace layer

bool write_png(const std::string& path, std::string* error)
{
    return layer::write_png_file(path, &layer::screen[0][0], error);
}

// Accepts only the layout write_png_file produces. pixels gets one palette index a byte, and
// palette, when given, red, green and blue in turn for each entry, so 16 colours make 48 bytes. On
// false, either may already have been changed if the failure came while the rows were being read.
bool read_png(const std::string& path, std::vector<std::uint8_t>* pixels, std::string* error,
              std::vector<std::uint8_t>* palette)
{
    // Declared before the setjmp() below, so the file stays open while libpng reads from it and is
    // closed on each way out.
    file_ptr file;
    if (!open_for_reading(path, &file, error)) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = "not a readable PNG";
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
    // The row loop relies on these checks: 8-bit indices at this width fill exactly 640 bytes a
    // row, and without interlacing a single pass gives the finished rows.
    if (!indexed || png_get_image_width(png, info) != gfx::screen_width ||
        png_get_image_height(png, info) != gfx::screen_height ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = "not a 640 x 350 8-bit indexed PNG";
        return false;
    }
    if (palette != nullptr) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        // colours points into memory that info owns, so the entries are copied out before the
        // structures are destroyed.
        palette->clear();
        for (int i = 0; i < count; ++i) {
            palette->insert(palette->end(), {colours[i].red, colours[i].green, colours[i].blue});
        }
    }
    pixels->assign(static_cast<std::size_t>(gfx::screen_width) * gfx::screen_height, 0);
    for (int y = 0; y < gfx::screen_height; ++y) {
        png_read_row(png, pixels->data() + static_cast<std::size_t>(y) * gfx::screen_width, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace host
