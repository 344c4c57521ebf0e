// formats.h: every line the output module prints or writes into a file.
#pragma once

// ---- Output files written whole (outfile.cpp) ----

// The temporary name: the directory part, a dot, the file's name, a dot, a suffix
inline constexpr char fmt_outfile_temp[] = "%.*s.%s.%s";

// ---- Report lines: -P and -D (report.cpp) ----

// showtime: a file whose directory entry cannot be read (standard error)
inline constexpr char msg_time_no_directory[] = "*Could not get OPUS Dir block in %s\n";
// showtime: one entry per spectrum kind found, in this order, then the line end
inline constexpr char fmt_time_ifgm[] = " IFGM: %s %s";
inline constexpr char fmt_time_sngc[] = " SNGC: %s %s";
inline constexpr char fmt_time_emis[] = " EMIS: %s %s";
inline constexpr char fmt_time_phas[] = " PHAS: %s %s";
inline constexpr char fmt_time_sng2[] = " SNG2: %s %s";
inline constexpr char fmt_time_ifg2[] = " IFG2: %s %s";
inline constexpr char fmt_time_tran[] = " TRAN: %s %s";
inline constexpr char line_time_end[] = "\n";

// showdb: the database line in three pieces (file, offset, spectrum, UTC date and
// time; spectrum SN1 and the site; solar geometry and instrument values)
inline constexpr char fmt_db_when[] = "%s %6i %4s %02d/%02d/%02d  %02d:%02d:%02.0lf  ";
inline constexpr char fmt_db_site[] = "%7.1lf %7.2lf  %8.2lf  %6.1f  ";
inline constexpr char fmt_db_values[] =
    "%8.2lf  %6.2lf  %9.4lf  %6.2lf  %6.4lf  %2s  %6.4lf  %9.3lf  %9.3lf  %1i  %.3le  %.3le\n";

// ---- Spectrum export: -R and -F (export.cpp, bnr.cpp) ----

// bnr header texts (bnr_makeheader, bnr_makeheader_ac)
inline constexpr char fmt_bnr_header[] =
    "%02d/%02d/%04d %02d:%02d:%02.0lfUT Z:%06.3lf A:%06.2lf D:%06.1lf R:%.4lf P:%s F:%07.4lfmr";
inline constexpr char fmt_bnr_header_ac[] =
    "%04d%02d%02d %02d:%02d:%02.0lfUT T:%05.2lf N:%07.2lf K:%05.2lf Z:%06.3lf A:%06.2lf F:%02d P:%s";

// write_bnr progress and failures (standard error)
// The spectrum opener of the export and the cutter (standard error; the found
// line goes to the cutter's log in -M)
inline constexpr char fmt_spectrum_grid[] = "  %12.4lf to %12.4lf %8d points spaced at %12.8lf\n";
inline constexpr char fmt_spectrum_reading[] = "  Reading Spectra data block : %Xx\n";
inline constexpr char msg_spectrum_no_block[] = " *Cannot find data block : %s %Xx\n";
inline constexpr char fmt_spectrum_found[] = "  %s Data block Found.\n";
inline constexpr char msg_spectrum_cannot_read[] = " *Cannot read data.\n";

inline constexpr char fmt_export_header[] = "  BNR Header : '%s' %ld\n";
inline constexpr char msg_no_memory[] = " *Could not allocate array for y data.\n";
inline constexpr char fmt_export_file_name[] = "%4s.bnr";
inline constexpr char fmt_export_opening[] = "  Opening bnr file: %s\n";
inline constexpr char msg_export_cannot_create[] = " *Cannot create %s bnr file.\n";
inline constexpr char msg_export_cannot_write_header[] = " *Cannot write header of %s bnr file.\n";
inline constexpr char msg_export_cannot_write_data[] = " *Cannot write data of %s bnr file.\n";
inline constexpr char fmt_export_closed[] = "  Closed bnr file: %s\n";
inline constexpr char msg_export_cannot_write_summary[] = "*Cannot write %s\n";

// write_bnr, the form of the bnr file (standard output)
inline constexpr char line_export_fortran[] = "   Writing FORTRAN file\n";
inline constexpr char line_export_c[] = "   Writing C file\n";

