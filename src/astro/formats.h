// formats.h: the lines the calendar and solar module prints.
#pragma once

// days_in_month, on standard error
inline constexpr char fmt_bad_month[] = "Error:   Bad month number given:  %d\n";
