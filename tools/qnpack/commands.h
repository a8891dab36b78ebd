// The verbs of qnpack. Each takes the arguments after the verb and returns
// the process exit code: 0 all went well, 1 a file failed, 2 bad usage.
#pragma once

int qnpack_list(int argc, char** argv);
int qnpack_extract(int argc, char** argv);
int qnpack_test(int argc, char** argv);
int qnpack_pack(int argc, char** argv);