// The summary file, eleven lines
inline constexpr char summary_file_name[] = "quorix.out";
inline constexpr char fmt_summary_zenith[] = "%09.4lf\n";
inline constexpr char fmt_summary_resolution[] = "%09.4lf\n";
inline constexpr char fmt_summary_fov[] = "%05.3lf\n";
inline constexpr char fmt_summary_apodization[] = "%s\n";
inline constexpr char fmt_summary_first[] = "%0.lf\n";
inline constexpr char fmt_summary_last[] = "%0.lf\n";
inline constexpr char fmt_summary_date_time[] = "%04i %02i %02i %02i %02i %4.1lf\n";
inline constexpr char fmt_summary_header[] = "%s\n";
inline constexpr char fmt_summary_azimuth[] = "%010.4lf\n";
inline constexpr char fmt_summary_duration[] = "%010.1lf\n";
inline constexpr char fmt_summary_earth_radius[] = "%010.4lf\n";

// ---- Micro-window cutter: -M (cutter.cpp) ----

// The input, the log and the scans of the input's items
inline constexpr char mws_input_name[] = "cutmws.inp";
inline constexpr char mws_log_name[] = "cutmws.out";
inline constexpr char scan_mws_comment_word[] = "%80s";
inline constexpr char scan_mws_file_name[] = "%254s";
inline constexpr char scan_mws_prefix[] = "%79s";
inline constexpr char scan_mws_name[] = "%39s";
inline constexpr char scan_mws_window[] = "%lf,%lf";
inline constexpr char fmt_mws_join[] = "%s%s";

// the cutter (-M): output files that cannot be opened or written (the log's opening on
// standard output, everything else on standard error); the input that cannot be opened
inline constexpr char msg_mws_cannot_open_output[] = "Cannot open %s output file.\n";
inline constexpr char msg_mws_cannot_open_input[] = "Cannot open %s input file.\n";
inline constexpr char msg_mws_cannot_write_output[] = "Cannot write %s output file.\n";

// the cutter (-M): an input that does not read as prescribed (standard error)
inline constexpr char msg_mws_input_ends[] = " *Cannot read %s from %s input file.\n";
inline constexpr char msg_mws_input_comment[] =
    " *No '$' word ends the comment before %s in %s input file.\n";
inline constexpr char msg_mws_input_too_long[] =
    " *Cannot read %s from %s input file: longer than %d characters.\n";
inline constexpr char msg_mws_input_count[] =
    " *Cannot read %s from %s input file: %d is not between 0 and %d.\n";
inline constexpr char msg_mws_path_too_long[] =
    " *Path %s%s of micro-window %d is longer than %d characters.\n";
// ... and the items those messages name
inline constexpr char item_mws_file_name[] = "the OPUS file name";
inline constexpr char item_mws_type[] = "the file type";
inline constexpr char item_mws_count[] = "the number of micro-windows";
inline constexpr char item_mws_windows[] = "the micro-windows";
inline constexpr char item_mws_prefix[] = "the prefix";
inline constexpr char item_mws_names[] = "the micro-window file names";

// the cutter (-M): the log, in the order it is written
inline constexpr char fmt_mws_file_and_type[] = "Opus file and type %s : %d\n";
inline constexpr char line_mws_only_opus[] = "Only support OPUS files exiting...\n";
inline constexpr char line_mws_opening[] = "Opening OPUS file...\n";
inline constexpr char fmt_mws_count[] = "# mws : %d\n";
inline constexpr char fmt_mws_window[] = "%12.6lf  %12.6lf\n";
inline constexpr char line_mws_end_windows[] = "End of mws\n";
inline constexpr char fmt_mws_text[] = "%s\n";
inline constexpr char line_mws_end_names[] = "End of mws filenames\n";
inline constexpr char line_mws_end_paths[] = "End of mws path/filenames\n";
inline constexpr char fmt_mws_cut_note[] =
    "%3i:  window reaches outside the spectrum; indices %i %i cut to %i %i\n";
inline constexpr char fmt_mws_indices[] = "%3i:  %i %i %lf %lf\n";
// ... a window without a point of the spectrum, in the log and on standard error
inline constexpr char msg_mws_empty_window[] =
    "*Window %d (%.4f to %.4f cm-1) holds no point of the spectrum (%.4f to %.4f cm-1)\n";
// ... a window whose values cannot be divided by their mean, and one whose file
// would replace an input of the run (in the log and on standard error)
inline constexpr char msg_mws_bad_mean[] =
    "*Window %d (%.4f to %.4f cm-1) has a mean of %g: its values cannot be divided by it\n";
