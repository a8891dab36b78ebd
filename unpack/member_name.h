// Which stored member names may become a file: the name decides where the
// member is created, and it comes from outside (the distribution disk).
#pragma once

// True for a bare DOS file name: 1 to 8 characters, optionally a dot and 1
// to 3 more, each a letter, a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { }
// ~. A drive, a backslash or slash, "..", an empty name and the names of
// DOS devices (CON, AUX, PRN, NUL, CLOCK$, COM1 to COM9, LPT1 to LPT9, with
// or without an extension) are refused: creating a device writes to it.
bool is_bare_dos_name(const char* name);
