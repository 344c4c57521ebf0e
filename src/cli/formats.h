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
// The last line of the usage text; each long option added joins it.
inline constexpr char usage_long_options[] =
    "   long options: --sites=FILE --files-from=FILE --null --kind=NAME --pressure=HPA --temperature=C --stats --check[=structure] --min-points=N --dc-min=X --dc-var=X --limits=MIN,MAX --expect-dc --met=FILE --met-columns=ROLES --met-utc-offset=HOURS --met-interpolation=linear|nearest --met-max-gap=SECONDS --slices --jobs=N --help --version\n";

inline constexpr char msg_no_file_1[] = "You must also enter an OPUS data file name(s).\n";
inline constexpr char msg_no_file_2[] = "STOP.\n";
inline constexpr char fmt_bad_value[] = "quorix: bad value for -%c: %s\n";
inline constexpr char fmt_no_value[] =
    "quorix: no value for -%c: the value follows the letter in the same argument (-n67.366)\n";
inline constexpr char fmt_bad_long_value[] = "quorix: bad value for --%.*s: %s\n";
inline constexpr char fmt_unknown_long[] = "quorix: unknown option --%.*s\n";
inline constexpr char fmt_needs_equals[] = "quorix: --%s needs its value after '=': --%s=VALUE\n";
inline constexpr char fmt_two_jobs[] = "quorix: two jobs given (-%c and -%c): give one\n";
// --files-from
inline constexpr char fmt_list_nul[] =
    "quorix: %s holds a NUL byte: with --null the names are separated by NUL\n";
inline constexpr char fmt_list_name_too_long[] = "quorix: a name in %s is longer than %d bytes\n";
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
inline constexpr char msg_slices_needs_json[] = "quorix: --slices needs -J\n";
// A setting of whole files that a day of slices, one line a scan, does not take.
inline constexpr char fmt_not_with_slices[] = "quorix: --%s does not go with --slices\n";
inline constexpr char msg_slices_no_memory[] = "quorix: no memory for the list of slices\n";
inline constexpr char msg_check_needs_json[] = "quorix: --check needs -J\n";
inline constexpr char fmt_needs_check[] = "quorix: --%s needs --check\n";
inline constexpr char msg_met_needs_json[] = "quorix: --met needs -J\n";
inline constexpr char msg_met_needs_columns[] = "quorix: --met needs --met-columns\n";
inline constexpr char fmt_met_needs_met[] = "quorix: --%s needs --met\n";
inline constexpr char msg_jobs_modes[] = "quorix: --jobs works with -B, -L, -C, -D, -P and -J\n";
inline constexpr char fmt_version[] = "quorix %s\n";
inline constexpr char fmt_initialize_error[] = " Initialize error rc = %i \n";

inline constexpr char fmt_bad_site[] = " setsite: Bad site name id out of range : %d\n";
