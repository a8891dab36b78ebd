// The packed files that qnpack's list, extract and test read: a host file
// read directly, or a file on a FAT disk image read through the DOS file
// services. For extract, the output folder is the emulated drive C:
// (current), where the installer's extraction code writes the member.
#pragma once

#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "unpack/packed_file.h"

namespace qnpack {

struct packed_input {
    std::string host_file;  // the packed file on the host; "" on an image
    std::FILE* host_stream = nullptr;
    std::string image_path;  // its DOS path on an image ("D:\\QNE.EX_"); "" on the host
    dos::FILE* image_stream = nullptr;
    unpack_source source{};
};

// The output folder of extract, split once for all the files it gets.
struct output_place {
    std::string folder;  // as given; "" for none
    // An "IMAGE:\DIR" folder: the image and DIR (split_image_path).
    bool on_image = false;
    std::string image;
    std::string inside;
};

// Resets the emulated machine and opens file: a host file, or with
// "IMAGE:\DIR\NAME" a file on a FAT disk image, mounted as D:. With an
// output folder, that folder is C: and C:\ is current; an output folder
// "IMAGE:\DIR" mounts the image writable as C: (and reads the input from
// it when the input is on the same image), with DIR, made when missing,
// current. false with a one-line reason.
bool open_input(const std::string& file, const output_place& output, packed_input& input, std::string& error);

// Closes the input and ends the machine's use of it.
void close_input(packed_input& input);

// Tells whether a member created in the output folder would be the input
// itself (its name there, or a link to it).
packed_file_self input_self(const packed_input& input);

// The DOS layer's reason for its last failure (dos::failure_reason), with
// the drive of the output folder named as the output folder.
std::string output_failure_reason();

}  // namespace qnpack
