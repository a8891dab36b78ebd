// Prints the size of a file compressed with zlib's raw deflate at level 9
// and a 4096-byte window (windowBits 12): the same-window reference the
// packer is measured against.
//   deflate_size FILE
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: deflate_size FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "deflate_size: %s: cannot open\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> data{std::istreambuf_iterator<char>(in), {}};
    z_stream z{};
    constexpr int raw_window_bits = -12;  // negative: no zlib wrapper, only the deflate data
    if (deflateInit2(&z, 9, Z_DEFLATED, raw_window_bits, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return 1;
    }
    std::vector<unsigned char> out(deflateBound(&z, data.size()));
    z.next_in = data.data();
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (status != Z_STREAM_END) {
        return 1;
    }
    std::printf("%lu\n", z.total_out);
    return 0;
}