inline constexpr char msg_mws_replaces_input[] =
    "*Window %d file %s would replace an input of the run\n";
// ... a window whose file could not be made or written (the log only; the run ends)
inline constexpr char fmt_mws_not_written[] = "*Window %d file %s could not be written\n";
inline constexpr char fmt_mws_resolution[] = "Resolution[cm-1]   : %10.4lf\n";
inline constexpr char fmt_mws_fov[] = "Field of View [mr] : %10.4lf\n";
inline constexpr char fmt_mws_low[] = "Low Wavenumber     : %10.4lf\n";
inline constexpr char fmt_mws_high[] = "High Wavenumber    : %10.4lf\n";

// the cutter (-M): progress and failures of the spectrum reading (standard error)
inline constexpr char fmt_mws_initialize_error[] = " Initialize error rc = %i \n";

// A micro-window file, one line per grid point
inline constexpr char fmt_mws_point[] = "%14.6f,%14.6f\n";

// ---- One JSON line per file: -J (json.cpp) ----
// A line is written piece by piece in this order: the file, the byte order, the
// loaded values (only when the file loads), the blocks, the result and the error.
// Strings and numbers between the pieces come from json_text, json_int and
// json_real; a member that follows another begins with its comma.
inline constexpr char json_line_open[] = "{\"file\":";
inline constexpr char json_byte_order_little[] = ",\"byte_order\":\"little\"";
inline constexpr char json_byte_order_big[] = ",\"byte_order\":\"big\"";
inline constexpr char json_spectrum[] = ",\"spectrum\":";
inline constexpr char json_npt[] = ",\"npt\":";
inline constexpr char json_fxv[] = ",\"fxv\":";
inline constexpr char json_lxv[] = ",\"lxv\":";
inline constexpr char json_csf[] = ",\"csf\":";
inline constexpr char json_resolution[] = ",\"resolution\":";
inline constexpr char fmt_json_utc[] = ",\"utc\":\"%04d-%02d-%02dT%02d:%02d:%02dZ\"";
inline constexpr char json_utc_offset[] = ",\"utc_offset_s\":";
inline constexpr char json_site_lat[] = ",\"site\":{\"lat\":";
inline constexpr char json_site_lon[] = ",\"lon_west\":";
inline constexpr char json_site_alt[] = ",\"alt_m\":";
inline constexpr char json_sun_zenith[] = "},\"sun\":{\"zenith\":";
inline constexpr char json_sun_azimuth[] = ",\"azimuth\":";
inline constexpr char json_sun_radius[] = ",\"earth_radius_km\":";
inline constexpr char json_fov[] = "},\"fov_mrad\":";
inline constexpr char json_utc_null[] = ",\"utc\":null";
inline constexpr char json_scan_start[] = ",\"scan\":{\"start\":";
inline constexpr char json_scan_middle[] = ",\"middle\":";
// After start and middle when one of them is null for its year
inline constexpr char json_scan_beyond[] = ",\"reason\":\"year outside 0000 to 9999\"";
inline constexpr char json_scan_dur[] = ",\"dur_s\":";
inline constexpr char json_scan_at_middle[] = ",\"sun_at\":\"middle\"";
inline constexpr char json_scan_at_start[] = ",\"sun_at\":\"start\"";
inline constexpr char json_scan_pressure[] = ",\"pressure_hpa\":";
inline constexpr char json_scan_temperature[] = ",\"temperature_c\":";
inline constexpr char json_scan_zenith[] = ",\"zenith\":";
inline constexpr char json_scan_apparent[] = ",\"apparent_zenith\":";
inline constexpr char json_scan_refraction[] = ",\"refraction\":";
inline constexpr char json_scan_azimuth[] = ",\"azimuth_north\":";
inline constexpr char json_scan_distance[] = ",\"distance_au\":";
inline constexpr char json_scan_doppler[] = ",\"doppler_ppm\":";
inline constexpr char json_scan_dubious_false[] = ",\"dubious_year\":false}";
inline constexpr char json_scan_dubious_true[] = ",\"dubious_year\":true}";
inline constexpr char json_blocks_open[] = ",\"blocks\":[";
inline constexpr char json_block_type[] = "{\"type\":";
inline constexpr char json_block_kind[] = ",\"kind\":[";
inline constexpr char json_block_offset[] = "],\"offset\":";
inline constexpr char json_block_length[] = ",\"length\":";
inline constexpr char json_block_past_end[] = ",\"past_end\":true"; // only when it does
inline constexpr char json_params_open[] = ",\"params\":{";
inline constexpr char json_repeated_open[] = "},\"repeated\":[";
inline constexpr char json_repeated_name[] = "{\"name\":";
inline constexpr char json_repeated_value[] = ",\"value\":";
inline constexpr char json_repeated_close[] = "}";
inline constexpr char json_params_close[] = "]";
inline constexpr char json_block_close[] = "}";
inline constexpr char json_blocks_close[] = "]";
inline constexpr char json_result_member[] = ",\"result\":";
inline constexpr char json_error_member[] = ",\"error\":";
inline constexpr char json_line_close[] = "}\n";
inline constexpr char json_comma[] = ",";
inline constexpr char json_colon[] = ":";
inline constexpr char json_null[] = "null";

