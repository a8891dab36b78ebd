// Keyboard codes as getch() returns them. An extended key (arrows, Home,
// End, Ins, Del) comes as 0 and then its second code.
#pragma once

constexpr int key_backspace = 8;
constexpr int key_enter = 13;
constexpr int key_esc = 27;

// Second codes of extended keys.
constexpr int scan_home = 71;
constexpr int scan_left = 75;
constexpr int scan_right = 77;
constexpr int scan_end = 79;
constexpr int scan_ins = 82;
constexpr int scan_del = 83;
