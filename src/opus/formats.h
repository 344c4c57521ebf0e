// formats.h: every line the OPUS module prints or gives as a failure's reason.
#pragma once

inline constexpr char msg_cannot_open[] = "Cannot open %s opus file \n";
inline constexpr char msg_fopen_call[] = "fopen call";
inline constexpr char fmt_fopen_call[] = "%s: %s\n"; // as perror writes it
inline constexpr char msg_no_dir_block_in[] = "*Could not get OPUS Dir block in %s\n"; // stderr
// stderr: a directory the file ends inside, and the hint after a wrong byte order
inline constexpr char msg_dir_cut_short[] = "*OPUS directory of %s cut short: %d of %d entries\n";
// A block that ends past the end of the file (standard error)
inline constexpr char fmt_past_end_line[] =
    "*Block %d (type %d) of %s ends past the end of the file: %lld + %lld bytes > %lld\n";
inline constexpr char msg_other_byte_order[] =
    "*%s is an OPUS file of the other byte order (the option -s swaps)\n";
inline constexpr char msg_machine_byte_order[] =
    "*%s is an OPUS file of this machine's byte order (leave out the option -s)\n";
inline constexpr char msg_blocks_no_result_word[] = "Cannot write good result code to pipe \n";
inline constexpr char msg_params_no_result_word[] = "Cannot write good result code to pipe\n";
inline constexpr char msg_reversing[] = "Reversing order of data.\n";

// -B listing (standard error)
inline constexpr char fmt_blocks_title[] = "\rThe blocks in the file '%s' are:\n";
inline constexpr char fmt_dir_block_line[] = "\r%2d. Blocktype = %6d %4Xx Length = %d\n";
inline constexpr char fmt_block_line[] = " \r%2d. Blocktype = %6d %4Xx Length = %d\n";
inline constexpr char line_end_of_listing[] = "&&&&\n";

// block_info (standard output)
inline constexpr char fmt_description[] = "      %s\n";

// Parameter lists (a failure's reason) and unknown items (standard error)
inline constexpr char err_no_blocktype[] = "*Could not find blocktype %X";
inline constexpr char err_read_item[] = "*Could not read item in block %X";
inline constexpr char err_alloc_block[] = "*Could not allocate memory to store block %X";
inline constexpr char err_alloc_string[] = "*Could not allocate string";
inline constexpr char err_alloc_enum[] = "*Could not allocate enumeration";
inline constexpr char err_read_value[] = "*Could not read value of %s";
inline constexpr char fmt_unexpected_type[] = "Unexpected item type %d ignored\n";
inline constexpr char fmt_unexpected_where[] = "in blocktype %x HEX at i=%d\n";
inline constexpr char err_no_dat[] = "*Could not find DAT in block";
inline constexpr char err_dat_type[] = "DAT not string type";
inline constexpr char err_no_tim[] = "*Could not find TIM in block";
inline constexpr char err_tim_type[] = "TIM not string type";

// -L dump (standard output unless noted)
inline constexpr char line_equals[] = "=========================================================\n";
inline constexpr char line_hyphens[] =
    "---------------------------------------------------------\n";
inline constexpr char fmt_block_type[] = "Block Type = %X hex (%d) \n";
inline constexpr char fmt_block_length[] = "   Length: %d 4-byte-words\n";
inline constexpr char fmt_block_pointer[] = "   Pointer: %X hex\n";
inline constexpr char fmt_item_name[] = "     %s";
inline constexpr char fmt_item_int32[] = "(INT32): %d\n";
inline constexpr char fmt_item_real64[] = "(REAL64): %lf\n";
inline constexpr char fmt_item_string[] = "(STRING): %s\n";
inline constexpr char fmt_item_enum[] = "(ENUM): %s\n";
inline constexpr char fmt_item_enum_char[] = "(ENUM_CHAR): %s\n";
inline constexpr char line_item_end[] = "(END)\n";
inline constexpr char fmt_number_of_blocks[] = "number of blocks : %d\n"; // standard error
// -L: why a block's walk stopped (standard error), with a line end when the reason has none
inline constexpr char fmt_error_line[] = "%s\n";
inline constexpr char fmt_error_as_is[] = "%s";
