// formats.h: the lines the command line and the site table print.
#pragma once

inline constexpr char usage_line1[] =
    "usage: quorix -wXXX -nXXX -eXXX -tNNN -s -Ssss -[C|L|B|P|D|M|J] -[R|F]ssss file1 file2 ...\n";
inline constexpr char usage_line2[] = "where:\n";
inline constexpr char usage_fmt_w[] =
    "   -w is west longitude defaults to %.2lf [decimal degrees]\n";
inline constexpr char usage_fmt_n[] =
    "   -n is north latitude defaults to %.2lf [decimal degrees]\n";
inline constexpr char usage_fmt_e[] = "   -e is elevation defaults to %.2lf [meters]\n";
inline constexpr char usage_fmt_t[] = "   -t is time offset defaults to %i [seconds]\n";
inline constexpr char usage_fmt_u[] = "   -u is UTC time offset defaults to %i [hours]\n";
inline constexpr char usage_u_zone[] =
    "   -u is UTC time offset defaults to the zone in TIM [hours]\n"; // without -u
inline constexpr char usage_rest[] =
    "   -s swap bytes on opus read defaults to No Swap\n"
    "   -S set lat lon & alt for [TAB | FL0 | MLO | KPK | PKF | MSA | SGP | TMK]\n"
    "   -C short listing of file contents\n"
    "   -L long listing of file contents\n"
    "   -B list file blocks\n"
    "   -P list time stamps\n"
    "   -M make Linefit microwindow files\n"
    "   -R write 'C' bnr for type     [TRAN | SNG2 | IFG2 | EMIS | IFGM | PHAS | SNGC] ex. -RSNGC \n"
    "   -F write FORTRAN bnr for type [TRAN | SNG2 | IFG2 | EMIS | IFGM | PHAS | SNGC] ex. -FEMIS \n"
    "   -D one line param list for database\n"
    "   -J one JSON line per file\n";

inline constexpr char msg_no_file_1[] = "You must also enter an OPUS data file name(s).\n";
inline constexpr char msg_no_file_2[] = "STOP.\n";
inline constexpr char fmt_bad_value[] = "quorix: bad value for -%c: %s\n";
inline constexpr char fmt_no_value[] =
    "quorix: no value for -%c: the value follows the letter in the same argument (-n67.366)\n";
inline constexpr char fmt_bad_long_value[] = "quorix: bad value for --%.*s: %s\n";
inline constexpr char fmt_unknown_long[] = "quorix: unknown option --%.*s\n";
inline constexpr char fmt_unknown_letter[] = "quorix: unknown option letter %c in %s\n";
inline constexpr char fmt_unknown_site[] =
    "quorix: unknown site code %s (known: TAB MLO FL0 SGP PKF MSA KPK TMK)\n";
// With --sites: the codes of the user's table count too.
inline constexpr char fmt_unknown_site_in[] =
    "quorix: unknown site code %s (known: TAB MLO FL0 SGP PKF MSA KPK TMK and those of %s)\n";
// --sites and --files-from
inline constexpr char fmt_sites_bad_line[] = "quorix: bad line %d of %s: %s\n";
inline constexpr char fmt_cannot_open_file[] = "quorix: cannot open %s: %s\n";
inline constexpr char fmt_cannot_read_list[] = "quorix: cannot read %s: %s\n";
// Once before the first file of a run that loads files without a site
inline constexpr char msg_no_site[] =
    "*No observing site given (-S, or -n, -w and -e): the sun is computed for 0 N, 0 W, 0 m\n";
inline constexpr char msg_stats_needs_json[] = "quorix: --stats needs -J\n";
inline constexpr char msg_jobs_modes[] = "quorix: --jobs works with -B, -L, -C, -D, -P and -J\n";
inline constexpr char fmt_version[] = "quorix %s\n";
inline constexpr char fmt_initialize_error[] = " Initialize error rc = %i \n";

inline constexpr char fmt_bad_site[] = " setsite: Bad site name id out of range : %d\n";