// The error texts of the walk, in the words -L prints them; without a line end
// (a failed load's are the loader's)
inline constexpr char fmt_json_no_directory[] = "*Could not get OPUS Dir block in %s";
inline constexpr char fmt_json_past_end[] =
    "*Block %d (type %d) of %s ends past the end of the file: %lld + %lld bytes > %lld";
inline constexpr char fmt_json_cut_short[] = "*OPUS directory of %s cut short: %d of %d entries";
inline constexpr char fmt_json_reader_error[] = "%.*s";
inline constexpr char fmt_json_no_memory[] = "*Could not allocate memory to list block %X";
// A failed file's line on standard error: its name and the error text
inline constexpr char fmt_json_failure[] = "%s: %s\n";

// ---- The member of -J --stats (ifg_stats.cpp) ----
// ,"stats":[ blocks ]; a block {"block":...,"npt":...,"aqm":...,"csf":...,"gain":...
// then ,"scans":[ scans ]} or a reason; a scan {"smoothed":{...},"centre":{...}}
// or a reason.
inline constexpr char json_stats_open[] = ",\"stats\":[";
inline constexpr char json_stats_close[] = "]";
inline constexpr char json_stats_block[] = "{\"block\":";
inline constexpr char json_stats_npt[] = ",\"npt\":";
inline constexpr char json_stats_aqm[] = ",\"aqm\":";
inline constexpr char json_stats_csf[] = ",\"csf\":";
inline constexpr char json_stats_gain[] = ",\"gain\":";
inline constexpr char json_stats_no_params[] = ",\"reason\":\"no parameter block\"}";
inline constexpr char json_stats_no_points[] = ",\"reason\":\"NPT below 1\"}";
inline constexpr char json_stats_odd[] = ",\"reason\":\"odd NPT under SD or DD\"}";
inline constexpr char json_stats_unreadable[] = ",\"reason\":\"cannot be read whole\"}";
inline constexpr char json_stats_no_memory[] = ",\"reason\":\"no memory for the values\"}";
inline constexpr char json_stats_scans[] = ",\"scans\":[";
inline constexpr char json_stats_scans_close[] = "]}";
inline constexpr char json_stats_not_finite[] = "{\"reason\":\"a value is not a finite number\"}";
inline constexpr char json_stats_mean[] = "{\"smoothed\":{\"mean\":";
inline constexpr char json_stats_smallest[] = ",\"smallest\":";
inline constexpr char json_stats_largest[] = ",\"largest\":";
inline constexpr char json_stats_variation[] = ",\"variation\":";
inline constexpr char json_stats_ac[] = "},\"centre\":{\"kind\":\"AC\",\"index\":";
inline constexpr char json_stats_dc[] = "},\"centre\":{\"kind\":\"DC\",\"index\":";
inline constexpr char json_stats_value[] = ",\"value\":";
inline constexpr char json_stats_ac_mean[] = ",\"mean\":";
inline constexpr char json_stats_dc_level[] = ",\"dc_level\":";
inline constexpr char json_stats_dip[] = ",\"dip\":";
inline constexpr char json_stats_fvar[] = ",\"fractional_variation\":";
inline constexpr char json_stats_too_short[] = "},\"centre\":{\"reason\":\"too few points\"";
inline constexpr char json_stats_no_sampling[] =
    "},\"centre\":{\"reason\":\"no sampling from LWN, SSM and SSP\"";
