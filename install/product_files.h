// The product's start-up batch, data and configuration files.
#pragma once

struct install_choices;

// QN.BAT, QUINTREL.DAT and CONFIG.QN in the target directory of choices, each kept when
// a usable one is there (CONFIG.QN is always written again, from the record
// read out of it when its tag is "30"). Loads an existing CONFIG.QN into
// config_record, so its colours are the toolkit's from then on. A file that
// cannot be created or written whole is removed, its message shown, and the
// program ends through exit_installer(1). Uses edit_buffer and copy_buffer.
void write_product_files(const install_choices* choices);
