// The install sequence started by Install on the welcome screen.
#pragma once

void run_install();
