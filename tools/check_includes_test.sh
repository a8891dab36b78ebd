#!/usr/bin/env bash
# Runs check_includes.sh over small trees of one file each: every include
# that climbs a layer, leaves the platform's interface or reaches into tools/
# or tests/ is reported at its line, and the includes the order allows pass.
set -euo pipefail

check=$(cd "$(dirname "$0")" && pwd)/check_includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect pass|fail FILE INCLUDE-LINE
expect() {
    local want=$1 file=$2 include=$3 tree got
    tree=$(mktemp -d "$work/tree.XXXX")
    mkdir -p "$tree/$(dirname "$file")"
    printf '// A file of the tree.\n%s\n' "$include" > "$tree/$file"
    if "$check" "$tree" 2> "$tree.err"; then got=pass; else got=fail; fi
    if [ "$got" != "$want" ]; then
        echo "FAIL: $file with '$include': $got, expected $want" >&2
        cat "$tree.err" >&2
        failures=$((failures + 1))
    elif [ "$want" = fail ] && ! grep -q "^$file:2: includes " "$tree.err"; then
        echo "FAIL: $file with '$include' is not reported at its line" >&2
        cat "$tree.err" >&2
        failures=$((failures + 1))
    fi
}

# A layer above its own.
expect fail ui/message_box.cpp '#include "install/copy_file.h"'
expect fail mouse/mouse.cpp '#include "ui/bevel.h"'
expect fail shared/buffers.cpp '#include "mouse/mouse.h"'
expect fail unpack/packed_file.cpp '#include "mouse/mouse.h"'
expect fail unpack/packed_file.cpp '#include "ui/panel.h"'
expect fail platform/host/display/display.cpp '#include "install/start.h"'
expect fail platform/gfx.h '#include "mouse/mouse.h"'
# Around the platform's interface, by a climb or in angle brackets.
expect fail install/start.cpp '#include "platform/host/input/input_queue.h"'
expect fail ui/panel.cpp '#include "platform/host.h"'
expect fail ui/panel.cpp '#include "../install/start.h"'
expect fail shared/config_record.cpp '#include <ui/bevel.h>'
# Into tools/ or tests/.
expect fail install/extraction_pass.cpp '#include "tools/pack/packer.h"'
expect fail ui/bevel.cpp '#include "tests/support/test_support.h"'
expect fail install/start.cpp '#include "start_helpers.h"'

# What the order allows.
expect pass install/start.cpp '#include "ui/panel.h"'
expect pass install/start.cpp '#include "unpack/packed_file.h"'
expect pass install/start.cpp '#include "shared/config_record.h"'
expect pass ui/message_box.cpp '#include "shared/buffers.h"'
expect pass ui/message_box.cpp '#include "mouse/mouse.h"'
expect pass mouse/mouse.cpp '#include "platform/dos.h"'
expect pass unpack/crc.cpp '#include "platform/dos.h"'
# The packer: the format header, the member-name rule and the CRC of
# unpack/, nothing of the platform nor the rest of the decoder.
expect pass pack/packed_writer.cpp '#include "unpack/packed_format.h"'
expect pass pack/packed_writer.cpp '#include "unpack/member_name.h"'
expect pass pack/member_crc.cpp '#include "unpack/crc.h"'
expect pass pack/encoder.cpp '#include "pack/parser.h"'
expect fail pack/packed_writer.cpp '#include "platform/host/dos/replacing_file.h"'
expect fail pack/packed_writer.cpp '#include "platform/dos.h"'
expect fail pack/encoder.cpp '#include "unpack/block_decoder.h"'
expect fail unpack/packed_file.cpp '#include "pack/encoder.h"'
expect pass platform/main.cpp '#include "install/start.h"'
# The DOS file services and the disk images: each other and the DOS and
# host headers, nothing of the screen, the displays, the input or the
# machine.
expect pass platform/host/dos/dos_paths.cpp '#include "platform/host/dos/dos_state.h"'
expect pass platform/host/dos/dos_drives.cpp '#include "platform/host/image/dos_image_drives.h"'
expect pass platform/host/image/image_drive.cpp '#include "platform/dos.h"'
expect pass platform/host/dos/dos_drives.cpp '#include "platform/host.h"'
expect fail platform/host/dos/dos_streams.cpp '#include "platform/host/input/interruption.h"'
expect fail platform/host/dos/dos_streams.cpp '#include "platform/host/machine/console.h"'
expect fail platform/host/image/fat_image.cpp '#include "platform/host/screen/framebuffer.h"'
expect fail platform/host/dos/dos_reset.cpp '#include "platform/host/machine/first_run.h"'
expect fail platform/host/dos/dos_handles.cpp '#include "platform/host/display/display.h"'
expect fail platform/host/image/image_drive.cpp '#include "platform/gfx.h"'
# The rest of the host: the folders it calls into, and of the DOS file
# services only what they show it.
expect pass platform/host/screen/graphics_mode.cpp '#include "platform/host/display/display.h"'
expect pass platform/host/screen/png_file.cpp '#include "platform/host/machine/host_file_replace.h"'
expect pass platform/host/screen/gfx_ops.cpp '#include "platform/host/dos/checkpoint.h"'
expect pass platform/host/screen/gfx_ops.cpp '#include "platform/host/screen/framebuffer.h"'
expect fail platform/host/screen/gfx_ops.cpp '#include "platform/host/input/input_queue.h"'
expect pass platform/host/display/display_window.cpp '#include "platform/host/input/mouse_driver.h"'
expect fail platform/host/display/display.cpp '#include "platform/host/dos/checkpoint.h"'
expect fail platform/host/display/display_window.cpp '#include "platform/host/image/fat_image.h"'
expect pass platform/host/input/wakeup.cpp '#include "platform/host/dos/checkpoint.h"'
expect pass platform/host/input/time_model.cpp '#include "platform/host/machine/console.h"'
expect fail platform/host/input/interruption.cpp '#include "platform/host/dos/dos_state.h"'
expect pass platform/host/machine/console.cpp '#include "platform/host/dos/text_format.h"'
expect pass platform/host/machine/console.cpp '#include "platform/host/dos/dos_reset.h"'
expect pass platform/host/machine/host_file_replace.cpp '#include "platform/host/dos/replacing_file.h"'
expect fail platform/host/machine/console.cpp '#include "platform/host/dos/drive_ops.h"'
expect fail platform/host/machine/machine.cpp '#include "platform/host/dos/dos_host_files.h"'
expect fail platform/host/machine/machine.cpp '#include "platform/host/image/dos_image_drives.h"'
expect pass platform/host/display/display.cpp '#include "build_info.h"'
expect pass tools/qnpack/main.cpp '#include "install/copy_file.h"'
expect pass tests/ui/panel_test.cpp '#include "install/start.h"'
expect pass ui/panel.cpp '#include <cstdint>'
expect pass ui/panel.cpp '#include <sys/stat.h>'

if [ $failures -ne 0 ]; then
    echo "check_includes_test: $failures case(s) failed" >&2
    exit 1
fi
