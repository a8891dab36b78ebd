// The product's start-up batch, data and configuration files.
#pragma once

// QN.BAT, QUINTREL.DAT and CONFIG.QN in the target directory; a file that
// cannot be written ends the program through exit_installer(1).
void write_product_files();
