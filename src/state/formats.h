// formats.h: every line the loader and report print on the listing stream, and
// the reasons of the load's failures, in the same words without a line end.
// Code fields of the parameter records hold up to 4 characters without a zero
// behind them, so their conversions carry the precision 4 ("%16.4s"); for texts
// of at most 4 characters that prints exactly what "%16s" would.
#pragma once

inline constexpr char fmt_report[] = "%s\n\t%s\n\tIn %s\n";

inline constexpr char fmt_file[] = " File: <%s>\n";
// The reader's message after a failed read; one without a line end is given one.
inline constexpr char fmt_reader_error_line[] = "%s\n";
inline constexpr char fmt_reader_error[] = "%s";

// Acquisition parameters (block 48)
inline constexpr char msg_aq_ok[] = "  Acquisition Param Block Read OK.\n";
inline constexpr char fmt_aq_nss[] = "     NSS, GSW, GSG          :  %16d %16d %16s\n";
inline constexpr char fmt_aq_res[] = "     RES, LFW, HFW          :  %16.6lf %16.1lf %16.1lf\n";

// FT parameters (block 64); APF, ZFF and PHZ are code fields
inline constexpr char msg_ft_ok[] = "  FT Param Block Read OK.\n";
inline constexpr char fmt_ft_lfq[] = "     LFQ, HFQ, APF          :  %16.4lf %16.4lf %16.4s\n";
inline constexpr char fmt_ft_phr[] = "     PHR, ZFF, PHZ          :  %16lf %16.4s %16.4s\n";

// Optic parameters (block 96); PGN, VEL, LPF and HPF are code fields
inline constexpr char msg_op_ok[] = "  Optic Param Block Read OK.\n";
inline constexpr char fmt_op_apt[] = "     APT, PGN, OPF          :  %16s %16.4s %16s\n";
inline constexpr char fmt_op_bms[] = "     BMS, DTC, SRC          :  %16s %16s %16s\n";
inline constexpr char fmt_op_vel[] = "     VEL, LPF, HPF          :  %16.4s %16.4s %16.4s\n";

// Instrument parameters (block 32) and the field of view
inline constexpr char msg_in_ok[] = "  Instrument Param Block Read OK.\n";
inline constexpr char fmt_in_dur[] = "     DUR, ASG, LWN          :  %16.4lf %16d %16lf\n";
inline constexpr char fmt_in_gfw[] = "     GFW, FBW, INS          :  %16d %16d %16s\n";
inline constexpr char fmt_in_lfl[] = "     LFL, HFL, SSP          :  %16.4lf %16.4lf %16d\n";
inline constexpr char fmt_in_lff[] = "     LFF, HFF, DFR          :  %16.4lf %16.4lf %16d\n";
inline constexpr char fmt_in_fov[] = "     FOV, FOC, ABP          :  %16.4lf %16.4lf %16d\n";

// Interferogram parameters (block 2071), for the listing only; DXU is a code field
inline constexpr char msg_if_ok[] = "  Interferogram Param Block Read OK.\n";
inline constexpr char msg_if_not_ok[] = "  Interferogram Param Block Read NOT OK!\n";
inline constexpr char fmt_date_time[] = "     Date and Time String   :  %16s %16s\n";
inline constexpr char fmt_if_mny[] = "     MNY, MXY, CSF          :  %16.4lf %16.4lf %16.4lf\n";
inline constexpr char fmt_if_npt[] = "     NPT, DXU               :  %16d %16.4s\n";

// The spectrum asked for by name
inline constexpr char fmt_kind_invalid[] = "** %s Block type invalid.\n";
inline constexpr char msg_kind_list[] = "   kinds: TRAN SNG2 IFG2 EMIS IFGM PHAS SNGC\n";
inline constexpr char fmt_kind_not_ok[] = "  *%s Param Block Read NOT OK!!\n";
inline constexpr char fmt_kind_ok[] = "  %s Param Block Read OK.\n";