inline constexpr char json_stats_coarse_sampling[] =
    "},\"centre\":{\"reason\":\"sampling too coarse for the cut-off\"";
inline constexpr char json_stats_scan_close[] = "}}";
// The error of a file whose interferogram block cannot be read whole
inline constexpr char fmt_json_stats_unreadable[] = "*Cannot read interferogram block %Xx whole";
inline constexpr char fmt_json_stats_no_memory[] =
    "*No memory for the values of interferogram block %Xx";

// ---- The lines of -J --slices (slices.cpp) ----
// {"folder":...,"set":{...},"slices":{...}, for a whole scan ,"channels":[...],
// "site":{...},"time":{...},"scan":{...},"station":{...}, then ,"problems":[...],
// "result":...,"error":...}
inline constexpr char json_sl_folder[] = "{\"folder\":";
inline constexpr char json_sl_set_first[] = ",\"set\":{\"first\":";
inline constexpr char json_sl_set_end[] = ",\"end\":";
inline constexpr char json_sl_catalogue[] = ",\"catalogue\":";
inline constexpr char fmt_json_sl_catalogue[] = "\"%04d %02d %02d %d %u\"";
inline constexpr char json_sl_set_close[] = "}";
inline constexpr char json_sl_set_null[] = ",\"set\":null";
inline constexpr char json_sl_slices_first[] = ",\"slices\":{\"first\":";
inline constexpr char json_sl_slices_last[] = ",\"last\":";
inline constexpr char json_sl_slices_count[] = ",\"count\":";
inline constexpr char json_sl_slices_index[] = ",\"index\":";
inline constexpr char json_sl_forward[] = ",\"direction\":\"forward\"}";
inline constexpr char json_sl_backward[] = ",\"direction\":\"backward\"}";
inline constexpr char json_sl_no_direction[] = ",\"direction\":null}";
inline constexpr char json_sl_channels_open[] = ",\"channels\":[";
inline constexpr char json_sl_channel_block[] = "{\"block\":";
inline constexpr char json_sl_channel_npt[] = ",\"npt\":";
inline constexpr char json_sl_channel_stats[] = ",\"stats\":";
inline constexpr char json_sl_channel_unreadable[] =
    ",\"stats\":{\"reason\":\"cannot be read whole\"}";
inline constexpr char json_sl_channel_no_memory[] =
    ",\"stats\":{\"reason\":\"no memory for the values\"}";
inline constexpr char json_sl_channel_close[] = "}";
inline constexpr char json_sl_channels_close[] = "]";
inline constexpr char json_sl_site_lat[] = ",\"site\":{\"lat\":";
inline constexpr char json_sl_site_lon[] = ",\"lon_west\":";
inline constexpr char json_sl_site_alt[] = ",\"alt_m\":";
inline constexpr char json_sl_site_options[] = ",\"from\":\"options\"}";
inline constexpr char json_sl_site_info[] = ",\"from\":\"info\"}";
inline constexpr char json_sl_site_none[] = ",\"from\":\"none\"}";
inline constexpr char json_sl_time_new[] = ",\"time\":{\"rule\":\"3*t2-2*t3\"";
inline constexpr char json_sl_time_old[] = ",\"time\":{\"rule\":\"2*t2-t3\"";
inline constexpr char json_sl_time_first[] = ",\"time\":{\"rule\":\"first slice\"";
inline constexpr char json_sl_time_drift[] = ",\"drift_s\":";
inline constexpr char json_sl_time_close[] = "}";
inline constexpr char json_sl_station_open[] = ",\"station\":{\"file\":";
inline constexpr char json_sl_station_key[] = ",\"%s\":"; // written with fprintf
inline constexpr char json_sl_station_notes[] = ",\"notes\":[";
inline constexpr char fmt_json_sl_note_long[] = "\"line %lld is longer than %zu bytes\"";
inline constexpr char fmt_json_sl_note_colon[] = "\"line %lld holds no key and value\"";
inline constexpr char fmt_json_sl_note_value[] = "\"line %lld: the value does not read\"";
inline constexpr char fmt_json_sl_note_more[] = "\"%lld lines more left out\"";
inline constexpr char json_sl_station_close[] = "]}";
inline constexpr char json_sl_station_null[] = ",\"station\":null";
inline constexpr char json_sl_problems_open[] = ",\"problems\":[";
inline constexpr char json_sl_problem[] = "{\"problem\":";
inline constexpr char json_sl_problem_slices[] = ",\"slices\":[";
inline constexpr char json_sl_problem_slices_close[] = "]";
inline constexpr char json_sl_problem_from[] = ",\"from\":";
inline constexpr char json_sl_problem_to[] = ",\"to\":";
inline constexpr char json_sl_problem_reason[] = ",\"reason\":";
inline constexpr char json_sl_problem_gap[] = ",\"gap_s\":";
inline constexpr char json_sl_problem_value[] = ",\"value\":";
inline constexpr char json_sl_problem_close[] = "}";
inline constexpr char json_sl_problems_close[] = "]";
inline constexpr char json_sl_file[] = "{\"file\":";
// A line of result 3 on standard error: the first slice's name, the problem and
// the slice it names.
inline constexpr char fmt_json_sl_failure[] = "%s: %s (slice %u)\n";
// The reasons of a slice that cannot be read.
inline constexpr char msg_sl_no_directory[] = "no directory";
inline constexpr char msg_sl_cut_short[] = "cut short";
inline constexpr char msg_sl_no_status[] = "a data block without its data status block";
inline constexpr char msg_sl_no_kind[] = "neither a data slice nor an end slice";
inline constexpr char msg_sl_status_unreadable[] = "its data status block cannot be read";
inline constexpr char msg_sl_bad_points[] = "FXV, LXV or TPX is no whole number of points";
// The problems of a day, as a line names them.
inline constexpr char msg_sl_missing[] = "slices missing";
inline constexpr char msg_sl_twice[] = "given twice";
inline constexpr char msg_sl_unreadable[] = "cannot be read";
inline constexpr char msg_sl_unfinished[] =
    "set not finished: no end slice, so no VEL, no DUR and no middle";
