#!/usr/bin/env bash
# Holds the includes of the system code to one way down. From the bottom:
#   platform  gfx.h and dos.h, answers.h and action_log.h (what the host adds:
#             the answers given up front and the install log), and host/,
#             the machine behind them
#   mouse     the mouse layer
#   shared    the configuration record and the work buffers
#   ui        the toolkit
#   install   the installer flow
# unpack stands beside mouse, shared and ui on the platform alone. pack, the
# packer, stands beside unpack and takes from it only the format header,
# the member-name rule and the CRC, and nothing from the platform: where
# its bytes go is its caller's business. Above platform a folder reaches
# the platform only through those four headers; platform/main.cpp is the
# program and may include the installer. No system code includes tools/ or
# tests/; those two include what they like.
#
# Inside platform/host, a folder a concern, the folders include one another
# only as the units really call each other:
#   dos, image  the DOS file services and the disk images: each other, dos.h
#               and host.h, nothing else (qnpack links them alone)
#   screen      the framebuffer and the drawing: never the input
#   display     the headless adapter and the window: nothing of the DOS file
#               services
#   input       keys, scripts, the mouse, time, interruptions
#   machine     the command line, the console, answers, the log
# Above dos and image, the host reaches the DOS file services only through
# dos.h, host.h and four headers of dos/ (the checkpoint, the whole-service
# resets, the replacing writer, the text format): never their records
# (dos_state.h, drive_ops.h, dos_host_files.h) nor the disk images.
#
# Usage: tools/check_includes.sh [SOURCE_DIR]  (the tree this script is in by
# default). Prints each include that breaks the order; exits 1 when any does.
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

platform_api="platform/gfx.h platform/dos.h platform/answers.h platform/action_log.h"
# The DOS file services and the disk images stand alone (qnpack links them
# and nothing else of the host): the DOS services' header, the host's, and
# the two folders, never the screen, the displays, the input or the
# machine.
host_files="platform/dos.h platform/host.h platform/host/dos/ platform/host/image/"
# What the rest of the host includes: the platform's headers, the five
# headers of dos/ that the DOS file services show it (the overlay's for a
# dry run), and (by folder, below)
# the host folders it calls into.
host_api="platform/gfx.h platform/dos.h platform/host.h platform/answers.h platform/action_log.h"
dos_for_host="platform/host/dos/checkpoint.h platform/host/dos/dos_reset.h
  platform/host/dos/replacing_file.h platform/host/dos/text_format.h platform/host/dos/overlay_drive.h"
screen=platform/host/screen/ display=platform/host/display/
input=platform/host/input/ machine=platform/host/machine/

# The folders and headers a file may include besides its own folder, as
# prefixes of the included path; "-" when the file is not checked.
allowed_for() {
    case $1 in
        platform/main.cpp) echo "platform/ install/" ;;
        platform/host/dos/* | platform/host/image/*) echo "$host_files" ;;
        platform/host/screen/*) echo "$host_api $dos_for_host $screen $display $machine" ;;
        platform/host/display/*) echo "$host_api $screen $display $input $machine" ;;
        platform/host/input/* | platform/host/machine/*)
            echo "$host_api $dos_for_host $screen $display $input $machine" ;;
        platform/*) echo "platform/" ;;
        mouse/*) echo "$platform_api" ;;
        shared/*) echo "$platform_api" ;;
        ui/*) echo "mouse/ shared/ $platform_api" ;;
        unpack/*) echo "$platform_api" ;;
        pack/*) echo "unpack/packed_format.h unpack/member_name.h unpack/crc.h" ;;
        install/*) echo "ui/ unpack/ mouse/ shared/ $platform_api" ;;
        *) echo "-" ;;
    esac
}

project_folders="platform mouse shared ui unpack pack install tools tests"
include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]+)[">]'

status=0
while IFS= read -r file; do
    allowed=$(allowed_for "$file")
    [ "$allowed" = "-" ] && continue
    folder=${file%%/*}
    # A file's own folder is open to it, but for the folders of the host,
    # whose lists say it all.
    own="$folder/" name="$folder/ may include only $folder/ and"
    if [[ $file == platform/host/*/* ]]; then
        own="" name="$(dirname "$file")/ may include only"
    fi
    line=0
    while IFS= read -r text || [ -n "$text" ]; do
        line=$((line + 1))
        [[ $text =~ $include_line ]] || continue
        delimiter=${BASH_REMATCH[1]}
        included=${BASH_REMATCH[2]}
        top=${included%%/*}
        if [[ $included != */* ]]; then
            # <cstdint> and the like; a quoted bare name stands for a file
            # beside the includer, or for build_info.h, which the build
            # writes for the host.
            [ "$delimiter" = "<" ] && continue
            [ -e "$(dirname "$file")/$included" ] && continue
            [ "$included" = build_info.h ] && [[ $file == platform/host/* ]] && continue
        elif [ "$delimiter" = "<" ] && [[ " $project_folders " != *" $top "* ]]; then
            continue  # a system library's header, such as <sys/stat.h>
        fi
        ok=0
        if [[ $included != *..* ]]; then
            for prefix in $own $allowed; do
                if [[ $included == "$prefix"* ]]; then
                    ok=1
                    break
                fi
            done
        fi
        if [ $ok -eq 0 ]; then
            echo "$file:$line: includes $included; $name" $allowed >&2
            status=1
        fi
    done < "$file"
done < <(for d in platform mouse shared ui unpack pack install; do
             [ -d "$d" ] && find "$d" -type f \( -name '*.cpp' -o -name '*.h' \)
         done | sort)

if [ $status -ne 0 ]; then
    echo "check_includes: an include breaks the order of the layers" >&2
fi
exit $status
