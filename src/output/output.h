// output.h: what the tool writes from a loaded file state: the -P and -D report
// lines, the bnr spectrum files and the -R/-F export with its summary file, and
// the -M micro-window cutter. bnr files are written in the machine's byte order.
#pragma once

#include <cstdint>
#include <cstdio>

#include "astro/astro.h"

// ---- Report lines (report.cpp) -------------------------------------------------------
int showtime(const char* file_name, int swap);
int showdb(const char* file_name);

// ---- bnr files (bnr.cpp) -----------------------------------------------------------------
inline constexpr int bnr_header_size = 80;

int bnr_write_init(std::FILE** fp, const char* path);
// Header texts in an 80-byte zeroed heap buffer the caller frees with std::free;
// null when no memory could be had.
char* bnr_makeheader(cal_date date, clock_time time, double zenith, double azimuth, double duration,
                     double resolution, const char* apodization, double field_of_view);
char* bnr_makeheader_ac(cal_date date, clock_time time, double t, double n, double k, double zenith,
                        double azimuth, int f, const char* p);
int bnr_write_header(std::FILE* fp, const char* header, int32_t count, double first, double last,
                     double spacing);
int bnr_write_data(std::FILE* fp, const float* values, int32_t count);
int bnr_write_header_F(std::FILE* fp, const char* header, int32_t count, double first, double last,
                       double spacing);
int bnr_write_data_F(std::FILE* fp, const float* values, int32_t count);
int bnr_write_done(std::FILE* fp);
// Readers of the FORTRAN form; `header` has room for 81 bytes and always ends with
// a zero. 0 for a whole record with matching markers, 1 when the file ends early
// or a marker differs from its record's length (what was not read is 0).
int bnr_read_header_F(std::FILE* fp, char* header, double* first, double* last, double* spacing,
                      int32_t* count, int swap);
int bnr_read_data_F(std::FILE* fp, int32_t count, float* values, int swap);

// ---- Export (export.cpp) -----------------------------------------------------------------
// The positive distance of the grid points from the first and last wavenumber
// and the number of points: (last - first) / (npt - 1), the divisor formed in 32
// bits and taken as a double; inf or NaN for a single point, as the division gives.
double bnr_grid_spacing(double first, double last, int32_t npt);
// form 'F': FORTRAN records; anything else: stream form.
int write_bnr(const char* name, int swap, char form);

// ---- Micro-window cutter (cutter.cpp) -----------------------------------------------------
inline constexpr int file_name_size = 255;
// `file_name` has room for file_name_size bytes; it receives the OPUS file name
// that cutmws.inp names.
int opusmws(char* file_name, int swap);