inline constexpr char msg_sl_no_start[] = "the set's start is not in the list";
inline constexpr char msg_sl_lone_end[] = "end slice whose data slices are not there";
inline constexpr char msg_sl_not_follow[] = "first point does not follow the previous slice's last";
inline constexpr char msg_sl_past_end[] = "goes past the end of the scan";
inline constexpr char msg_sl_set_short[] = "set cut short: it ends before TPX";
inline constexpr char msg_sl_stress[] = "download stress: more than 23 s between two slices";
inline constexpr char msg_sl_no_info[] = "no .info";
inline constexpr char msg_sl_status[] = "ScanStatus other than OK";
inline constexpr char msg_sl_type[] = "ScanType other than Solar";
inline constexpr char msg_sl_channels[] = "master and slave disagree in points";
inline constexpr char msg_sl_no_time[] = "no date and time";
inline constexpr char msg_sl_no_points[] = "no TPX or NSS";
inline constexpr char msg_sl_not_name[] = "not a slice name";

// ---- The member of -J --check (check.cpp) ----
// ,"check":{"values":...,"thresholds":{...},"problems":[ problems ],"scans":[ scans ],
// "usable":...}; a problem {"code":...,"block":...,"scan":...,"text":...}, a scan
// {"block":...,"scan":...,"usable":...}. The texts below are the problems' own.
inline constexpr char json_check_open_values[] = ",\"check\":{\"values\":true";
inline constexpr char json_check_open_structure[] = ",\"check\":{\"values\":false";
inline constexpr char json_check_min_points[] = ",\"thresholds\":{\"min_points\":";
inline constexpr char json_check_dc_min[] = ",\"dc_min\":";
inline constexpr char json_check_dc_var[] = ",\"dc_var\":";
inline constexpr char json_check_limits[] = ",\"limits\":";
inline constexpr char json_check_limits_open[] = "[";
inline constexpr char json_check_limits_close[] = "]";
inline constexpr char json_check_expect_dc_true[] = ",\"expect_dc\":true}";
inline constexpr char json_check_expect_dc_false[] = ",\"expect_dc\":false}";
inline constexpr char json_check_problems[] = ",\"problems\":[";
inline constexpr char json_check_code[] = "{\"code\":\"";
inline constexpr char json_check_block[] = "\",\"block\":";
inline constexpr char json_check_scan[] = ",\"scan\":";
inline constexpr char json_check_text[] = ",\"text\":";
inline constexpr char json_check_problem_close[] = "}";
inline constexpr char json_check_scans[] = "],\"scans\":[";
inline constexpr char json_check_scan_block[] = "{\"block\":";
inline constexpr char json_check_scan_usable_true[] = ",\"usable\":true}";
inline constexpr char json_check_scan_usable_false[] = ",\"usable\":false}";
inline constexpr char json_check_usable_true[] = "],\"usable\":true}";
inline constexpr char json_check_usable_false[] = "],\"usable\":false}";