// The spectrum chosen automatically: SNGC, then EMIS, then TRAN
inline constexpr char msg_sngc_ok[] = "  Single Channel Param Block Read OK.\n";
inline constexpr char msg_sngc_not_ok[] = "*Could not read Single Channel Param Block...\n";
inline constexpr char msg_emis_ok[] = "  Emission Param Block Read OK.\n";
inline constexpr char msg_emis_not_ok[] =
    "*Could not read Single Chan or Emission Param Block...\n";
inline constexpr char msg_tran_ok[] = "  Transmittance Param Block Read OK.\n";
inline constexpr char msg_no_spectrum[] =
    "*Error No Emission or Single Channel or Transmittance Spectra block in file";
// After that failure, for a file with second-channel single-channel parameters
// (33815), and for one with interferogram parameters (2071 or 34839)
inline constexpr char fmt_holds_second_channel[] =
    "*%s holds a spectrum of the second channel only: --kind=SNG2 loads it\n";
inline constexpr char fmt_holds_interferograms[] =
    "*%s holds interferograms but no spectrum: --kind=IFGM (or --kind=IFG2) with the mode loads it\n";

// The chosen spectrum's parameters
inline constexpr char fmt_sp_fxv[] = "     FXV, LXV, NPT          :  %16.4lf %16.4lf %16d\n";
inline constexpr char fmt_sp_mny[] = "     MNY, MXY, CSF          :  %16.4lf %16.6lf %16.1lf\n";
inline constexpr char fmt_sp_nf1[] = "     NF1, NF2, SN1          :  %16.4lf %16.4lf %16.1lf\n";

// Where the date and time come from (block 3095, else the spectrum's own)
inline constexpr char msg_ph_ok[] = "  Phase Param Block Read OK.\n";
inline constexpr char msg_ph_not_ok[] = "  PHAS Param Block Read NOT OK!!\n";
inline constexpr char fmt_ph_using[] = "  Using DATE & TIME from Param Block : %s\n";

// A DAT or TIM that names no date and time (their whole texts)
inline constexpr char fmt_no_date[] = "*No valid date and time in %s: DAT '%s' TIM '%s'\n";

// UTC date and time, site and solar geometry; the zone line only when TIM's
// note gave a zone other than 0 and no -u was given
inline constexpr char fmt_tim_zone[] = "     Time zone of TIM       :  %s\n";
inline constexpr char fmt_utc[] =
    "  Corrected UTC Date Time from Phase block: %02d/%02d/%02d\t%02d:%02d:%02.0lf\n";
inline constexpr char fmt_site[] = "     N Lat, W Lon, Alt      :  %16.2lf %16.2lf %16.1f\n";
inline constexpr char fmt_sun[] = "     S Azi, S Zen, RoE      :  %16.4lf %16.4lf %16.4lf\n\n";

// The reasons of the load's failures, for a caller without the listing (-J)
inline constexpr char fmt_reason_cannot_open[] = "Cannot open %s opus file: %s";
inline constexpr char fmt_reason_reader[] = "%.*s";
inline constexpr char fmt_reason_kind_invalid[] = "** %s Block type invalid.";
inline constexpr char fmt_reason_no_date[] = "*No valid date and time in %s: DAT '%s' TIM '%s'";

// ---- The station logger (met.cpp) ----
// Refusals before any OPUS file is read (standard error, status 2)
inline constexpr char fmt_met_cannot_read[] = "quorix: cannot read %s: %s\n";
inline constexpr char fmt_met_no_column[] = "quorix: %s has no column %s (columns: %s)\n";
inline constexpr char fmt_met_no_usable[] = "quorix: %s holds no usable %s\n";
// Notes, once per file (standard error)
inline constexpr char fmt_met_rows_not_used[] = "*%s: %d rows not used, the first line %d: %s\n";
inline constexpr char fmt_met_twice[] =
    "*%s: %d times given twice with different values, the first at line %d\n";
