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

// opusmws: output files that cannot be opened or written (the log's opening on
// standard output, everything else on standard error); the input that cannot be opened
inline constexpr char msg_mws_cannot_open_output[] = "Cannot open %s output file.\n";
inline constexpr char msg_mws_cannot_open_input[] = "Cannot open %s input file.\n";
inline constexpr char msg_mws_cannot_write_output[] = "Cannot write %s output file.\n";

// opusmws: an input that does not read as prescribed (standard error)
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

// opusmws: the log, in the order it is written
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
inline constexpr char fmt_mws_resolution[] = "Resolution[cm-1]   : %10.4lf\n";
inline constexpr char fmt_mws_fov[] = "Field of View [mr] : %10.4lf\n";
inline constexpr char fmt_mws_low[] = "Low Wavenumber     : %10.4lf\n";
inline constexpr char fmt_mws_high[] = "High Wavenumber    : %10.4lf\n";

// opusmws: progress and failures of the spectrum reading (standard error)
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
inline constexpr char json_scan_start[] = ",\"scan\":{\"start\":\"";
inline constexpr char json_scan_middle[] = "\",\"middle\":";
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
inline constexpr char json_stats_scan_close[] = "}}";
// The error of a file whose interferogram block cannot be read whole
inline constexpr char fmt_json_stats_unreadable[] = "*Cannot read interferogram block %Xx whole";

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
