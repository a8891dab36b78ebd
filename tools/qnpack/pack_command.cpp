#include <cstdio>

#include "tools/qnpack/commands.h"

int qnpack_pack(int, char**)
{
    std::fprintf(stderr, "qnpack: pack: not built yet\n");
    return 2;
}