inline constexpr char fmt_check_not_loaded[] = "the file does not load (result %d): %s";
inline constexpr char fmt_check_past_end[] =
    "entry %lld (type %d) ends past the end of the file: %lld + %lld bytes > %lld";
inline constexpr char fmt_check_cut_short[] =
    "the file ends inside the directory: %d of its %d entries";
inline constexpr char msg_check_no_ifg[] = "no interferogram data block (2055 or 34823)";
inline constexpr char fmt_check_empty_ifg[] = "the interferogram block %d has length 0";
inline constexpr char fmt_check_no_params[] =
    "the interferogram block %d has no parameter block %d to give its NPT";
inline constexpr char fmt_check_params_unread[] =
    "the parameter block %d that gives its NPT cannot be read";
inline constexpr char fmt_check_no_npt[] = "the parameter block %d holds no INT32 NPT";
inline constexpr char fmt_check_point_count[] = "the block holds %d values, its NPT is %d";
inline constexpr char fmt_check_channels[] =
    "the interferograms of the two channels differ in length: %d and %d values";
inline constexpr char fmt_check_odd_nss[] = "NSS is %d, an odd number of scans";
inline constexpr char fmt_check_odd_npt[] =
    "NPT is %d, odd under AQM %s: the forward and backward scans differ";
inline constexpr char fmt_check_few_points[] = "%d points a scan, fewer than %d";
inline constexpr char fmt_check_item_length[] = "item %s of type %d has length %d, not %d";
inline constexpr char fmt_check_item_type[] = "item %s has type %d, none of 0 to 4";
inline constexpr char msg_check_not_read[] = "the values of the scan could not be read";
inline constexpr char msg_check_not_finite[] = "a value is not a finite number";
inline constexpr char fmt_check_dc_low[] = "the smoothed mean %s is below %s in magnitude";
inline constexpr char fmt_check_dc_variation[] = "the smoothed variation %s is above %s";
inline constexpr char fmt_check_limits[] = "the values run from %s to %s, outside %s to %s";
inline constexpr char msg_check_ac[] =
    "the scan is AC: the mean of its inner points is below 0.2 of their range";

// ---- The logger's weather in -J: --met (met_json.cpp) ----
inline constexpr char json_air_from_pressure[] = ",\"air_from\":{\"pressure\":";
inline constexpr char json_air_from_temperature[] = ",\"temperature\":";
inline constexpr char json_air_from_close[] = "}";
inline constexpr char json_air_met[] = "\"met\"";
inline constexpr char json_air_option[] = "\"option\"";
inline constexpr char json_air_standard[] = "\"standard\"";
inline constexpr char json_met_open[] = ",\"met\":{\"at\":\"";
inline constexpr char json_met_pressure[] = "\",\"pressure_hpa\":";
inline constexpr char json_met_temperature[] = ",\"temperature_c\":";
inline constexpr char json_met_humidity[] = ",\"humidity_pct\":";
inline constexpr char json_met_close[] = "}";
inline constexpr char json_met_value[] = "{\"value\":";
inline constexpr char json_met_method_linear[] = ",\"method\":\"linear\"";
inline constexpr char json_met_method_nearest[] = ",\"method\":\"nearest\"";
inline constexpr char json_met_method_one_side[] = ",\"method\":\"one side\"";
inline constexpr char json_met_samples_open[] = ",\"samples\":[";
inline constexpr char json_met_sample_file[] = "{\"file\":";
inline constexpr char json_met_sample_line[] = ",\"line\":";
inline constexpr char json_met_sample_dt[] = ",\"dt_s\":";
inline constexpr char json_met_sample_close[] = "}";
inline constexpr char json_met_samples_close[] = "]}";
inline constexpr char json_met_no_column[] = "null,\"reason\":\"no column in --met-columns\"}";
inline constexpr char json_met_no_sample[] = "null,\"reason\":\"no sample within --met-max-gap\"}";
