# SPDX-License-Identifier: GPL-3.0-or-later
# vantle_gzip(TARGET FILE): FILE.gz made from FILE (a file of the build tree) as part of the build,
# the way Debian ships manual pages and changelogs: best compression, no name or time stamp in the
# header, so the same input always gives the same bytes.
function(vantle_gzip target file)
    add_custom_command(OUTPUT ${file}.gz
                       COMMAND gzip -9 -n -k -f ${file}
                       DEPENDS ${file}
                       VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()
